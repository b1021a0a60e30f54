// The sounds dialog driven through its real controls.

#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QScreen>
#include <QScrollBar>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

#include "GuiTestSupport.h"
#include "WavFiles.h"
#include "gui/CheckDialog.h"
#include "gui/ImportDialog.h"
#include "gui/SonDialog.h"

using namespace zibtest;
using zib::TAuteurRec;
using zib::TSonRec;
using zib::gui::TFormImport;
using zib::gui::TFormSon;
using zib::gui::TFormVerification;

namespace {

// Given to each dialog built here: dates read day/month/year and decimals take a comma on any
// machine.
const zib::RegionalSettings kFrench = zib::RegionalSettings::French();
// Computed on use: the core's date constants are not ready during static initialisation.
zib::TDateTime Now2024() { return zib::EncodeDateTime(2024, 3, 5, 10, 30, 0); }

// The texts are Windows-1252 bytes, as the catalogue stores them, and `auteur` is a zero-based
// index into the authors. The default date is worked out at each call, so it does not run during
// static initialisation. A size of 0 stands for an unknown one.
TSonRec Son(std::int32_t auteur, const std::string& fichier, const std::string& description,
            zib::TDateTime date = zib::EncodeDate(2023, 1, 1), std::int32_t size = 0) {
    TSonRec r;
    r.Auteur = auteur;
    r.Fichier = fichier;
    r.Description = description;
    r.DateAjout = date;
    r.Taille = size;
    return r;
}

// One page, `authors` authors "Auteur i" on it, then the sounds.
void Seed(Fixture& f, int authors, std::vector<TSonRec> clips) {
    f.cat.Open();
    QVERIFY(f.cat.PageFile->AddRecord({"p", "Page"}).ok());
    for (int i = 0; i < authors; ++i)
        QVERIFY(f.cat.AuteurFile->AddRecord(TAuteurRec{0, "Auteur " + std::to_string(i)}).ok());
    for (auto& s : clips) QVERIFY(f.cat.SonFile->AddRecord(s).ok());
}

// Ten sounds f0..f9 by author 0.
std::vector<TSonRec> Ten() {
    // Index i holds fi.wav, and the scroll bar counts from 1, so position 6 shows f5.wav. The
    // tests on moves and deletions rely on this.
    std::vector<TSonRec> v;
    for (int i = 0; i < 10; ++i)
        v.push_back(Son(0, "f" + std::to_string(i) + ".wav", "Son " + std::to_string(i)));
    return v;
}

// A WAV file of the site's own format (11 025 Hz, 8 bits, mono), of `seconds` seconds.
void SiteWav(Fixture& f, const std::string& name, double seconds = 0.1) {
    // At one byte per sample, 0.1 s is 1102.5 samples, stored as 1103; with the 44 bytes of header
    // the file is 1147 bytes long, the size expected further down.
    zibtest::WriteWav(f.wav(name), 11025, 8, 1, seconds);
}

// The rows of a list, each as its columns joined by "|".
// The rows of a list (a tree widget or a view over a model), columns joined by "|".
QStringList Rows(QAbstractItemView* list) {
    // Reads through the model, which a QTreeWidget has as well as a plain view, so one helper
    // serves both. Only top-level rows are walked, with the text as displayed.
    const QAbstractItemModel* m = list->model();
    QStringList out;
    for (int i = 0; i < m->rowCount(); ++i) {
        QStringList cols;
        for (int c = 0; c < m->columnCount(); ++c) cols << m->index(i, c).data().toString();
        out << cols.join('|');
    }
    return out;
}

// Runs the checking pass and waits for its end (it runs on a thread of its own).
bool Verifier(TFormSon& dlg) {
    // The click merely starts the pass. qWaitFor keeps the event loop turning, which the thread's
    // result needs in order to reach the dialog. False after ten seconds, so callers have to check
    // the value returned.
    Click(&dlg, "sbVerifier");
    return QTest::qWaitFor([&] { return !dlg.VerificationEnCours(); }, 10000);
}

// Not a sound at all, just the wanted number of bytes, for the tests that look at the size alone.
void WriteWav(Fixture& f, const std::string& name, std::size_t bytes) {
    zibtest::WriteFile(f.wav(name), std::string(bytes, 'w'));
}

QComboBox* Auteurs(TFormSon& d) { return Child<QComboBox>(&d, "cbAuteur"); }
QScrollBar* Bar(TFormSon& d) { return Child<QScrollBar>(&d, "scrollbar"); }
QString Taille(TFormSon& d) { return Child<QLabel>(&d, "labelTailleFichier")->text(); }

// Scroll bar state as "position/maximum", or "off" when disabled.
QString BarState(TFormSon& d) {
    QScrollBar* b = Bar(d);
    // Tested first, so that whatever value and maximum a disabled bar still holds play no part in
    // the comparison.
    if (!b->isEnabled()) return QStringLiteral("off");
    return QStringLiteral("%1/%2").arg(b->value()).arg(b->maximum());
}

}  // namespace

// Each test builds its own Fixture before the dialog. The dialog works on the fixture's catalogue
// itself, as the tests see from SonFile->Current(), so the catalogue has to be destroyed after it,
// which the order of declaration ensures.
class SonDialogTest : public QObject {
    Q_OBJECT

private slots:
    void layoutHintsAndTabOrder() {
        Fixture f;
        Seed(f, 1, {Son(0, "a.wav", "A")});
        TFormSon dlg(f.cat, kFrench);
        // Shown and active, not merely shown: the walk with Tab at the end depends on the keyboard
        // focus.
        QVERIFY(ShowActive(&dlg));
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Gestion des sons"));
        QCOMPARE(dlg.size(), QSize(489, 220));
        QVERIFY(dlg.isModal());
        // Centres are whole pixels, so an odd or even size can shift them by one each way; hence
        // the tolerance of 2.
        QVERIFY((dlg.frameGeometry().center() - dlg.screen()->availableGeometry().center())
                    .manhattanLength() <= 2);

        // The four fields one under the other, 400 pixels wide, with their labels.
        int y = -1;
        for (const char* name : {"cbAuteur", "editFichier", "editDescription", "editDateAjout"}) {
            QWidget* w = Child<QWidget>(&dlg, name);
            QCOMPARE(w->width(), 400);
            QVERIFY2(w->y() > y, name);
            y = w->y();
        }
        QVERIFY(!Auteurs(dlg)->isEditable());
        QStringList labels;
        for (QLabel* l : dlg.findChildren<QLabel*>()) labels << l->text();
        for (const char* t :
             {"Auteur", "Fichier", "Description", "Date d'ajout", "Taille du fichier"})
            QVERIFY2(labels.contains(QString::fromUtf8(t)), t);

        const std::pair<const char*, const char*> buttons[] = {
            {"sbAjouter", "Ajouter un son"},
            {"sbValider", "Valider les données"},
            {"sbSupprimer", "Supprimer le son"},
            {"sbRechercher", "Rechercher par auteur"},
            {"sbVerifier", "Vérifier les sons"}};
        int x = -1;
        for (const auto& [name, hint] : buttons) {
            auto* b = Child<QToolButton>(&dlg, name);
            QCOMPARE(b->size(), QSize(25, 25));
            QVERIFY2(b->x() > x, name);
            // `y` still holds the top of the last field, so the buttons must lie between the
            // fields and the scroll bar.
            QVERIFY(b->y() > y && b->y() < Bar(dlg)->y());
            x = b->x();
            QCOMPARE(b->toolTip(), QString::fromUtf8(hint));
            // Focus by Tab alone: clicking a button leaves the focus in the text field, and the
            // file name is therefore not completed by the click. completionAndValidation depends
            // on it.
            QCOMPARE(b->focusPolicy(), Qt::TabFocus);
            QVERIFY(b->text().isEmpty() && !b->icon().isNull());
        }

        QScrollBar* bar = Bar(dlg);
        QCOMPARE(bar->orientation(), Qt::Horizontal);
        // QRect::bottom() is top + height - 1, so a bar flush with the dialog's lower edge ends at
        // height - 1.
        QCOMPARE(bar->geometry().bottom(), dlg.height() - 1);
        QCOMPARE(bar->width(), dlg.width());
        // Positions start at 1: position n shows record n - 1.
        QCOMPARE(bar->minimum(), 1);
        QCOMPARE(bar->singleStep(), 1);
        QCOMPARE(bar->pageStep(), 50);

        Auteurs(dlg)->setFocus();
        for (const char* next : {"editFichier", "editDescription", "editDateAjout", "scrollbar"}) {
            // The key goes to whichever widget has the focus at that moment, so each step starts
            // from where the previous one led and a break anywhere in the chain shows.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget()->objectName(), QString::fromLatin1(next));
        }
    }

