#include "gui/PageDialog.h"

#include <QLineEdit>
#include <QRect>
#include <QToolButton>

#include "gui/Icons.h"

namespace zib::gui {

TFormPage::TFormPage(Catalogue& catalogue, QWidget* parent)
    : RecordDialog(catalogue, QStringLiteral("Gestion des pages"), 302, 128,
                   Placement::CentredOnScreen, parent) {
    setObjectName(QStringLiteral("FormPage"));
    editEmplacement = AddEdit(QStringLiteral("editEmplacement"), QRect(88, 16, 201, 21));
    editTitre = AddEdit(QStringLiteral("editTitre"), QRect(88, 48, 201, 21));
    AddLabel(QStringLiteral("Emplacement"), QRect(12, 20, 72, 13), editEmplacement);
    AddLabel(QStringLiteral("Titre"), QRect(12, 52, 72, 13), editTitre);
    setTabOrder(editEmplacement, editTitre);

    // The pictures carry no hints in this dialog.
    sbPrecedent = AddPictureButton(QStringLiteral("sbPrecedent"), icons::RedArrowLeft(), {},
                                   QRect(88, 88, 25, 25));
    sbAjouter = AddPictureButton(QStringLiteral("sbAjouter"), icons::SheetWithRedArrow(), {},
                                 QRect(113, 88, 25, 25));
    sbValider = AddPictureButton(QStringLiteral("sbValider"), icons::RedCheck(), {},
                                 QRect(138, 88, 25, 25));
    sbSuivant = AddPictureButton(QStringLiteral("sbSuivant"), icons::RedArrowRight(), {},
                                 QRect(163, 88, 25, 25));
    connect(sbPrecedent, &QToolButton::clicked, this, &TFormPage::sbPrecedentClick);
    connect(sbAjouter, &QToolButton::clicked, this, &TFormPage::sbAjouterClick);
    connect(sbValider, &QToolButton::clicked, this, &TFormPage::sbValiderClick);
    connect(sbSuivant, &QToolButton::clicked, this, &TFormPage::sbSuivantClick);
}

void TFormPage::AfficherPage(const TPageRec& rec) {
    editEmplacement->setText(Shown(rec.Emplacement));
    editTitre->setText(Shown(rec.Titre));
}

void TFormPage::AfficherCourant() {
    TPageRec rec;
    if (catalogue_.PageFile) catalogue_.PageFile->GetRecord(rec);
    AfficherPage(rec);
}

void TFormPage::FormShow() {
    if (catalogue_.PageFile) catalogue_.PageFile->First();
    AfficherCourant();
}

void TFormPage::sbPrecedentClick() {
    if (catalogue_.PageFile) catalogue_.PageFile->Prior();
    AfficherCourant();
}

void TFormPage::sbSuivantClick() {
    if (catalogue_.PageFile) catalogue_.PageFile->Next();
    AfficherCourant();
}

void TFormPage::sbAjouterClick() {
    editEmplacement->setFocus();
    editEmplacement->clear();
    editTitre->clear();
    AddMode_ = true;
}

void TFormPage::sbValiderClick() {
    TPageRec rec;
    if (!ReadField(editEmplacement, QStringLiteral("Emplacement"), rec.Emplacement)) return;
    if (!ReadField(editTitre, QStringLiteral("Titre"), rec.Titre)) return;
    rec.Emplacement = TrimAndCut(rec.Emplacement);
    rec.Titre = TrimAndCut(rec.Titre);
    if (rec.Emplacement.empty() || rec.Titre.empty()) {
        RefuseValidation(QStringLiteral("Remplir les deux champs"));
        return;
    }
    // The fields keep the text as typed.
    Store(catalogue_.PageFile.get(), rec);
}

}  // namespace zib::gui
