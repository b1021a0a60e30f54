#pragma once
// Adding the WAV files of the sound folder that no clip names: the user ticks the files,
// picks their author, keeps or types each description, and adds them in one go.

#include <QDialog>

#include "core/catalogue/Catalogue.h"
#include "core/catalogue/Import.h"
#include "core/time/DateTime.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTreeWidget;
class QHideEvent;

namespace zib {
class TRegFile;
}

namespace zib::gui {

class ClipPlayer;
class ColumnFitter;

class TFormImport : public QDialog {
    Q_OBJECT

public:
    // `settings` (may be null) keeps the window's size between runs.
    TFormImport(Catalogue& catalogue, const RegionalSettings& regional, QWidget* parent = nullptr,
                TRegFile* settings = nullptr);

    // Reads the sound folder again and fills the lists, the files sorted by name the French
    // way (accented letters with their plain ones, case aside).
    void Refresh();
    // Adds the ticked files as clips of the chosen author, dated now or, with the box
    // "cbDateFichier" ticked, by their file's modification time. True when at least one was
    // added.
    bool bAjouterClick();
    // Plays the selected file, or stops the sound when one is playing.
    void bListenClick();
    ClipPlayer& Player() { return *player_; }

protected:
    void hideEvent(QHideEvent* event) override;

signals:
    // Clips were added to Sons.db.
    void clipsAdded();

private:
    Catalogue& catalogue_;
    RegionalSettings regional_;
    QComboBox* cbAuteur;
    QCheckBox* cbDateFichier;
    QTreeWidget* listFiles;
    QTreeWidget* listRefused;
    QLabel* labelSummary;
    QPushButton* bAjouter;
    QPushButton* bListen;
    ColumnFitter* filesFitter_;
    ColumnFitter* refusedFitter_;
    ClipPlayer* player_;
};

}  // namespace zib::gui
