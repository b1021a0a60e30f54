/*
 * Lists the WAV files of the sound folder that no sound names, lets the user listen to them and
 * edit their descriptions, and adds the checked ones to the catalogue under one author. Refresh
 * rebuilds both lists from the catalogue and the folder; it runs at the end of the constructor and
 * again after each import. Each row keeps its file's name as raw bytes, and both listening and
 * importing start from those bytes. One ClipPlayer serves the window, and its signals bring the
 * listening button back to its resting look.
 */
#include "gui/ImportDialog.h"

#include <QCheckBox>
#include <QCollator>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHideEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/catalogue/Rules.h"
#include "core/text/Cp1252.h"
#include "core/text/FrenchNumbers.h"
#include "core/text/VisibleControls.h"
#include "gui/ClipPlayer.h"
#include "gui/Fields.h"
#include "gui/ListViews.h"
#include "gui/MessageBoxes.h"

namespace zib::gui {

namespace {

constexpr int kFileRole = Qt::UserRole;  // the name in Windows-1252, as bytes
// These follow the order of the header labels and of the texts given to each row in Refresh; all
// three must change together.
enum Column { ColFile, ColSize, ColFormat, ColDescription };

}  // namespace

// Builds the widgets, the two column fitters and the player before calling Refresh, which uses
// them all.
TFormImport::TFormImport(Catalogue& catalogue, const RegionalSettings& regional, QWidget* parent,
                         TRegFile* settings)
    : QDialog(parent), catalogue_(catalogue), regional_(regional) {
    setObjectName(QStringLiteral("FormImport"));
    setWindowTitle(QStringLiteral("Importer des sons"));
    setModal(true);
    resize(720, 460);
    auto* layout = new QVBoxLayout(this);

    auto* authorRow = new QHBoxLayout;
    cbAuteur = new QComboBox(this);
    cbAuteur->setObjectName(QStringLiteral("cbAuteur"));
    auto* authorLabel = new QLabel(QStringLiteral("&Auteur des sons ajoutés"), this);
    authorLabel->setBuddy(cbAuteur);
    authorRow->addWidget(authorLabel);
    authorRow->addWidget(cbAuteur, 1);
    layout->addLayout(authorRow);
    cbDateFichier =
        new QCheckBox(QStringLiteral("&Dater chaque son de la date de modification de son fichier "
                                     "(sinon : maintenant)"),
                      this);
    cbDateFichier->setObjectName(QStringLiteral("cbDateFichier"));
    layout->addWidget(cbDateFichier);

    labelSummary = new QLabel(this);
    labelSummary->setObjectName(QStringLiteral("labelResume"));
    layout->addWidget(labelSummary);

    listFiles = new QTreeWidget(this);
    listFiles->setObjectName(QStringLiteral("listeFichiers"));
    listFiles->setHeaderLabels({QStringLiteral("Fichier"), QStringLiteral("Taille"),
                                QStringLiteral("Durée et format"),
                                QStringLiteral("Description (double-clic ou F2 pour la "
                                               "modifier)")});
    listFiles->setRootIsDecorated(false);
    listFiles->setEditTriggers(QAbstractItemView::DoubleClicked |
                               QAbstractItemView::EditKeyPressed |
                               QAbstractItemView::SelectedClicked);
    layout->addWidget(listFiles, 3);
    filesFitter_ = new ColumnFitter(listFiles);

    auto* refusalLabel =
        new QLabel(QStringLiteral("Noms que le catalogue ne peut pas prendre :"), this);
    layout->addWidget(refusalLabel);
    listRefused = new QTreeWidget(this);
    listRefused->setObjectName(QStringLiteral("listeRefuses"));
    listRefused->setHeaderLabels({QStringLiteral("Fichier"), QStringLiteral("Raison")});
    listRefused->setRootIsDecorated(false);
    layout->addWidget(listRefused, 1);
    refusedFitter_ = new ColumnFitter(listRefused);

    auto* buttons = new QHBoxLayout;
    bListen = new QPushButton(style()->standardIcon(QStyle::SP_MediaPlay),
                              QStringLiteral("É&couter"), this);
    bListen->setObjectName(QStringLiteral("bEcouter"));
    bListen->setToolTip(
        QStringLiteral("Écouter le fichier choisi dans la liste (Ctrl+L) ; cliquer encore "
                       "l'arrête"));
    // Without this, Enter pressed elsewhere in the dialog could press the button; the two other
    // buttons are set the same way.
    bListen->setAutoDefault(false);
    // The shortcut and the button run the same method, so Ctrl+L also stops a clip that is
    // playing.
    auto* listen = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_L), this);
    connect(listen, &QShortcut::activated, this, &TFormImport::bListenClick);
    player_ = new ClipPlayer(this);
    // Sent at the clip's end and when it is stopped, so bListenClick need not restore the button
    // itself after a stop.
    connect(player_, &ClipPlayer::fini, this, [this] {
        bListen->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
        bListen->setText(QStringLiteral("É&couter"));
    });
    connect(player_, &ClipPlayer::failure, this,
            [this](const QString& message) { Boxes().error(this, message); });
    buttons->addWidget(bListen);
    bAjouter = new QPushButton(QStringLiteral("A&jouter les sons cochés"), this);
    bAjouter->setObjectName(QStringLiteral("bAjouter"));
    bAjouter->setAutoDefault(false);
    auto tooltip = [this] {
        bAjouter->setToolTip(cbDateFichier->isChecked()
                                 ? QStringLiteral("Ajouter au catalogue les fichiers cochés, datés "
                                                  "de la date de modification de leur fichier")
                                 : QStringLiteral("Ajouter au catalogue les fichiers cochés, datés "
                                                  "de maintenant"));
    };
    // Called once by hand, because the box signals only changes and the button would otherwise
    // start without a tooltip.
    tooltip();
    connect(cbDateFichier, &QCheckBox::toggled, this, tooltip);
    auto* bFermer = new QPushButton(QStringLiteral("&Fermer"), this);
    bFermer->setObjectName(QStringLiteral("bFermer"));
    bFermer->setAutoDefault(false);
    buttons->addWidget(bAjouter);
    buttons->addStretch();
    buttons->addWidget(bFermer);
    layout->addLayout(buttons);
    connect(bAjouter, &QPushButton::clicked, this, [this] { bAjouterClick(); });
    connect(bListen, &QPushButton::clicked, this, &TFormImport::bListenClick);
    connect(bFermer, &QPushButton::clicked, this, &QDialog::close);

    Refresh();
    RememberWindowSize(this, settings, "Import");
}

