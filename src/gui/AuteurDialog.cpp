/*
 * Browses and edits the author records through the author file's own current record; the window
 * keeps no index of its own. FormShow refills the page list, then goes to the first author. The
 * move buttons shift the file's position and call ShowCurrent, which reads the record into the
 * fields through AfficherAuteur. Edits stay in the fields until sbValiderClick checks and stores
 * them, so a move replaces them with the record read.
 */
#include "gui/AuteurDialog.h"

#include <QComboBox>
#include <QLineEdit>
#include <QRect>
#include <QToolButton>
#include <string>
#include <vector>

#include "core/catalogue/Rules.h"
#include "gui/Deleting.h"
#include "gui/Fields.h"
#include "gui/Icons.h"

namespace zib::gui {

TFormAuteur::TFormAuteur(Catalogue& catalogue, QWidget* parent)
    : RecordDialog(catalogue, QStringLiteral("Gestion des auteurs"), 373, 128, Placement::AsPlaced,
                   parent) {
    setObjectName(QStringLiteral("FormAuteur"));
    move(402, 340);

    cbPage = new QComboBox(this);
    cbPage->setObjectName(QStringLiteral("cbPage"));
    cbPage->setEditable(false);
    // Labels on the left, as wide as the longer one; the fields take the rest of the width.
    const int lw = fontMetrics().horizontalAdvance(QStringLiteral("Description")) + 2;
    // Left margin, label width, gap. With labels 62 wide, fx is 78 and the fields are 373 - 78 -
    // 10 = 285 wide, which leaves 10 free on the right.
    const int fx = 8 + lw + 8;
    cbPage->setGeometry(QRect(fx, 16, 373 - fx - 10, 21));
    editDescription = AddEdit(QStringLiteral("editDescription"), QRect(fx, 48, 373 - fx - 10, 21));
    AddLabel(QStringLiteral("Page"), QRect(8, 20, lw, 13), cbPage);
    AddLabel(QStringLiteral("Description"), QRect(8, 52, lw, 13), editDescription);
    setTabOrder(cbPage, editDescription);

    const int y = 88;
    sbPremier = AddPictureButton(QStringLiteral("sbPremier"), icons::BlueArrowheadLeft(),
                                 QStringLiteral("Premier auteur"), QRect(fx, y, 25, 25));
    sbPrecedent = AddPictureButton(QStringLiteral("sbPrecedent"), icons::RedArrowLeft(),
                                   QStringLiteral("Auteur précédent"), QRect(fx + 25, y, 25, 25));
    sbAjouter = AddPictureButton(QStringLiteral("sbAjouter"), icons::SheetWithRedArrow(),
                                 QStringLiteral("Ajouter un auteur"), QRect(fx + 50, y, 25, 25));
    sbValider = AddPictureButton(QStringLiteral("sbValider"), icons::RedCheck(),
                                 QStringLiteral("Valider les données"), QRect(fx + 75, y, 25, 25));
    sbSuivant = AddPictureButton(QStringLiteral("sbSuivant"), icons::RedArrowRight(),
                                 QStringLiteral("Auteur suivant"), QRect(fx + 100, y, 25, 25));
    sbDernier = AddPictureButton(QStringLiteral("sbDernier"), icons::BlueArrowheadRight(),
                                 QStringLiteral("Dernier auteur"), QRect(fx + 125, y, 25, 25));
    // Apart from the moves, at the end of the row.
    sbSupprimer =
        AddPictureButton(QStringLiteral("sbSupprimer"), icons::RedCross(),
                         QStringLiteral("Supprimer l'auteur"), QRect(fx + 156, y, 25, 25));
    connect(sbSupprimer, &QToolButton::clicked, this, &TFormAuteur::sbSupprimerClick);
    connect(sbPremier, &QToolButton::clicked, this, &TFormAuteur::sbPremierClick);
    connect(sbPrecedent, &QToolButton::clicked, this, &TFormAuteur::sbPrecedentClick);
    connect(sbAjouter, &QToolButton::clicked, this, &TFormAuteur::sbAjouterClick);
    connect(sbValider, &QToolButton::clicked, this, &TFormAuteur::sbValiderClick);
    connect(sbSuivant, &QToolButton::clicked, this, &TFormAuteur::sbSuivantClick);
    connect(sbDernier, &QToolButton::clicked, this, &TFormAuteur::sbDernierClick);
}

// The page list must be filled first, since the index is checked against its count: with 3 pages,
// Page 2 selects the last title and Page 3 selects nothing.
void TFormAuteur::AfficherAuteur(const TAuteurRec& rec) {
    // A page index that is not an item of the list leaves no page selected.
    cbPage->setCurrentIndex(rec.Page >= 0 && rec.Page < cbPage->count() ? rec.Page : -1);
    SetFieldText(editDescription, Shown(rec.Description));
}

void TFormAuteur::ShowCurrent() {
    TAuteurRec rec;
    // Without an author file the default record is shown, so the fields never keep the text of an
    // earlier one.
    if (catalogue_.AuteurFile) catalogue_.AuteurFile->GetRecord(rec);
    AfficherAuteur(rec);
}

void TFormAuteur::FormShow() {
    // Item i of the list is page record i: the list is refilled in file order at every showing.
    std::vector<std::string> titles;
    if (catalogue_.PageFile) catalogue_.PageFile->FillComboBox(titles);
    cbPage->clear();
    for (const std::string& t : titles) cbPage->addItem(Shown(t));
    // Qt selects the first item added to an empty list by itself; this removes that choice until
    // ShowCurrent sets the author's page.
    cbPage->setCurrentIndex(-1);
    if (catalogue_.AuteurFile) catalogue_.AuteurFile->First();
    ShowCurrent();
}

void TFormAuteur::sbPremierClick() {
    if (catalogue_.AuteurFile) catalogue_.AuteurFile->First();
    ShowCurrent();
}

void TFormAuteur::sbPrecedentClick() {
    if (catalogue_.AuteurFile) catalogue_.AuteurFile->Prior();
    ShowCurrent();
}

void TFormAuteur::sbSuivantClick() {
    if (catalogue_.AuteurFile) catalogue_.AuteurFile->Next();
    ShowCurrent();
}

void TFormAuteur::sbDernierClick() {
    if (catalogue_.AuteurFile) catalogue_.AuteurFile->Last();
    ShowCurrent();
}

void TFormAuteur::sbAjouterClick() {
    // The page selection stays: the new author goes to the page shown before.
    editDescription->setFocus();
    editDescription->clear();
    // Nothing is written here: the record is built from the fields and stored only by
    // sbValiderClick.
    AddMode_ = true;
}

// The index is checked before the question is asked, so an empty or missing file asks nothing.
// After a refusal the record is read again, which drops unsaved text in the fields.
void TFormAuteur::sbSupprimerClick() {
    CAuteurFile* file = catalogue_.AuteurFile.get();
    if (file && file->Current() >= 0 && file->Current() < file->Count() &&
        AskAndDeleteAuthor(this, catalogue_, file->Current())) {
        // As after a clip's deletion: the record before, or the one moved into slot 0.
        file->Prior();
        // No record is left to read after the only author is deleted, so blank values are shown
        // without going through the file.
        if (file->Count() == 0) {
            AfficherAuteur(TAuteurRec{});
            return;
        }
    }
    ShowCurrent();
}

void TFormAuteur::sbValiderClick() {
    TAuteurRec rec;
    // The item's position is the page's record index, because FormShow fills the list in file
    // order; it is -1 when no page is selected.
    rec.Page = cbPage->currentIndex();
    if (!ReadField(editDescription, QStringLiteral("Description"), rec.Description)) return;
    // The order matters: the rules are checked on the prepared values, the same ones that Store
    // receives, and a refusal leaves the file untouched.
    PrepareInput(rec);
    if (Status st = CheckInput(rec); !st) {
        RefuseValidation(QString::fromStdString(st.message()));
        return;
    }
    Store(catalogue_.AuteurFile.get(), rec);
}

}  // namespace zib::gui
