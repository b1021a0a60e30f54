#pragma once
// The sounds dialog: browse and edit Sons.db one clip at a time; add, correct, delete,
// search by author and check the clips (descriptions and WAV files).

#include <QPointer>
#include <memory>

#include "core/catalogue/Records.h"
#include "core/catalogue/Rules.h"
#include "core/time/DateTime.h"
#include "gui/RecordDialog.h"

class QComboBox;
class QLabel;
class QProgressDialog;
class QTimer;
class QLineEdit;
class QScrollBar;
class QToolButton;

namespace zib {
class TRegFile;
}

namespace zib::gui {

class ClipPlayer;

class TFormSon : public RecordDialog {
    Q_OBJECT

public:
    TFormSon(Catalogue& catalogue, const RegionalSettings& regional, QWidget* parent = nullptr);
    ~TFormSon() override;

    // The settings in which the checking and import windows keep their size (may be null).
    void SetWindowSettings(TRegFile* settings) { windowSettings_ = settings; }

    // Handlers.
    void FormShow() override;
    void scrollbarChange(int position);  // only the user's own moves of the scroll bar
    void sbAjouterClick();
    void sbValiderClick();
    void sbSupprimerClick();
    void sbRechercherClick();
    // The checking pass over every clip, run on a thread of its own while a progress
    // window (with "Annuler") shows how far it went; then its list of faults in a window of
    // its own, or "Tous les sons sont corrects". Returns at once.
    void sbVerifierClick();
    // True while a checking pass runs.
    bool VerificationEnCours() const { return check_ != nullptr; }
    // The import of the WAV files that no clip names.
    void sbImporterClick();
    // Plays the shown clip's WAV file, or stops it.
    void sbListenClick();
    ClipPlayer& Player() { return *player_; }
    void editFichierExit();
    // The "…" button: a file chooser in the sound folder, filtered on WAV files.
    void sbBrowseClick();
    // Takes the file chosen (a path on disk): a plain file of the sound folder whose name
    // the catalogue can hold fills the name, the size and the format; any other is refused
    // with a message. True when the file was taken.
    bool ChooseFile(const QString& path);
    // The next clip whose description or file name holds the text of the search box.
    void sbFindTextClick();
    // Keyboard moves through the records.
    void MoveFirst();
    void MoveLast();
    void MoveNext();
    void MovePrevious();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void AfficherSon(const TSonRec& rec);
    // Shows the current record; with no record (empty or unopened Sons.db), no author,
    // empty texts and the present date.
    void ShowCurrent();
    void AjusterScrollbar();
    // The keys of the whole dialog; true when the key was used.
    bool HandleKey(QKeyEvent* event, QObject* target);
    // The duration and format of the WAV file of that name, or why it cannot be read.
    QString FormatOf(const std::string& fileName) const;
    void MoveTo(std::int32_t index);
    // The checking pass's progress, and its end.
    void SuivreVerification();
    void FinirVerification();

    struct CheckRun;
    std::unique_ptr<CheckRun> check_;
    QPointer<QProgressDialog> progress_;
    QTimer* checkTimer_;
    TRegFile* windowSettings_ = nullptr;

    RegionalSettings regional_;
    QComboBox* cbAuteur;
    QLineEdit* editFichier;
    QLineEdit* editDescription;
    QLineEdit* editDateAjout;
    QLabel* Label1;
    QLabel* labelTailleFichier;
    QLabel* labelFormat;
    QLabel* labelPosition;
    QLineEdit* editSearch;
    QToolButton* sbBrowse;
    QToolButton* sbFindText;
    QToolButton* sbAjouter;
    QToolButton* sbValider;
    QToolButton* sbSupprimer;
    QToolButton* sbRechercher;
    QToolButton* sbVerifier;
    QToolButton* sbImporter;
    QToolButton* sbListen;
    ClipPlayer* player_;
    QScrollBar* scrollbar;
};

// The description and file name rules, kept in the catalogue's rules.
namespace clip {
using zib::CollapseSpaces;
using zib::CompleteWavName;
using zib::DescriptionHasBadSpaces;
}  // namespace clip

}  // namespace zib::gui
