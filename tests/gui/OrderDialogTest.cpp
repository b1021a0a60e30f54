// The order dialog driven through its real widgets, offscreen, with recorded message boxes.

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "GuiTestSupport.h"
#include "gui/OrderDialog.h"

using zib::gui::RecordingMessageBoxes;
using zib::gui::TformCommande;
namespace fs = std::filesystem;

namespace {

// A catalogue in the sandbox's home: db/ with the sounds given, wav/ with files a, b, d
// (c.wav missing), and a desktop folder.
using Sons = std::vector<std::pair<std::string, std::string>>;

struct OrderFixture {
    zibtest::GuiSandbox sandbox;
    zib::Catalogue catalogue;
    std::string desktop = sandbox.homeFolder() + "Bureau/";
    std::string wav = sandbox.homeFolder() + "wav/";
    int number = 517;
    std::unique_ptr<TformCommande> dialog;
    // The loose matches offered to the user, and the answers given.
    std::vector<zib::FoundApproximately> offered;
    std::vector<bool> answers;

    explicit OrderFixture(const Sons& clips = {}) {
        fs::create_directories(sandbox.home() / "db");
        fs::create_directories(wav);
        fs::create_directories(desktop);
        for (const char* n : {"a.wav", "b.wav", "d.wav", "roi.wav"}) zibtest::WriteFile(wav + n, n);
        catalogue.folders.BaseDB = sandbox.homeFolder() + "db/";
        catalogue.folders.BaseWAV = wav;
        catalogue.Open();
        for (const auto& s : clips) AddSound(s.first, s.second);
        TformCommande::Options options;
        options.desktopFolder = [this] { return desktop; };
        options.draw = [this] { return number; };
        options.chooseApproximate = [this](QWidget*,
                                           const std::vector<zib::FoundApproximately>& m) {
            offered = m;
            return answers;
        };
        dialog = std::make_unique<TformCommande>(catalogue, nullptr, options);
    }
    void AddSound(const std::string& fileName, const std::string& description) {
        zib::TSonRec r;
        r.Fichier = fileName;
        r.Description = description;
        r.Taille = 1;
        QVERIFY(catalogue.SonFile->AddRecord(r).ok());
    }
    template <class W>
    W* child(const char* name) {
        W* w = dialog->findChild<W*>(QLatin1String(name));
        if (!w) qFatal("no child %s", name);
        return w;
    }
    QPlainTextEdit* descriptions() { return child<QPlainTextEdit>("memoDescriptions"); }
    QPlainTextEdit* files() { return child<QPlainTextEdit>("memoFichiers"); }
    QPushButton* bListe() { return child<QPushButton>("bGenererListe"); }
    QPushButton* bArchive() { return child<QPushButton>("bGenererArchive"); }
    bool ButtonsEnabled() { return bListe()->isEnabled() && bArchive()->isEnabled(); }
    std::string Folder() const {
        return desktop + "commande zibulons " + std::to_string(number) + "/";
    }
    std::vector<std::string> Copied() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(Folder()))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
};

}  // namespace

class OrderDialogTest : public QObject {
    Q_OBJECT
private slots:
    void windowLayoutAndHeights();
    void heightsRightBeforeTheWindowIsFramed();
    void generateListMatchesAndAppends();
    void openingEmptiesTheBoxesAndRereadsTheSounds();
    void archiveCopiesEveryListedFile();
    void archiveGoesOnPastAMissingFile();
    void hostileNamesAreReportedNotCopied();
    void archiveFolderAlreadyThere();
    void commandsRestoreTheDialogWhateverHappens();
    void looseMatchesAcceptedOrDropped();
    void archiveFolderOpens();
    void desktopOpenerReportsNoFileManager();
};

