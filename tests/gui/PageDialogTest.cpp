// The pages dialog driven through its real controls.

#include <QGuiApplication>
#include <QScreen>
#include <QToolButton>

#include "GuiTestSupport.h"
#include "gui/PageDialog.h"

using namespace zibtest;
using zib::TPageRec;
using zib::gui::TFormPage;

namespace {

// Drives the pages dialog as a user would, clicking its named buttons and filling its two fields,
// then compares the texts on screen, the message boxes recorded by the fixture and the records in
// Pages.db. Each test builds its own Fixture and opens the catalogue, directly or through the
// seeding helper, before it constructs the dialog on that catalogue. Showing the dialog loads the
// first page over whatever the fields held, so texts meant for validation are entered after it.
// Add mode then decides whether a validation appends a record or overwrites the shown one.
TPageRec Page(const std::string& e, const std::string& t) { return TPageRec{e, t}; }

// Opens the catalogue itself, so callers skip their own Open, and writes the records straight to
// the page file without the dialog's checks or trimming. By default a failed QVERIFY returns from
// this helper only: the test is marked as failed, but its body goes on.
void Seed(Fixture& f, const std::vector<TPageRec>& pages) {
    f.cat.Open();
    for (const auto& p : pages) QVERIFY(f.cat.PageFile->AddRecord(p).ok());
}

}  // namespace

