#pragma once
// The authors dialog: browse, correct and add the records of Auteurs.db; each author is
// attached to a page chosen among the titles of Pages.db.

#include "core/catalogue/Records.h"
#include "gui/RecordDialog.h"

class QComboBox;
class QLineEdit;
class QToolButton;

namespace zib::gui {

class TFormAuteur : public RecordDialog {
    Q_OBJECT

public:
    explicit TFormAuteur(Catalogue& catalogue, QWidget* parent = nullptr);

    // Handlers.
    void FormShow() override;
    void sbPremierClick();
    void sbPrecedentClick();
    void sbSuivantClick();
    void sbDernierClick();
    void sbAjouterClick();
    void sbValiderClick();
    // Deletes the shown author once the user says "Oui", unless clips name it: the last
    // author then takes its place and its clips follow it.
    void sbSupprimerClick();

private:
    void AfficherAuteur(const TAuteurRec& rec);
    void ShowCurrent();

    QComboBox* cbPage;
    QLineEdit* editDescription;
    QToolButton* sbPremier;
    QToolButton* sbPrecedent;
    QToolButton* sbAjouter;
    QToolButton* sbValider;
    QToolButton* sbSuivant;
    QToolButton* sbDernier;
    QToolButton* sbSupprimer;
};

}  // namespace zib::gui