// Reads the authors and the folder again and rebuilds both lists. Rows are made anew, so check
// marks and typed descriptions do not survive it.
void TFormImport::Refresh() {
    const int author = cbAuteur->currentIndex();
    std::vector<std::string> authors;
    if (catalogue_.AuteurFile) catalogue_.AuteurFile->FillComboBox(authors);
    cbAuteur->clear();
    for (const std::string& a : authors) cbAuteur->addItem(FromCp1252(a));
    // The choice is kept by position, not by name. If position 4 was chosen and only 3 authors
    // remain, no author is chosen and the user must pick one again.
    cbAuteur->setCurrentIndex(author < cbAuteur->count() ? author : -1);

    player_->Arreter();  // the list is read again: its rows go
    listFiles->clear();
    listRefused->clear();
    if (!catalogue_.SonFile) {
        labelSummary->setText(QStringLiteral("Le catalogue n'est pas ouvert."));
        bAjouter->setEnabled(false);
        return;
    }
    WavNonCatalogues found = FindUncataloguedWavs(*catalogue_.SonFile);
    // By name, as a French reader sorts them: "À_demain" beside "a", "Ça" beside "c".
    QCollator collator{QLocale(QLocale::French, QLocale::France)};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Digits compare as numbers, so "son2" comes before "son10".
    collator.setNumericMode(true);
    // The sort works on pairs of a converted name and its position, so each name is converted once
    // and the records themselves do not move during the sort.
    std::vector<std::pair<QString, std::size_t>> order;
    order.reserve(found.fileNames.size());
    for (std::size_t k = 0; k < found.fileNames.size(); ++k)
        order.emplace_back(FromUtf8(found.fileNames[k].name), k);
    std::stable_sort(order.begin(), order.end(), [&collator](const auto& a, const auto& b) {
        return collator.compare(a.first, b.first) < 0;
    });
    std::vector<WavNonCatalogue> sorted;
    sorted.reserve(order.size());
    // Each position occurs once in the order, so each record is moved out once; the emptied list
    // is replaced just after.
    for (const auto& [name, k] : order) sorted.push_back(std::move(found.fileNames[k]));
    found.fileNames = std::move(sorted);
    // The refused names are sorted in place by the same rules; names that compare equal keep the
    // order in which they were found.
    std::stable_sort(found.refuses.begin(), found.refuses.end(),
                     [&collator](const RefusedName& a, const RefusedName& b) {
                         return collator.compare(FromUtf8(a.name), FromUtf8(b.name)) < 0;
                     });
    for (const WavNonCatalogue& w : found.fileNames) {
        // Giving the list as parent appends the row and makes the list its owner, so clearing the
        // list deletes it. An unreadable WAV file is still listed, with its error in place of the
        // format.
        auto* item = new QTreeWidgetItem(
            listFiles, {FromUtf8(VisibleControls(w.name)), QString::number(w.size),
                        w.readable ? FromUtf8(DescribeWav(w.format, regional_)) : FromUtf8(w.error),
                        FromCp1252(ProposedDescription(w.fileName))});
        // The first column shows the name after VisibleControls, which may differ from the name on
        // disk, so the exact bytes are stored beside it.
        item->setData(ColFile, kFileRole, QByteArray::fromStdString(w.fileName));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsEditable);
        // The check box appears only once a state is set; the flag alone does not show it. New
        // rows start checked.
        item->setCheckState(ColFile, Qt::Checked);
    }
    for (const RefusedName& r : found.refuses)
        new QTreeWidgetItem(listRefused, {FromUtf8(r.name), FromUtf8(r.reason)});
    filesFitter_->Fit();
    refusedFitter_->Fit();
    // An error replaces the whole sentence, the count included, even if some files were found.
    labelSummary->setText(!found.error.empty()
                              ? FromUtf8(found.error)
                              : FromUtf8(CountOf(static_cast<std::int64_t>(found.fileNames.size()),
                                                 "fichier WAV", "fichiers WAV")) +
                                    QStringLiteral(" qu'aucun son ne nomme."));
    bAjouter->setEnabled(!found.fileNames.empty());
    bListen->setEnabled(!found.fileNames.empty());
    // With the first row chosen, listening works without a click in the list.
    if (listFiles->topLevelItemCount() > 0) listFiles->setCurrentItem(listFiles->topLevelItem(0));
}