    // An empty Sons.db: no author, empty texts, the present date, the scroll bar off; the
    // buttons do nothing harmful; validating outside add mode appends the typed sound.
    void emptyCatalogue() {
        // Set before the dialog is built, since the empty state fills the date field with the
        // present time, compared to the second below.
        zib::ScopedClock clock(Now2024());
        Fixture f;
        Seed(f, 2, {});
        TFormSon dlg(f.cat, kFrench);
        dlg.show();
        QCOMPARE(Auteurs(dlg)->count(), 2);
        QCOMPARE(Auteurs(dlg)->currentIndex(), -1);
        QCOMPARE(Text(&dlg, "editFichier"), QString());
        QCOMPARE(Text(&dlg, "editDateAjout"), QStringLiteral("05/03/2024 10:30:00"));
        QCOMPARE(Taille(dlg), QStringLiteral("inconnue"));
        QCOMPARE(BarState(dlg), QStringLiteral("off"));
        for (const char* b : {"sbSupprimer", "sbRechercher"}) Click(&dlg, b);
        QVERIFY(Verifier(dlg));
        // No clip, and the two authors nothing names, which the window offers to delete.
        auto* window = dlg.findChild<TFormVerification*>();
        QVERIFY(window && window->isVisible());
        QCOMPARE(Child<QLabel>(window, "labelResume")->text(),
                 QStringLiteral("Tous les sons sont corrects (0 son)."));
        // One row for each of the two seeded authors, as no clip refers to either.
        QCOMPARE(Rows(Child<QTreeView>(window, "listeCatalogue")).size(), 2);
        window->close();
        QCOMPARE(f.Shown(), QStringList());
        QCOMPARE(BarState(dlg), QStringLiteral("off"));
        // Cleared so that the checks after the validation see just what the validation itself
        // shows.
        f.boxes.shown.clear();

        Auteurs(dlg)->setCurrentIndex(1);
        Type(&dlg, "editFichier", "a.wav");
        Type(&dlg, "editDescription", "Premier");
        Click(&dlg, "sbValider");
        QCOMPARE(f.Shown(), QStringList());
        // Read from the file on disk. The date is the frozen clock's, because the date field was
        // left as the empty state had filled it.
        QCOMPARE(Sons(f.db("Sons.db")),
                 std::vector<TSonRec>{Son(1, "a.wav", "Premier", Now2024())});
        QCOMPARE(BarState(dlg), QStringLiteral("1/1"));
    }

    void textsTrimmedAndCollapsed_data() {
        QTest::addColumn<QString>("fichier");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QByteArray>("storedFichier");
        QTest::addColumn<QByteArray>("storedDescription");
        QTest::newRow("inner runs")
            << " clip.wav\t"
            << "  Un   deux  " << QByteArray("clip.wav") << QByteArray("Un deux");
        // Cut to 255 first, then collapsed: the kept run of spaces at the end becomes one.
        const QString longText = QString(250, 'x') + QString(6, ' ') + QString(44, 'y');
        // 250 letters, 6 spaces and 44 letters make 300. Cut to 255 it keeps 250 letters and 5
        // spaces, which collapse to one: 251 characters. Collapsing first would have let four "y"
        // through.
        QTest::newRow("300 characters")
            << "clip.wav" << longText << QByteArray("clip.wav") << QByteArray(250, 'x') + ' ';
        QTest::newRow("italics kept") << "c.wav"
                                      << "Le <i>Roi</i>  est mort" << QByteArray("c.wav")
                                      << QByteArray("Le <i>Roi</i> est mort");
    }
    // Stored and shown as stored.
    void textsTrimmedAndCollapsed() {
        QFETCH(QString, fichier);
        QFETCH(QString, description);
        QFETCH(QByteArray, storedFichier);
        QFETCH(QByteArray, storedDescription);
        Fixture f;
        Seed(f, 1, {Son(0, "old.wav", "Ancien")});
        TFormSon dlg(f.cat, kFrench);
        dlg.show();
        // Set directly rather than typed, so that the tab and the runs of spaces get into the
        // field as they are.
        Edit(&dlg, "editFichier")->setText(fichier);
        Edit(&dlg, "editDescription")->setText(description);
        Click(&dlg, "sbValider");
        QCOMPARE(f.Shown(), QStringList());
        const auto clips = Sons(f.db("Sons.db"));
        QCOMPARE(clips.size(), std::size_t{1});
        QCOMPARE(clips[0].Fichier, storedFichier.toStdString());
        QCOMPARE(clips[0].Description, storedDescription.toStdString());
        // The field is filled again from the stored text: the user sees the trimmed and collapsed
        // form without reopening the dialog.
        QCOMPARE(Text(&dlg, "editFichier"), QString::fromLatin1(storedFichier));
        QCOMPARE(Text(&dlg, "editDescription"), QString::fromLatin1(storedDescription));
    }