void OrderDialogTest::windowLayoutAndHeights() {
    OrderFixture f;
    TformCommande& d = *f.dialog;
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    // Lets pending moves and resizes take effect before any geometry is read.
    QCoreApplication::processEvents();

    QCOMPARE(d.windowTitle(), QStringLiteral("Gestion des commandes"));
    QCOMPARE(d.frameGeometry().topLeft(), QPoint(200, 108));
    QCOMPARE(d.width(), 427);
    QVERIFY(!d.windowFlags().testFlag(Qt::WindowMinMaxButtonsHint));
    QVERIFY(!d.windowFlags().testFlag(Qt::WindowContextHelpButtonHint));

    auto* sbUp = f.child<QToolButton>("sbUp");
    auto* sbDown = f.child<QToolButton>("sbDown");
    QCOMPARE(sbUp->toolTip(), QStringLiteral("Cacher la liste des fichiers"));
    QCOMPARE(sbDown->toolTip(), QStringLiteral("Afficher la liste des fichiers"));
    QVERIFY(!sbUp->icon().isNull() && !sbDown->icon().isNull());
    QCOMPARE(f.bListe()->text(), QStringLiteral("Générer liste"));
    QCOMPARE(f.bListe()->toolTip(),
             QStringLiteral("Générer la liste des fichiers à partir des descriptions"));
    QCOMPARE(f.bArchive()->text(), QStringLiteral("Générer archive"));
    QCOMPARE(f.bArchive()->toolTip(),
             QStringLiteral("Copier les fichiers de la liste dans un dossier"));
    QCOMPARE(f.bListe()->size(), QSize(90, 25));
    QCOMPARE(f.bArchive()->size(), QSize(90, 25));
    QCOMPARE(f.child<QLabel>("labelDescriptions")->text(), QStringLiteral("Descriptions :"));
    QCOMPARE(f.child<QLabel>("labelFichiers")->text(), QStringLiteral("Fichiers :"));
    for (QPlainTextEdit* memo : {f.descriptions(), f.files()}) {
        QCOMPARE(memo->size(), QSize(416, 200));
        QCOMPARE(memo->lineWrapMode(), QPlainTextEdit::NoWrap);
        QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    }
    // The four buttons in one row under the descriptions box, in their order.
    const QWidget* row[] = {sbUp, sbDown, f.bListe(), f.bArchive()};
    for (int i = 0; i < 4; ++i) {
        QVERIFY(row[i]->y() >= f.descriptions()->geometry().bottom());
        QCOMPARE(row[i]->y(), row[0]->y());
        // right() is the last column inside a rectangle, so a strictly greater x means that the
        // buttons do not overlap.
        if (i) QVERIFY(row[i]->x() > row[i - 1]->geometry().right());
    }
    // Opened: the file box hidden, the short height, exactly one arrow enabled.
    QCOMPARE(d.frameGeometry().height(), 280);
    QVERIFY(!sbUp->isEnabled() && sbDown->isEnabled());
    QVERIFY(!f.files()->isVisible());
    // At the short height the last button must still be fully inside the window.
    QVERIFY(d.rect().contains(f.bArchive()->geometry()));

    // A real click, which a disabled button would ignore, so it relies on the state checked just
    // above.
    QTest::mouseClick(sbDown, Qt::LeftButton);
    QCoreApplication::processEvents();
    QCOMPARE(d.frameGeometry().height(), 500);
    QVERIFY(sbUp->isEnabled() && !sbDown->isEnabled());
    QVERIFY(f.files()->isVisible());
    QVERIFY(d.rect().contains(f.files()->geometry()));
    QCOMPARE(d.width(), 427);

    // Keyboard focus with the tab key: descriptions, "Générer liste", "Générer archive",
    // files.
    d.activateWindow();
    // Qt gives keyboard focus only in the active window; without the wait focusWidget() could be
    // null.
    QVERIFY(QTest::qWaitForWindowActive(&d));
    f.descriptions()->setFocus();
    const QWidget* order[] = {f.bListe(), f.bArchive(), f.files()};
    for (const QWidget* next : order) {
        // Each Tab goes to the widget that has just received focus, so one wrong step spoils the
        // rest. A QPlainTextEdit inserts a tab character by default, so the description box must
        // be set to pass the key on. The arrow buttons are not in the sequence.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
    }

    // Hiding keeps the content.
    f.files()->setPlainText(QStringLiteral("a.wav"));
    QTest::mouseClick(sbUp, Qt::LeftButton);
    QCoreApplication::processEvents();
    QCOMPARE(d.frameGeometry().height(), 280);
    QVERIFY(!sbUp->isEnabled() && sbDown->isEnabled());
    QCOMPARE(f.files()->toPlainText(), QStringLiteral("a.wav"));

    // Reopening starts with the box hidden again.
    sbDown->click();
    d.hide();
    d.show();
    QCoreApplication::processEvents();
    QCOMPARE(d.frameGeometry().height(), 280);
    QVERIFY(!sbUp->isEnabled() && sbDown->isEnabled());
}

