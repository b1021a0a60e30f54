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

private:
    void AfficherAuteur(const TAuteurRec& rec);
    void AfficherCourant();

    QComboBox* cbPage;
    QLineEdit* editDescription;
    QToolButton* sbPremier;
    QToolButton* sbPrecedent;
    QToolButton* sbAjouter;
    QToolButton* sbValider;
    QToolButton* sbSuivant;
    QToolButton* sbDernier;
};

}  // namespace zib::gui