    void validationRefused_data() {
        QTest::addColumn<int>("auteur");
        QTest::addColumn<QString>("fichier");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("date");
        // The expected box in the form f.Shown() gives it: kind, caption and text joined by "|".
        QTest::addColumn<QString>("message");
        const QString title = zib::gui::ApplicationTitle();
        // Two faults at once fix the order of the checks: the date is read before the empty fields
        // are looked for, so the message about the four fields does not appear.
        QTest::newRow("bad date wins over empty description")
            << 0 << "a.wav"
            << ""
            << "32/01/2024"
            << "app|" + title +
                   "|'32/01/2024' n'est pas une date et heure correcte.\nForme attendue : "
                   "jj/mm/aaaa, suivie ou non de hh:mm ou hh:mm:ss.";
        // An empty date counts as a wrong date and not as a missing field, hence the box with the
        // application's title.
        QTest::newRow("empty date")
            << 0 << "a.wav"
            << "A"
            << ""
            << "app|" + title +
                   "|'' n'est pas une date et heure correcte.\nForme attendue : jj/mm/aaaa, suivie "
                   "ou non de hh:mm ou hh:mm:ss.";
        // -1 leaves the author box without a selection, which counts as one of the four fields
        // being empty.
        QTest::newRow("no author") << -1 << "a.wav"
                                   << "A"
                                   << "01/02/2024"
                                   << "plain|Erreur|Remplir les quatre champs";
        QTest::newRow("blank file") << 0 << "  "
                                    << "A"
                                    << "01/02/2024"
                                    << "plain|Erreur|Remplir les quatre champs";
        QTest::newRow("blank description") << 0 << "a.wav"
                                           << "\t"
                                           << "01/02/2024 12:00"
                                           << "plain|Erreur|Remplir les quatre champs";
        // The catalogue's rules, after the empty fields: a name that is no plain file of
        // the sound folder, a line break or a tab pasted inside a field.
        QTest::newRow("path in the name")
            << 0 << "../../etc/passwd"
            << "A"
            << "01/02/2024"
            << "plain|Erreur|Le nom de fichier ne doit pas contenir de « / » : il désigne un "
               "fichier du dossier, pas un chemin.";
        // Trimmed before it is judged: " .. " becomes "..", the name refused here.
        QTest::newRow("parent folder") << 0 << " .. "
                                       << "A"
                                       << "01/02/2024"
                                       << "plain|Erreur|Le nom de fichier ne peut être ni « . » "
                                          "ni « .. ».";
        QTest::newRow("line break pasted into the name")
            << 0 << "a.wav\nrm -rf ~"
            << "A"
            << "01/02/2024"
            << "plain|Erreur|Le nom de fichier contient un caractère de contrôle (code 10) : un "
               "saut de ligne, une tabulation ou un autre caractère invisible n'y a pas sa place.";
        QTest::newRow("tab pasted into the description")
            << 0 << "a.wav"
            << "Un\tdeux"
            << "01/02/2024"
            << "plain|Erreur|Le champ « Description » contient un caractère de contrôle (code "
               "9) : un saut de ligne, une tabulation ou un autre caractère invisible n'y a pas sa "
               "place.";
        // A WAV file too large for the record's size (3 GiB, sparse: made by the test).
        QTest::newRow("file over 2 GiB")
            << 0 << "gros.wav"
            << "A"
            << "01/02/2024"
            << QString::fromUtf8(
                   "plain|Erreur|Le fichier « gros.wav » fait 3,00 Go "
                   "(3\u00A0221\u00A0225\u00A0472 octets) : un son du catalogue "
                   "ne peut pas dépasser 2\u00A0147\u00A0483\u00A0647 octets.");
        // The name holds a "/", but no author is chosen, and the missing field is reported first.
        QTest::newRow("empty wins over a bad name") << -1 << "a/b.wav"
                                                    << "A"
                                                    << "01/02/2024"
                                                    << "plain|Erreur|Remplir les quatre champs";
    }
    // Nothing is written, the fields and add mode stay.
    void validationRefused() {
        QFETCH(int, auteur);
        QFETCH(QString, fichier);
        QFETCH(QString, description);
        QFETCH(QString, date);
        QFETCH(QString, message);
        Fixture f;
        Seed(f, 1, {Son(0, "old.wav", "Ancien")});
        // The comma operator creates the empty file before resize_file extends it. 3 << 30 is
        // 3221225472 bytes, above the 2147483647 a 32-bit size can hold, and the shift itself
        // needs a 64-bit operand. The file exists for each row, though just one row names it.
        std::filesystem::resize_file((zibtest::WriteFile(f.wav("gros.wav"), ""), f.wav("gros.wav")),
                                     std::uint64_t{3} << 30);
        TFormSon dlg(f.cat, kFrench);
        dlg.show();
        // Started on purpose: a refusal must not end add mode, or the corrected fields would
        // overwrite the shown record at the next validation.
        Click(&dlg, "sbAjouter");
        Auteurs(dlg)->setCurrentIndex(auteur);
        Edit(&dlg, "editFichier")->setText(fichier);
        Edit(&dlg, "editDescription")->setText(description);
        Edit(&dlg, "editDateAjout")->setText(date);
        // The whole file is kept byte for byte, so a rewrite of any record would show, not just a
        // change in their number.
        const std::string before = zibtest::ReadFile(f.db("Sons.db"));
        Click(&dlg, "sbValider");
        QCOMPARE(f.Shown(), QStringList{message});
        QCOMPARE(zibtest::ReadFile(f.db("Sons.db")), before);
        QVERIFY(dlg.AddMode());
        QCOMPARE(Text(&dlg, "editDateAjout"), date);
        // Compared with the text as entered, spaces and tabs included: a refusal leaves the field
        // untouched instead of showing a tidied form.
        QCOMPARE(Text(&dlg, "editDescription"), description);
    }

    // Add on the first of ten: the new record (index 10) is shown with its measured size,
    // the scroll bar at 11 of 11; a missing WAV file stores size 0, shown "inconnue".
    void additionMeasuresAndMovesTheScrollBar() {
        zib::ScopedClock clock(Now2024());
        Fixture f;
        Seed(f, 1, Ten());
        WriteWav(f, "neuf.wav", 1234);
        TFormSon dlg(f.cat, kFrench);
        dlg.show();
        QCOMPARE(BarState(dlg), QStringLiteral("1/10"));
        // An edit not validated: "Ajouter" drops it without a question and without writing it to
        // record 0.
        Edit(&dlg, "editDescription")->setText("typed");
        Click(&dlg, "sbAjouter");
        QCOMPARE(Text(&dlg, "editFichier"), QString());
        QCOMPARE(Text(&dlg, "editDescription"), QString());
        QCOMPARE(Text(&dlg, "editDateAjout"), QStringLiteral("05/03/2024 10:30:00"));
        QCOMPARE(Taille(dlg), QStringLiteral("inconnue"));
        QCOMPARE(Auteurs(dlg)->currentIndex(), 0);  // the author stays
        Type(&dlg, "editFichier", "neuf.wav");
        Type(&dlg, "editDescription", "Neuf");
        Edit(&dlg, "editDateAjout")->setText("04/03/2024");
        Click(&dlg, "sbValider");
        QCOMPARE(f.Shown(), QStringList());
        // Ten clips and the new one: the bar's maximum grows to 11 and the dialog moves to the
        // record just added, index 10.
        QCOMPARE(BarState(dlg), QStringLiteral("11/11"));
        QCOMPARE(Taille(dlg), QStringLiteral("1\u00A0234 octets"));
        // A date at midnight is shown without a time, unlike the 10:30:00 of the frozen clock.
        QCOMPARE(Text(&dlg, "editDateAjout"), QStringLiteral("04/03/2024"));
        // Size 1234 was not entered anywhere: it is the length of neuf.wav, measured when the clip
        // was validated.
        QCOMPARE(Sons(f.db("Sons.db")).at(10),
                 Son(0, "neuf.wav", "Neuf", zib::EncodeDate(2024, 3, 4), 1234));

        Click(&dlg, "sbAjouter");
        Type(&dlg, "editFichier", "absent.wav");
        Type(&dlg, "editDescription", "Absent");
        // A missing sound file does not stop the validation; the clip is stored all the same.
        Click(&dlg, "sbValider");
        QCOMPARE(BarState(dlg), QStringLiteral("12/12"));
        QCOMPARE(Taille(dlg), QStringLiteral("inconnue"));
        QCOMPARE(Sons(f.db("Sons.db")).at(11).Taille, 0);
    }

    // Add mode survives moves and closing: the next validation appends the fields shown.
    void addModeTraps() {
        {
            Fixture f;
            Seed(f, 1, Ten());
            TFormSon dlg(f.cat, kFrench);
            dlg.show();
            Click(&dlg, "sbAjouter");
            // Acts as a click on the bar's arrow does. The move loads record 1 into the fields,
            // yet add mode stays on.
            Bar(dlg)->triggerAction(QAbstractSlider::SliderSingleStepAdd);
            QCOMPARE(Text(&dlg, "editFichier"), QStringLiteral("f1.wav"));
            QVERIFY(dlg.AddMode());
            Click(&dlg, "sbValider");
            const auto clips = Sons(f.db("Sons.db"));
            QCOMPARE(clips.size(), std::size_t{11});
            // Record 1 now exists twice. Had the move ended add mode, the validation would have
            // rewritten record 1 in place and left ten clips.
            QCOMPARE(clips[10], clips[1]);
            QCOMPARE(BarState(dlg), QStringLiteral("11/11"));
        }
        {
            Fixture f;
            Seed(f, 1, Ten());
            TFormSon dlg(f.cat, kFrench);
            dlg.show();
            Click(&dlg, "sbAjouter");
            // The same dialog object is closed and shown again. Showing it reloads the current
            // record, f0, but add mode is still on, so the validation appends a copy of it.
            dlg.close();
            dlg.show();
            QCOMPARE(Text(&dlg, "editFichier"), QStringLiteral("f0.wav"));
            Click(&dlg, "sbValider");
            const auto clips = Sons(f.db("Sons.db"));
            QCOMPARE(clips.size(), std::size_t{11});
            QCOMPARE(clips[10], clips[0]);
        }
    }

