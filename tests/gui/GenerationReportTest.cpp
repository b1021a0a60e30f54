// The window after a generation: its figures against the budget, the bar, the clips the next
// upload removes, the missing files and what could not be written.

#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

#include "GuiTestSupport.h"
#include "core/generation/GenerationRun.h"
#include "gui/GenerationReportDialog.h"

Q_DECLARE_METATYPE(zib::gui::GenerationReport)

using zib::GenerationResult;
using zib::gui::GenerationReport;
using zib::gui::GenerationReportDialog;
using zibtest::Child;

namespace {

constexpr qint64 kMo = 1048576;

GenerationReport Report(qint32 clips, qint64 bytes, qint64 budget, qint32 removed) {
    GenerationReport r;
    r.clipsPublished = clips;
    r.bytesPublished = bytes;
    r.budget = budget;
    r.clipsRemoved = removed;
    return r;
}

}  // namespace

class GenerationReportTest : public QObject {
    Q_OBJECT

private slots:
    // The result of a run as the report shows it: the figures, the missing files apart, the
    // failures and the records left out worded as the generation words them.
    void reportOfARun() {
        GenerationResult result;
        result.clipsPublished = 2;
        result.bytesPublished = 5 * kMo;
        result.clipsUnpublished = 3;
        result.missingFiles = {{"sons/b.wav", "page1.html"}, {"images/x.gif", "index.html"}};
        GenerationReport r = zib::gui::ReportOf(result, 10 * kMo);
        QVERIFY(r.allWritten);
        QCOMPARE(r.clipsPublished, 2);
        QCOMPARE(r.bytesPublished, 5 * kMo);
        QCOMPARE(r.budget, 10 * kMo);
        QCOMPARE(r.clipsRemoved, 3);
        QCOMPARE(r.missingFiles,
                 (QStringList{QStringLiteral("sons/b.wav (cité par page1.html)"),
                              QStringLiteral("images/x.gif (cité par index.html)")}));
        QCOMPARE(r.details, QString());
        QCOMPARE(zib::gui::GenerationReportText(r),
                 QStringLiteral("Génération terminée\n"
                                "2 sons publiés, 5,00 Mo sur 10,00 Mo (50 %)\n"
                                "3 sons ne sont plus publiés : le prochain envoi les retire du "
                                "serveur.\n"
                                "Fichiers cités par les pages qui manquent au site :\n"
                                "sons/b.wav (cité par page1.html)\n"
                                "images/x.gif (cité par index.html)"));

        // A record left out: reported, without a second "Génération terminée".
        result.problems = {"Son 4 (x.wav) : nom de fichier trop long"};
        r = zib::gui::ReportOf(result, 10 * kMo);
        QVERIFY(!r.allWritten);
        QCOMPARE(r.details, QStringLiteral("Cet élément du catalogue a été écarté :\n"
                                           "Son 4 (x.wav) : nom de fichier trop long"));
        // A file not written: the generation's own first line says so.
        result.failures = {{"/site/index.html", "Permission non accordée"}};
        r = zib::gui::ReportOf(result, 10 * kMo);
        QVERIFY(r.details.startsWith(
            QStringLiteral("Génération terminée, mais ce fichier n'a pas pu être écrit :\n"
                           "/site/index.html : Permission non accordée\n")));
        QVERIFY(!r.details.contains(QStringLiteral("sons/b.wav")));
    }

