// The main window driven through its real widgets: start-up on every kind of settings
// store, the author limit, the shutdown, the generation from the "Générer" button and the
// default error box.

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>

#include "GuiTestSupport.h"
#include "core/generation/ClipTable.h"
#include "core/text/Cp1252.h"
#include "core/time/DateTime.h"
#include "gui/ImportDialog.h"
#include "gui/MainWindow.h"
#include "gui/PathsDialog.h"

using zib::TRegValue;
using zib::gui::TFormMain;
using Kind = zib::gui::RecordingMessageBoxes::Kind;
namespace fs = std::filesystem;

namespace {

// Passed to each main window built here and to RunWindows. The expected dates below, such as
// 15/03/2024, are day first, and the counts and messages are compared in French.
const zib::RegionalSettings kFrench = zib::RegionalSettings::French();

QString Status(TFormMain& w) { return w.StatusText(); }

// Looks the field up by object name, searching nested children too. The result is null if the name
// changes, and the tests use it unchecked.
QLineEdit* DateField(TFormMain& w) {
    return w.findChild<QLineEdit*>(QStringLiteral("editDateLimite"));
}
// Null when the name is unknown or belongs to a widget that is not a QPushButton. Callers click
// the result without a check, so a renamed button crashes the test rather than failing it neatly.
QPushButton* Button(QWidget& w, const char* name) {
    return w.findChild<QPushButton*>(QLatin1String(name));
}

// Records the status line's text each time the status line is painted.
class PaintRecorder : public QObject {
public:
    // The bar is only observed, not owned, and must outlive the use of this object. Qt drops an
    // event filter by itself when the filter object is destroyed.
    explicit PaintRecorder(QStatusBar* bar) : bar_(bar) { bar->installEventFilter(this); }
    QStringList painted;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == bar_ && event->type() == QEvent::Paint) {
            // A filter runs before the widget handles the event, so this is the text about to be
            // drawn. A text set and replaced between two paints is never recorded.
            const QString text = bar_->currentMessage();
            // Only immediate repeats are dropped: paints of A, A, B, A give the list A, B, A.
            if (painted.isEmpty() || painted.last() != text) painted << text;
        }
        // False lets the event go on to the bar. Returning true would swallow it, and the status
        // line would no longer be painted.
        return false;
    }

private:
    QStatusBar* bar_;
};

// A widget whose handler fails, as a handler with an unexpected error would.
class FailingWidget : public QWidget {
public:
    int handled = 0;

protected:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User) {
            // Counted before the throw, so the failed event counts too: the first User event
            // throws at 1, and the second one returns normally at 2.
            ++handled;
            if (handled == 1) throw std::runtime_error("Reg Error: 00000005");
            return true;
        }
        return QWidget::event(e);
    }
};