    // The user's moves: arrow, trough (50, clamped), dragging; each drops unvalidated edits.
    void scrollBarMoves() {
        Fixture f;
        Seed(f, 1, Ten());
        TFormSon dlg(f.cat, kFrench);
        dlg.show();
        Edit(&dlg, "editDescription")->setText("unsaved");
        Bar(dlg)->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        QCOMPARE(f.cat.SonFile->Current(), 1);
        QCOMPARE(Text(&dlg, "editDescription"), QStringLiteral("Son 1"));
        // From position 2 a page of 50 would lead to 52; the bar stops at its maximum, 10.
        Bar(dlg)->triggerAction(QAbstractSlider::SliderPageStepAdd);
        QCOMPARE(Text(&dlg, "editFichier"), QStringLiteral("f9.wav"));
        QCOMPARE(BarState(dlg), QStringLiteral("10/10"));
        // Moves the slider as dragging does. Position 4 is index 3, hence f3.wav.
        Bar(dlg)->setSliderPosition(4);
        QCOMPARE(Text(&dlg, "editFichier"), QStringLiteral("f3.wav"));
        // The description "unsaved" typed at the start was dropped by the first move, so the file
        // still equals the seeded clips.
        QCOMPARE(Sons(f.db("Sons.db")), Ten());
    }

    // Deleting index 5 of 10 shows index 4 and puts the former last at 5; deleting the last
    // shows the new last; deleting the only record leaves the empty state.
    void deletions() {
        Fixture f;
        Seed(f, 1, Ten());
        TFormSon dlg(f.cat, kFrench);
        dlg.show();
        Bar(dlg)->setValue(6);
        QCOMPARE(Text(&dlg, "editFichier"), QStringLiteral("f5.wav"));
        // The question first: "Non" keeps the clip.
        f.boxes.answer = false;
        // The recorder answers "Non" to this question. The text names the clip by description and
        // by file, so the user can tell which one is about to go.
        Click(&dlg, "sbSupprimer");
        QCOMPARE(f.Shown(), QStringList{QStringLiteral(
                                "question|Supprimer le son|Supprimer le son « Son 5 » (f5.wav) ?\n"
                                "Le son est retiré du catalogue.")});
        QCOMPARE(Sons(f.db("Sons.db")).size(), std::size_t{10});
        QCOMPARE(Text(&dlg, "editFichier"), QStringLiteral("f5.wav"));
        // The Delete key asks the same question (outside a text field).
        Bar(dlg)->setFocus();
        // Sent with the focus on the scroll bar, since in a text field the same key erases a
        // character.
        QTest::keyClick(Bar(dlg), Qt::Key_Delete);
        QCOMPARE(f.boxes.shown.size(), 2);
        QCOMPARE(Sons(f.db("Sons.db")).size(), std::size_t{10});
        f.boxes.answer = true;
        Click(&dlg, "sbSupprimer");
        QCOMPARE(Text(&dlg, "editFichier"), QStringLiteral("f4.wav"));
        // Index 5 is gone and the dialog steps back to index 4, which is position 5 of the nine
        // left.
        QCOMPARE(BarState(dlg), QStringLiteral("5/9"));
        auto clips = Sons(f.db("Sons.db"));
        QCOMPARE(clips.size(), std::size_t{9});
        // The last record fills the gap, so order is not kept: f9 now stands at index 5, between
        // f4 and f6. An index noted before a deletion may name another clip after it.
        QCOMPARE(clips[5].Fichier, std::string("f9.wav"));

        Bar(dlg)->setValue(9);
        // Position 9 is index 8, which is f8, because f9 moved to index 5.
        QCOMPARE(Text(&dlg, "editFichier"), QStringLiteral("f8.wav"));
        Click(&dlg, "sbSupprimer");
        // The deleted clip was itself the last, so nothing moves into its place and the one before
        // it is shown.
        QCOMPARE(Text(&dlg, "editFichier"), QStringLiteral("f7.wav"));
        QCOMPARE(BarState(dlg), QStringLiteral("8/8"));

        // At index 0 there is no clip before to step back to: the dialog stays at position 1 and
        // shows whatever has moved there.
        Bar(dlg)->setValue(1);
        Click(&dlg, "sbSupprimer");  // index 0: the former last (f7) takes its place
        QCOMPARE(Text(&dlg, "editFichier"), QStringLiteral("f7.wav"));
        QCOMPARE(BarState(dlg), QStringLiteral("1/7"));

        Fixture g;
        Seed(g, 1, {Son(0, "seul.wav", "Seul")});
        TFormSon only(g.cat, kFrench);
        only.show();
        // With add mode on, the fields are blank, but the deletion still applies to the current
        // record of the catalogue.
        Click(&only, "sbAjouter");
        Click(&only, "sbSupprimer");
        QCOMPARE(g.cat.SonFile->Count(), 0);
        // A catalogue without clips is a file of zero bytes.
        QCOMPARE(zibtest::ReadFile(g.db("Sons.db")).size(), std::size_t{0});
        QCOMPARE(Text(&only, "editFichier"), QString());  // not the deleted record
        QCOMPARE(Auteurs(only)->currentIndex(), -1);
        QCOMPARE(BarState(only), QStringLiteral("off"));
        // Neither the deletion nor the empty state ends add mode.
        QVERIFY(only.AddMode());
        QCOMPARE(g.boxes.shown.size(), 1);
        QCOMPARE(g.boxes.shown[0].kind, Kind::Question);
        // Nothing left to delete: no question.
        Click(&only, "sbSupprimer");
        QCOMPARE(g.boxes.shown.size(), 1);
    }

    // Search by author over authors [2, 5, 2, 7]: the next clip of the author, going round
    // past the last clip with a message.
    void searchByAuthor() {
        Fixture f;
        // Eight authors, so that the indexes up to 7 used by the clips all exist in the author
        // box.
        Seed(f, 8,
             {Son(2, "a.wav", "A"), Son(5, "b.wav", "B"), Son(2, "c.wav", "C"),
              Son(7, "d.wav", "D")});
        TFormSon dlg(f.cat, kFrench);
        dlg.show();
        QCOMPARE(Auteurs(dlg)->currentIndex(), 2);
        // Looks for the author chosen in the box, starting after the clip shown: from index 0,
        // author 2 is next found at index 2.
        Click(&dlg, "sbRechercher");
        QCOMPARE(f.cat.SonFile->Current(), 2);
        QCOMPARE(Text(&dlg, "editFichier"), QStringLiteral("c.wav"));
        QCOMPARE(BarState(dlg), QStringLiteral("3/4"));
        QCOMPARE(f.Shown(), QStringList());
        // Past index 2 there is only a clip by author 7, so the search starts again at index 0 and
        // says so.
        Click(&dlg, "sbRechercher");
        QCOMPARE(Text(&dlg, "editFichier"), QStringLiteral("a.wav"));
        QCOMPARE(BarState(dlg), QStringLiteral("1/4"));
        QCOMPARE(f.Shown(), QStringList{QStringLiteral("info|Information|Fin des sons atteinte : "
                                                       "la recherche a repris au premier son.")});
        // An author without any other clip: the search stays.
        Auteurs(dlg)->setCurrentIndex(3);
        // No clip has author 3: the dialog stays on the clip it shows, and the author just picked
        // in the box does not change that.
        Click(&dlg, "sbRechercher");
        QCOMPARE(BarState(dlg), QStringLiteral("1/4"));
    }

