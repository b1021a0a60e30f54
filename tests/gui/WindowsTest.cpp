// Rules every window of the program keeps: captions that fit their buttons, dialogs that
// Escape does not close, fields that show a long text from its beginning. The windows are
// created as the program creates them: the main window, then its five dialogs.

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTimer>
#include <QTreeView>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "GuiTestSupport.h"
#include "gui/AuteurDialog.h"
#include "gui/GenerationReportDialog.h"
#include "gui/MainWindow.h"
#include "gui/MessageBoxes.h"
#include "gui/OrderDialog.h"
#include "gui/PageDialog.h"
#include "gui/PathsDialog.h"
#include "gui/SiteDialog.h"
#include "gui/SonDialog.h"
#include "gui/WindowRules.h"

using namespace zib::gui;

namespace {

// The main window and its dialogs, over a catalogue whose texts are longer than the fields.
struct Windows {
    std::unique_ptr<TFormMain> main;
    std::vector<std::unique_ptr<QDialog>> dialogs;

    explicit Windows(const std::string& db) {
        const std::string longText(120, 'x');
        zibtest::AddPage(db, "page-" + longText, "Titre " + longText);
        {
            zib::CAuteurFile file(db + "Auteurs.db");
            zib::TAuteurRec rec;
            rec.Page = 0;
            rec.Description = " Auteur " + longText;  // the leading space must show
            QVERIFY(file.AddRecord(rec).ok());
        }
        zibtest::AddSound(db, 0, "son-" + longText + ".wav",
                          zib::EncodeDateTime(2024, 3, 1, 12, 0, 0), 1000);

        main = std::make_unique<TFormMain>(zib::RegionalSettings::French());
        zib::Catalogue& cat = main->catalogue();
        dialogs.push_back(std::make_unique<TFormPage>(cat, main.get()));
        dialogs.push_back(std::make_unique<TFormAuteur>(cat, main.get()));
        dialogs.push_back(std::make_unique<TFormSon>(cat, main->regional(), main.get()));
        dialogs.push_back(std::make_unique<TformChemins>(main->folders(), main.get()));
        dialogs.push_back(std::make_unique<TformCommande>(cat, main.get()));
        main->show();
    }
    ~Windows() { dialogs.clear(); }
};

// The caption as drawn: "&&" is one ampersand, a single "&" marks the mnemonic.
QString DrawnCaption(QString text) {
    text.replace(QLatin1String("&&"), QString(QChar(1)));
    text.remove(QLatin1Char('&'));
    text.replace(QChar(1), QLatin1Char('&'));
    return text;
}

// The width the button's style leaves for its caption (and icon), against the width the
// caption needs in the button's font.
bool CaptionFits(const QPushButton* b, QString* why) {
    QStyleOptionButton option;
    option.initFrom(b);
    option.text = b->text();
    option.icon = b->icon();
    option.iconSize = b->iconSize();
    if (b->isDefault()) option.features |= QStyleOptionButton::DefaultButton;
    const QRect contents = b->style()->subElementRect(QStyle::SE_PushButtonContents, &option, b);
    int needed = QFontMetrics(b->font()).horizontalAdvance(DrawnCaption(b->text()));
    if (!b->icon().isNull()) needed += b->iconSize().width() + 4;
    if (needed <= contents.width()) return true;
    *why = QStringLiteral("%1 \"%2\" needs %3 px, has %4 px")
               .arg(b->window()->objectName(), b->text())
               .arg(needed)
               .arg(contents.width());
    return false;
}

}  // namespace

class WindowsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<zibtest::GuiSandbox> sandbox;
    std::string DB() const { return sandbox->homeFolder() + "kiro/generateur/"; }