// Under a window manager a window is framed only some time after it is first shown. Until
// then the frame of the main window, which has the same decorations, stands for the
// dialog's own, so the first showing already has the outer heights (no frame too tall).
void OrderDialogTest::heightsRightBeforeTheWindowIsFramed() {
    OrderFixture f;
    // Plays the main window: a shown, framed owner from which the dialog can take the height of
    // the frame.
    QDialog owner;
    owner.resize(300, 100);
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));
    // Outer height minus inner height. With a frame of 30 pixels, say, the dialog's inner height
    // must be 250 for the short form and 470 for the tall one.
    const int frame = owner.frameGeometry().height() - owner.height();
    QVERIFY2(frame > 0, "the test platform draws no frame");

    // A separate dialog, because the one in the fixture has no owner to borrow a frame from.
    TformCommande d(f.catalogue, &owner);
    QVERIFY(!d.testAttribute(Qt::WA_WState_Created));  // not framed: no window yet
    QCOMPARE(d.height() + frame, 280);
    d.sbDownClick();
    QCOMPARE(d.height() + frame, 500);
    d.sbUpClick();

    // Once framed, its own frame is used, with the same outer heights.
    d.show();
    QCOMPARE(d.frameGeometry().height(), 280);
    d.sbDownClick();
    QCOMPARE(d.frameGeometry().height(), 500);
}

void OrderDialogTest::generateListMatchesAndAppends() {
    // The third description is "Été chaud" with a non-breaking space, \xA0. Its literal is split
    // because the c of "chaud" is a hexadecimal digit and would be read as part of the escape.
    OrderFixture f(Sons{{"roi.wav", "Le <i>Roi</i>"},
                        {"a.wav", "Pareil"},
                        {"b.wav", "Pareil"},
                        {"\xE9t\xE9.wav",
                         "\xC9t\xE9\xA0"
                         "chaud"}});
    f.dialog->show();

    // "Le Roi" matches once its outer blanks and the tags of the stored description are ignored.
    // The empty line disappears. "Pareil" fits two clips and yields only the first, a.wav.
    // "Inconnu" fits none, and "le roi" differs in its capital letters, so both stay.
    f.descriptions()->setPlainText(QStringLiteral("  Le Roi  \n\nInconnu\nPareil\nle roi\n"));
    QTest::mouseClick(f.bListe(), Qt::LeftButton);
    QCOMPARE(f.descriptions()->toPlainText(), QStringLiteral("Inconnu\nle roi"));
    QCOMPARE(f.files()->toPlainText(), QStringLiteral("roi.wav\na.wav"));
    QVERIFY(f.ButtonsEnabled());
    QVERIFY(!QApplication::overrideCursor());

    // A second run appends below the first names, in the order of the sound file; the
    // non-breaking space of a description is kept and matched.
    f.descriptions()->setPlainText(QStringLiteral("Été\u00A0chaud\nLe Roi\nPareil"));
    f.bListe()->click();
    QCOMPARE(f.descriptions()->toPlainText(), QString());
    // The new lines name été.wav, roi.wav and a.wav in that order, but the sound file holds them
    // as roi, a, été, and so they are added.
    QCOMPARE(f.files()->toPlainText(), QStringLiteral("roi.wav\na.wav\nroi.wav\na.wav\nété.wav"));
    QVERIFY(f.sandbox.boxes.shown.isEmpty());
}

void OrderDialogTest::openingEmptiesTheBoxesAndRereadsTheSounds() {
    OrderFixture f(Sons{{"a.wav", "A"}});
    f.dialog->show();
    f.descriptions()->setPlainText(QStringLiteral("B"));
    f.files()->setPlainText(QStringLiteral("x.wav"));
    f.dialog->hide();

    // Added while the dialog is hidden, after it was built and shown once.
    f.AddSound("b.wav", "B");
    f.dialog->show();
    QVERIFY(f.descriptions()->toPlainText().isEmpty());
    QVERIFY(f.files()->toPlainText().isEmpty());
    f.descriptions()->setPlainText(QStringLiteral("B\nC"));
    // The sound file is read when the list is generated: a clip added meanwhile counts.
    f.AddSound("c.wav", "C");
    f.bListe()->click();
    QCOMPARE(f.files()->toPlainText(), QStringLiteral("b.wav\nc.wav"));
    // Records count from 0, so 2 is c.wav, the third. Code that uses the sound file after the
    // command finds it at this position.
    QCOMPARE(f.catalogue.SonFile->Current(), 2);  // left on the last record
}