    void checkingPassDescriptions_data() {
        QTest::addColumn<QString>("description");
        QTest::addColumn<bool>("faulty");
        QTest::newRow("italics around a word") << "Le <i>Roi</i> est mort" << false;
        // The tags are taken out before the spaces are judged. "Le <i> Roi</i>" becomes "Le  Roi",
        // with two spaces in a row, though the stored text has no such pair.
        QTest::newRow("space after the tag") << "Le <i> Roi</i>" << true;
        // Without its tags the text is "Le Roi " and ends with a space.
        QTest::newRow("ends with a space once the tags go") << "Le Roi <i></i>" << true;
        QTest::newRow("begins with a tab") << "\tLe Roi" << true;
        // Only lower-case tags are taken out. "<I>" stays as ordinary text, so its spaces remain
        // single ones.
        QTest::newRow("upper-case tags are text") << "Le <I> Roi</I>" << false;
    }
    // A pass over [clean, X, clean] with good WAV files: X listed when faulty, else "Tous les
    // sons sont corrects" with their number. The shown clip stays.
    void checkingPassDescriptions() {
        QFETCH(QString, description);
        QFETCH(bool, faulty);
        // Records hold Windows-1252 bytes, so the UTF-8 of the data row is converted before it is
        // seeded.
        const zib::Result<std::string> converted = zib::Utf8ToCp1252(description.toStdString());
        QVERIFY(converted.ok());
        const std::string& cp1252 = *converted;
        Fixture f;
        Seed(f, 1,
             {Son(0, "a.wav", "Propre"), Son(0, "b.wav", cp1252), Son(0, "c.wav", "Propre aussi")});
        // The files exist and have the site's format, so a description is the one thing that can
        // be at fault.
        for (const char* n : {"a.wav", "b.wav", "c.wav"}) SiteWav(f, n);
        TFormSon dlg(f.cat, kFrench);
        dlg.show();
        QVERIFY(Verifier(dlg));
        auto* window = dlg.findChild<TFormVerification*>();
        if (faulty) {
            QVERIFY(window && window->isVisible());
            // Clip numbers in the list count from 1: the clip at index 1 is number 2.
            QCOMPARE(Rows(Child<QTreeView>(window, "listeDefauts")),
                     QStringList{"2|b.wav|" + description +
                                 "|La description contient des espaces erronés"});
            QCOMPARE(f.Shown(), QStringList());
        } else {
            // With nothing to report, no window is created at all, and a message box gives the
            // result.
            QVERIFY(!window);
            QCOMPARE(f.Shown(), QStringList{QStringLiteral(
                                    "info|Information|Tous les sons sont corrects (3 sons).")});
        }
        // The pass walks through the clips without moving the current record, so the user's place
        // is kept.
        QCOMPARE(f.cat.SonFile->Current(), 0);
    }

    // Every fault of every clip in one window, the WAV files no clip names beside; a double
    // click shows the clip; the pass writes nothing; "Importer…" opens the import.
    void checkingPassListsEveryFault() {
        Fixture f;
        // A directory bearing a sound's name: it exists, so a mere test of existence would take it
        // for the file.
        std::filesystem::create_directory(f.dir.path() / "wav" / "dossier.wav");
        Seed(f, 1,
             {Son(0, "a.wav", "Bon"),
              Son(0, "perdu.wav", "Mauvais  double", zib::EncodeDate(2023, 1, 1), 1234),
              Son(0, "dossier.wav", "Un dossier"), Son(0, "cd.wav", "Qualité CD"),
              Son(1, "a.wav", "Orphelin")});
        SiteWav(f, "a.wav");
        // Readable, but 44100 Hz, 16 bits and stereo instead of the site's 11025 Hz, 8 bits and
        // mono. That alone puts the clip in the list.
        zibtest::WriteWav(f.wav("cd.wav"), 44100, 16, 2, 0.1);
        SiteWav(f, "nouveau.wav");
        const std::string before = zibtest::ReadFile(f.db("Sons.db"));
        TFormSon dlg(f.cat, kFrench);
        QVERIFY(ShowActive(&dlg));
        QVERIFY(Verifier(dlg));
        auto* window = dlg.findChild<TFormVerification*>();
        QVERIFY(window && window->isVisible());
        auto* faults = Child<QTreeView>(window, "listeDefauts");
        const QStringList rows = Rows(faults);
        // Four faulty clips give five rows, as perdu.wav has two faults: its double space and its
        // missing file. One fault does not hide the next.
        QCOMPARE(rows.size(), 5);
        QCOMPARE(rows[0], QStringLiteral("2|perdu.wav|Mauvais  double|La description contient des "
                                         "espaces erronés"));
        QCOMPARE(rows[1], QStringLiteral("2|perdu.wav|Mauvais  double|Le fichier est introuvable"));
        QCOMPARE(rows[2], QStringLiteral("3|dossier.wav|Un dossier|Le chemin désigne un dossier, "
                                         "pas un fichier"));
        QVERIFY2(rows[3].startsWith(QStringLiteral("4|cd.wav|")), qPrintable(rows[3]));
        // Author index 1 is shown as number 2, while the catalogue holds a single author, index 0.
        QCOMPARE(rows[4], QStringLiteral("5|a.wav|Orphelin|Son auteur n° 2 n'existe pas (le "
                                         "catalogue compte 1 auteur). Il n'est sur aucune page : "
                                         "la génération ne le publie pas."));
        // nouveau.wav is the one file no clip refers to. Its 1147 bytes are shown with a no-break
        // space.
        QVERIFY(Rows(Child<QTreeView>(window, "listeNonCatalogues"))
                    .first()
                    .startsWith(QStringLiteral("nouveau.wav|1\u00A0147 octets|")));
        QCOMPARE(zibtest::ReadFile(f.db("Sons.db")), before);
        QCOMPARE(f.Shown(), QStringList());

        // The signal is emitted directly, which spares the test from aiming a mouse at a row. Row
        // 2 belongs to clip number 3, so the dialog has to land on position 3, not on the row's
        // own number.
        emit faults->doubleClicked(faults->model()->index(2, 0));
        QCOMPARE(BarState(dlg), QStringLiteral("3/5"));
        QCOMPARE(Text(&dlg, "editFichier"), QStringLiteral("dossier.wav"));

        Click(window, "bImporter");
        // Retried rather than checked once: the window may be deleted later, from the event loop,
        // after the click has returned.
        QTRY_VERIFY(!dlg.findChild<TFormVerification*>());
        auto* import = dlg.findChild<TFormImport*>();
        QVERIFY(import && import->isVisible());
        QCOMPARE(Child<QTreeWidget>(import, "listeFichiers")->topLevelItemCount(), 1);
        import->close();
    }