// Holds the generation's reading of a large Sons.db until a test opens the gate (ten
// seconds at most).
std::atomic<bool> gReadingHeld{false};
// Only reader 0 waits here; the other readers pass straight through. The deadline keeps a test
// whose gate never opens from hanging for good, and the steady clock is not moved by changes of
// the system time. The flag is atomic because a test sets it while a reader may be polling it.
void HoldReading(std::size_t reader) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (reader == 0 && gReadingHeld && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace

// Qt Test runs each private slot as a test, once per row when a matching _data slot exists, with
// init() before and cleanup() after every run. Nothing kept in the sandbox or the clock therefore
// passes from one row to the next.
class MainWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<zibtest::GuiSandbox> sandbox;
    // Fixes the program's idea of now, so that the default date and the generated pages do not
    // depend on the day the tests run.
    std::unique_ptr<zib::ScopedClock> clock;

    // The catalogue folder the program chooses by itself on an empty store, as
    // firstRunOnEmptyStore checks. The final slash matters: file names are appended directly.
    std::string DB() const { return sandbox->homeFolder() + "kiro/generateur/"; }
    // The default site folder, which is the parent of the catalogue folder.
    std::string HTML() const { return sandbox->homeFolder() + "kiro/"; }

    // A small catalogue in the default folders: one page, two authors, three sounds.
    void MakeCatalogue() {
        // With the clock at 15 March 2024 and a limit of 01/03/2024, a.wav (1 March at noon) and
        // b.wav (10 March) fall after the start of the limit day, and c.wav (December 2023) falls
        // before it.
        zibtest::AddPage(DB(), "page1", "Page un");
        zibtest::AddAuthors(DB(), 2);
        zibtest::AddSound(DB(), 0, "a.wav", zib::EncodeDateTime(2024, 3, 1, 12, 0, 0), 1000);
        zibtest::AddSound(DB(), 1, "b.wav", zib::EncodeDateTime(2024, 3, 10, 9, 0, 0), 2000);
        zibtest::AddSound(DB(), 1, "c.wav", zib::EncodeDateTime(2023, 12, 24, 18, 0, 0), 3000);
        // The clips' files, which the pages link to.
        fs::create_directories(sandbox->homeFolder() + "sons");
        // Empty files are enough: the generation test expects no missing file with these in place,
        // and one missing file once b.wav is removed.
        for (const char* name : {"a.wav", "b.wav", "c.wav"})
            zibtest::WriteFile(sandbox->homeFolder() + "sons/" + name, "");
    }

private slots:
    void init() {
        sandbox = std::make_unique<zibtest::GuiSandbox>();
        // The day gives the 15/03/2024 expected in the date field, both at start-up and after a
        // blank entry.
        clock = std::make_unique<zib::ScopedClock>(zib::EncodeDateTime(2024, 3, 15, 10, 30, 0));
    }
    // Released in the reverse order of init(), the clock before the sandbox.
    void cleanup() {
        clock.reset();
        sandbox.reset();
    }

    void windowLayoutAndCaptions() {
        TFormMain w(kFrench);
        // The expected title is built from default SiteSettings, the same values a window gets
        // when no settings are passed to it.
        QCOMPARE(w.windowTitle(),
                 QStringLiteral("Générateur du site des zibulons (%1)")
                     .arg(QString::fromStdString(zib::SiteSettings{}.publicAddress)));
        QCOMPARE(zib::gui::ApplicationTitle(),
                 QStringLiteral("Générateur du site des zibulons sur %1 (kwo)")
                     .arg(QString::fromStdString(zib::SiteSettings{}.hostingDomain)));
        QCOMPARE(w.size(), QSize(503, 118));
        // Equal minimum and maximum sizes are what stops the user from resizing the window.
        QCOMPARE(w.minimumSize(), w.maximumSize());
        const Qt::WindowFlags flags = w.windowFlags();
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));

        struct Control {
            const char* name;
            QString caption;
            QRect place;
        };
        // Positions are relative to the parent widget, as geometry() gives them. An ampersand
        // marks the keyboard shortcut letter and is part of text(), so "Ap&erçu" must be compared
        // with it.
        const Control controls[] = {
            {"bChemins", QStringLiteral("Chemins"), {9, 14, 75, 25}},
            {"bCommande", QStringLiteral("Commande"), {91, 14, 75, 25}},
            {"bPages", QStringLiteral("&Pages"), {173, 14, 75, 25}},
            {"bAuteurs", QStringLiteral("&Auteurs"), {254, 14, 75, 25}},
            {"bSons", QStringLiteral("&Sons"), {336, 14, 75, 25}},
            {"bPreview", QStringLiteral("Ap&erçu"), {419, 14, 75, 25}},
            {"editDateLimite", QString(), {175, 66, 75, 21}},
            {"bGenerer", QStringLiteral("Générer"), {271, 64, 75, 25}},
            {"StatusBar", QString(), {0, 99, 503, 19}},
        };
        QWidget* previous = nullptr;
        // The array order is also the expected tab order, so inserting a control means placing its
        // row at the right spot. A widget that does not take the Tab key never becomes "previous",
        // which leaves the status bar out of the chain.
        for (const Control& c : controls) {
            QWidget* widget = w.findChild<QWidget*>(QLatin1String(c.name));
            QVERIFY2(widget, c.name);
            QCOMPARE(widget->geometry(), c.place);
            // The date field and the status bar are not push buttons: the cast gives null and
            // their empty captions are not compared.
            if (auto* b = qobject_cast<QPushButton*>(widget)) QCOMPARE(b->text(), c.caption);
            // Tab order: the listed order, from bChemins to bGenerer.
            if (previous && widget->focusPolicy() & Qt::TabFocus) {
                // nextInFocusChain() also counts widgets that refuse the focus, so this demands
                // direct neighbours. A label created between two of these controls would break it
                // unless the tab order is set explicitly.
                QCOMPARE(previous->nextInFocusChain(), widget);
            }
            if (widget->focusPolicy() & Qt::TabFocus) previous = widget;
        }
        QCOMPARE(w.findChild<QLabel*>(QStringLiteral("labelDateLimite"))->text(),
                 QStringLiteral("Date de publication"));
        QVERIFY(Button(w, "bGenerer")->isDefault());
        QVERIFY(!w.findChild<QStatusBar*>(QStringLiteral("StatusBar"))->isSizeGripEnabled());

        // Escape does not close the main window.
        w.show();
        // The key press is sent only once the window is really on screen, otherwise a window that
        // was never shown properly could give a misleading result.
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTest::keyClick(&w, Qt::Key_Escape);
        QVERIFY(w.isVisible());
    }

    void firstRunOnEmptyStore() {
        {
            TFormMain w(kFrench);
            QVERIFY(sandbox->boxes.shown.isEmpty());
            // True means that every start-up step ran. The failing cases further down show that
            // this is separate from the catalogue being open.
            QVERIFY(w.StartupComplete());
            QCOMPARE(DateField(w)->text(), QStringLiteral("15/03/2024"));
            QCOMPARE(w.DateMin, zib::EncodeDate(1900, 1, 1));
            QCOMPARE(w.DateMax, zib::EncodeDate(2999, 12, 31));
            // The cut-off starts at the highest date. A generation lowers it, which
            // generationFromTheButton checks with DateCoupure < DateMax.
            QCOMPARE(w.DateCoupure, w.DateMax);

            // The initialiser follows the order catalogue, sounds, site. All three are strings, so
            // swapping two would still compile.
            const zib::Folders defaults{DB(), sandbox->homeFolder() + "sons/", HTML()};
            QCOMPARE(w.folders(), defaults);
            QCOMPARE(sandbox->StoreText("BaseHTML"), defaults.BaseHTML);
            QCOMPARE(sandbox->StoreText("BaseDB"), defaults.BaseDB);
            QCOMPARE(sandbox->StoreText("BaseWAV"), defaults.BaseWAV);
            const TRegValue init = sandbox->StoreValue("Init");
            QCOMPARE(init.kind(), TRegValue::Int32);
            // The value itself carries little weight: the next test shows that 0, 7 or even a text
            // in "Init" equally keeps the defaults from being written.
            QCOMPARE(init.AsInteger(), -1);

            for (const char* name : {"Sons.db", "Auteurs.db", "Pages.db"}) {
                QVERIFY2(fs::is_regular_file(DB() + name), name);
                // A new catalogue file has no header: zero bytes stand for zero records.
                QCOMPARE(fs::file_size(DB() + name), std::uintmax_t(0));
            }
            w.show();  // FormShow fills the status line
            // French uses the singular for zero, hence "0 extrait" and "0 zibulon".
            QCOMPARE(Status(w), QStringLiteral("0 extrait et 0 zibulon"));
        }
        // Checked again after the window's destruction, so the shutdown must be silent as well.
        QVERIFY(sandbox->boxes.shown.isEmpty());
    }

    void initPresentLeavesSettingsAlone_data() {
        QTest::addColumn<int>("kind");
        QTest::newRow("integer 0") << 0;
        QTest::newRow("text") << 1;
        QTest::newRow("integer 7") << 2;
    }
    // What counts is that "Init" exists, not its type or value. Each row stores a different one
    // with custom folders, and both must come through the start-up unchanged.
    void initPresentLeavesSettingsAlone() {
        QFETCH(int, kind);
        const std::string other = sandbox->homeFolder() + "ailleurs/";
        fs::create_directories(other);
        const TRegValue init = kind == 0   ? TRegValue::FromInt32(0)
                               : kind == 1 ? TRegValue::FromText("oui")
                                           : TRegValue::FromInt32(7);
        sandbox->SetStoreValue("Init", init);
        // The html/ and sons/ folders under "ailleurs" are never created, yet the start-up must
        // finish without a box: only the catalogue folder has to exist.
        sandbox->SetStoreValue("BaseHTML", TRegValue::FromText(other + "html/"));
        sandbox->SetStoreValue("BaseDB", TRegValue::FromText(other));
        sandbox->SetStoreValue("BaseWAV", TRegValue::FromText(other + "sons/"));
        zibtest::AddAuthors(other, 3);

        TFormMain w(kFrench);
        QVERIFY(w.StartupComplete());
        QCOMPARE(w.folders(), (zib::Folders{other, other + "sons/", other + "html/"}));
        // Three authors were put in the custom folder only, so this count proves that the
        // catalogue was opened there and not in the default place.
        QCOMPARE(w.catalogue().AuteurFile->Count(), 3);
        QCOMPARE(sandbox->StoreValue("Init"), init);
        QCOMPARE(sandbox->StoreText("BaseDB"), other);
        QVERIFY(!fs::exists(DB()));  // the defaults were not written, nor their folders made
        QVERIFY(sandbox->boxes.shown.isEmpty());
    }

    // The two rows stand on either side of the limit: 121 is still accepted, 122 is the first
    // count refused.
    void authorLimit_data() {
        QTest::addColumn<int>("authors");
        QTest::addColumn<bool>("tooMany");
        QTest::newRow("121 authors") << 121 << false;
        QTest::newRow("122 authors") << 122 << true;
    }
    void authorLimit() {
        QFETCH(int, authors);
        QFETCH(bool, tooMany);
        zibtest::AddAuthors(DB(), authors);
        {
            TFormMain w(kFrench);
            QVERIFY(w.StartupComplete());
            if (tooMany) {
                // The box says how many and the limit, and the window stays for mending.
                QCOMPARE(sandbox->boxes.shown.size(), 1);
                QCOMPARE(sandbox->boxes.shown[0].kind, Kind::Information);
                QCOMPARE(sandbox->boxes.shown[0].caption, QStringLiteral("Information"));
                // The number 122 is written out in the expected text, which suits the only row
                // where tooMany is true. Another refused row would need its own count here.
                QCOMPARE(sandbox->boxes.shown[0].text,
                         QStringLiteral("Constantes mal dimensionnées : le catalogue compte 122 "
                                        "auteurs, la génération n'en accepte que 121.\nLe "
                                        "programme reste ouvert, mais la génération est refusée "
                                        "tant que le catalogue compte plus de 121 auteurs : « "
                                        "Chemins » ouvre un autre catalogue, « zibulons restore "
                                        "» remet une sauvegarde en place."));
            } else {
                QVERIFY(sandbox->boxes.shown.isEmpty());
            }
            w.show();
            // The catalogue opens and is counted in both rows; too many authors block the
            // generation, not the window.
            QCOMPARE(Status(w), QStringLiteral("0 extrait et %1 zibulons").arg(authors));
            // The store file goes; the shutdown must write the folders back.
            fs::remove(sandbox->storePath());
        }
        // The window died at the end of the block above, after the store file was removed. Finding
        // the folders here proves that the shutdown wrote them itself, and that they are not left
        // over from the start-up.
        QCOMPARE(sandbox->StoreText("BaseDB"), DB());
        QCOMPARE(sandbox->StoreText("BaseWAV"), sandbox->homeFolder() + "sons/");
        QCOMPARE(sandbox->StoreText("BaseHTML"), HTML());
    }

    void tooManyAuthorsBoxComesBeforeTheWindowWhichThenOpens() {
        zibtest::AddAuthors(DB(), 122);
        QStringList windowsAtMessage;
        // Runs at the moment the box appears and notes every top-level widget, with "+visible"
        // added to those on screen. The list is read after RunWindows has returned.
        sandbox->boxes.onShown = [&](const auto&) {
            for (QWidget* top : QApplication::topLevelWidgets())
                windowsAtMessage << top->objectName() + (top->isVisible() ? "+visible" : "");
        };
        QString statusWhenShown;
        // Queued before RunWindows, because that call blocks until the window closes. A zero timer
        // fires only once the event loop runs, by which time the start-up box is over and the
        // window is shown.
        QTimer::singleShot(0, [&] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* m = qobject_cast<TFormMain*>(top); m && m->isVisible()) {
                    statusWhenShown = m->StatusText();
                    m->close();
                }
        });
        QCOMPARE(zib::gui::RunWindows(kFrench, zib::SiteSettings{}), 0);
        QCOMPARE(sandbox->boxes.shown.size(), 1);
        QVERIFY(sandbox->boxes.shown[0].text.startsWith(
            QStringLiteral("Constantes mal dimensionnées : le catalogue compte 122 auteurs")));
        // The box came while the main window existed, not yet shown; then it opened.
        QCOMPARE(windowsAtMessage, QStringList{"FormMain"});
        QCOMPARE(statusWhenShown, QStringLiteral("0 extrait et 122 zibulons"));
        QCOMPARE(sandbox->StoreText("BaseDB"), DB());
    }

    void programRunsUntilTheMainWindowCloses() {
        zibtest::AddAuthors(DB(), 2);
        QString statusWhenShown;
        QStringList builtWhenShown;
        QStringList childrenInOrder;
        QStringList opened;
        QStringList statusAfter;
        // The whole scenario runs inside RunWindows' event loop and only collects results. They
        // are compared after the loop has ended, since a failing QCOMPARE in the lambda would
        // merely leave the lambda and the window would stay open.
        QTimer::singleShot(0, [&] {
            TFormMain* main = nullptr;
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* m = qobject_cast<TFormMain*>(top); m && m->isVisible()) main = m;
            if (!main) return;
            statusWhenShown = main->StatusText();
            // No dialog is built before its button is used.
            for (QObject* child : main->children())
                if (qobject_cast<QDialog*>(child)) builtWhenShown << child->objectName();
            // Each button shows its dialog modally; the test closes it at once.
            for (const char* name : {"bPages", "bAuteurs", "bSons", "bChemins", "bCommande"}) {
                // Must be queued before the click: click() does not return while the modal dialog
                // is open, and only the dialog's own event loop can fire this timer. For the same
                // reason the variables captured by reference are still alive when it fires.
                QTimer::singleShot(0, [&] {
                    QWidget* modal = QApplication::activeModalWidget();
                    opened << (modal ? modal->objectName() : QStringLiteral("none"));
                    if (modal) modal->close();
                });
                // A marker text: if it is still there after the click, that button did not refresh
                // the status line.
                main->SetStatusText(QStringLiteral("avant"));
                Button(*main, name)->click();
                statusAfter << main->StatusText();
            }
            // Once each, kept: a second click shows the same dialog.
            QTimer::singleShot(0, [&] {
                QWidget* modal = QApplication::activeModalWidget();
                opened << (modal ? modal->objectName() : QStringLiteral("none"));
                if (modal) modal->close();
            });
            Button(*main, "bPages")->click();
            // children() lists objects in order of creation, and FormPage must appear once
            // although it was opened twice. A dialog built anew at each click would add a second
            // entry.
            for (QObject* child : main->children())
                if (qobject_cast<QDialog*>(child)) childrenInOrder << child->objectName();
            // Changed in memory only; closing the window must carry it to the store, which is read
            // after the loop.
            main->folders().BaseWAV = "/tmp/";
            main->close();
        });
        QCOMPARE(zib::gui::RunWindows(kFrench, zib::SiteSettings{}), 0);
        QCOMPARE(statusWhenShown, QStringLiteral("0 extrait et 2 zibulons"));
        const QStringList dialogs = {"FormPage", "FormAuteur", "FormSon", "formChemins",
                                     "formCommande"};
        QVERIFY(builtWhenShown.isEmpty());
        QCOMPARE(childrenInOrder, dialogs);
        QCOMPARE(opened, dialogs + QStringList{"FormPage"});
        // The status line is refreshed after the authors and sounds dialogs only.
        const QString counts = QStringLiteral("0 extrait et 2 zibulons");
        // The order is that of the clicks: pages keeps "avant", authors and sounds show the
        // counts, paths and command keep "avant".
        QCOMPARE(statusAfter, (QStringList{"avant", counts, counts, "avant", "avant"}));
        QCOMPARE(sandbox->StoreText("BaseWAV"), std::string("/tmp/"));
        QVERIFY(sandbox->boxes.shown.isEmpty());
    }

    // The end of the desktop session (SIGTERM, SIGHUP) or Ctrl+C (SIGINT), even while a
    // dialog is open: the program ends as when the main window is closed, so a folder just
    // chosen in the paths dialog is written back and the catalogue files are closed.
    void terminationSignalEndsLikeClosingTheWindow_data() {
        // One row per signal, since each has to be handled by the program: the default action of
        // all three is to end the process, and the test with it.
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGHUP") << int(SIGHUP);
        QTest::newRow("SIGINT") << int(SIGINT);
    }
    void terminationSignalEndsLikeClosingTheWindow() {
        QFETCH(int, signal);
        zibtest::AddAuthors(DB(), 2);
        bool dialogWasOpen = false;
        QTimer::singleShot(0, [&] {
            TFormMain* main = nullptr;
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* m = qobject_cast<TFormMain*>(top); m && m->isVisible()) main = m;
            if (!main) return;
            // Fires inside the paths dialog's own event loop, as the click below blocks until that
            // dialog is gone. The signal therefore arrives with two event loops nested, and both
            // have to end for RunWindows to return.
            QTimer::singleShot(0, [&, main, signal] {
                QWidget* modal = QApplication::activeModalWidget();
                dialogWasOpen = modal && modal->objectName() == QLatin1String("formChemins");
                // As the paths dialog's buttons do.
                main->folders().BaseWAV = "/srv/sons/";
                ::raise(signal);
            });
            Button(*main, "bChemins")->click();
        });
        QCOMPARE(zib::gui::RunWindows(kFrench, zib::SiteSettings{}), 0);
        QVERIFY(dialogWasOpen);
        // The folder was changed just before the signal, so it can only have reached the store
        // through the shutdown.
        QCOMPARE(sandbox->StoreText("BaseWAV"), std::string("/srv/sons/"));
        // The files were closed: the catalogue can be opened for writing again at once.
        zib::CSonFile again(DB() + "Sons.db", "/srv/sons/");
        QVERIFY2(again.OpenError().empty(), again.OpenError().c_str());
    }

    void shutdownWritesFoldersOnceThenClosesFiles() {
        auto w = std::make_unique<TFormMain>(kFrench);
        w->folders().BaseHTML = "/srv/site/";
        // Called by hand while the object is still alive, so that the closed catalogue and the
        // written store can be looked at before the destructor runs.
        w->FormDestroy();
        QVERIFY(!w->catalogue().IsOpen());
        QCOMPARE(sandbox->StoreText("BaseHTML"), std::string("/srv/site/"));
        QCOMPARE(sandbox->StoreText("BaseDB"), DB());
        // Destroying the window afterwards does not run the shutdown a second time.
        w->folders().BaseHTML = "/autre/";
        w.reset();
        QCOMPARE(sandbox->StoreText("BaseHTML"), std::string("/srv/site/"));
    }

    // The program falls back on the default folders in memory and must leave the unreadable file
    // alone, so that its content can still be rescued by hand.
    void unreadableStoreIsReportedAndKept() {
        fs::create_directories(fs::path(sandbox->storePath()).parent_path());
        const std::string garbage = "ceci n'est pas un registre\n[[[\n";
        zibtest::WriteFile(sandbox->storePath(), garbage);
        {
            TFormMain w(kFrench);
            QVERIFY(w.StartupComplete());
            QCOMPARE(sandbox->boxes.shown.size(), 1);
            QCOMPARE(sandbox->boxes.shown[0].kind, Kind::Information);
            QVERIFY2(
                sandbox->boxes.shown[0].text.contains(QString::fromStdString(sandbox->storePath())),
                qPrintable(sandbox->boxes.shown[0].text));
            QCOMPARE(w.folders().BaseDB, DB());  // the defaults, in memory
        }
        // Compared after the window's destruction: the shutdown, which normally writes the
        // folders, must not overwrite the file either. The next check shows that it does not
        // complain a second time.
        QCOMPARE(zibtest::ReadFile(sandbox->storePath()), garbage);
        QCOMPARE(sandbox->boxes.shown.size(), 1);
    }

    void failedStartupStepStopsTheRestAndGuardsCommands() {
        // The settings folder cannot be made: the first write of the store fails.
        fs::create_directories(sandbox->home() / ".config");
        // A plain file stands where the settings folder should be, so no folder can be created
        // under that name.
        zibtest::WriteFile((sandbox->home() / ".config" / "zibulons").string(), "un fichier");
        {
            TFormMain w(kFrench);
            QVERIFY(!w.StartupComplete());
            QVERIFY(!w.catalogue().IsOpen());
            QCOMPARE(sandbox->boxes.shown.size(), 1);
            const auto box = sandbox->boxes.shown[0];
            QCOMPARE(box.kind, Kind::ApplicationError);
            QCOMPARE(box.caption, zib::gui::ApplicationTitle());
            // The box adds the final full stop. The same error text thrown without one in
            // FailingWidget also comes out with it.
            QCOMPARE(box.text, QStringLiteral("Reg Error: 00000005."));
            // Saving the settings comes before opening the catalogue, so a failure there must
            // leave no catalogue file behind.
            QVERIFY(!fs::exists(DB() + "Sons.db"));

            w.show();
            // A count of -1 stands for a file that is not open, and takes the singular like 0 and
            // 1.
            QCOMPARE(Status(w), QStringLiteral("-1 extrait et -1 zibulon"));
            for (const char* name :
                 {"bGenerer", "bChemins", "bPages", "bAuteurs", "bSons", "bCommande"}) {
                // Emptied before each click, so that the size of 1 below belongs to this button
                // alone.
                sandbox->boxes.shown.clear();
                Button(w, name)->click();
                QCOMPARE(sandbox->boxes.shown.size(), 1);
                QCOMPARE(sandbox->boxes.shown[0].kind, Kind::Error);
                QVERIFY(sandbox->boxes.shown[0].text.contains(
                    QStringLiteral("catalogue n'est pas ouvert")));
            }
            sandbox->boxes.shown.clear();
        }
        // The window has been destroyed by now, and the shutdown after a failed start-up must show
        // no box.
        QVERIFY(sandbox->boxes.shown.isEmpty());  // nothing to write back, no error
        QVERIFY(!fs::exists(HTML() + "index.html"));
    }

    void catalogueThatCannotBeOpenedIsReportedOnce() {
        // This folder is deliberately never created. "Init" is present, so the program keeps the
        // path instead of returning to the defaults.
        const std::string missing = sandbox->homeFolder() + "absent/";
        sandbox->SetStoreValue("Init", TRegValue::FromInt32(0));
        sandbox->SetStoreValue("BaseDB", TRegValue::FromText(missing));
        sandbox->SetStoreValue("BaseWAV", TRegValue::FromText(missing));
        sandbox->SetStoreValue("BaseHTML", TRegValue::FromText(HTML()));
        TFormMain w(kFrench);
        // Unlike a failed settings write, a catalogue that will not open does not count as a
        // failed start-up: the window is complete and reports the reasons in an information box.
        QVERIFY(w.StartupComplete());
        QCOMPARE(sandbox->boxes.shown.size(), 1);
        QCOMPARE(sandbox->boxes.shown[0].kind, Kind::Information);
        const QString reasons = sandbox->boxes.shown[0].text;
        // Two line breaks separate three lines, one for each of the three files.
        QCOMPARE(reasons.count(QLatin1Char('\n')), 2);  // one line per file
        for (const char* name : {"Sons.db", "Auteurs.db", "Pages.db"})
            QVERIFY2(reasons.contains(QLatin1String(name)), qPrintable(reasons));
        w.show();
        QCOMPARE(Status(w), QStringLiteral("-1 extrait et -1 zibulon"));
        QCOMPARE(sandbox->boxes.shown.size(), 1);
    }

    void generationFromTheButton() {
        MakeCatalogue();
        TFormMain w(kFrench);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(Status(w), QStringLiteral("3 extraits et 2 zibulons"));
        // Installed after the counts were checked, to follow the run. It is declared after the
        // window, so it is destroyed first.
        PaintRecorder recorder(w.findChild<QStatusBar*>(QStringLiteral("StatusBar")));
        QString statusAtMessage;
        QStringList paintedAtMessage;
        // The status line goes back to the counts after the report, so both the text and the
        // paints are captured while the box is being shown.
        sandbox->boxes.onShown = [&](const auto&) {
            statusAtMessage = w.StatusText();
            paintedAtMessage = recorder.painted;
        };

        DateField(w)->setText(QStringLiteral("01/03/2024"));
        // The click returns only once the run and its report are over, which is why the results
        // can be checked directly afterwards without waiting.
        QTest::mouseClick(Button(w, "bGenerer"), Qt::LeftButton);

        QCOMPARE(sandbox->boxes.shown.size(), 1);
        QCOMPARE(sandbox->boxes.shown[0].kind, Kind::GenerationReport);
        QCOMPARE(sandbox->boxes.shown[0].text.section(QLatin1Char('\n'), 0, 0),
                 QStringLiteral("Génération terminée"));
        // The report: the clips published against the site's budget, none missing; the
        // example addresses of a new installation are pointed out.
        QCOMPARE(sandbox->boxes.reports.size(), 1);
        const zib::gui::GenerationReport report = sandbox->boxes.reports[0];
        QVERIFY(report.allWritten);
        QCOMPARE(report.budget, qint64{9909043});
        // Each of the three sounds is either published or removed, so the two numbers must add up
        // to 3 whatever the budget lets through.
        QCOMPARE(report.clipsPublished + report.clipsRemoved, 3);
        QVERIFY(report.clipsPublished > 0);
        QVERIFY(report.missingFiles.isEmpty());
        QVERIFY(report.details.contains(QStringLiteral("adresses d'exemple")));
        // The details leave out the heading, which belongs to the box text checked above.
        QVERIFY(!report.details.startsWith(QStringLiteral("Génération terminée")));
        // Every progress text was painted while the run went on.
        const QStringList progress = {
            QStringLiteral("Recherche des premiers et derniers sons pour chaque auteur"),
            QStringLiteral("Sélection des sons à publier en fonction de l'espace disque"),
            QStringLiteral("Génération du fichier macro NcFtp"),
            QStringLiteral("Génération des nouveautés"),
            QStringLiteral("Génération des vieilleries"),
            QStringLiteral("Génération de l'index"),
        };
        for (const QString& text : progress)
            QVERIFY2(paintedAtMessage.contains(text), qPrintable(paintedAtMessage.join(" | ")));
        // The last text set must also have been painted: a run that changed the line without
        // letting it repaint would fail here.
        QCOMPARE(statusAtMessage, paintedAtMessage.last());
        QVERIFY(progress.contains(statusAtMessage));
        // After the message, the counts again.
        QCOMPARE(Status(w), QStringLiteral("3 extraits et 2 zibulons"));
        QCOMPARE(DateField(w)->text(), QStringLiteral("01/03/2024"));
        // One page of the catalogue gives two files, page1.html and page1-old.html, beside the
        // common ones.
        for (const char* name : {"macros", "index.html", "nouveautes.html", "vieilleries.html",
                                 "page1.html", "page1-old.html"})
            QVERIFY2(fs::is_regular_file(HTML() + name), name);
        QVERIFY(w.DateCoupure < w.DateMax);

        // A clip's file gone: the completion message names it.
        fs::remove(sandbox->homeFolder() + "sons/b.wav");
        // The callback writes into the snapshots of the first run; it is removed before the second
        // one.
        sandbox->boxes.onShown = nullptr;
        QTest::mouseClick(Button(w, "bGenerer"), Qt::LeftButton);
        // The list was not cleared, so the second run's box and report are at index 1.
        QCOMPARE(sandbox->boxes.shown.size(), 2);
        QCOMPARE(sandbox->boxes.shown[1].kind, Kind::GenerationReport);
        QCOMPARE(sandbox->boxes.reports[1].missingFiles,
                 QStringList{QStringLiteral("sons/b.wav (cité par page1.html)")});
        // A missing clip is not a write failure: every page was written, and allWritten stays
        // true.
        QVERIFY(sandbox->boxes.reports[1].allWritten);
        QVERIFY2(sandbox->boxes.shown[1].text.endsWith(
                     QStringLiteral("\nFichiers cités par les pages qui manquent au site :\n"
                                    "sons/b.wav (cité par page1.html)")),
                 qPrintable(sandbox->boxes.shown[1].text));
    }

    // The run does not hold the event loop: while it is held, timers fire and the status
    // line shows its progress; a close asked for meanwhile waits for the run and its report.
    void generationLeavesTheEventLoopRunning() {
        zibtest::AddPage(DB(), "page1", "Page un");
        zibtest::AddAuthors(DB(), 2);
        {
            std::ofstream out(DB() + "Sons.db", std::ios::binary | std::ios::trunc);
            // The count is kept above kSharedFrom so that the parallel reading is used, whatever
            // value that constant has.
            for (int k = 0; k < zib::kSharedFrom + 100; ++k) {  // read by several threads
                zib::TSonRec r;
                r.Auteur = k % 2;
                r.Fichier = "s" + std::to_string(k) + ".wav";
                r.Description = "Son " + std::to_string(k);
                // Gives each sound its own date, growing with k, so no two sounds tie.
                r.DateAjout = zib::EncodeDateTime(2024, 1, 1, 0, 0, 0) + k / 1000.0;
                r.Taille = 10;
                // The file is a plain sequence of blocks of kSize bytes, so the encoded records
                // can be written one after the other.
                std::uint8_t raw[zib::TSonRec::kSize] = {};
                r.Encode(raw);
                out.write(reinterpret_cast<const char*>(raw), sizeof raw);
            }
        }
        TFormMain w(kFrench);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The gate is closed before the hook is installed and before the click, otherwise the
        // reading could be over before the timer fires.
        gReadingHeld = true;
        zib::detail::SetClipReaderHookForTesting(HoldReading);
        bool firedDuringRun = false, stayedOpen = false;
        QString statusDuringRun;
        QTimer::singleShot(100, &w, [&] {
            // No box yet means that the report has not come and the run is still going. If the
            // event loop were blocked, the timer would fire too late or not at all, and this would
            // stay false.
            firedDuringRun = sandbox->boxes.shown.isEmpty();
            statusDuringRun = w.StatusText();
            w.close();
            // close() was called just before; a window still visible shows that the request was
            // put off rather than obeyed.
            stayedOpen = w.isVisible();
            // Opened last, once everything has been noted, so the run cannot finish between the
            // observations.
            gReadingHeld = false;
        });
        bool openAtReport = false;
        sandbox->boxes.onShown = [&](const auto&) { openAtReport = w.isVisible(); };
        Button(w, "bGenerer")->click();
        // Removed before the first check: a failing QVERIFY leaves the function at once, and the
        // hook would remain for the tests that follow.
        zib::detail::SetClipReaderHookForTesting(nullptr);
        QVERIFY(firedDuringRun);
        QCOMPARE(statusDuringRun,
                 QStringLiteral("Recherche des premiers et derniers sons pour chaque auteur"));
        QVERIFY(stayedOpen);
        QCOMPARE(sandbox->Texts(Kind::GenerationReport).size(), 1);
        QVERIFY(openAtReport);
        QVERIFY(fs::is_regular_file(HTML() + "index.html"));
        // Waits with the event loop running, because the postponed close may take effect only
        // after the click has returned.
        QTRY_VERIFY(!w.isVisible());  // the close asked for during the run
    }

    // The size a resizable window had when it closed reaches the store file only as the
    // main window goes.
    void windowSizesSavedAsTheMainWindowGoes() {
        MakeCatalogue();
        {
            TFormMain w(kFrench);
            // Declared after the window, so it is destroyed first; it uses the window's settings
            // object and must not outlive it.
            zib::gui::TFormImport dlg(w.catalogue(), kFrench, nullptr, w.WindowSettings());
            dlg.show();
            dlg.resize(640, 333);
            dlg.close();
            // The dialog is closed but the main window still lives: the size must not be in the
            // store yet. It appears there, as "640x333", once the block has ended.
            QVERIFY(sandbox->StoreValue("Fenetres\\Import").IsNull());
        }
        QCOMPARE(sandbox->StoreText("Fenetres\\Import"), std::string("640x333"));
    }

    void blankDateIsTodayAndEnterRunsTheGeneration() {
        MakeCatalogue();
        TFormMain w(kFrench);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Spaces and a tab count as blank, just like an empty field.
        DateField(w)->setText(QStringLiteral("  \t "));
        DateField(w)->setFocus();
        QTest::keyClick(DateField(w), Qt::Key_Return);  // the default button
        // The blank entry is replaced in the field by today's date, taken from the fixed clock, so
        // the user sees which date was used.
        QCOMPARE(DateField(w)->text(), QStringLiteral("15/03/2024"));
        QCOMPARE(sandbox->Texts(Kind::GenerationReport).size(), 1);
        // The line break right after the heading rules out the other opening, "Génération
        // terminée, mais ces ", which is used when files could not be written.
        QVERIFY(sandbox->Texts(Kind::GenerationReport)[0].startsWith(
            QStringLiteral("Génération terminée\n")));
        QVERIFY(fs::is_regular_file(HTML() + "index.html"));
    }

    void unreadableDateStopsBeforeAnything() {
        MakeCatalogue();
        TFormMain w(kFrench);
        w.show();
        const QString before = Status(w);
        // Well formed but not a real day, so the check has to go beyond the pattern of digits and
        // slashes.
        DateField(w)->setText(QStringLiteral("31/02/2024"));
        Button(w, "bGenerer")->click();
        QCOMPARE(sandbox->boxes.shown.size(), 1);
        const auto box = sandbox->boxes.shown[0];
        QCOMPARE(box.kind, Kind::ApplicationError);
        QCOMPARE(box.caption, zib::gui::ApplicationTitle());
        QCOMPARE(box.text,
                 QStringLiteral("'31/02/2024' n'est pas une date et heure correcte.\nForme "
                                "attendue : jj/mm/aaaa, suivie ou non de hh:mm ou hh:mm:ss."));
        QCOMPARE(Status(w), before);
        // The rejected text stays in the field for the user to correct, unlike a blank one, which
        // is replaced.
        QCOMPARE(DateField(w)->text(), QStringLiteral("31/02/2024"));
        QVERIFY(!fs::exists(HTML() + "index.html"));
        QVERIFY(!fs::exists(HTML() + "macros"));
    }

    void filesThatCannotBeWrittenAreListed() {
        MakeCatalogue();
        TFormMain w(kFrench);
        w.show();
        // The HTML folder is a file: nothing can be written into it.
        w.folders().BaseHTML = sandbox->homeFolder() + "fichier/";
        zibtest::WriteFile(sandbox->homeFolder() + "fichier", "x");
        Button(w, "bGenerer")->click();
        QCOMPARE(sandbox->boxes.shown.size(), 1);
        // Write failures still end in the normal report, not in an error box; allWritten and the
        // details tell the two outcomes apart.
        QCOMPARE(sandbox->boxes.shown[0].kind, Kind::GenerationReport);
        QVERIFY(!sandbox->boxes.reports[0].allWritten);
        const QString text = sandbox->boxes.reports[0].details;
        QVERIFY2(text.startsWith(QStringLiteral("Génération terminée, mais ces ")),
                 qPrintable(text));
        for (const char* name : {"macros", "index.html", "page1-old.html"})
            QVERIFY2(text.contains(QLatin1String(name)), qPrintable(text));
        QCOMPARE(Status(w), QStringLiteral("3 extraits et 2 zibulons"));
    }

    void restoreStoppedHalfWayIsUndoneAtStartAndSaid() {
        fs::create_directories(DB());
        // Sets up what an interrupted restore leaves: a copy not yet put in place and the marker
        // saying that a restore was under way. The start-up must remove both and mention it in a
        // single box.
        zibtest::WriteFile(DB() + "Pages.db.restauration", "");
        zibtest::WriteFile(DB() + "restauration-en-cours", "sauvegarde 2024-01-01_00-00-00\n");
        TFormMain w(kFrench);
        QCOMPARE(sandbox->boxes.shown.size(), 1);
        QCOMPARE(sandbox->boxes.shown[0].kind, Kind::Information);
        QVERIFY2(sandbox->boxes.shown[0].text.contains(QStringLiteral("elle a été annulée")),
                 qPrintable(sandbox->boxes.shown[0].text));
        QVERIFY(!fs::exists(DB() + "restauration-en-cours"));
        QVERIFY(!fs::exists(DB() + "Pages.db.restauration"));
    }

    void generationRefusesAuthorsAddedBeyondTheLimit() {
        zibtest::AddAuthors(DB(), 121);
        TFormMain w(kFrench);
        zib::TAuteurRec extra;
        extra.Description = "Un de trop";
        // With 121 authors the start-up raises no objection. The 122nd is added straight to the
        // open file, so the limit has to be checked again when the button is pressed.
        QVERIFY(w.catalogue().AuteurFile->AddRecord(extra).ok());
        Button(w, "bGenerer")->click();
        // Shorter than the start-up message: the advice on how to mend the catalogue is not
        // repeated here.
        QCOMPARE(sandbox->Texts(Kind::Information),
                 QStringList{"Constantes mal dimensionnées : le catalogue compte 122 auteurs, la "
                             "génération n'en accepte que 121."});
        QCOMPARE(sandbox->boxes.shown.size(), 1);
        QVERIFY(!fs::exists(HTML() + "index.html"));
        QCOMPARE(Status(w), QStringLiteral("0 extrait et 122 zibulons"));
    }

    void errorEscapingAHandlerReachesTheDefaultBox() {
        FailingWidget widget;
        QEvent first(QEvent::User);
        // sendEvent() calls the handler directly, with no try block in this test. The exception
        // must be caught where the application delivers events, or it would come out here and fail
        // the test.
        QApplication::sendEvent(&widget, &first);
        QCOMPARE(sandbox->boxes.shown.size(), 1);
        QCOMPARE(sandbox->boxes.shown[0].kind, Kind::ApplicationError);
        QCOMPARE(sandbox->boxes.shown[0].caption, zib::gui::ApplicationTitle());
        QCOMPARE(sandbox->boxes.shown[0].text, QStringLiteral("Reg Error: 00000005."));
        // The program goes on with the next event.
        QEvent second(QEvent::User);
        // Shows that the error did not disturb the delivery of events: the same widget handles
        // this one and no further box appears.
        QApplication::sendEvent(&widget, &second);
        QCOMPARE(widget.handled, 2);
        QCOMPARE(sandbox->boxes.shown.size(), 1);
    }
};

// The moc file is included just below because the Q_OBJECT class is defined in this .cpp and not
// in a header; without it the class would lack its meta-object code.
ZIB_GUI_TEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
