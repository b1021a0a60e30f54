#pragma once
// The result of the sounds dialog's checking pass: every fault of every clip in one list,
// then the WAV files of the sound folder that no clip names.

#include <QDialog>
#include <cstdint>

#include "core/catalogue/CheckPass.h"

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace zib::gui {

class TFormVerification : public QDialog {
    Q_OBJECT

public:
    TFormVerification(const RapportVerification& rapport, const RegionalSettings& regional,
                      QWidget* parent = nullptr);

signals:
    // A double click (or Enter) on a fault: the clip's record index in Sons.db.
    void sonChoisi(std::int32_t index);
    // The "Importer…" button.
    void importDemande();

private:
    void Choisir(QTreeWidgetItem* item);

    QTreeWidget* listeDefauts;
    QTreeWidget* listeNonCatalogues;
    QPushButton* bImporter;
};

}  // namespace zib::gui