    // The import window: the WAV files no clip names, refused names apart; the ticked ones
    // are added in one go with the chosen author and their descriptions.
    void importWindow() {
        Fixture f;
        Seed(f, 2, {Son(0, "a.wav", "A")});
        SiteWav(f, "a.wav");
        zibtest::WriteWav(f.wav("mon_rire.wav"), 22050, 8, 1, 1.0);
        SiteWav(f, "cri.wav");
        // The leading space makes the name unfit for the catalogue, since a stored name is trimmed
        // and would no longer match the file.
        SiteWav(f, " debut.wav");
        zibtest::WriteFile(f.wav("notes.txt"), "x");
        TFormSon dlg(f.cat, kFrench);
        QVERIFY(ShowActive(&dlg));
        Click(&dlg, "sbImporter");
        auto* import = dlg.findChild<TFormImport*>();
        QVERIFY(import && import->isVisible());
        auto* files = Child<QTreeWidget>(import, "listeFichiers");
        // a.wav is already in the catalogue and notes.txt is no sound, so both are left out. The
        // description offered is the name without its extension, with "_" turned into a space.
        // 22094 bytes are 22050 samples and a 44-byte header.
        QCOMPARE(Rows(files),
                 (QStringList{"cri.wav|1147|0,10 s, 11 025 Hz, 8 bits, mono|cri",
                              "mon_rire.wav|22094|1,00 s, 22 050 Hz, 8 bits, mono|mon rire"}));
        const QStringList refused = Rows(Child<QTreeWidget>(import, "listeRefuses"));
        QCOMPARE(refused.size(), 1);
        QVERIFY(refused[0].startsWith(QStringLiteral(" debut.wav|")));

        // Called directly because its result tells whether anything was added, which a click could
        // not give.
        QVERIFY(!import->bAjouterClick());  // no author chosen
        QCOMPARE(f.Shown(),
                 QStringList{QStringLiteral("error|Erreur|Choisissez l'auteur des sons ajoutés.")});
        Child<QComboBox>(import, "cbAuteur")->setCurrentIndex(1);
        files->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
        // Column 3 holds the description, which can be changed before the import. It goes through
        // the same clean-up as in the dialog: the double space becomes one, the last space goes
        // and the tags stay.
        files->topLevelItem(1)->setText(3, QStringLiteral("Mon  rire <i>fou</i> "));
        QVERIFY(import->bAjouterClick());
        QCOMPARE(f.boxes.shown.last().text, QStringLiteral("1 son ajouté."));
        const auto clips = Sons(f.db("Sons.db"));
        QCOMPARE(clips.size(), std::size_t{2});
        QCOMPARE(clips[1].Fichier, std::string("mon_rire.wav"));
        QCOMPARE(clips[1].Description, std::string("Mon rire <i>fou</i>"));
        QCOMPARE(clips[1].Auteur, 1);
        QCOMPARE(clips[1].Taille, 22094);
        // The sounds dialog follows the import and shows the clip added last.
        QCOMPARE(Child<QLabel>(&dlg, "labelPosition")->text(), QStringLiteral("2 / 2"));
        QCOMPARE(Rows(files).size(), 1);  // read again: only cri.wav is left
        import->close();
    }

