// "Aperçu" in the main window: the last generated site served on 127.0.0.1 and opened in
// the browser (the browser hook replaced), the server gone with the window.

#include <httplib.h>

#include <QPushButton>
#include <QtTest>
#include <filesystem>

#include "GuiTestSupport.h"
#include "core/preview/PreviewServer.h"
#include "core/time/DateTime.h"
#include "gui/MainWindow.h"
#include "gui/PublishDialog.h"

using zib::gui::TFormMain;
using Kind = zib::gui::RecordingMessageBoxes::Kind;
namespace fs = std::filesystem;

namespace {

const zib::RegionalSettings kFrench = zib::RegionalSettings::French();

// The body and status of GET `path` from the preview on `port`; status 0 when nothing
// answers.
std::pair<int, std::string> Get(int port, const char* path) {
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(5);
    const httplib::Result r = client.Get(path);
    return r ? std::pair(r->status, r->body) : std::pair(0, std::string());
}

}  // namespace

class PreviewWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<zibtest::GuiSandbox> sandbox;
    std::unique_ptr<zib::ScopedClock> clock;
    QList<QUrl> opened;

    std::string DB() const { return sandbox->homeFolder() + "kiro/generateur/"; }
    std::string HTML() const { return sandbox->homeFolder() + "kiro/"; }
    std::string WAV() const { return sandbox->homeFolder() + "sons/"; }

    // One page, one author, one clip, in the folders the window starts with.
    void MakeCatalogue() {
        zibtest::AddPage(DB(), "page1", "Page un");
        zibtest::AddAuthors(DB(), 1);
        zibtest::AddSound(DB(), 0, "a.wav", zib::EncodeDateTime(2024, 3, 1, 12, 0, 0), 1000);
        fs::create_directories(WAV());
        zibtest::WriteFile(WAV() + "a.wav", std::string(1000, 'a'));
    }
    // The port of the address last given to the browser.
    int OpenedPort() const { return opened.isEmpty() ? 0 : opened.last().port(); }

private slots:
    void init() {
        sandbox = std::make_unique<zibtest::GuiSandbox>();
        clock = std::make_unique<zib::ScopedClock>(zib::EncodeDateTime(2024, 3, 15, 10, 30, 0));
        opened.clear();
        zib::SetPreviewModulePath(ZIB_PREVIEW_MODULE);
        zib::gui::SetBrowserOpener([this](const QUrl& url) { opened << url; });
    }
    void cleanup() {
        zib::gui::SetBrowserOpener({});
        clock.reset();
        sandbox.reset();
    }

    void buttonAbovePublierWithAnAccessKey() {
        TFormMain w(kFrench);
        auto* b = w.findChild<QPushButton*>(QStringLiteral("bPreview"));
        QVERIFY(b);
        QCOMPARE(b->text(), QStringLiteral("Ap&erçu"));
        QVERIFY(!b->toolTip().isEmpty());
        QCOMPARE(b->geometry(), QRect(419, 14, 75, 25));
        QVERIFY(b->geometry().right() < w.width());
        for (QWidget* other : w.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (other != b && other->isVisibleTo(&w))
                QVERIFY2(!other->geometry().intersects(b->geometry()),
                         qPrintable(other->objectName()));
        // Its access key is no other button's.
        for (QPushButton* other : w.findChildren<QPushButton*>())
            if (other != b)
                QVERIFY2(!other->text().contains(QStringLiteral("&e"), Qt::CaseInsensitive),
                         qPrintable(other->objectName()));
    }

    // The access key serves the generated site and gives its address to the browser; a
    // second click opens the same server again; the server goes with the window.
    void servesTheGeneratedSiteUntilTheWindowCloses() {
        MakeCatalogue();
        auto w = std::make_unique<TFormMain>(kFrench);
        QVERIFY(zibtest::ShowActive(w.get()));
        w->findChild<QPushButton*>(QStringLiteral("bGenerer"))->click();
        sandbox->boxes.shown.clear();

        // A button's access key clicks it a moment later.
        QTest::keyClick(w->windowHandle(), Qt::Key_E, Qt::AltModifier);
        QTRY_COMPARE(opened.size(), 1);
        const int port = OpenedPort();
        QCOMPARE(opened[0], QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port)));
        QCOMPARE(w->PreviewAddress(), opened[0].toString());
        QCOMPARE(w->StatusText(), QStringLiteral("Aperçu du site sur ") + opened[0].toString());
        QVERIFY(sandbox->boxes.shown.isEmpty());
        QCOMPARE(Get(port, "/").first, 200);
        QCOMPARE(Get(port, "/").second, zibtest::ReadFile(HTML() + "index.html"));
        QCOMPARE(Get(port, "/sons/a.wav").second, std::string(1000, 'a'));
        QCOMPARE(Get(port, "/upload.lftp").first, 404);

        w->findChild<QPushButton*>(QStringLiteral("bPreview"))->click();
        QCOMPARE(opened.size(), 2);
        QCOMPARE(opened[1], opened[0]);

        w->close();
        w.reset();
        QCOMPARE(Get(port, "/").first, 0);
    }

    // After "Chemins" points the window at another site, the next click serves that one.
    void followsTheFoldersOfTheWindow() {
        MakeCatalogue();
        TFormMain w(kFrench);
        w.findChild<QPushButton*>(QStringLiteral("bGenerer"))->click();
        w.bPreviewClick();
        const int first = OpenedPort();
        QVERIFY(first > 0);
        const std::string other = sandbox->homeFolder() + "autre/";
        fs::copy(HTML(), other, fs::copy_options::recursive);
        zibtest::WriteFile(other + "index.html", "l'autre site");
        w.folders().BaseHTML = other;
        w.bPreviewClick();
        QCOMPARE(opened.size(), 2);
        QCOMPARE(Get(OpenedPort(), "/").second, std::string("l'autre site"));
        if (OpenedPort() != first) QCOMPARE(Get(first, "/").first, 0);
    }

    // Before any generation: said, and no browser opened.
    void aSiteNeverGeneratedIsSaid() {
        MakeCatalogue();
        TFormMain w(kFrench);
        w.findChild<QPushButton*>(QStringLiteral("bPreview"))->click();
        QVERIFY(opened.isEmpty());
        QCOMPARE(sandbox->boxes.shown.size(), 1);
        QCOMPARE(sandbox->boxes.shown[0].kind, Kind::Error);
        QCOMPARE(sandbox->boxes.shown[0].text,
                 QStringLiteral("L'aperçu n'a pas pu démarrer : le site de « %1 » n'a pas été "
                                "généré (index.html manque). Lancez d'abord la génération "
                                "(« zibulons generate » ou le bouton « Générer »).")
                     .arg(QString::fromStdString(HTML())));
        QVERIFY(w.PreviewAddress().isEmpty());
    }
};

ZIB_GUI_TEST_MAIN(PreviewWindowTest)
#include "PreviewWindowTest.moc"
