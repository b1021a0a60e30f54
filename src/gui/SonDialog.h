#pragma once
// The sounds dialog: browse and edit Sons.db one clip at a time; add, correct, delete,
// search by author and check the clips (descriptions and WAV files).

#include "core/catalogue/Records.h"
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

// Description rules shared by validation and the checking pass (Windows-1252 texts).
namespace son {
// Every run of spaces inside the text becomes one space.
std::string CollapseSpaces(std::string text);
// True when, with "<i>" and "</i>" removed, the text holds two spaces in a row or begins
// or ends with a character of code 32 or less.
bool DescriptionHasBadSpaces(const std::string& description);
// The file name completed with ".wav" unless it already ends exactly with ".wav".
std::string CompleteWavName(const std::string& name);
}  // namespace son

}  // namespace zib::gui
