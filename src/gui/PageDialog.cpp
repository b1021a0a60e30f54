/*
 * Lets the user step through the page records, edit the two text fields, and add, store or delete
 * a page. The page file's current record is the shared position: the arrow buttons move it, then
 * ShowCurrent copies that record into the fields. Adding only empties the fields and raises
 * AddMode_; nothing reaches the file until sbValiderClick has read, prepared and checked both
 * fields and called Store.
 */
#include "gui/PageDialog.h"

#include <QLineEdit>
#include <QRect>
#include <QToolButton>

#include "core/catalogue/Rules.h"
#include "gui/Deleting.h"
#include "gui/Fields.h"
#include "gui/Icons.h"

namespace zib::gui {

TFormPage::TFormPage(Catalogue& catalogue, QWidget* parent)
    : RecordDialog(catalogue, QStringLiteral("Gestion des pages"), 302, 128,
                   Placement::CentredOnScreen, parent) {
    setObjectName(QStringLiteral("FormPage"));
    // Labels on the left, as wide as the longer one; the fields take the rest of the width.
    const int lw = fontMetrics().horizontalAdvance(QStringLiteral("Emplacement")) + 2;
    // With a label width of 70, fx is 86 and each field is 302 - 86 - 10 = 206 wide, which leaves
    // 10 pixels on the right.
    const int fx = 8 + lw + 8;
    editEmplacement = AddEdit(QStringLiteral("editEmplacement"), QRect(fx, 16, 302 - fx - 10, 21));
    editTitre = AddEdit(QStringLiteral("editTitre"), QRect(fx, 48, 302 - fx - 10, 21));
    AddLabel(QStringLiteral("Emplacement"), QRect(8, 20, lw, 13), editEmplacement);
    AddLabel(QStringLiteral("Titre"), QRect(8, 52, lw, 13), editTitre);
    setTabOrder(editEmplacement, editTitre);

    sbPrecedent = AddPictureButton(QStringLiteral("sbPrecedent"), icons::RedArrowLeft(),
                                   QStringLiteral("Page précédente"), QRect(fx, 88, 25, 25));
    sbAjouter = AddPictureButton(QStringLiteral("sbAjouter"), icons::SheetWithRedArrow(),
                                 QStringLiteral("Ajouter une page"), QRect(fx + 25, 88, 25, 25));
    sbValider = AddPictureButton(QStringLiteral("sbValider"), icons::RedCheck(),
                                 QStringLiteral("Valider les données"), QRect(fx + 50, 88, 25, 25));
    sbSuivant = AddPictureButton(QStringLiteral("sbSuivant"), icons::RedArrowRight(),
                                 QStringLiteral("Page suivante"), QRect(fx + 75, 88, 25, 25));
    // Apart from the moves, at the end of the row.
    sbSupprimer =
        AddPictureButton(QStringLiteral("sbSupprimer"), icons::RedCross(),
                         QStringLiteral("Supprimer la page"), QRect(fx + 106, 88, 25, 25));
    connect(sbSupprimer, &QToolButton::clicked, this, &TFormPage::sbSupprimerClick);
    connect(sbPrecedent, &QToolButton::clicked, this, &TFormPage::sbPrecedentClick);
    connect(sbAjouter, &QToolButton::clicked, this, &TFormPage::sbAjouterClick);
    connect(sbValider, &QToolButton::clicked, this, &TFormPage::sbValiderClick);
    connect(sbSuivant, &QToolButton::clicked, this, &TFormPage::sbSuivantClick);
}

void TFormPage::AfficherPage(const TPageRec& rec) {
    SetFieldText(editEmplacement, Shown(rec.Emplacement));
    SetFieldText(editTitre, Shown(rec.Titre));
}

// Without an open page file the record stays as constructed, so the fields show its default values
// rather than those of an earlier page.
void TFormPage::ShowCurrent() {
    TPageRec rec;
    if (catalogue_.PageFile) catalogue_.PageFile->GetRecord(rec);
    AfficherPage(rec);
}

void TFormPage::FormShow() {
    if (catalogue_.PageFile) catalogue_.PageFile->First();
    ShowCurrent();
}

void TFormPage::sbPrecedentClick() {
    if (catalogue_.PageFile) catalogue_.PageFile->Prior();
    ShowCurrent();
}

void TFormPage::sbSuivantClick() {
    if (catalogue_.PageFile) catalogue_.PageFile->Next();
    ShowCurrent();
}

// The file's current record does not move here, so an arrow pressed next starts from the page
// shown before.
void TFormPage::sbAjouterClick() {
    editEmplacement->setFocus();
    editEmplacement->clear();
    editTitre->clear();
    AddMode_ = true;
}

void TFormPage::sbSupprimerClick() {
    CPageFile* file = catalogue_.PageFile.get();
    // The range test comes before the question, so with no current record nothing is asked and the
    // fields are simply shown again.
    if (file && file->Current() >= 0 && file->Current() < file->Count() &&
        AskAndDeletePage(this, catalogue_, file->Current())) {
        // As after a clip's deletion: the record before, or the one moved into slot 0.
        file->Prior();
        // With the last record gone there is none left to read, so a default record is shown
        // instead of going through GetRecord.
        if (file->Count() == 0) {
            AfficherPage(TPageRec{});
            return;
        }
    }
    ShowCurrent();
}

void TFormPage::sbValiderClick() {
    TPageRec rec;
    if (!ReadField(editEmplacement, QStringLiteral("Emplacement"), rec.Emplacement)) return;
    if (!ReadField(editTitre, QStringLiteral("Titre"), rec.Titre)) return;
    // The check judges the record as PrepareInput leaves it, and that same record goes to Store;
    // swapping the two calls would check something other than what is stored.
    PrepareInput(rec);
    if (Status st = CheckInput(rec); !st) {
        RefuseValidation(QString::fromStdString(st.message()));
        return;
    }
    // The fields keep the text as typed.
    Store(catalogue_.PageFile.get(), rec);
}

}  // namespace zib::gui