private slots:
    void init() { sandbox = std::make_unique<zibtest::GuiSandbox>(); }
    void cleanup() { sandbox.reset(); }

    // Qt's own texts are French: the sounds dialog's file chooser, a standard button, the
    // menu of a text field.
    void qtOwnTextsAreFrench() {
        Windows w(DB());
        auto* clip = static_cast<TFormSon*>(w.dialogs[2].get());
        clip->show();
        clip->sbBrowseClick();
        auto* chooser = clip->findChild<QFileDialog*>(QStringLiteral("choixFichier"));
        QVERIFY(chooser);
        auto label = [&](const char* name) {
            return chooser->findChild<QLabel*>(QLatin1String(name))->text();
        };
        QCOMPARE(label("lookInLabel"), QStringLiteral("Voir dans :"));
        QCOMPARE(label("fileNameLabel"), QStringLiteral("&Nom de fichier :"));
        QCOMPARE(label("fileTypeLabel"), QStringLiteral("Fichiers de type :"));
        auto* buttons = chooser->findChild<QDialogButtonBox*>();
        QCOMPARE(buttons->button(QDialogButtonBox::Open)->text(), QStringLiteral("&Ouvrir"));
        QCOMPARE(buttons->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Annuler"));
        QAbstractItemModel* files = chooser->findChild<QTreeView*>()->model();
        QStringList columns;
        for (int c = 0; c < 4; ++c) columns << files->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(columns,
                 (QStringList{QStringLiteral("Nom"), QStringLiteral("Taille"),
                              QStringLiteral("Type"), QStringLiteral("Dernière modification")}));
        chooser->reject();

        QDialogButtonBox standard(QDialogButtonBox::Cancel | QDialogButtonBox::Save);
        QCOMPARE(standard.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Annuler"));
        QCOMPARE(standard.button(QDialogButtonBox::Save)->text(), QStringLiteral("Enregistrer"));

        std::unique_ptr<QMenu> menu(
            zibtest::Edit(clip, "editDescription")->createStandardContextMenu());
        QStringList actions;
        for (const QAction* a : menu->actions())
            if (!a->isSeparator()) actions << a->text().section(QLatin1Char('\t'), 0, 0);
        QCOMPARE(actions, (QStringList{QStringLiteral("&Annuler"), QStringLiteral("&Rétablir"),
                                       QStringLiteral("Co&uper"), QStringLiteral("Cop&ier"),
                                       QStringLiteral("Co&ller"), QStringLiteral("Supprimer"),
                                       QStringLiteral("Tout sélectionner")}));
    }

    // No window has a minimise or maximise box; the designed windows have a close box (the
    // sounds and order dialogs their system menu too) and a fixed size. A window minimised,
    // maximised or put full screen all the same is put back at once.
    void noWindowCanBeMinimisedOrMaximised() {
        Windows w(DB());
        std::vector<QWidget*> windows = {w.main.get()};
        for (const auto& d : w.dialogs) windows.push_back(d.get());
        TFormSite site(w.main.get());
        GenerationReportDialog report(zib::gui::GenerationReport{}, w.main.get());
        const std::size_t designed = windows.size();
        windows.push_back(&site);
        windows.push_back(&report);
        for (std::size_t i = 0; i < windows.size(); ++i) {
            QWidget* window = windows[i];
            const QString name = window->objectName();
            const Qt::WindowFlags flags = window->windowFlags();
            QVERIFY2(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)),
                     qPrintable(name));
            QVERIFY2(flags & Qt::WindowCloseButtonHint, qPrintable(name));
            if (i < designed) {
                QVERIFY2(flags & Qt::CustomizeWindowHint, qPrintable(name));
                QVERIFY2(window->minimumSize() == window->maximumSize(), qPrintable(name));
            }
            if (name == QLatin1String("FormSon") || name == QLatin1String("formCommande"))
                QVERIFY2(flags & Qt::WindowSystemMenuHint, qPrintable(name));

            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window));
            for (Qt::WindowState state :
                 {Qt::WindowMinimized, Qt::WindowMaximized, Qt::WindowFullScreen}) {
                window->setWindowState(state);
                QTRY_VERIFY2(window->windowState() == Qt::WindowNoState, qPrintable(name));
                QVERIFY2(window->isVisible(), qPrintable(name));
            }
            window->hide();
        }
    }

    // The main window and the pages and sounds dialogs stand in the middle of the screen by
    // their frame, from their first showing.
    void centredWindowsStandInTheMiddle() {
        // The frame's corner: with a 20-pixel title bar the inside stands 10 pixels lower
        // than it would alone.
        const QRect screen(0, 0, 1280, 1024);
        QCOMPARE(CentredFramePosition(QSize(302, 128), QMargins(1, 20, 1, 1), screen),
                 QPoint(488, 437));
        QCOMPARE(CentredFramePosition(QSize(302, 128), QMargins(), screen), QPoint(489, 448));
        QCOMPARE(CentredFramePosition(QSize(302, 128), QMargins(), QRect(100, 30, 1180, 994)),
                 QPoint(539, 463));

        Windows w(DB());
        for (QWidget* window :
             std::vector<QWidget*>{w.main.get(), w.dialogs[0].get(), w.dialogs[2].get()}) {
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window));
            const QPoint middle = window->screen()->availableGeometry().center();
            const QPoint centre = window->frameGeometry().center();
            QVERIFY2((centre - middle).manhattanLength() <= 2,
                     qPrintable(window->objectName() +
                                QStringLiteral(" %1,%2").arg(centre.x()).arg(centre.y())));
        }
    }

    // "Date de publication" keeps its designed place and size, its whole text in it.
    void dateLabelAtItsPlace() {
        Windows w(DB());
        auto* label = w.main->findChild<QLabel*>(QStringLiteral("labelDateLimite"));
        QCOMPARE(label->geometry(), QRect(74, 70, 92, 13));
        QCOMPARE(label->text(), QStringLiteral("Date de publication"));
        QVERIFY(QFontMetrics(label->font()).horizontalAdvance(label->text()) <= label->width());
        QVERIFY(QFontMetrics(label->font()).height() <= label->height() + 2);
    }

    // At 100 000 clips the sounds dialog's position shows both figures whole, and its size
    // label the largest size a record holds.
    void sizesAndPositionFitLargeCatalogues() {
        const std::string db = DB();
        std::filesystem::create_directories(db);
        // 100 000 blank records (no author, no texts), then the fixture's clip.
        std::ofstream(db + "Sons.db").close();
        std::filesystem::resize_file(db + "Sons.db", 100000 * 532);
        Windows w(db);
        auto* clip = static_cast<TFormSon*>(w.dialogs[2].get());
        clip->show();
        clip->MoveLast();
        auto* position = clip->findChild<QLabel*>(QStringLiteral("labelPosition"));
        const QString nbsp(QChar(0x00A0));
        QCOMPARE(position->text(),
                 QStringLiteral("100") + nbsp + "001 / 100" + nbsp + QStringLiteral("001"));
        QVERIFY(position->fontMetrics().horizontalAdvance(position->text()) <= position->width());
        for (const QWidget* other : clip->findChildren<QWidget*>())
            if (other != position && other->parentWidget() == clip && other->isVisible())
                QVERIFY2(!other->geometry().intersects(position->geometry()),
                         qPrintable(other->objectName()));
        auto* size = clip->findChild<QLabel*>(QStringLiteral("labelTailleFichier"));
        const QString largest =
            QStringLiteral("2") + nbsp + "147" + nbsp + "483" + nbsp + QStringLiteral("647 octets");
        QVERIFY(size->fontMetrics().horizontalAdvance(largest) <= size->width());
        QVERIFY(!size->geometry().intersects(
            clip->findChild<QLabel*>(QStringLiteral("labelFormat"))->geometry()));
    }

    void everyCaptionFitsItsButton() {
        // The measure itself tells a cut caption.
        QPushButton narrow(QStringLiteral("Générer archive"));
        narrow.resize(40, 25);
        QString why;
        QVERIFY(!CaptionFits(&narrow, &why));

        Windows w(DB());
        const QList<QPushButton*> buttons = w.main->findChildren<QPushButton*>();
        QVERIFY(buttons.size() >= 8);  // the main window's six, the order dialog's two
        QStringList cut;
        for (const QPushButton* b : buttons) {
            if (b->text().isEmpty()) continue;
            if (!CaptionFits(b, &why)) cut << why;
        }
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1String("; "))));
    }

    // No dialog has a Cancel button: Escape leaves it open with what was typed or pasted.
    void escapeClosesNoDialog() {
        Windows w(DB());
        for (const auto& d : w.dialogs) {
            d->show();
            d->activateWindow();
            QVERIFY(QTest::qWaitForWindowExposed(d.get()));
            const QString typed = QStringLiteral("Le Roi");
            QWidget* target = nullptr;
            if (auto* memo = d->findChild<QPlainTextEdit*>()) {
                memo->setPlainText(typed);
                target = memo;
            } else if (auto* edit = d->findChild<QLineEdit*>()) {
                edit->setText(typed);
                target = edit;
            }
            QVERIFY2(target, qPrintable(d->objectName()));
            target->setFocus();
            QTest::keyClick(target, Qt::Key_Escape);
            QTest::keyClick(d.get(), Qt::Key_Escape);
            QVERIFY2(d->isVisible(), qPrintable(d->windowTitle()));
            if (auto* memo = qobject_cast<QPlainTextEdit*>(target))
                QCOMPARE(memo->toPlainText(), typed);
            else
                QCOMPARE(static_cast<QLineEdit*>(target)->text(), typed);
            d->close();
            QVERIFY(!d->isVisible());  // the title bar still closes it
        }
    }

    // A field shows the beginning of a text longer than itself (a faulty leading space
    // stays in sight), in every dialog that fills fields when it opens.
    void longTextsShownFromTheirBeginning() {
        Windows w(DB());
        int longFields = 0;
        for (const auto& d : w.dialogs) {
            d->show();
            QVERIFY(QTest::qWaitForWindowExposed(d.get()));
            for (const QLineEdit* e : d->findChildren<QLineEdit*>()) {
                if (e->fontMetrics().horizontalAdvance(e->text()) > e->width()) ++longFields;
                QVERIFY2(e->cursorPosition() == 0,
                         qPrintable(d->windowTitle() + QLatin1Char(' ') + e->objectName()));
            }
            d->close();
        }
        QVERIFY(longFields >= 4);  // page: both fields; author; sound: file and description
    }

    // Every kind of message box shows its text as it is: a refused value that looks like
    // markup hides nothing of what follows it.
    void messageBoxesShowPlainText() {
        const QString text = QStringLiteral("a@x.fr\"><script> : adresse refusée");
        QtMessageBoxes boxes;
        const std::function<void()> kinds[] = {
            [&] { boxes.plain(nullptr, QStringLiteral("Titre"), text); },
            [&] { boxes.information(nullptr, text); },
            [&] { boxes.error(nullptr, text); },
            [&] { boxes.applicationError(nullptr, text); },
            [&] { boxes.question(nullptr, QStringLiteral("Titre"), text); },
        };
        for (const auto& show : kinds) {
            Qt::TextFormat format = Qt::RichText;
            QString shown;
            QTimer::singleShot(0, [&] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                QVERIFY(box);
                format = box->textFormat();
                shown = box->text();
                box->done(0);
            });
            show();
            QCOMPARE(format, Qt::PlainText);
            QVERIFY(shown.startsWith(text));
        }
    }
};

ZIB_GUI_TEST_MAIN(WindowsTest)
#include "WindowsTest.moc"
