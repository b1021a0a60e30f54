// The paths dialog driven through its folder chooser and pencil buttons, and the main
// window's "Chemins" command that closes and reopens the catalogue afterwards.

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <filesystem>

#include "GuiTestSupport.h"
#include "core/text/Cp1252.h"
#include "gui/MainWindow.h"
#include "gui/PathsDialog.h"

using zib::TRegValue;
using zib::gui::TformChemins;
using zib::gui::TFormMain;
using Kind = zib::gui::RecordingMessageBoxes::Kind;
namespace fs = std::filesystem;

namespace {

const zib::RegionalSettings kFrench = zib::RegionalSettings::French();

QListWidget* List(TformChemins& d) {
    return d.findChild<QListWidget*>(QStringLiteral("DirectoryListBox"));
}
// Compares names with the blanks around a row's text removed, and returns the first match or
// nullptr. The item belongs to the list, so callers look it up again after the dialog has moved to
// another folder rather than keep it.
QListWidgetItem* Row(TformChemins& d, const QString& name) {
    QListWidget* list = List(d);
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text().trimmed() == name) return list->item(i);
    return nullptr;
}
// Sends real mouse events instead of calling a slot, so the button must exist under this object
// name and be enabled for the folder to be taken.
void Pencil(TformChemins& d, const char* name) {
    QTest::mouseClick(d.findChild<QToolButton*>(QLatin1String(name)), Qt::LeftButton);
}
QString LabelText(QWidget& d, const char* name) {
    return d.findChild<QLabel*>(QLatin1String(name))->text();
}
// Reads its input as UTF-8. It suits sandbox paths and messages, but not an accented value stored
// in zib::Folders, which is Windows-1252; such values are compared as raw bytes instead.
QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// Tests the dialog at two levels. The first slots build it on a local zib::Folders, which the
// dialog reads for its labels and writes when a pencil is clicked. The later ones give it the
// folders of a real main window and run it modally from the window's button, then look at what the
// reopened catalogue holds. All of them work inside the sandbox, whose home folder receives the
// files and whose recorder keeps the message boxes.
class PathsDialogTest : public QObject {
    Q_OBJECT

    std::unique_ptr<zibtest::GuiSandbox> sandbox;

    // Creates the folder with its missing parents under the sandbox home and returns the path
    // exactly as asked. Callers end `relative` with a slash, because the result is compared with
    // stored folder values and has file names appended to it.
    std::string Folder(const std::string& relative) const {
        const std::string path = sandbox->homeFolder() + relative;
        fs::create_directories(path);
        return path;
    }
    // A row of the list by its name, double-clicked as the user would.
    void DoubleClick(TformChemins& d, const QString& name) {
        // QVERIFY2 returns from this helper only: a missing row marks the test as failed, but the
        // caller still runs its next line.
        QListWidgetItem* item = Row(d, name);
        QVERIFY2(item, qPrintable(name));
        QListWidget* list = List(d);
        // visualItemRect gives viewport coordinates, which is why the events below go to the
        // viewport and not to the list. The point is taken once, before the first click.
        const QPoint at = list->visualItemRect(item).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    }

private slots:
    // QtTest runs init and cleanup around each test function and each data row, so no folder,
    // setting or recorded box passes from one to the next. Dialogs and windows local to a test are
    // destroyed before cleanup, while the sandbox still exists.
    void init() { sandbox = std::make_unique<zibtest::GuiSandbox>(); }
    void cleanup() { sandbox.reset(); }

