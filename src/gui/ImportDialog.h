#pragma once
// Adding the WAV files of the sound folder that no clip names: the user ticks the files,
// picks their author, keeps or types each description, and adds them in one go.

#include <QDialog>

#include "core/catalogue/Catalogue.h"
#include "core/catalogue/Import.h"
#include "core/time/DateTime.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTreeWidget;
class QHideEvent;

namespace zib::gui {

class ClipPlayer;

class TFormImport : public QDialog {
    Q_OBJECT

public:
    TFormImport(Catalogue& catalogue, const RegionalSettings& regional, QWidget* parent = nullptr);

    // Reads the sound folder again and fills the lists.
    void Actualiser();
    // Adds the ticked files as clips of the chosen author. True when at least one was added.
    bool bAjouterClick();
    // Plays the selected file, or stops the sound when one is playing.
    void bEcouterClick();
    ClipPlayer& Lecteur() { return *lecteur_; }

protected:
    void hideEvent(QHideEvent* event) override;

signals:
    // Clips were added to Sons.db.
    void sonsAjoutes();

private:
    Catalogue& catalogue_;
    RegionalSettings regional_;
    QComboBox* cbAuteur;
    QTreeWidget* listeFichiers;
    QTreeWidget* listeRefuses;
    QLabel* labelResume;
    QPushButton* bAjouter;
    QPushButton* bEcouter;
    ClipPlayer* lecteur_;
};

}  // namespace zib::gui