    void fileNameCompletion_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("completed");
        QTest::newRow("no extension") << "clip"
                                      << "clip.wav";
        QTest::newRow("already .wav") << "clip.wav"
                                      << "clip.wav";
        // The last four characters are compared with ".wav" exactly. Here they are "wav ", so the
        // extension is added again after the space.
        QTest::newRow("trailing space") << "clip.wav "
                                        << "clip.wav .wav";
        // The comparison respects case, so ".WAV" does not count as the extension.
        QTest::newRow("upper case") << "clip.WAV"
                                    << "clip.WAV.wav";
        QTest::newRow("empty") << ""
                               << ".wav";
        QTest::newRow("shorter than four") << "wav"
                                           << "wav.wav";
        // 253 letters and ".wav" make 257 characters; cut to 255, just ".w" of the extension is
        // left.
        QTest::newRow("cut to 255") << QString(253, 'a') << QString(253, 'a') + ".w";
        QTest::newRow("accented") << "été"
                                  << "été.wav";
    }
    // Leaving the file field (Tab) completes the name; the size label is left alone.
    void fileNameCompletion() {
        QFETCH(QString, typed);
        QFETCH(QString, completed);
        Fixture f;
        // The record says 77 bytes and old.wav does not exist. If leaving the field measured the
        // new name, the label would no longer read 77.
        Seed(f, 1, {Son(0, "old.wav", "Ancien", zib::EncodeDate(2023, 1, 1), 77)});
        TFormSon dlg(f.cat, kFrench);
        QVERIFY(ShowActive(&dlg));
        Edit(&dlg, "editFichier")->setFocus();
        Edit(&dlg, "editFichier")->setText(typed);
        QTest::keyClick(Edit(&dlg, "editFichier"), Qt::Key_Tab);
        QCOMPARE(Text(&dlg, "editFichier"), completed);
        QCOMPARE(Taille(dlg), QStringLiteral("77 octets"));
    }

    // Completion happens only when the focus leaves the field: a name validated straight
    // away is stored as typed; a completed "clip.wav " is stored as "clip.wav .wav"; after
    // "Ajouter", leaving the empty field gives ".wav", which passes the empty-name test.
    void completionAndValidation() {
        Fixture f;
        Seed(f, 1, {Son(0, "old.wav", "Ancien")});
        TFormSon dlg(f.cat, kFrench);
        QVERIFY(ShowActive(&dlg));
        Edit(&dlg, "editFichier")->setFocus();
        Type(&dlg, "editFichier", "clip");
        // The click does not take the focus out of the file field, so the name is not completed
        // and "clip" is stored bare.
        Click(&dlg, "sbValider");
        QCOMPARE(Sons(f.db("Sons.db")).at(0).Fichier, std::string("clip"));

        Edit(&dlg, "editFichier")->setText("clip.wav ");
        QTest::keyClick(Edit(&dlg, "editFichier"), Qt::Key_Tab);
        Click(&dlg, "sbValider");
        // The space inside survives: when the text is trimmed it is no longer at the end, as
        // ".wav" now follows it.
        QCOMPARE(Sons(f.db("Sons.db")).at(0).Fichier, std::string("clip.wav .wav"));

        Click(&dlg, "sbAjouter");
        QCOMPARE(QApplication::focusWidget(), Edit(&dlg, "editFichier"));
        Type(&dlg, "editDescription", "Sans nom");  // clicking into the description
        // Moving the focus is what triggers the completion of the file field that "Ajouter" had
        // focused: the empty name becomes ".wav".
        Edit(&dlg, "editDescription")->setFocus(Qt::MouseFocusReason);
        QCOMPARE(Text(&dlg, "editFichier"), QStringLiteral(".wav"));
        Click(&dlg, "sbValider");
        QCOMPARE(f.Shown(), QStringList());
        QCOMPARE(Sons(f.db("Sons.db")).size(), std::size_t{2});
        QCOMPARE(Sons(f.db("Sons.db")).at(1).Fichier, std::string(".wav"));
    }

    // Windows-1252 texts round-trip; a character it cannot hold is named and nothing stored.
    void windows1252Texts() {
        Fixture f;
        Seed(f, 1, {Son(0, "old.wav", "Ancien")});
        TFormSon dlg(f.cat, kFrench);
        dlg.show();
        Edit(&dlg, "editDescription")->setText(QStringLiteral("Œuvre à 5 €"));
        Click(&dlg, "sbValider");
        // One byte per character: 0x8C for "Œ", 0xE0 for "à" and 0x80 for "€". The first and the
        // last do not exist as letters in Latin-1, so they tell the two encodings apart.
        QCOMPARE(Sons(f.db("Sons.db")).at(0).Description, std::string("\x8C"
                                                                      "uvre \xE0 5 \x80"));
        QCOMPARE(Text(&dlg, "editDescription"), QStringLiteral("Œuvre à 5 €"));

        // Windows-1252 has no musical note. The name cannot be converted, and the record keeps
        // "old.wav" as a whole.
        Edit(&dlg, "editFichier")->setText(QStringLiteral("clip♪.wav"));
        Click(&dlg, "sbValider");
        QCOMPARE(f.boxes.shown.size(), 1);
        QCOMPARE(f.boxes.shown[0].kind, Kind::Error);
        QVERIFY(f.boxes.shown[0].text.contains(QStringLiteral("♪")));
        QCOMPARE(Sons(f.db("Sons.db")).at(0).Fichier, std::string("old.wav"));
    }

    // A catalogue opened read-only: validation and deletion report the file and the
    // reason; the typed fields, add mode and the records stay.
    void failingWritesAreReported() {
        Fixture f;
        Seed(f, 1, {Son(0, "a.wav", "A"), Son(0, "b.wav", "B")});
        // The seeded catalogue is closed before the same files are opened again read-only, since
        // an open Sons.db is held against other users, as catalogueHeldElsewhere shows.
        f.cat.Close();
        zib::Catalogue ro(zib::Access::ReadOnly);
        ro.folders = f.cat.folders;
        ro.Open();
        TFormSon dlg(ro, kFrench);
        dlg.show();
        Click(&dlg, "sbAjouter");
        Type(&dlg, "editFichier", "c.wav");
        Type(&dlg, "editDescription", "C");
        Click(&dlg, "sbValider");
        QCOMPARE(f.boxes.shown.size(), 1);
        QCOMPARE(f.boxes.shown[0].kind, Kind::Error);
        QVERIFY(f.boxes.shown[0].text.contains(QStringLiteral("Sons.db")));
        QVERIFY(f.boxes.shown[0].text.contains(QStringLiteral("lecture seule")));
        QVERIFY(dlg.AddMode());
        QCOMPARE(Text(&dlg, "editFichier"), QStringLiteral("c.wav"));
        // The failed addition did not move the dialog: it still stands on the first of two clips,
        // with the typed fields kept for another try.
        QCOMPARE(BarState(dlg), QStringLiteral("1/2"));

        Click(&dlg, "sbSupprimer");
        // One box from the addition and two from the deletion: the question comes first, then the
        // error once the write has been refused.
        QCOMPARE(f.boxes.shown.size(), 3);
        QCOMPARE(f.boxes.shown[1].kind, Kind::Question);
        QCOMPARE(f.boxes.shown[2].kind, Kind::Error);
        // The deletion attempt, unlike the addition, puts the current record back into the fields,
        // so "c.wav" gives way to "a.wav".
        QCOMPARE(Text(&dlg, "editFichier"), QStringLiteral("a.wav"));
        QCOMPARE(BarState(dlg), QStringLiteral("1/2"));
        QCOMPARE(Sons(f.db("Sons.db")).size(), std::size_t{2});
    }

    // Sons.db held by another program: Count is -1; the dialog shows the empty state and
    // an addition reports the reason instead of pretending it was stored.
    void catalogueHeldElsewhere() {
        Fixture f;
        // Opened before the fixture's catalogue, so it is the one to hold Sons.db. It must live to
        // the end of the test for the file to stay held.
        zib::CSonFile other(f.db("Sons.db"), f.cat.folders.BaseWAV);
        f.cat.Open();
        QCOMPARE(f.cat.SonFile->Count(), -1);
        // The other files of the catalogue open normally; an author is needed so that the
        // validation gets past the empty-field check.
        QVERIFY(f.cat.AuteurFile->AddRecord(TAuteurRec{0, "A"}).ok());
        TFormSon dlg(f.cat, kFrench);
        dlg.show();
        QCOMPARE(BarState(dlg), QStringLiteral("off"));
        Auteurs(dlg)->setCurrentIndex(0);
        Type(&dlg, "editFichier", "a.wav");
        Type(&dlg, "editDescription", "A");
        Click(&dlg, "sbValider");
        QCOMPARE(f.boxes.shown.size(), 1);
        // The validation gets as far as the write and reports why it failed. A count of -1 must
        // not be taken for an empty catalogue that can be appended to.
        QVERIFY(f.boxes.shown[0].text.contains(QStringLiteral("autre programme")));
        QCOMPARE(BarState(dlg), QStringLiteral("off"));
        QCOMPARE(Text(&dlg, "editFichier"), QStringLiteral("a.wav"));
    }

    // The WAV file's duration and format beside the size; why it cannot be read otherwise.
    void durationAndFormatShown() {
        Fixture f;
        zibtest::WriteWav(f.wav("site.wav"), 11025, 8, 1, 3.0);
        // Four bytes only: the file exists but ends before any format is given.
        zibtest::WriteFile(f.wav("abime.wav"), "RIFF");
        Seed(f, 1, {Son(0, "site.wav", "A"), Son(0, "absent.wav", "B"), Son(0, "abime.wav", "C")});
        TFormSon dlg(f.cat, kFrench);
        dlg.show();
        QLabel* format = Child<QLabel>(&dlg, "labelFormat");
        // 3 x 11025 samples and 44 bytes of header make 33119. The seeded record holds size 0, so
        // the figure comes from the file.
        QCOMPARE(Taille(dlg), QStringLiteral("33\u00A0119 octets"));
        QCOMPARE(format->text(), QStringLiteral("3,00 s, 11 025 Hz, 8 bits, mono"));
        QVERIFY(format->x() > Child<QLabel>(&dlg, "labelTailleFichier")->x());
        QVERIFY(format->geometry().right() < dlg.width());
        Bar(dlg)->setValue(2);
        QCOMPARE(format->text(), QStringLiteral("fichier introuvable"));
        Bar(dlg)->setValue(3);
        QVERIFY(!format->text().isEmpty());
        // The wording for a damaged file is left open; it must say something and must not give a
        // sample rate.
        QVERIFY(!format->text().contains(QStringLiteral("Hz")));
        Click(&dlg, "sbAjouter");
        // In add mode there is no file to describe yet, so the format of the clip shown before
        // must go.
        QCOMPARE(format->text(), QString());
    }

    // "…" opens a chooser in the sound folder on WAV files; a file of that folder fills the
    // name, size and format; a file elsewhere is refused and changes nothing.
    void fileChooser() {
        Fixture f;
        Seed(f, 1, {});
        zibtest::WriteWav(f.wav("rire_fou.wav"), 22050, 8, 1, 1.0);
        zibtest::WriteWav(f.dir.file("ailleurs.wav"), 11025, 8, 1, 1.0);
        TFormSon dlg(f.cat, kFrench);
        QVERIFY(ShowActive(&dlg));
        auto* browse = Child<QToolButton>(&dlg, "sbParcourir");
        QCOMPARE(browse->text(), QStringLiteral("…"));
        QVERIFY(!browse->toolTip().isEmpty());
        QVERIFY(browse->geometry().right() < Edit(&dlg, "editFichier")->x());
        QCOMPARE(Edit(&dlg, "editFichier")->geometry(), QRect(85, 36, 400, 21));

        Click(&dlg, "sbParcourir");
        // The click has already returned while the chooser is open, so the test can find it by its
        // object name and drive it.
        auto* chooser = dlg.findChild<QFileDialog*>(QStringLiteral("choixFichier"));
        QVERIFY(chooser);
        // Canonical paths on both sides, since a temporary folder may be reached through a
        // symbolic link and the plain strings would differ.
        QCOMPARE(QDir(chooser->directory()).canonicalPath(),
                 QDir(QString::fromStdString(f.cat.folders.BaseWAV)).canonicalPath());
        QVERIFY(chooser->nameFilters().join(' ').contains(QStringLiteral("*.wav")));
        // Stands for the user's choice. The dialog keeps the bare name, not the full path, because
        // the catalogue names files of its own folder.
        emit chooser->fileSelected(QString::fromStdString(f.wav("rire_fou.wav")));
        chooser->close();
        QCOMPARE(Text(&dlg, "editFichier"), QStringLiteral("rire_fou.wav"));
        QCOMPARE(Taille(dlg), QStringLiteral("22\u00A0094 octets"));
        QCOMPARE(Child<QLabel>(&dlg, "labelFormat")->text(),
                 QStringLiteral("1,00 s, 22 050 Hz, 8 bits, mono"));
        QCOMPARE(f.Shown(), QStringList());

        // The same method the chooser leads to, called directly for its result: false, with one
        // error box and the fields as they were.
        QVERIFY(!dlg.ChooseFile(QString::fromStdString(f.dir.file("ailleurs.wav"))));
        QCOMPARE(f.boxes.shown.size(), 1);
        QCOMPARE(f.boxes.shown[0].kind, Kind::Error);
        QVERIFY(f.boxes.shown[0].text.contains(QStringLiteral("dossier des sons")));
        QCOMPARE(Text(&dlg, "editFichier"), QStringLiteral("rire_fou.wav"));
        // A sub-folder of the sound folder is elsewhere too.
        std::filesystem::create_directory(f.dir.path() / "wav" / "sous");
        zibtest::WriteWav(f.wav("sous/x.wav"), 11025, 8, 1, 1.0);
        // A record holds a plain file name, with no "/" in it, so a file one level down could not
        // be named.
        QVERIFY(!dlg.ChooseFile(QString::fromStdString(f.wav("sous/x.wav"))));
        QCOMPARE(f.boxes.shown.size(), 2);
    }

    // The search box: description (italic tags left out) or file name, any case or accent,
    // from the clip after the one shown, round past the last with a message.
    void searchByText() {
        Fixture f;
        Seed(f, 1,
             {Son(0, "ete.wav", "L'<i>\xC9t\xE9</i> chaud"), Son(0, "rire.wav", "Rire"),
              Son(0, "x.wav", "Les \xE9t\xE9s"), Son(0, "CRIS_ETEINTS.wav", "Cris")});
        TFormSon dlg(f.cat, kFrench);
        QVERIFY(ShowActive(&dlg));
        QLabel* position = Child<QLabel>(&dlg, "labelPosition");
        QCOMPARE(position->text(), QStringLiteral("1 / 4"));
        auto* box = Edit(&dlg, "editRecherche");
        box->setFocus();
        box->setText(QString::fromUtf8("ÉTÉ"));
        // The search begins after the clip shown, so the first clip is passed over although it
        // matches. "Rire" does not match; "Les étés" does, once case and accents are set aside.
        QTest::keyClick(box, Qt::Key_Return);
        QCOMPARE(Text(&dlg, "editFichier"), QStringLiteral("x.wav"));
        QCOMPARE(position->text(), QStringLiteral("3 / 4"));
        Click(&dlg, "sbChercherTexte");  // the file name matches too
        QCOMPARE(Text(&dlg, "editFichier"), QStringLiteral("CRIS_ETEINTS.wav"));
        QCOMPARE(f.Shown(), QStringList());
        // From the last clip the search goes round to the first. Its description matches even
        // though italic tags surround the word.
        QTest::keyClick(box, Qt::Key_Return);
        QCOMPARE(Text(&dlg, "editFichier"), QStringLiteral("ete.wav"));
        QCOMPARE(f.Shown(), QStringList{QStringLiteral("info|Information|Fin des sons atteinte : "
                                                       "la recherche a repris au premier son.")});
        box->setText(QStringLiteral("<i>"));  // the tags are no text of the description
        QTest::keyClick(box, Qt::Key_Return);
        QCOMPARE(f.boxes.shown.size(), 2);
        QCOMPARE(f.boxes.shown[1].text, QStringLiteral("Aucun son ne contient « <i> »."));
        QCOMPARE(Text(&dlg, "editFichier"), QStringLiteral("ete.wav"));
        // Enter in this box searches; it must not act as Enter in the other fields does, which
        // validates the clip.
        QVERIFY(!dlg.AddMode());
    }

    // Keys of the dialog: Page Down/Up, Ctrl+End/Home, Ctrl+N, Enter validates.
    void keyboardMoves() {
        Fixture f;
        Seed(f, 1, Ten());
        TFormSon dlg(f.cat, kFrench);
        QVERIFY(ShowActive(&dlg));
        QLineEdit* desc = Edit(&dlg, "editDescription");
        desc->setFocus();
        // Each row starts from where the one before ended. Page Down on the last clip and Page Up
        // on the first stay where they are instead of going round, unlike the searches.
        const struct {
            Qt::Key key;
            Qt::KeyboardModifiers mods;
            const char* bar;
        } moves[] = {{Qt::Key_PageDown, Qt::NoModifier, "2/10"},
                     {Qt::Key_PageDown, Qt::NoModifier, "3/10"},
                     {Qt::Key_PageUp, Qt::NoModifier, "2/10"},
                     {Qt::Key_End, Qt::ControlModifier, "10/10"},
                     {Qt::Key_PageDown, Qt::NoModifier, "10/10"},
                     {Qt::Key_Home, Qt::ControlModifier, "1/10"},
                     {Qt::Key_PageUp, Qt::NoModifier, "1/10"}};
        for (const auto& m : moves) {
            // Sent to the focused widget, here the description field, so the moves have to work
            // while the user is in a text field.
            QTest::keyClick(QApplication::focusWidget(), m.key, m.mods);
            QCOMPARE(BarState(dlg), QString::fromLatin1(m.bar));
        }
        QCOMPARE(Child<QLabel>(&dlg, "labelPosition")->text(), QStringLiteral("1 / 10"));
        QCOMPARE(QApplication::focusWidget(), desc);  // the focus stays in its field

        // Enter in a field validates what it holds.
        Type(&dlg, "editDescription", "Nouvelle");
        // Outside add mode, Enter rewrites the record shown, index 0, after Ctrl+Home and Page Up
        // brought the dialog back there.
        QTest::keyClick(desc, Qt::Key_Return);
        QCOMPARE(Sons(f.db("Sons.db"))[0].Description, std::string("Nouvelle"));

        // Ctrl+N adds: empty fields, then Enter in the file field completes and appends.
        QTest::keyClick(desc, Qt::Key_N, Qt::ControlModifier);
        QVERIFY(dlg.AddMode());
        QCOMPARE(QApplication::focusWidget(), Edit(&dlg, "editFichier"));
        Type(&dlg, "editDescription", "Onze");
        Type(&dlg, "editFichier", "onze");
        // The focus does not leave the field, so Enter has to complete the name itself before
        // validating: "onze" is stored as "onze.wav".
        QTest::keyClick(Edit(&dlg, "editFichier"), Qt::Key_Return);
        QCOMPARE(Sons(f.db("Sons.db")).size(), std::size_t{11});
        QCOMPARE(Sons(f.db("Sons.db"))[10].Fichier, std::string("onze.wav"));
        QCOMPARE(f.Shown(), QStringList());
        // The picture buttons are reached with Tab after the scroll bar.
        Bar(dlg)->setFocus();
        // The buttons come after the scroll bar in the tab order, so reaching them does not
        // lengthen the way between the fields.
        QTest::keyClick(Bar(dlg), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("sbAjouter"));
    }
};

// QTEST_MAIN supplies main() and the application object. As the class is declared in a .cpp file,
// moc's output has to be included after it, or its meta-object would be missing when the program
// is linked.
QTEST_MAIN(SonDialogTest)
#include "SonDialogTest.moc"