    void folderValue_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("value");  // empty: refused
        QTest::newRow("root keeps its single separator") << "/" << QByteArray("/");
        QTest::newRow("a folder gets one separator") << "/srv/Site" << QByteArray("/srv/Site/");
        // É and é take two bytes each in UTF-8 and one in Windows-1252. The hex escapes end where
        // they should because neither "t" nor "/" is a hexadecimal digit.
        QTest::newRow("accents in Windows-1252") << "/srv/Été" << QByteArray("/srv/\xC9t\xE9/");
        QTest::newRow("euro sign") << "/srv/€" << QByteArray("/srv/\x80/");
        QTest::newRow("a character Windows-1252 lacks") << "/srv/Ωmega" << QByteArray();
        const QString longest = "/" + QString(253, QLatin1Char('a'));  // 254 + "/" = 255
        QTest::newRow("255 characters with the separator")
            << longest << ("/" + QByteArray(253, 'a') + "/");
        // 255 characters plus the separator make 256, one more than the longest value accepted by
        // the row above.
        QTest::newRow("too long to hold its separator") << longest + "b" << QByteArray();
    }
    void folderValue() {
        QFETCH(QString, path);
        QFETCH(QByteArray, value);
        const zib::Result<std::string> out = TformChemins::FolderValue(path);
        // An empty expected value stands for a refusal, so this line checks acceptance and refusal
        // alike before the branches look at the details.
        QCOMPARE(out.ok(), !value.isEmpty());
        if (out) {
            QCOMPARE(QByteArray::fromStdString(*out), value);
        } else {
            // The message must quote the path, but only its first 40 characters are required, so a
            // very long path may be cut short in it.
            QVERIFY(Q(out.message()).contains(path.left(40)));
            if (path.contains(QChar(0x3A9)))
                QVERIFY2(Q(out.message()).contains(QChar(0x3A9)), out.message().c_str());
        }
    }

    void layoutAndCaptions() {
        zib::Folders folders{"/db/", "/wav/", "/html/"};
        TformChemins d(folders);
        QCOMPARE(d.windowTitle(), QStringLiteral("Chemins d'accès"));
        QCOMPARE(d.size(), QSize(258, 273));
        // Equal minimum and maximum sizes mean that the user cannot resize the dialog.
        QCOMPARE(d.minimumSize(), d.maximumSize());
        QCOMPARE(d.pos(), QPoint(276, 357));
        QVERIFY(!(d.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        QCOMPARE(LabelText(d, "labelDB"), QStringLiteral("Où trouver les bases de données ?"));
        QCOMPARE(LabelText(d, "labelWAV"), QStringLiteral("Où trouver les sons ?"));
        QCOMPARE(LabelText(d, "labelHTML"), QStringLiteral("Où placer les pages HTML ?"));
        const std::pair<const char*, int> pencils[] = {
            {"sbDB", 130}, {"sbWAV", 180}, {"sbHTML", 230}};
        for (const auto& [name, top] : pencils) {
            auto* b = d.findChild<QToolButton*>(QLatin1String(name));
            QCOMPARE(b->geometry(), QRect(235, top, 15, 15));
            QCOMPARE(b->focusPolicy(), Qt::TabFocus);
            QVERIFY(!b->toolTip().isEmpty());
            QVERIFY(!b->icon().isNull());
        }
        d.show();
        // Rows of 16 pixels, and the list as high as whole rows: no row shows in part.
        QListWidget* list = List(d);
        QCOMPARE(list->geometry().topLeft(), QPoint(5, 35));
        QCOMPARE(list->width(), 246);
        // The list may take up to 84 pixels and gives up less than one row to round down. Five
        // rows of 16 make the 80-pixel viewport checked below, which leaves at most 4 pixels for
        // the frame.
        QVERIFY(list->height() <= 84 && list->height() > 84 - 16);
        QVERIFY(list->count() >= 2);
        for (int i = 0; i < list->count(); ++i)
            QCOMPARE(list->visualItemRect(list->item(i)).height(), 16);
        QCOMPARE(list->viewport()->height() % 16, 0);
        QCOMPARE(list->viewport()->height() / 16, 5);
        QCOMPARE(list->horizontalScrollBar()->isVisible(), false);
        QCOMPARE(LabelText(d, "labelCheminDB"), QStringLiteral("/db/"));
        QCOMPARE(LabelText(d, "labelCheminWAV"), QStringLiteral("/wav/"));
        QCOMPARE(LabelText(d, "labelCheminHTML"), QStringLiteral("/html/"));
        // focusWidget() names the child that holds the focus within this window even when the
        // window is not active, so there is no need to wait for activation here.
        QCOMPARE(d.focusWidget(), List(d));  // the folder list takes the focus first
    }

    void takingFolders() {
        const std::string base = Folder("arbre/");
        Folder("arbre/Site/pages/");
        Folder("arbre/Autre/");
        zib::Folders folders{"/db/", "/wav/", "/html/"};
        TformChemins d(folders);
        QVERIFY(d.SetCurrentFolder(Q(base)));
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        // The chooser reports folders without a final separator, while stored values carry one:
        // "/x/arbre" is shown and "/x/arbre/" is kept. Hence `top` for the chooser and `base` for
        // the folders.
        const QString top = Q(base).chopped(1);
        QCOMPARE(d.findChild<QLineEdit*>(QStringLiteral("editDossier"))->text(), top);

        // A single click only highlights: the pencil takes the folder shown open.
        QListWidgetItem* site = Row(d, "Site");
        QVERIFY(site);
        QTest::mouseClick(List(d)->viewport(), Qt::LeftButton, {},
                          List(d)->visualItemRect(site).center());
        QCOMPARE(List(d)->currentItem(), site);
        QCOMPARE(d.CurrentFolder(), top);
        Pencil(d, "sbDB");
        QCOMPARE(folders.BaseDB, base);
        QCOMPARE(LabelText(d, "labelCheminDB"), Q(base));

        // Double-click opens a folder; the same button again keeps the second folder.
        DoubleClick(d, "Site");
        QCOMPARE(d.CurrentFolder(), top + "/Site");
        QVERIFY(Row(d, "pages"));
        Pencil(d, "sbWAV");
        QCOMPARE(folders.BaseWAV, base + "Site/");
        DoubleClick(d, "arbre");  // back up through the folders shown above
        QCOMPARE(d.CurrentFolder(), top);
        // Moving the highlight does not open the folder; only the Enter key sent next does, as the
        // change of CurrentFolder shows.
        List(d)->setCurrentItem(Row(d, "Autre"));
        QTest::keyClick(List(d), Qt::Key_Return);  // Enter opens the highlighted folder
        QCOMPARE(d.CurrentFolder(), top + "/Autre");
        Pencil(d, "sbWAV");
        QCOMPARE(folders.BaseWAV, base + "Autre/");
        QCOMPARE(LabelText(d, "labelCheminWAV"), Q(base + "Autre/"));

        // The root takes a single separator.
        DoubleClick(d, "/");
        QCOMPARE(d.CurrentFolder(), QStringLiteral("/"));
        Pencil(d, "sbHTML");
        QCOMPARE(folders.BaseHTML, std::string("/"));
        QVERIFY(sandbox->boxes.shown.isEmpty());
    }

    void foldersWithAccentsAndFoldersRefused() {
        const std::string base = Folder("noms/");
        Folder("noms/Été/");
        Folder("noms/Ωmega/");
        zib::Folders folders{"/db/", "/wav/", "/html/"};
        TformChemins d(folders);
        d.show();
        QVERIFY(d.SetCurrentFolder(Q(base) + "Été"));
        Pencil(d, "sbDB");
        const zib::Result<std::string> converted = zib::Utf8ToCp1252(base + "Été/");
        QVERIFY(converted.ok());
        const std::string& expected = *converted;
        QCOMPARE(folders.BaseDB, expected);                         // stored in Windows-1252
        QCOMPARE(LabelText(d, "labelCheminDB"), Q(base) + "Été/");  // shown in Unicode

        // The chooser can open this folder, since its path is Unicode. The refusal comes at the
        // pencil, when the path has no Windows-1252 form: BaseDB keeps the value taken before and
        // one error box names the character.
        QVERIFY(d.SetCurrentFolder(Q(base) + "Ωmega"));
        Pencil(d, "sbDB");
        QCOMPARE(folders.BaseDB, expected);
        QCOMPARE(sandbox->boxes.shown.size(), 1);
        QCOMPARE(sandbox->boxes.shown[0].kind, Kind::Error);
        QVERIFY2(sandbox->boxes.shown[0].text.contains(QChar(0x3A9)),
                 qPrintable(sandbox->boxes.shown[0].text));
    }

    void currentFolderPersistsBetweenShowings() {
        zib::Folders folders{"/db/", "/wav/", "/html/"};
        TformChemins d(folders);
        QCOMPARE(d.CurrentFolder(), QDir::currentPath());  // the program's working folder
        const std::string base = Folder("garde/");
        QVERIFY(d.SetCurrentFolder(Q(base)));
        d.show();
        d.close();
        // Changed while the dialog is closed, to show that the labels are read again from the
        // folders at each showing, whereas the chooser keeps its own place.
        folders.BaseDB = "/ailleurs/";
        d.show();
        QCOMPARE(d.CurrentFolder(), Q(base).chopped(1));
        QCOMPARE(List(d)->currentItem()->text().trimmed(), QStringLiteral("garde"));
        QCOMPARE(LabelText(d, "labelCheminDB"), QStringLiteral("/ailleurs/"));
        // A folder removed meanwhile: the chooser falls back on the folder above it.
        d.close();
        // fs::remove deletes a folder only when it is empty, and throws otherwise; nothing was put
        // into this one.
        fs::remove(base);
        d.show();
        QCOMPARE(d.CurrentFolder(), Q(sandbox->homeFolder()).chopped(1));
    }

    // ---- The main window's "Chemins" command ----

    void chosenFolderReopensTheCatalogue() {
        const std::string other = Folder("autre/");
        zibtest::AddAuthors(other, 4);
        zibtest::AddSound(other, 0, "x.wav", zib::EncodeDate(2024, 1, 1), 100);
        zibtest::AddSound(other, 1, "y.wav", zib::EncodeDate(2024, 1, 2), 100);
        const std::string defaultDB = sandbox->homeFolder() + "kiro/generateur/";

        auto w = std::make_unique<TFormMain>(kFrench);
        // The dialog receives the window's own folders by reference, so a pencil changes them at
        // once. `d` is valid only until the window is destroyed.
        TformChemins& d = *new TformChemins(w->folders(), w.get());  // owned by the window
        w->AttachDialogs({nullptr, nullptr, nullptr, &d, nullptr});
        w->show();
        QCOMPARE(w->StatusText(), QStringLiteral("0 extrait et 0 zibulon"));

        // Queued before the click because the click does not return while the modal dialog is
        // open. The timer fires inside the dialog's event loop, takes the folder and closes it;
        // the checks after the click therefore see the catalogue already reopened.
        QTimer::singleShot(0, [&] {
            if (QApplication::activeModalWidget() != &d) return;
            d.SetCurrentFolder(Q(other));
            Pencil(d, "sbDB");
            d.close();
        });
        QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("bChemins")), Qt::LeftButton);

        QCOMPARE(w->folders().BaseDB, other);
        QCOMPARE(w->catalogue().SonFile->Count(), 2);
        QCOMPARE(w->catalogue().AuteurFile->Count(), 4);
        // No page was added to the new folder, so its page file starts empty and is created by the
        // reopening.
        QCOMPARE(w->catalogue().PageFile->Count(), 0);
        QVERIFY(fs::exists(other + "Pages.db"));                              // created there
        QCOMPARE(w->StatusText(), QStringLiteral("0 extrait et 0 zibulon"));  // not refreshed
        QCOMPARE(sandbox->StoreText("BaseDB"), defaultDB);                    // not written yet
        QVERIFY(sandbox->boxes.shown.isEmpty());
        w.reset();
        QCOMPARE(sandbox->StoreText("BaseDB"), other);  // written at shutdown
    }

    void closingWithoutChangeStillReopens() {
        auto w = std::make_unique<TFormMain>(kFrench);
        TformChemins& d = *new TformChemins(w->folders(), w.get());  // owned by the window
        w->AttachDialogs({nullptr, nullptr, nullptr, &d, nullptr});
        w->show();
        // A copy, not a reference: the comparison after the dialog closes would otherwise set the
        // folders against themselves.
        const zib::Folders before = w->folders();
        // A sound appended behind the open file's back shows only after a reopening.
        const std::string scratch = Folder("brouillon/");
        zibtest::AddSound(scratch, 0, "z.wav", 1.0, 10);
        zibtest::WriteFile(before.BaseDB + "Sons.db", zibtest::ReadFile(scratch + "Sons.db"));
        // Still 0 with one record now on disk: the open file does not notice the replacement. The
        // count of 1 after the dialog thus proves a reopening, although no folder changed.
        QCOMPARE(w->catalogue().SonFile->Count(), 0);

        QTimer::singleShot(0, [&] {
            if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
        });
        w->findChild<QPushButton*>(QStringLiteral("bChemins"))->click();
        QCOMPARE(w->folders(), before);
        QCOMPARE(w->catalogue().SonFile->Count(), 1);
        QCOMPARE(w->StatusText(), QStringLiteral("0 extrait et 0 zibulon"));
        QVERIFY(sandbox->boxes.shown.isEmpty());
    }

    void reopenedCatalogueWithTooManyAuthorsIsRefused() {
        const std::string big = Folder("grand/");
        // One author more than the 121 that the generation accepts.
        zibtest::AddAuthors(big, 122);
        auto w = std::make_unique<TFormMain>(kFrench);
        TformChemins& d = *new TformChemins(w->folders(), w.get());  // owned by the window
        w->AttachDialogs({nullptr, nullptr, nullptr, &d, nullptr});
        QTimer::singleShot(0, [&] {
            d.SetCurrentFolder(Q(big));
            Pencil(d, "sbDB");
            d.close();
        });
        w->findChild<QPushButton*>(QStringLiteral("bChemins"))->click();
        // The catalogue is open with all its authors despite the message; the limit is reported
        // here, not enforced by closing the files.
        QCOMPARE(w->catalogue().AuteurFile->Count(), 122);
        QCOMPARE(sandbox->boxes.shown.size(), 1);
        QCOMPARE(sandbox->boxes.shown[0].kind, Kind::Information);
        QVERIFY(sandbox->boxes.shown[0].text.startsWith(
            QStringLiteral("Constantes mal dimensionnées")));

        // The generation refuses it as well, and writes nothing.
        sandbox->boxes.shown.clear();
        w->findChild<QPushButton*>(QStringLiteral("bGenerer"))->click();
        QCOMPARE(sandbox->Texts(Kind::Information),
                 QStringList{"Constantes mal dimensionnées : le catalogue compte 122 auteurs, la "
                             "génération n'en accepte que 121."});
        QVERIFY(!fs::exists(w->folders().BaseHTML + "index.html"));
    }

    void catalogueFileThatCannotBeOpenedIsReportedAfterTheDialog() {
        const std::string odd = Folder("bizarre/");
        Folder("bizarre/Sons.db/");  // a folder where the sounds file should be
        auto w = std::make_unique<TFormMain>(kFrench);
        TformChemins& d = *new TformChemins(w->folders(), w.get());  // owned by the window
        w->AttachDialogs({nullptr, nullptr, nullptr, &d, nullptr});
        QTimer::singleShot(0, [&] {
            d.SetCurrentFolder(Q(odd));
            Pencil(d, "sbDB");
            d.close();
        });
        w->findChild<QPushButton*>(QStringLiteral("bChemins"))->click();
        // -1 is the count of a file that is not open, as distinct from 0 for an empty one.
        QCOMPARE(w->catalogue().SonFile->Count(), -1);
        QCOMPARE(sandbox->boxes.shown.size(), 1);
        QCOMPARE(sandbox->boxes.shown[0].kind, Kind::Information);
        QVERIFY2(sandbox->boxes.shown[0].text.contains(QStringLiteral("Sons.db")),
                 qPrintable(sandbox->boxes.shown[0].text));
        // Only the file that failed is named.
        QVERIFY(!sandbox->boxes.shown[0].text.contains(QStringLiteral("Auteurs.db")));
        // The command leaves the status text alone, so it is refreshed by hand; the -1 then
        // appears in it unchanged.
        w->AfficherDetails();
        QCOMPARE(w->StatusText(), QStringLiteral("-1 extrait et 0 zibulon"));
    }
};

// QtTest finds the tests through the class's private slots. The moc output is included after it
// because a class with Q_OBJECT declared in a .cpp file needs its generated code in the same
// translation unit.
ZIB_GUI_TEST_MAIN(PathsDialogTest)
#include "PathsDialogTest.moc"
