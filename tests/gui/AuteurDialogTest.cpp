// The authors dialog driven through its real controls.

#include <QComboBox>
#include <QToolButton>

#include "GuiTestSupport.h"
#include "gui/AuteurDialog.h"

using namespace zibtest;
using zib::TAuteurRec;
using zib::TPageRec;
using zib::gui::TFormAuteur;

namespace {

// Drives an authors dialog through its named child controls and checks the visible fields, the
// message boxes recorded by the fixture and the records read back from Auteurs.db. Each test body
// builds its own Fixture, opens its catalogue, and only then creates and shows the dialog, because
// showing is what fills the page list and selects the first author. An author's page is a
// zero-based index into that list, so expected values compare the combo box index directly with
// the stored number. Records are compared in file order, which also shows whether an author was
// appended, overwritten or moved.
TAuteurRec Auteur(std::int32_t page, const std::string& d) { return TAuteurRec{page, d}; }

void Seed(Fixture& f, int pages, const std::vector<TAuteurRec>& authors) {
    f.cat.Open();
    // Page i is "p0", "p1" and so on, titled "Page 0", "Page 1"; the title is the text the combo
    // box lists.
    for (int i = 0; i < pages; ++i)
        QVERIFY(f.cat.PageFile
                    ->AddRecord(TPageRec{"p" + std::to_string(i), "Page " + std::to_string(i)})
                    .ok());
    // Added in the order given, so an author's position in the vector is the index clips refer to
    // it by. The page number is not checked here: an author on page 5 is accepted with only two
    // pages.
    for (const auto& a : authors) QVERIFY(f.cat.AuteurFile->AddRecord(a).ok());
}

QComboBox* Pages(TFormAuteur& dlg) { return Child<QComboBox>(&dlg, "cbPage"); }

}  // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data supplies the rows
// for the test of the same name.
class AuteurDialogTest : public QObject {
    Q_OBJECT

private slots:
    void layoutHintsAndTabOrder() {
        Fixture f;
        f.cat.Open();
        TFormAuteur dlg(f.cat);
        // The tab order check at the end needs an active window: without one there is no focus
        // widget to send the key to.
        QVERIFY(ShowActive(&dlg));
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Gestion des auteurs"));
        QCOMPARE(dlg.size(), QSize(373, 128));
        QCOMPARE(dlg.pos(), QPoint(402, 340));
        QVERIFY(dlg.isModal());
        QVERIFY(!Pages(dlg)->isEditable());

        // Listed from left to right as they stand in the window; the loop below relies on this
        // order.
        const std::pair<const char*, const char*> buttons[] = {
            {"sbPremier", "Premier auteur"},      {"sbPrecedent", "Auteur précédent"},
            {"sbAjouter", "Ajouter un auteur"},   {"sbValider", "Valider les données"},
            {"sbSuivant", "Auteur suivant"},      {"sbDernier", "Dernier auteur"},
            {"sbSupprimer", "Supprimer l'auteur"}};
        // Starts below zero so that a first button at x = 0 would pass; after that each button
        // must start strictly to the right of the one before.
        int x = -1;
        for (const auto& [name, hint] : buttons) {
            auto* b = Child<QToolButton>(&dlg, name);
            QVERIFY2(b->x() > x, name);
            x = b->x();
            QCOMPARE(b->toolTip(), QString::fromUtf8(hint));
            // Tab reaches the button, but a mouse click on it does not take the focus away from
            // the field being edited.
            QCOMPARE(b->focusPolicy(), Qt::TabFocus);
            QVERIFY2(dlg.rect().contains(b->geometry()), name);
        }
        Pages(dlg)->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), Edit(&dlg, "editDescription"));
    }

    // An empty Auteurs.db with pages: the first page selected (the blank record's Page is
    // 0) and an empty description; "Dernier" changes nothing visible, and validating then
    // stores the typed author instead of losing it.
    void emptyAuthorsWithPages() {
        Fixture f;
        Seed(f, 2, {});
        TFormAuteur dlg(f.cat);
        dlg.show();
        QCOMPARE(Pages(dlg)->count(), 2);
        QCOMPARE(Pages(dlg)->itemText(1), QStringLiteral("Page 1"));
        QCOMPARE(Pages(dlg)->currentIndex(), 0);
        QCOMPARE(Text(&dlg, "editDescription"), QString());
        Click(&dlg, "sbDernier");
        QCOMPARE(Pages(dlg)->currentIndex(), 0);
        QCOMPARE(Text(&dlg, "editDescription"), QString());

        // The surrounding spaces are there to be trimmed: the stored description is "Kiro".
        Type(&dlg, "editDescription", "  Kiro ");
        Click(&dlg, "sbValider");
        QCOMPARE(f.Shown(), QStringList());
        QCOMPARE(Auteurs(f.db("Auteurs.db")), std::vector<TAuteurRec>{Auteur(0, "Kiro")});
    }

    // In the first two rows the stored page is not in the list (0 of 0 pages, 5 of 2), so no page
    // is selected. The third has a valid page 1 of 2, which leaves the blank description as the
    // only cause of refusal.
    void validationRefused_data() {
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("storedPage");
        QTest::addColumn<QString>("description");
        QTest::newRow("no pages at all") << 0 << 0 << "Kiro";
        QTest::newRow("stored page beyond the list") << 2 << 5 << "Kiro";
        QTest::newRow("blank description") << 2 << 1 << " \t ";
    }
    // No page selected or a blank description: the plain box, nothing written, add mode kept.
    void validationRefused() {
        QFETCH(int, pages);
        QFETCH(int, storedPage);
        QFETCH(QString, description);
        Fixture f;
        Seed(f, pages, {Auteur(storedPage, "Ancien")});
        TFormAuteur dlg(f.cat);
        dlg.show();
        QCOMPARE(Pages(dlg)->count(), pages);
        if (storedPage >= pages) QCOMPARE(Pages(dlg)->currentIndex(), -1);
        // Adding keeps the page selection, so an index of -1 is still -1 when the author is
        // validated.
        Click(&dlg, "sbAjouter");
        // The text is set directly because it holds a tab, which as a key press would move the
        // focus instead.
        Edit(&dlg, "editDescription")->setText(description);
        // Read after entering add mode, so the comparison covers just the validation.
        const std::string before = zibtest::ReadFile(f.db("Auteurs.db"));
        Click(&dlg, "sbValider");
        QCOMPARE(f.Shown(), QStringList{"plain|Erreur|Remplir les deux champs"});
        QCOMPARE(zibtest::ReadFile(f.db("Auteurs.db")), before);
        QVERIFY(dlg.AddMode());
    }

    // A line break pasted into the description is refused with the reason, not stored.
    void lineBreakRefused() {
        Fixture f;
        Seed(f, 2, {Auteur(1, "Ancien")});
        TFormAuteur dlg(f.cat);
        dlg.show();
        const std::string before = zibtest::ReadFile(f.db("Auteurs.db"));
        Edit(&dlg, "editDescription")->setText("Kiro\nle retour");
        // Not in add mode: had it been accepted, this would have overwritten "Ancien" rather than
        // appended an author.
        Click(&dlg, "sbValider");
        QCOMPARE(f.Shown(),
                 QStringList{"plain|Erreur|Le champ « Description » contient un "
                             "caractère de contrôle (code 10) : un saut de ligne, une tabulation "
                             "ou un autre caractère invisible n'y a pas sa place."});
        QCOMPARE(zibtest::ReadFile(f.db("Auteurs.db")), before);
    }

    // Add keeps the page selection; the chosen list index is the stored page; the new
    // author becomes current.
    void addStoresTheSelectedPage() {
        Fixture f;
        Seed(f, 3, {Auteur(1, "Un"), Auteur(0, "Deux")});
        TFormAuteur dlg(f.cat);
        dlg.show();
        QCOMPARE(Pages(dlg)->currentIndex(), 1);
        Click(&dlg, "sbAjouter");
        QCOMPARE(Pages(dlg)->currentIndex(), 1);
        QCOMPARE(Text(&dlg, "editDescription"), QString());
        Type(&dlg, "editDescription", "Trois");
        Click(&dlg, "sbValider");
        // A successful validation leaves add mode, so the second author needs its own click;
        // without it "Quatre" would overwrite "Trois".
        Click(&dlg, "sbAjouter");
        Pages(dlg)->setCurrentIndex(2);
        Type(&dlg, "editDescription", "Quatre");
        Click(&dlg, "sbValider");
        QCOMPARE(Auteurs(f.db("Auteurs.db")),
                 (std::vector<TAuteurRec>{Auteur(1, "Un"), Auteur(0, "Deux"), Auteur(1, "Trois"),
                                          Auteur(2, "Quatre")}));
        // Zero-based: the fourth author, "Quatre".
        QCOMPARE(f.cat.AuteurFile->Current(), 3);
        QVERIFY(!dlg.AddMode());
    }

    // The four moves, overwriting unvalidated edits; an update overwrites the shown author.
    void navigationAndUpdate() {
        Fixture f;
        Seed(f, 3, {Auteur(0, "A"), Auteur(1, "B"), Auteur(2, "C")});
        TFormAuteur dlg(f.cat);
        dlg.show();
        // Never validated, so the move that follows must drop it; the final comparison still finds
        // "A" in the file.
        Type(&dlg, "editDescription", "edited");
        Click(&dlg, "sbDernier");
        QCOMPARE(Text(&dlg, "editDescription"), QStringLiteral("C"));
        QCOMPARE(Pages(dlg)->currentIndex(), 2);
        // Already on the last author: the move stays there instead of wrapping round to "A".
        Click(&dlg, "sbSuivant");
        QCOMPARE(Text(&dlg, "editDescription"), QStringLiteral("C"));
        Click(&dlg, "sbPrecedent");
        QCOMPARE(Text(&dlg, "editDescription"), QStringLiteral("B"));
        Click(&dlg, "sbPremier");
        // The same at the other end: a step back from the first author stays on it.
        Click(&dlg, "sbPrecedent");
        QCOMPARE(Text(&dlg, "editDescription"), QStringLiteral("A"));
        Click(&dlg, "sbSuivant");
        // "B" was on page 1, so the update has to change both fields of the record, in place and
        // with the count still 3.
        Pages(dlg)->setCurrentIndex(0);
        Type(&dlg, "editDescription", "Bee");
        Click(&dlg, "sbValider");
        QCOMPARE(Auteurs(f.db("Auteurs.db")),
                 (std::vector<TAuteurRec>{Auteur(0, "A"), Auteur(0, "Bee"), Auteur(2, "C")}));
    }

    // Each showing refills the page list (pages added meanwhile appear) and starts at the
    // first author; add mode survives closing: the shown first author is appended.
    void reopeningRefillsAndKeepsAddMode() {
        Fixture f;
        Seed(f, 1, {Auteur(0, "A"), Auteur(0, "B")});
        TFormAuteur dlg(f.cat);
        dlg.show();
        // Leaves the first author, so that finding "A" after reopening proves the dialog went back
        // to the start.
        Click(&dlg, "sbDernier");
        Click(&dlg, "sbAjouter");
        dlg.close();
        QVERIFY(f.cat.PageFile->AddRecord(TPageRec{"p1", "Nouvelle"}).ok());
        dlg.show();
        QCOMPARE(Pages(dlg)->count(), 2);
        QCOMPARE(Pages(dlg)->itemText(1), QStringLiteral("Nouvelle"));
        QCOMPARE(Text(&dlg, "editDescription"), QStringLiteral("A"));
        QVERIFY(dlg.AddMode());
        // Still in add mode, so the "A" on display is written as a third record and the first one
        // is left alone.
        Click(&dlg, "sbValider");
        QCOMPARE(Auteurs(f.db("Auteurs.db")).size(), std::size_t{3});
        QCOMPARE(Auteurs(f.db("Auteurs.db"))[2], Auteur(0, "A"));
    }

    // A catalogue opened read-only: the write fails, the box names the file and the
    // reason, the typed description stays and add mode keeps its value.
    // An author with clips is not deleted, the message says how many; another one goes
    // after "Oui" (not after "Non"), the last author takes its slot and its clips follow.
    void deletionKeepsEveryClipWithItsAuthor() {
        Fixture f;
        Seed(f, 2, {Auteur(0, "Kiro"), Auteur(1, "Sans son"), Auteur(1, "Zibu")});
        // Two clips for author 2 (Zibu), one for author 0 (Kiro) and none for author 1 (Sans son):
        // the plural refusal, the singular one and the case that may be deleted.
        for (int author : {2, 0, 2}) {
            zib::TSonRec s;
            s.Auteur = author;
            // The count before each add gives the names s0.wav, s1.wav and s2.wav.
            s.Fichier = "s" + std::to_string(f.cat.SonFile->Count()) + ".wav";
            s.Description = "Un son";
            s.Taille = 10;
            QVERIFY(f.cat.SonFile->AddRecord(s).ok());
        }
        TFormAuteur dlg(f.cat);
        dlg.show();
        Click(&dlg, "sbSupprimer");
        QCOMPARE(
            f.Shown(),
            QStringList{
                "info|Information|L'auteur « Kiro » ne peut pas être supprimé : 1 son le nomme. "
                "Rattachez-le à un autre auteur ou supprimez-le d'abord."});
        Click(&dlg, "sbDernier");
        // The recorded boxes pile up, so they are cleared before each message that is compared on
        // its own.
        f.boxes.shown.clear();
        Click(&dlg, "sbSupprimer");
        QCOMPARE(f.Shown(),
                 QStringList{"info|Information|L'auteur « Zibu » ne peut pas être supprimé : 2 "
                             "sons le nomment. Rattachez-les à un autre auteur ou "
                             "supprimez-les d'abord."});
        QCOMPARE(Auteurs(f.db("Auteurs.db")).size(), 3u);

        f.boxes.shown.clear();
        f.boxes.answer = false;  // "Non"
        // From Zibu at index 2 back to Sans son at index 1, the author without clips.
        Click(&dlg, "sbPrecedent");
        Click(&dlg, "sbSupprimer");
        QCOMPARE(f.Shown(), QStringList{"question|Supprimer l'auteur|Supprimer l'auteur « Sans son "
                                        "» ?\nAucun son ne le nomme ; l'auteur est retiré du "
                                        "catalogue."});
        QCOMPARE(Auteurs(f.db("Auteurs.db")).size(), 3u);

        f.boxes.answer = true;
        // No move is needed: after "Non" the dialog still shows Sans son.
        Click(&dlg, "sbSupprimer");
        QCOMPARE(Auteurs(f.db("Auteurs.db")),
                 (std::vector<TAuteurRec>{Auteur(0, "Kiro"), Auteur(1, "Zibu")}));
        // Zibu moves from index 2 to the freed index 1, so the clips' authors go from 2, 0, 2 to
        // 1, 0, 1. Without that renumbering two clips would name an author past the end of the
        // list.
        std::vector<int> clipAuthors;
        for (const auto& s : Sons(f.db("Sons.db"))) clipAuthors.push_back(s.Auteur);
        QCOMPARE(clipAuthors, (std::vector<int>{1, 0, 1}));               // Zibu's clips follow it
        QCOMPARE(Text(&dlg, "editDescription"), QStringLiteral("Kiro"));  // the author before
    }

    void failingWriteIsReported() {
        Fixture f;
        Seed(f, 1, {Auteur(0, "A")});
        // The seeding catalogue is closed before a read-only one is opened on the same folders,
        // which must be set before Open.
        f.cat.Close();
        zib::Catalogue ro(zib::Access::ReadOnly);
        ro.folders = f.cat.folders;
        ro.Open();
        TFormAuteur dlg(ro);
        dlg.show();
        Type(&dlg, "editDescription", "Changed");
        Click(&dlg, "sbValider");
        QCOMPARE(f.boxes.shown.size(), 1);
        QCOMPARE(f.boxes.shown[0].kind, Kind::Error);
        // Only the file name and the reason are matched, not the whole message.
        QVERIFY(f.boxes.shown[0].text.contains(QStringLiteral("Auteurs.db")));
        QVERIFY(f.boxes.shown[0].text.contains(QStringLiteral("lecture seule")));
        QCOMPARE(Text(&dlg, "editDescription"), QStringLiteral("Changed"));
        // A failed write leaves the mode as it was: off here after an update, on below after an
        // add.
        QVERIFY(!dlg.AddMode());
        Click(&dlg, "sbAjouter");
        Type(&dlg, "editDescription", "New");
        Click(&dlg, "sbValider");
        QVERIFY(dlg.AddMode());
        QCOMPARE(Auteurs(f.db("Auteurs.db")), std::vector<TAuteurRec>{Auteur(0, "A")});
    }
};

// Provides main with a QApplication, which widgets need. The moc output is included after it
// because the Q_OBJECT class is defined in a .cpp file, not a header.
QTEST_MAIN(AuteurDialogTest)
#include "AuteurDialogTest.moc"
