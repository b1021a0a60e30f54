#pragma once
// The sounds dialog: browse and edit Sons.db one clip at a time; add, correct, delete,
// search by author and check the clips (descriptions and WAV files).

#include "core/catalogue/Records.h"
#include "core/catalogue/Rules.h"
#include "core/time/DateTime.h"
#include "gui/RecordDialog.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QScrollBar;
class QToolButton;

namespace zib::gui {

class TFormSon : public RecordDialog {
    Q_OBJECT

public:
    TFormSon(Catalogue& catalogue, const RegionalSettings& regional, QWidget* parent = nullptr);

    // Handlers.
    void FormShow() override;
    void scrollbarChange(int position);  // only the user's own moves of the scroll bar
    void sbAjouterClick();
    void sbValiderClick();
    void sbSupprimerClick();
    void sbRechercherClick();
    void sbVerifierClick();
    void editFichierExit();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void AfficherSon(const TSonRec& rec);
    // Shows the current record; with no record (empty or unopened Sons.db), no author,
    // empty texts and the present date.
    void AfficherCourant();
    void AjusterScrollbar();

    RegionalSettings regional_;
    QComboBox* cbAuteur;
    QLineEdit* editFichier;
    QLineEdit* editDescription;
    QLineEdit* editDateAjout;
    QLabel* Label1;
    QLabel* labelTailleFichier;
    QToolButton* sbAjouter;
    QToolButton* sbValider;
    QToolButton* sbSupprimer;
    QToolButton* sbRechercher;
    QToolButton* sbVerifier;
    QScrollBar* scrollbar;
};

// The description and file name rules, kept in the catalogue's rules.
namespace son {
using zib::CollapseSpaces;
using zib::CompleteWavName;
using zib::DescriptionHasBadSpaces;
}  // namespace son

}  // namespace zib::gui
