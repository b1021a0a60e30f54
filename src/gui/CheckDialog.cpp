/*
 * Presents a finished check report in three lists and lets the user act on them. The first two
 * lists read their rows directly from rapport_, whose faults and file names stay as they were when
 * the window was built. The third reads notes_, which ActualiserCatalogue computes again from the
 * catalogue files and the report's clip counts. A deletion goes through bSupprimerClick, which
 * corrects those counts, refreshes the third list and then signals the change. Choosing a fault
 * and asking for an import only emit signals.
 */
#include "gui/CheckDialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <utility>

#include "core/text/Cp1252.h"
#include "core/text/FrenchNumbers.h"
#include "core/text/VisibleControls.h"
#include "gui/Deleting.h"
#include "gui/Fields.h"
#include "gui/ListViews.h"

namespace zib::gui {

namespace {

// A list of many rows: one line each, of one height, so that the view never measures them.
QTreeView* MakeList(QWidget* parent, const char* name, RowsModel* model) {
    auto* view = new QTreeView(parent);
    view->setObjectName(QLatin1String(name));
    view->setRootIsDecorated(false);
    view->setUniformRowHeights(true);
    view->setAllColumnsShowFocus(true);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setModel(model);
    // A Qt view does not own the model set on it; as the view's child, the model is destroyed with
    // it.
    model->setParent(view);
    return view;
}

QString Summary(const CheckReport& r) {
    // The two numbers of the longer text count different things, clips checked and faults found,
    // so the second can exceed the first when a clip has several faults. A report without faults
    // gives the short text, even for 0 clips.
    if (r.faults.empty())
        return QStringLiteral("Tous les sons sont corrects (%1).")
            .arg(FromUtf8(CountOf(r.clipCount, "son", "sons")));
    return FromUtf8(CountOf(r.clipCount, "son vérifié", "sons vérifiés") + ", " +
                    CountOf(static_cast<std::int64_t>(r.faults.size()), "défaut trouvé",
                            "défauts trouvés")) +
           QStringLiteral(". Double-cliquez sur un défaut pour afficher le son.");
}

}  // namespace

TFormVerification::TFormVerification(CheckReport report, Catalogue& catalogue,
                                     const RegionalSettings& regional, TRegFile* settings,
                                     QWidget* parent)
    : QDialog(parent), catalogue_(catalogue), rapport_(std::move(report)) {
    setObjectName(QStringLiteral("FormVerification"));
    setWindowTitle(QStringLiteral("Vérification des sons"));
    resize(720, 480);
    auto* layout = new QVBoxLayout(this);

    auto* resume = new QLabel(Summary(rapport_), this);
    resume->setObjectName(QStringLiteral("labelResume"));
    resume->setWordWrap(true);
    layout->addWidget(resume);

    // This refers to the member, as the `report` parameter has been moved from. The row function
    // keeps the reference and the row count is fixed here, so rapport_.faults must not change
    // while the window lives.
    const std::vector<ClipFault>& faults = rapport_.faults;
    auto* faultsModel = new RowsModel(
        {QStringLiteral("N°"), QStringLiteral("Fichier"), QStringLiteral("Description"),
         QStringLiteral("Défaut")},
        static_cast<int>(faults.size()), [&faults](int row, int column, int role) -> QVariant {
            const ClipFault& d = faults[static_cast<std::size_t>(row)];
            if (role == Qt::DisplayRole) {
                switch (column) {
                    case 0:
                        // Record indexes start at 0 and the numbers shown at 1: record 41 appears
                        // as 42. Choose still emits 41.
                        return QString::number(d.index + 1);
                    case 1:
                        // Names and descriptions from the catalogue are in Windows-1252, while the
                        // fault texts are UTF-8; exchanging the two conversions would garble the
                        // accents.
                        return FromCp1252(d.fileName);
                    case 2:
                        return FromCp1252(d.description);
                    default:
                        return FromUtf8(d.text);
                }
            }
            // The fault text may be wider than its column, so the tooltip gives it in full.
            if (role == Qt::ToolTipRole && column == 3) return FromUtf8(d.text);
            return {};
        });
    listFaults = MakeList(this, "listeDefauts", faultsModel);
    // The stretch factors are 3, 1 and 1: the faults get about three fifths of the height the
    // lists share.
    layout->addWidget(listFaults, 3);
    new ColumnFitter(listFaults);
    connect(listFaults, &QTreeView::doubleClicked, this, &TFormVerification::Choose);
    connect(listFaults, &QTreeView::activated, this, &TFormVerification::Choose);

    const WavNonCatalogues& nc = rapport_.nonCatalogues;
    // Counts the files and the refused names, but not the row that may hold an error text.
    const auto nFichiers = static_cast<std::int64_t>(nc.fileNames.size() + nc.refuses.size());
    auto* title = new QLabel(FromUtf8(CountOf(nFichiers, "fichier WAV", "fichiers WAV")) +
                                 QStringLiteral(" du dossier des sons qu'aucun son ne nomme :"),
                             this);
    title->setObjectName(QStringLiteral("labelNonCatalogues"));
    layout->addWidget(title);
    // One more row is added for an error. With 4 files, 2 refused names and an error, the label
    // counts 6 but the list has 7 rows: 0 to 3 are files, 4 and 5 refused names, 6 the error.
    const int lignesNc =
        static_cast<int>(nc.fileNames.size() + nc.refuses.size()) + (nc.error.empty() ? 0 : 1);
    // A copy, because the row function is called long after the constructor's reference parameter
    // may have ended.
    const RegionalSettings reg = regional;
    auto* uncataloguedModel = new RowsModel(
        {QStringLiteral("Fichier"), QStringLiteral("Taille"), QStringLiteral("Format")}, lignesNc,
        [&nc, reg](int row, int column, int role) -> QVariant {
            if (role != Qt::DisplayRole) return {};
            auto r = static_cast<std::size_t>(row);
            if (r < nc.fileNames.size()) {
                const WavNonCatalogue& w = nc.fileNames[r];
                if (column == 0) return FromUtf8(VisibleControls(w.name));
                if (column == 1) return FromUtf8(ExactSize(w.size));
                // A file that cannot be read keeps its row, with the reason in place of the
                // format.
                return w.readable ? FromUtf8(DescribeWav(w.format, reg)) : FromUtf8(w.error);
            }
            // From here r counts within the refused names: with 4 files, row 5 becomes 1, the
            // second refused name. The file rows must therefore be handled first.
            r -= nc.fileNames.size();
            if (r < nc.refuses.size()) {
                const RefusedName& n = nc.refuses[r];
                if (column == 0) return FromUtf8(n.name);
                if (column == 2) return QStringLiteral("nom refusé : ") + FromUtf8(n.reason);
                return QString();
            }
            return column == 0 ? FromUtf8(nc.error) : QString();
        });
    listUncatalogued = MakeList(this, "listeNonCatalogues", uncataloguedModel);
    layout->addWidget(listUncatalogued, 1);
    new ColumnFitter(listUncatalogued);

    labelCatalogue_ = new QLabel(this);
    labelCatalogue_->setObjectName(QStringLiteral("labelCatalogue"));
    layout->addWidget(labelCatalogue_);
    // Starts with no rows; ActualiserCatalogue sets the count. The row function reads notes_ at
    // each call, so the model's count must match the size of notes_ whenever the view asks for a
    // row.
    catalogueModel_ =
        new RowsModel({QStringLiteral("N°"), QStringLiteral("Genre"), QStringLiteral("Nom"),
                       QStringLiteral("Remarque")},
                      0, [this](int row, int column, int role) -> QVariant {
                          if (role != Qt::DisplayRole) return {};
                          const CatalogueRecordNote& n = notes_[static_cast<std::size_t>(row)];
                          switch (column) {
                              case 0:
                                  return QString::number(n.index + 1);
                              case 1:
                                  return n.kind == CatalogueRecordNote::Kind::UnusedPage
                                             ? QStringLiteral("Page")
                                             : QStringLiteral("Auteur");
                              case 2:
                                  return FromCp1252(n.name);
                              default:
                                  return FromUtf8(n.text);
                          }
                      });
    catalogueList = MakeList(this, "listeCatalogue", catalogueModel_);
    layout->addWidget(catalogueList, 1);
    catalogueFitter_ = new ColumnFitter(catalogueList);

    auto* buttons = new QHBoxLayout;
    bImporter = new QPushButton(QStringLiteral("&Importer…"), this);
    bImporter->setObjectName(QStringLiteral("bImporter"));
    bImporter->setToolTip(QStringLiteral("Ajouter ces fichiers au catalogue"));
    // A QDialog would otherwise let Enter press one of its push buttons; here Enter in the fault
    // list must choose the fault.
    bImporter->setAutoDefault(false);
    // Refused names alone do not enable the import.
    bImporter->setEnabled(!nc.fileNames.empty());
    bSupprimer = new QPushButton(QStringLiteral("&Supprimer la page ou l'auteur"), this);
    bSupprimer->setObjectName(QStringLiteral("bSupprimer"));
    bSupprimer->setToolTip(
        QStringLiteral("Supprimer du catalogue la page ou l'auteur choisi dans la liste"));
    bSupprimer->setAutoDefault(false);
    auto* bFermer = new QPushButton(QStringLiteral("&Fermer"), this);
    bFermer->setObjectName(QStringLiteral("bFermer"));
    bFermer->setAutoDefault(false);
    buttons->addWidget(bImporter);
    buttons->addWidget(bSupprimer);
    buttons->addStretch();
    buttons->addWidget(bFermer);
    layout->addLayout(buttons);
    connect(bImporter, &QPushButton::clicked, this, &TFormVerification::importAsked);
    connect(bSupprimer, &QPushButton::clicked, this, [this] { bSupprimerClick(); });
    connect(bFermer, &QPushButton::clicked, this, &QDialog::close);

    // Must come after the label, model, fitter and delete button are created, since it uses all
    // four.
    ActualiserCatalogue();
    RememberWindowSize(this, settings, "Verification");
}

void TFormVerification::ActualiserCatalogue() {
    notes_.clear();
    // A missing file or a negative count leaves the list empty and the delete button disabled.
    if (catalogue_.PageFile && catalogue_.AuteurFile && catalogue_.PageFile->Count() >= 0 &&
        catalogue_.AuteurFile->Count() >= 0)
        notes_ = CheckPagesAndAuthors(*catalogue_.PageFile, *catalogue_.AuteurFile,
                                      rapport_.clipsPerAuthor);
    // Comes after notes_ is refilled, so that the rows announced to the view exist.
    catalogueModel_->Reset(static_cast<int>(notes_.size()));
    catalogueFitter_->Fit();
    labelCatalogue_->setText(
        FromUtf8(CountOf(static_cast<std::int64_t>(notes_.size()), "page ou auteur",
                         "pages ou auteurs")) +
        QStringLiteral(" à voir (ceux que rien ne nomme peuvent être supprimés) :"));
    bSupprimer->setEnabled(!notes_.empty());
    // Gives bSupprimerClick a current row at once, without a click in the list first.
    if (!notes_.empty()) catalogueList->setCurrentIndex(catalogueModel_->index(0, 0));
}

// Error text counts as something to show. As notes_ is included, the answer can become true after
// the last listed page or author is deleted.
bool TFormVerification::RienATrouver() const {
    const WavNonCatalogues& nc = rapport_.nonCatalogues;
    return rapport_.faults.empty() && nc.fileNames.empty() && nc.refuses.empty() &&
           nc.error.empty() && notes_.empty();
}

bool TFormVerification::bSupprimerClick() {
    const QModelIndex current = catalogueList->currentIndex();
    if (!current.isValid() || current.row() >= static_cast<int>(notes_.size())) return false;
    // A copy, so that it does not depend on notes_, which ActualiserCatalogue clears.
    const CatalogueRecordNote note = notes_[static_cast<std::size_t>(current.row())];
    const bool page = note.kind == CatalogueRecordNote::Kind::UnusedPage;
    // The files may have changed since the pass (the sounds dialog stays usable): the
    // record is the one of that index only if it still bears that name.
    std::string now;
    if (page && catalogue_.PageFile && note.index < catalogue_.PageFile->Count()) {
        // This moves the file's current record, which other users of the same catalogue share.
        catalogue_.PageFile->GoToRecord(note.index);
        now = catalogue_.PageFile->Buffer().Titre;
    } else if (!page && catalogue_.AuteurFile && note.index < catalogue_.AuteurFile->Count()) {
        catalogue_.AuteurFile->GoToRecord(note.index);
        now = catalogue_.AuteurFile->Buffer().Description;
    }
    // An index now past the end leaves `now` empty, which differs from any non-empty name. Nothing
    // is deleted: the list is refreshed and the user has to choose again.
    if (now != note.name) {
        ActualiserCatalogue();
        return false;
    }
    // Read before the deletion, which changes the count.
    const std::int32_t last =
        page ? catalogue_.PageFile->Count() - 1 : catalogue_.AuteurFile->Count() - 1;
    const bool deleted = page ? AskAndDeletePage(this, catalogue_, note.index)
                              : AskAndDeleteAuthor(this, catalogue_, note.index);
    if (!deleted) return false;
    // The last author took the deleted one's place, with its clips.
    std::vector<std::int32_t>& counts = rapport_.clipsPerAuthor;
    // Keeps the counts aligned with the author records. Deleting author 3 of 10 copies entry 9 to
    // entry 3 and drops the last, leaving 9; deleting the last author just drops its entry. Pages
    // have no counts here.
    if (!page && static_cast<std::size_t>(last) < counts.size()) {
        counts[static_cast<std::size_t>(note.index)] = counts[static_cast<std::size_t>(last)];
        counts.pop_back();
    }
    ActualiserCatalogue();
    // Sent last, so that a listener calling RienATrouver gets the answer for the refreshed list.
    emit catalogueModifie();
    return true;
}

void TFormVerification::Choose(const QModelIndex& index) {
    // The row is a position in the fault list, not a record number: row 0 may concern record 41,
    // and the signal carries 41.
    if (index.isValid() && index.row() < static_cast<int>(rapport_.faults.size()))
        emit chosenClip(rapport_.faults[static_cast<std::size_t>(index.row())].index);
}

}  // namespace zib::gui