void OrderDialogTest::archiveCopiesEveryListedFile() {
    OrderFixture f;
    f.dialog->show();
    // A repeated name and a final line break are ordinary input: the file is copied once and the
    // empty line is skipped, with no complaint in the message.
    f.files()->setPlainText(QStringLiteral("a.wav\nd.wav\na.wav\n"));
    QTest::mouseClick(f.bArchive(), Qt::LeftButton);

    QCOMPARE(f.sandbox.boxes.shown.size(), 1);
    const auto& box = f.sandbox.boxes.shown[0];
    QCOMPARE(box.kind, RecordingMessageBoxes::Kind::Information);
    QCOMPARE(box.text, QStringLiteral("La commande a été générée dans le dossier\n") +
                           QString::fromStdString(f.desktop) +
                           QStringLiteral("commande zibulons 517/"));
    QCOMPARE(f.Copied(), (std::vector<std::string>{"a.wav", "d.wav"}));
    QCOMPARE(zibtest::ReadFile(f.Folder() + "d.wav"), std::string("d.wav"));
    QVERIFY(f.ButtonsEnabled());

    // The sound folder is read at the time of the click: the main window may have
    // changed it after the paths dialog. An empty list gives an empty folder.
    f.number = 12;
    // This folder does not exist, which does no harm here since the list is empty and nothing is
    // read from it.
    f.catalogue.folders.BaseWAV = f.sandbox.homeFolder() + "ailleurs/";
    f.files()->clear();
    f.bArchive()->click();
    QCOMPARE(f.sandbox.boxes.shown.size(), 2);
    QCOMPARE(f.sandbox.boxes.shown[1].kind, RecordingMessageBoxes::Kind::Information);
    QVERIFY(f.Copied().empty());
}

void OrderDialogTest::archiveGoesOnPastAMissingFile() {
    OrderFixture f;
    f.dialog->show();
    f.files()->setPlainText(QStringLiteral("a.wav\nb.wav\nc.wav\nd.wav"));
    bool enabledWhileShown = false;
    // Looks at the dialog from inside the message: the buttons and the cursor must be back to
    // normal before the box appears, not only after it is closed.
    f.sandbox.boxes.onShown = [&](const RecordingMessageBoxes::Shown&) {
        enabledWhileShown = f.ButtonsEnabled() && !QApplication::overrideCursor();
    };
    f.bArchive()->click();

    QCOMPARE(f.sandbox.boxes.shown.size(), 1);
    const auto& box = f.sandbox.boxes.shown[0];
    QCOMPARE(box.kind, RecordingMessageBoxes::Kind::ApplicationError);
    // The full path is named, followed by the full stop of the default error box.
    QCOMPARE(box.text, QStringLiteral("Ne peut ouvrir le fichier ") +
                           QString::fromStdString(f.wav) + QStringLiteral("c.wav."));
    // d.wav comes after the missing c.wav in the list, so its presence shows that the copy went
    // on.
    QCOMPARE(f.Copied(), (std::vector<std::string>{"a.wav", "b.wav", "d.wav"}));
    QVERIFY(enabledWhileShown);
    QVERIFY(f.ButtonsEnabled());
    // The list is left as typed, so the user can correct it and start again.
    QCOMPARE(f.files()->toPlainText(), QStringLiteral("a.wav\nb.wav\nc.wav\nd.wav"));
}