class PageDialogTest : public QObject {
    Q_OBJECT

private slots:
    void layoutAndTabOrder() {
        Fixture f;
        f.cat.Open();
        TFormPage dlg(f.cat);
        QVERIFY(ShowActive(&dlg));
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Gestion des pages"));
        QCOMPARE(dlg.size(), QSize(302, 128));
        QVERIFY(dlg.isModal());
        QVERIFY(!(dlg.windowFlags() & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(dlg.windowFlags() & Qt::WindowMaximizeButtonHint));
        const QPoint screenCentre = dlg.screen()->availableGeometry().center();
        QVERIFY((dlg.frameGeometry().center() - screenCentre).manhattanLength() <= 2);

        // Four picture buttons left to right, then the deletion, each with its hint, reached
        // by the keyboard, inside the window.
        const std::pair<const char*, const char*> buttons[] = {
            {"sbPrecedent", "Page précédente"},
            {"sbAjouter", "Ajouter une page"},
            {"sbValider", "Valider les données"},
            {"sbSuivant", "Page suivante"},
            {"sbSupprimer", "Supprimer la page"}};
        int x = -1;
        for (const auto& [name, hint] : buttons) {
            auto* b = Child<QToolButton>(&dlg, name);
            QVERIFY2(b->x() > x, name);
            x = b->x();
            QCOMPARE(b->toolTip(), QString::fromUtf8(hint));
            QCOMPARE(b->focusPolicy(), Qt::TabFocus);
            QVERIFY(!b->icon().isNull());
            QVERIFY2(dlg.rect().contains(b->geometry()), name);
        }
        // Location first, then title.
        Edit(&dlg, "editEmplacement")->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), Edit(&dlg, "editTitre"));
        QVERIFY(Edit(&dlg, "editEmplacement")->y() < Edit(&dlg, "editTitre")->y());
    }

    // An empty Pages.db shows empty fields; validating outside add mode stores the typed
    // page instead of losing it.
    void emptyCatalogue() {
        Fixture f;
        f.cat.Open();
        TFormPage dlg(f.cat);
        // Filled before the showing, so that the blank fields checked next prove that showing
        // replaces old text, not merely that nothing had been entered.
        Edit(&dlg, "editEmplacement")->setText("stale");
        dlg.show();
        QCOMPARE(Text(&dlg, "editEmplacement"), QString());
        QCOMPARE(Text(&dlg, "editTitre"), QString());

        Type(&dlg, "editEmplacement", "perso");
        Type(&dlg, "editTitre", "Personnages");
        // There is no record to overwrite here, so the update path has to create the first one
        // even though add mode is off.
        Click(&dlg, "sbValider");
        QCOMPARE(f.Shown(), QStringList());
        QCOMPARE(Pages(f.db("Pages.db")), std::vector<TPageRec>{Page("perso", "Personnages")});
    }

    // Add then validate on an empty catalogue: one 512-byte record, current; stored
    // trimmed while the fields keep the spaces; Windows-1252 characters kept exactly.
    void addThenValidateStoresTrimmedTexts() {
        Fixture f;
        f.cat.Open();
        TFormPage dlg(f.cat);
        dlg.show();
        Click(&dlg, "sbAjouter");
        QVERIFY(dlg.AddMode());
        Type(&dlg, "editEmplacement", QStringLiteral("  héros "));
        // Set directly because a pressed Tab key would move the focus instead of putting a tab
        // character in the field.
        Edit(&dlg, "editTitre")->setText(QStringLiteral("\tLes héros 5 € "));
        Click(&dlg, "sbValider");

        QCOMPARE(f.Shown(), QStringList());
        QVERIFY(!dlg.AddMode());
        const std::string bytes = zibtest::ReadFile(f.db("Pages.db"));
        QCOMPARE(bytes.size(), std::size_t{512});
        // The first byte is the length of the trimmed text: the 8 characters of the typed location
        // lose 3 spaces and leave 5. The letter é takes the single byte E9, so length and text
        // make 6 bytes, a count given explicitly to the expected string.
        QCOMPARE(bytes.substr(0, 6), std::string("\x05h\xE9ros", 6));
        // Only the outer tab and space are gone from the title; the inner spaces stay, and the
        // euro sign reads back as its Windows-1252 byte 80.
        QCOMPARE(Pages(f.db("Pages.db")),
                 std::vector<TPageRec>{Page("h\xE9ros", "Les h\xE9ros 5 \x80")});
        // Positions count from 0, so the first record added to an empty file is number 0.
        QCOMPARE(f.cat.PageFile->Current(), 0);
        QCOMPARE(Text(&dlg, "editEmplacement"), QStringLiteral("  héros "));
        QCOMPARE(Text(&dlg, "editTitre"), QStringLiteral("\tLes héros 5 € "));
    }

    void validationRefused_data() {
        QTest::addColumn<QString>("emplacement");
        QTest::addColumn<QString>("titre");
        // Serves twice: it chooses whether the add button is clicked first, and it is the state
        // AddMode() must still report after the refusal.
        QTest::addColumn<bool>("addMode");
        QTest::newRow("title of spaces, adding") << "perso"
                                                 << "   " << true;
        QTest::newRow("location empty, editing") << ""
                                                 << "Titre" << false;
        QTest::newRow("both blank, editing") << " \t"
                                             << "" << false;
    }
    // A blank field is refused with the plain box; nothing is written, add mode stays.
    void validationRefused() {
        QFETCH(QString, emplacement);
        QFETCH(QString, titre);
        QFETCH(bool, addMode);
        Fixture f;
        // One stored page gives the editing rows a record that a wrongly accepted validation would
        // overwrite.
        Seed(f, {Page("a", "A")});
        TFormPage dlg(f.cat);
        dlg.show();
        if (addMode) Click(&dlg, "sbAjouter");
        Edit(&dlg, "editEmplacement")->setText(emplacement);
        Edit(&dlg, "editTitre")->setText(titre);
        // Taken after the showing and the add click, so a later difference can come only from the
        // validation. Comparing raw bytes catches an overwrite in place, which a record count
        // would miss.
        const std::string before = zibtest::ReadFile(f.db("Pages.db"));
        Click(&dlg, "sbValider");
        QCOMPARE(f.Shown(), QStringList{"plain|Erreur|Remplir les deux champs"});
        QCOMPARE(zibtest::ReadFile(f.db("Pages.db")), before);
        QCOMPARE(dlg.AddMode(), addMode);
        // The refused text stays exactly as entered, blanks included, so the user can correct it.
        QCOMPARE(Text(&dlg, "editTitre"), titre);
    }

    // A stem that is no plain file name of the HTML folder, or a line break pasted into a
    // field, is refused with the reason; nothing is written.
    void hostileTextsRefused() {
        Fixture f;
        Seed(f, {Page("a", "A")});
        TFormPage dlg(f.cat);
        dlg.show();
        const std::string before = zibtest::ReadFile(f.db("Pages.db"));
        // Each attempt pairs one bad field with one acceptable field, so the box that appears can
        // be traced to a single cause.
        Edit(&dlg, "editTitre")->setText("Titre");
        Edit(&dlg, "editEmplacement")->setText("../dehors");
        Click(&dlg, "sbValider");
        Edit(&dlg, "editEmplacement")->setText("page");
        // The carriage return comes before the line feed, so the reason names code 13 and not 10.
        // Setting the text directly brings both characters in, as typing could not.
        Edit(&dlg, "editTitre")->setText("Un\r\ntitre");
        Click(&dlg, "sbValider");
        QCOMPARE(f.Shown(),
                 (QStringList{"plain|Erreur|L'emplacement ne doit pas contenir de « / » : il "
                              "désigne un fichier du dossier, pas un chemin.",
                              "plain|Erreur|Le champ « Titre » contient un caractère de contrôle "
                              "(code 13) : un saut de ligne, une tabulation ou un autre caractère "
                              "invisible n'y a pas sa place."}));
        QCOMPARE(zibtest::ReadFile(f.db("Pages.db")), before);
    }

    // Previous and next move and overwrite unvalidated edits; at either end they show the
    // same record again; validating outside add mode overwrites the shown page.
    void navigationAndUpdate() {
        Fixture f;
        Seed(f, {Page("a", "A"), Page("b", "B"), Page("c", "C")});
        TFormPage dlg(f.cat);
        dlg.show();
        QCOMPARE(Text(&dlg, "editEmplacement"),
                 QStringLiteral("a"));  // every showing starts at the first page
        // Already on the first page, so the move has nowhere to go and the same record is
        // displayed again.
        Click(&dlg, "sbPrecedent");
        QCOMPARE(Text(&dlg, "editEmplacement"), QStringLiteral("a"));
        Type(&dlg, "editTitre", "changed");
        // Three moves over three pages: the first reaches b and drops the unvalidated title, the
        // second reaches c, and the third stays on c.
        Click(&dlg, "sbSuivant");
        Click(&dlg, "sbSuivant");
        Click(&dlg, "sbSuivant");
        QCOMPARE(Text(&dlg, "editEmplacement"), QStringLiteral("c"));
        QCOMPARE(Text(&dlg, "editTitre"), QStringLiteral("C"));
        Click(&dlg, "sbPrecedent");
        Type(&dlg, "editTitre", " Bee ");
        Click(&dlg, "sbValider");
        // Page a still has its title A, which shows that moving away did not save the typed text.
        // Only b, reached by one step back from c, is changed, and its title is stored trimmed.
        QCOMPARE(Pages(f.db("Pages.db")),
                 (std::vector<TPageRec>{Page("a", "A"), Page("b", "Bee"), Page("c", "C")}));
        QCOMPARE(f.Shown(), QStringList());
    }

    // Add mode survives moving and closing: the next validation appends what is shown.
    void addModeTraps() {
        {
            Fixture f;
            Seed(f, {Page("a", "A"), Page("b", "B")});
            TFormPage dlg(f.cat);
            dlg.show();
            Click(&dlg, "sbSuivant");
            Click(&dlg, "sbAjouter");
            Click(&dlg, "sbPrecedent");
            QCOMPARE(Text(&dlg, "editEmplacement"), QStringLiteral("a"));
            // Only the title is replaced; the location a remains from the page just displayed, so
            // the appended record mixes shown and typed text.
            Type(&dlg, "editTitre", "A bis");
            Click(&dlg, "sbValider");
            QCOMPARE(Pages(f.db("Pages.db")),
                     (std::vector<TPageRec>{Page("a", "A"), Page("b", "B"), Page("a", "A bis")}));
            // The two seeded pages hold positions 0 and 1, so the appended one is 2 and becomes
            // current. This successful validation is also what ends add mode.
            QCOMPARE(f.cat.PageFile->Current(), 2);
            QVERIFY(!dlg.AddMode());
        }
        {
            Fixture f;
            Seed(f, {Page("a", "A"), Page("b", "B")});
            TFormPage dlg(f.cat);
            dlg.show();
            Click(&dlg, "sbAjouter");
            dlg.close();
            QVERIFY(dlg.AddMode());
            dlg.show();
            QCOMPARE(Text(&dlg, "editEmplacement"), QStringLiteral("a"));
            // Nothing was typed since the reopening, so the first page is appended again as it
            // stands. Identical records are accepted.
            Click(&dlg, "sbValider");
            QCOMPARE(Pages(f.db("Pages.db")),
                     (std::vector<TPageRec>{Page("a", "A"), Page("b", "B"), Page("a", "A")}));
        }
    }

    // A character Windows-1252 cannot hold is named in an error box; nothing is stored.
    void characterOutsideWindows1252() {
        Fixture f;
        Seed(f, {Page("a", "A")});
        TFormPage dlg(f.cat);
        dlg.show();
        Click(&dlg, "sbAjouter");
        Type(&dlg, "editEmplacement", "smile");
        Type(&dlg, "editTitre", QStringLiteral("Sourire ☺"));
        Click(&dlg, "sbValider");
        // Checked before the box is read: a failed QCOMPARE leaves the test, so shown[0] is not
        // reached on an empty list.
        QCOMPARE(f.boxes.shown.size(), 1);
        QCOMPARE(f.boxes.shown[0].kind, Kind::Error);
        QVERIFY(f.boxes.shown[0].text.contains(QStringLiteral("☺")));
        QVERIFY(f.boxes.shown[0].text.contains(QStringLiteral("Titre")));
        QCOMPARE(Pages(f.db("Pages.db")).size(), std::size_t{1});
        QVERIFY(dlg.AddMode());
    }

    // Pages.db held by another program: the dialog opens empty, and a validation reports
    // the file and the reason while keeping the typed fields and add mode.
    // A page with authors is not deleted, the message says how many; another one goes
    // after "Oui" (not after "Non"), the last page takes its slot and its authors follow.
    void deletionKeepsEveryAuthorOnItsPage() {
        Fixture f;
        Seed(f, {Page("p0", "Zero"), Page("p1", "Un"), Page("p2", "Deux")});
        QVERIFY(f.cat.AuteurFile->AddRecord({2, "Sur deux"}).ok());
        QVERIFY(f.cat.AuteurFile->AddRecord({0, "Sur zero"}).ok());
        TFormPage dlg(f.cat);
        dlg.show();
        Click(&dlg, "sbSupprimer");
        QCOMPARE(
            f.Shown(),
            QStringList{
                "info|Information|La page « Zero » ne peut pas être supprimée : 1 auteur y est "
                "rattaché. Rattachez-le à une autre page ou supprimez-le d'abord."});
        QCOMPARE(Pages(f.db("Pages.db")).size(), 3u);

        f.boxes.shown.clear();
        f.boxes.answer = false;  // "Non"
        Click(&dlg, "sbSuivant");
        Click(&dlg, "sbSupprimer");
        QCOMPARE(f.Shown(), QStringList{"question|Supprimer la page|Supprimer la page « Un » (p1) "
                                        "?\nAucun auteur n'y est rattaché ; la page est retirée "
                                        "du catalogue."});
        QCOMPARE(Pages(f.db("Pages.db")).size(), 3u);

        f.boxes.answer = true;
        Click(&dlg, "sbSupprimer");
        QCOMPARE(Pages(f.db("Pages.db")),
                 (std::vector<TPageRec>{Page("p0", "Zero"), Page("p2", "Deux")}));
        const auto authors = Auteurs(f.db("Auteurs.db"));
        QCOMPARE(authors[0].Page, 1);  // "Sur deux" follows its page into slot 1
        QCOMPARE(authors[1].Page, 0);
        QCOMPARE(Text(&dlg, "editEmplacement"), QStringLiteral("p0"));  // the page before
    }

    // Pages.db held by another program: the dialog opens empty, and a validation reports
    // the file and the reason while keeping the typed fields and add mode.
    void failingWriteIsReported() {
        Fixture f;
        zib::CPageFile other(f.db("Pages.db"));
        // The file object keeps Pages.db open after this write, so it has to outlive every later
        // step. Destroying it earlier would release the file and let the dialog's write succeed.
        QVERIFY(other.AddRecord(Page("x", "X")).ok());
        f.cat.Open();
        // A count of -1 means that the file could not be opened, as distinct from 0 for an open
        // file without records.
        QCOMPARE(f.cat.PageFile->Count(), -1);
        TFormPage dlg(f.cat);
        dlg.show();
        QCOMPARE(Text(&dlg, "editEmplacement"), QString());
        Click(&dlg, "sbAjouter");
        Type(&dlg, "editEmplacement", "perso");
        Type(&dlg, "editTitre", "Personnages");
        Click(&dlg, "sbValider");
        QCOMPARE(f.boxes.shown.size(), 1);
        QCOMPARE(f.boxes.shown[0].kind, Kind::Error);
        QVERIFY(f.boxes.shown[0].text.contains(QStringLiteral("Pages.db")));
        QVERIFY(f.boxes.shown[0].text.contains(QStringLiteral("autre programme")));
        QVERIFY(dlg.AddMode());
        QCOMPARE(Text(&dlg, "editEmplacement"), QStringLiteral("perso"));
        QCOMPARE(Text(&dlg, "editTitre"), QStringLiteral("Personnages"));
        // Still one record of 512 bytes, the one written by the other holder.
        QCOMPARE(zibtest::ReadFile(f.db("Pages.db")).size(), std::size_t{512});
    }
};

// The class with Q_OBJECT is defined in this source file, so the generated moc code has to be
// included after it, or the test would not link.
QTEST_MAIN(PageDialogTest)
#include "PageDialogTest.moc"
