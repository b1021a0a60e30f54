#pragma once
// The result of the sounds dialog's checking pass: every fault of every clip in one list,
// the WAV files of the sound folder that no clip names, and the pages and authors worth a
// look (those nothing refers to can be deleted from here).
//
// The lists are views over the report kept by the window: building the window and moving
// through 100 000 faults costs the rows shown only.

#include <QDialog>
#include <cstdint>
#include <vector>

#include "core/catalogue/Catalogue.h"
#include "core/catalogue/CheckPass.h"

class QLabel;
class QModelIndex;
class QPushButton;
class QTreeView;

namespace zib {
class TRegFile;
}

namespace zib::gui {

class ColumnFitter;
class RowsModel;

class TFormVerification : public QDialog {
    Q_OBJECT

public:
    // `settings` (may be null) keeps the window's size between runs.
    TFormVerification(CheckReport report, Catalogue& catalogue, const RegionalSettings& regional,
                      TRegFile* settings, QWidget* parent = nullptr);

    // True when the pass found nothing to show: no fault, no file, no page or author.
    bool RienATrouver() const;
    // Deletes the page or author chosen in the list of pages and authors (the same
    // question as in their dialogs). True when it was deleted.
    bool bSupprimerClick();

signals:
    // A double click (or Enter) on a fault: the clip's record index in Sons.db.
    void chosenClip(std::int32_t index);
    // The "Importer…" button.
    void importAsked();
    // A page or an author was deleted.
    void catalogueModifie();

private:
    void Choose(const QModelIndex& index);
    // Reads the pages and authors again (after a deletion) and shows them.
    void ActualiserCatalogue();

    Catalogue& catalogue_;
    CheckReport rapport_;
    std::vector<CatalogueRecordNote> notes_;
    QLabel* labelCatalogue_;
    QTreeView* listFaults;
    QTreeView* listUncatalogued;
    QTreeView* catalogueList;
    RowsModel* catalogueModel_;
    ColumnFitter* catalogueFitter_;
    QPushButton* bImporter;
    QPushButton* bSupprimer;
};

}  // namespace zib::gui