// A clip of Sons.db whose name leaves the sound folder is not listed; a name typed into
// the file box that does is not copied; both are named in a message.
void OrderDialogTest::hostileNamesAreReportedNotCopied() {
    OrderFixture f(Sons{{"../dehors.wav", "Dehors"}, {"a.wav", "A"}});
    zibtest::WriteFile(f.sandbox.homeFolder() + "dehors.wav", "dehors");
    f.dialog->show();
    f.descriptions()->setPlainText(QStringLiteral("Dehors\nA"));
    f.bListe()->click();
    QCOMPARE(f.files()->toPlainText(), QStringLiteral("a.wav"));
    QCOMPARE(f.sandbox.boxes.shown.size(), 1);
    QCOMPARE(f.sandbox.boxes.shown[0].kind, RecordingMessageBoxes::Kind::Error);
    QVERIFY(f.sandbox.boxes.shown[0].text.contains(QStringLiteral("« ../dehors.wav » : Le nom")));

    f.files()->setPlainText(QStringLiteral("a.wav\n../dehors.wav\nd.wav"));
    f.bArchive()->click();
    QCOMPARE(f.sandbox.boxes.shown.size(), 2);
    const auto& box = f.sandbox.boxes.shown[1];
    QCOMPARE(box.kind, RecordingMessageBoxes::Kind::Information);
    QVERIFY(box.text.startsWith(QStringLiteral("La commande a été générée dans le dossier\n")));
    QVERIFY(box.text.contains(
        QStringLiteral("n'ont pas été copiés (nom refusé, ou pas un fichier "
                       "ordinaire du dossier des sons) :\n« ../dehors.wav » : ")));
    QCOMPARE(f.Copied(), (std::vector<std::string>{"a.wav", "d.wav"}));
    QVERIFY(!fs::exists(f.desktop + "dehors.wav"));
}

void OrderDialogTest::archiveFolderAlreadyThere() {
    OrderFixture f;
    // Made beforehand under the name the fixed number leads to, as if the same number had been
    // drawn before.
    fs::create_directories(f.Folder());
    f.dialog->show();
    f.files()->setPlainText(QStringLiteral("a.wav"));
    f.bArchive()->click();

    QCOMPARE(f.sandbox.boxes.shown.size(), 1);
    const auto& box = f.sandbox.boxes.shown[0];
    QCOMPARE(box.kind, RecordingMessageBoxes::Kind::Error);
    QCOMPARE(box.text, QStringLiteral("Impossible de créer le répertoire ") +
                           QString::fromStdString(f.desktop) +
                           QStringLiteral("commande zibulons 517/"));
    // An existing folder is neither reused nor added to, so two orders are never mixed.
    QVERIFY(f.Copied().empty());
    QVERIFY(f.ButtonsEnabled());
}

void OrderDialogTest::commandsRestoreTheDialogWhateverHappens() {
    OrderFixture f;
    bool busyDuringCommand = false;
    TformCommande::Options options;
    options.desktopFolder = [&] { return f.desktop; };
    options.draw = [&]() -> int {
        busyDuringCommand = !f.bListe()->isEnabled() && !f.bArchive()->isEnabled() &&
                            QApplication::overrideCursor() &&
                            QApplication::overrideCursor()->shape() == Qt::WaitCursor;
        throw std::runtime_error("panne");
    };
    f.dialog = std::make_unique<TformCommande>(f.catalogue, nullptr, options);
    f.dialog->show();
    bool thrown = false;
    try {
        f.dialog->bGenererArchiveClick();
    } catch (const std::runtime_error&) {
        thrown = true;
    }
    QVERIFY(thrown);
    QVERIFY(busyDuringCommand);
    QVERIFY(f.ButtonsEnabled());
    QVERIFY(!QApplication::overrideCursor());
}

ZIB_GUI_TEST_MAIN(OrderDialogTest)

// Lines retyped with other capitals, accents or spaces are offered apart; the accepted ones
// are listed, the dropped ones stay; the counts of lines found and not found are shown.
void OrderDialogTest::looseMatchesAcceptedOrDropped() {
    for (bool accept : {true, false}) {
        OrderFixture f(Sons{{"roi.wav", "Le <i>Roi</i>"},
                            {"\xE9t\xE9.wav", "L'\xC9t\xE9 chaud"},
                            {"b.wav", "Rire"}});
        f.answers = {accept};
        f.dialog->show();
        f.descriptions()->setPlainText(QStringLiteral("Rire\nLE ROI\nInconnu\nl'été   chaud"));
        f.bListe()->click();
        QCOMPARE(f.offered.size(), std::size_t{2});
        QCOMPARE(f.offered[0].fileName, std::string("roi.wav"));
        QCOMPARE(f.offered[0].line, std::string("LE ROI"));
        QCOMPARE(f.offered[1].fileName, std::string("\xE9t\xE9.wav"));
        auto* count = f.child<QLabel>("labelCompte");
        if (accept) {  // only the first answer is "yes"
            QCOMPARE(f.files()->toPlainText(), QStringLiteral("b.wav\nroi.wav"));
            QCOMPARE(f.descriptions()->toPlainText(), QStringLiteral("Inconnu\nl'été   chaud"));
            QCOMPARE(count->text(), QStringLiteral("Lignes trouvées : 2\nnon trouvées : 2"));
        } else {
            QCOMPARE(f.files()->toPlainText(), QStringLiteral("b.wav"));
            QCOMPARE(f.descriptions()->toPlainText(),
                     QStringLiteral("Inconnu\nLE ROI\nl'été   chaud"));
            QCOMPARE(count->text(), QStringLiteral("Lignes trouvées : 1\nnon trouvées : 3"));
        }
        QVERIFY(!count->text().isEmpty() && count->isVisible());
        QVERIFY(f.sandbox.boxes.shown.isEmpty());
    }
}

