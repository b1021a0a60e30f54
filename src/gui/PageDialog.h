#pragma once
// The pages dialog: browse, correct and add the records of Pages.db.

#include "core/catalogue/Records.h"
#include "gui/RecordDialog.h"

class QLineEdit;
class QToolButton;

namespace zib::gui {

class TFormPage : public RecordDialog {
    Q_OBJECT

public:
    explicit TFormPage(Catalogue& catalogue, QWidget* parent = nullptr);

    // Handlers.
    void FormShow() override;
    void sbPrecedentClick();
    void sbSuivantClick();
    void sbAjouterClick();
    void sbValiderClick();
    // Deletes the shown page once the user says "Oui", unless authors are attached to it:
    // the last page then takes its place and its authors follow it.
    void sbSupprimerClick();

private:
    void AfficherPage(const TPageRec& rec);
    void ShowCurrent();

    QLineEdit* editEmplacement;
    QLineEdit* editTitre;
    QToolButton* sbPrecedent;
    QToolButton* sbAjouter;
    QToolButton* sbValider;
    QToolButton* sbSuivant;
    QToolButton* sbSupprimer;
};

}  // namespace zib::gui