    // The figures at the edges: one clip, nothing removed, an empty site, a budget of zero
    // and clips beyond the budget (a budget lowered by hand) keep the share within 0..100 %.
    void figures_data() {
        QTest::addColumn<GenerationReport>("report");
        QTest::addColumn<QString>("published");
        QTest::addColumn<QString>("removed");
        QTest::addColumn<double>("share");
        const QString none = QStringLiteral("Le prochain envoi ne retire aucun son du serveur.");
        QTest::newRow("one clip, one removed")
            << Report(1, 9909043 / 4, 9909043, 1)
            << QStringLiteral("1 son publié, 2,36 Mo sur 9,45 Mo (24 %)")
            << QStringLiteral("1 son n'est plus publié : le prochain envoi le retire du serveur.")
            << 0.25;
        QTest::newRow("empty site")
            << Report(0, 0, 9909043, 0) << QStringLiteral("0 son publié, 0,00 Mo sur 9,45 Mo (0 %)")
            << none << 0.0;
        QTest::newRow("budget of zero")
            << Report(0, 0, 0, 4) << QStringLiteral("0 son publié, 0,00 Mo sur 0,00 Mo (0 %)")
            << QStringLiteral(
                   "4 sons ne sont plus publiés : le prochain envoi les retire du "
                   "serveur.")
            << 0.0;
        QTest::newRow("beyond the budget")
            << Report(12, 3 * kMo, 2 * kMo, 0)
            << QStringLiteral("12 sons publiés, 3,00 Mo sur 2,00 Mo (100 %)") << none << 1.0;
        // Large counts grouped by three, as the rest of the figures.
        QTest::newRow("100 000 clips")
            << Report(100000, 4 * kMo, 8 * kMo, 12345)
            << QStringLiteral("100\u00A0000 sons publiés, 4,00 Mo sur 8,00 Mo (50 %)")
            << QStringLiteral(
                   "12\u00A0345 sons ne sont plus publiés : le prochain envoi les "
                   "retire du serveur.")
            << 0.5;
    }
    void figures() {
        QFETCH(GenerationReport, report);
        QFETCH(QString, published);
        QFETCH(QString, removed);
        QFETCH(double, share);
        QCOMPARE(zib::gui::PublishedText(report), published);
        QCOMPARE(zib::gui::RemovedText(report), removed);
        QVERIFY(qAbs(zib::gui::BudgetShare(report) - share) < 0.001);
    }

    // The bar is filled from the left in the highlight colour as far as the budget's share,
    // the rest in the base colour; the window shows it with the figures and its lists.
    void barAndWindow() {
        GenerationReport r = Report(3, 3 * kMo, 10 * kMo, 2);
        r.missingFiles = {QStringLiteral("sons/b.wav (cité par page1.html)")};
        r.details = QStringLiteral("Cet élément du catalogue a été écarté :\nSon 4");
        r.allWritten = false;
        GenerationReportDialog dlg(r);
        dlg.show();
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Génération terminée"));
        QCOMPARE(Child<QLabel>(&dlg, "labelTitre")->text(), QStringLiteral("Génération terminée"));
        QCOMPARE(Child<QLabel>(&dlg, "labelPublies")->text(),
                 QStringLiteral("3 sons publiés, 3,00 Mo sur 10,00 Mo (30 %)"));
        QCOMPARE(Child<QLabel>(&dlg, "labelRetires")->text(), zib::gui::RemovedText(r));
        QCOMPARE(Child<QListWidget>(&dlg, "listeManquants")->count(), 1);
        QCOMPARE(Child<QPlainTextEdit>(&dlg, "texteDetails")->toPlainText(), r.details);

        const QImage bar = Child<QLabel>(&dlg, "labelBarre")->pixmap().toImage();
        QCOMPARE(bar.size(), GenerationReportDialog::kBarSize);
        const QRgb fill = dlg.palette().color(QPalette::Highlight).rgb();
        const QRgb empty = dlg.palette().color(QPalette::Base).rgb();
        QVERIFY(fill != empty);
        const int y = bar.height() / 2;
        const int edge = static_cast<int>(0.3 * bar.width());
        QCOMPARE(bar.pixel(2, y), fill);
        QCOMPARE(bar.pixel(edge - 3, y), fill);
        QCOMPARE(bar.pixel(edge + 3, y), empty);
        QCOMPARE(bar.pixel(bar.width() - 3, y), empty);
        // Empty and full bars.
        const QImage blank = zib::gui::BudgetBar(Report(0, 0, 10, 0), {100, 10}, dlg.palette());
        const QImage full = zib::gui::BudgetBar(Report(1, 20, 10, 0), {100, 10}, dlg.palette());
        for (int x = 1; x < 99; ++x) {
            QCOMPARE(blank.pixel(x, 5), empty);
            QCOMPARE(full.pixel(x, 5), fill);
        }

        Child<QPushButton>(&dlg, "bOK")->click();
        QVERIFY(!dlg.isVisible());
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
    }

    // Without a list of missing files the window says none is missing.
    void nothingMissing() {
        GenerationReportDialog dlg(Report(1, 10, 100, 0));
        QVERIFY(!dlg.findChild<QListWidget*>(QStringLiteral("listeManquants")));
        QVERIFY(!dlg.findChild<QPlainTextEdit*>(QStringLiteral("texteDetails")));
        QCOMPARE(Child<QLabel>(&dlg, "labelManquants")->text(),
                 QStringLiteral("Aucun fichier cité par les pages ne manque."));
    }
};

ZIB_GUI_TEST_MAIN(GenerationReportTest)
#include "GenerationReportTest.moc"