// The folder button is off until an archive is made, then opens that folder; when no file
// manager takes it, the dialog says so and gives the folder's path.
void OrderDialogTest::archiveFolderOpens() {
    OrderFixture f;
    QStringList opened;
    bool answer = true;
    zib::gui::SetFolderOpener([&](const QString& folder, QObject*, std::function<void()> failed) {
        opened << folder;
        if (!answer) failed();
    });
    f.dialog->show();
    auto* open = f.child<QToolButton>("sbOuvrirDossier");
    QVERIFY(!open->isEnabled());
    QVERIFY(!open->toolTip().isEmpty());
    QCOMPARE(open->focusPolicy(), Qt::TabFocus);
    f.files()->setPlainText(QStringLiteral("a.wav"));
    f.bArchive()->click();
    QVERIFY(open->isEnabled());
    f.sandbox.boxes.shown.clear();
    const QString folder = QString::fromStdString(f.Folder());
    open->click();
    QCOMPARE(opened, QStringList{folder});
    QVERIFY(f.sandbox.boxes.shown.isEmpty());

    answer = false;
    open->click();
    QCOMPARE(f.sandbox.boxes.shown.size(), 1);
    QCOMPARE(f.sandbox.boxes.shown[0].kind, zibtest::Kind::Error);
    QVERIFY2(
        f.sandbox.boxes.shown[0].text.contains(QStringLiteral("Aucun gestionnaire de fichiers")) &&
            f.sandbox.boxes.shown[0].text.endsWith(folder),
        qPrintable(f.sandbox.boxes.shown[0].text));

    // A folder removed since is named as such, and nothing is started.
    f.sandbox.boxes.shown.clear();
    opened.clear();
    std::filesystem::remove_all(f.Folder());
    open->click();
    QVERIFY(opened.isEmpty());
    QCOMPARE(f.sandbox.boxes.shown.size(), 1);
    QVERIFY(f.sandbox.boxes.shown[0].text.contains(QStringLiteral("n'existe plus")));
    zib::gui::SetFolderOpener(nullptr);
}

// The desktop's opener: xdg-open's exit status tells whether a file manager took the folder
// (a stand-in xdg-open on the PATH answers as the real one would).
void OrderDialogTest::desktopOpenerReportsNoFileManager() {
    OrderFixture f;
    zibtest::TempDir bin;
    const std::string savedPath = ::getenv("PATH") ? ::getenv("PATH") : "";
    ::setenv("PATH", bin.path().c_str(), 1);
    auto writeOpener = [&](int code) {
        const std::string script = bin.file("xdg-open");
        std::ofstream(script) << "#!/bin/sh\nexit " << code << "\n";
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    };
    f.dialog->show();
    f.files()->setPlainText(QStringLiteral("a.wav"));
    f.bArchive()->click();
    auto* open = f.child<QToolButton>("sbOuvrirDossier");
    const QString folder = QString::fromStdString(f.Folder());
    struct Case {
        int exitCode;  // -1: no xdg-open at all
        bool reported;
    } cases[] = {{0, false}, {3, true}, {4, true}, {-1, true}};
    for (const Case& c : cases) {
        std::filesystem::remove(bin.file("xdg-open"));
        if (c.exitCode >= 0) writeOpener(c.exitCode);
        f.sandbox.boxes.shown.clear();
        open->click();
        if (c.reported) {
            QTRY_COMPARE_WITH_TIMEOUT(f.sandbox.boxes.shown.size(), 1, 10000);
            QVERIFY(f.sandbox.boxes.shown[0].text.endsWith(folder));
        } else {
            QTest::qWait(500);
            QVERIFY(f.sandbox.boxes.shown.isEmpty());
        }
    }
    ::setenv("PATH", savedPath.c_str(), 1);
}

#include "OrderDialogTest.moc"