// Works as a switch: a playing clip is stopped and nothing else starts, even if another row is
// chosen by then; a second click plays that row.
void TFormImport::bListenClick() {
    if (player_->EnCours()) {
        player_->Arreter();
        return;
    }
    QTreeWidgetItem* item = listFiles->currentItem();
    if (!item) {
        Boxes().error(this, QStringLiteral("Choisissez dans la liste le fichier à écouter."));
        return;
    }
    const std::string fileName = item->data(ColFile, kFileRole).toByteArray().toStdString();
    QString problem;
    // A missing file or an unreadable header is reported here, at once, through problem. A failure
    // of the sound itself comes later, through the player's failure signal. The button turns to
    // "stop" only after the start was accepted.
    if (!player_->JouerClip(catalogue_.folders.BaseWAV, fileName, problem)) {
        Boxes().error(this, problem);
        return;
    }
    bListen->setIcon(style()->standardIcon(QStyle::SP_MediaStop));
    bListen->setText(QStringLiteral("Arrê&ter"));
}

void TFormImport::hideEvent(QHideEvent* event) {
    player_->Arreter();  // closing the window stops the sound
    QDialog::hideEvent(event);
}

// Collects the checked rows and checks them all before touching the catalogue, then imports them
// in one call and reports the outcome in one box. The result is true when at least one sound was
// added, even if others were refused.
bool TFormImport::bAjouterClick() {
    if (cbAuteur->currentIndex() < 0) {
        Boxes().error(this, QStringLiteral("Choisissez l'auteur des sons ajoutés."));
        return false;
    }
    std::vector<ClipToImport> clips;
    for (int i = 0; i < listFiles->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = listFiles->topLevelItem(i);
        if (item->checkState(ColFile) != Qt::Checked) continue;
        ClipToImport clip;
        clip.fileName = item->data(ColFile, kFileRole).toByteArray().toStdString();
        // The field can hold characters that Windows-1252 lacks, such as an arrow. One such
        // description stops the import before anything is added, and the box names its file.
        Result<std::string> description = Utf8ToCp1252(item->text(ColDescription).toStdString());
        if (!description) {
            Boxes().error(this, QStringLiteral("Description de %1 : %2")
                                    .arg(item->text(ColFile), FromUtf8(description.message())));
            return false;
        }
        clip.description = std::move(description).value();
        clips.push_back(std::move(clip));
    }
    if (clips.empty()) {
        Boxes().error(this, QStringLiteral("Aucun fichier n'est coché."));
        return false;
    }
    // The position in the combo box is passed as the author's index, so the box must keep the
    // order given by FillComboBox and must not be sorted.
    const ImportResult r =
        ImportClips(catalogue_, cbAuteur->currentIndex(), clips,
                    cbDateFichier->isChecked() ? DateImport::FileDate : DateImport::Maintenant);
    // The text gathers the number added, one line for each refused file, and the general error if
    // there is one, since all three can occur in the same import.
    QString text =
        FromUtf8(CountOf(static_cast<std::int64_t>(r.added.size()), "son ajouté", "sons ajoutés")) +
        QStringLiteral(".");
    for (const RefusedName& refusal : r.refuses)
        text += QStringLiteral("\n%1 : %2").arg(FromUtf8(refusal.name), FromUtf8(refusal.reason));
    if (!r.etat) text += QStringLiteral("\n") + FromUtf8(r.etat.message());
    // Sent before the box, and also after an import that failed partway, because the sounds
    // already added are in the catalogue.
    if (!r.added.empty()) emit clipsAdded();
    // One refusal is enough to use the error box, even when other sounds were added.
    if (r.etat && r.refuses.empty())
        Boxes().information(this, text);
    else
        Boxes().error(this, text);
    // Looks at the folder again, so that files now named by a sound leave the list.
    Refresh();
    return !r.added.empty();
}

}  // namespace zib::gui
