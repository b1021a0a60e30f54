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
#include "gui/ListViews.h"
#include "gui/MessageBoxes.h"

namespace zib::gui {

namespace {

constexpr int kFichierRole = Qt::UserRole;  // the name in Windows-1252, as bytes
enum Colonne { ColFichier, ColTaille, ColFormat, ColDescription };

QString Cp(const std::string& cp1252) { return QString::fromStdString(Cp1252ToUtf8(cp1252)); }
QString U(const std::string& utf8) { return QString::fromStdString(utf8); }

}  // namespace

TFormImport::TFormImport(Catalogue& catalogue, const RegionalSettings& regional, QWidget* parent,
                         TRegFile* settings)
    : QDialog(parent), catalogue_(catalogue), regional_(regional) {
    setObjectName(QStringLiteral("FormImport"));
    setWindowTitle(QStringLiteral("Importer des sons"));
    setModal(true);
    resize(720, 460);
    auto* layout = new QVBoxLayout(this);

    auto* auteurRow = new QHBoxLayout;
    cbAuteur = new QComboBox(this);
    cbAuteur->setObjectName(QStringLiteral("cbAuteur"));
    auto* auteurLabel = new QLabel(QStringLiteral("&Auteur des sons ajoutés"), this);
    auteurLabel->setBuddy(cbAuteur);
    auteurRow->addWidget(auteurLabel);
    auteurRow->addWidget(cbAuteur, 1);
    layout->addLayout(auteurRow);
    cbDateFichier =
        new QCheckBox(QStringLiteral("&Dater chaque son de la date de modification de son fichier "
                                     "(sinon : maintenant)"),
                      this);
    cbDateFichier->setObjectName(QStringLiteral("cbDateFichier"));
    layout->addWidget(cbDateFichier);

    labelResume = new QLabel(this);
    labelResume->setObjectName(QStringLiteral("labelResume"));
    layout->addWidget(labelResume);

    listeFichiers = new QTreeWidget(this);
    listeFichiers->setObjectName(QStringLiteral("listeFichiers"));
    listeFichiers->setHeaderLabels({QStringLiteral("Fichier"), QStringLiteral("Taille"),
                                    QStringLiteral("Durée et format"),
                                    QStringLiteral("Description (double-clic ou F2 pour la "
                                                   "modifier)")});
    listeFichiers->setRootIsDecorated(false);
    listeFichiers->setEditTriggers(QAbstractItemView::DoubleClicked |
                                   QAbstractItemView::EditKeyPressed |
                                   QAbstractItemView::SelectedClicked);
    layout->addWidget(listeFichiers, 3);
    ajusteFichiers_ = new ColumnFitter(listeFichiers);

    auto* refusLabel =
        new QLabel(QStringLiteral("Noms que le catalogue ne peut pas prendre :"), this);
    layout->addWidget(refusLabel);
    listeRefuses = new QTreeWidget(this);
    listeRefuses->setObjectName(QStringLiteral("listeRefuses"));
    listeRefuses->setHeaderLabels({QStringLiteral("Fichier"), QStringLiteral("Raison")});
    listeRefuses->setRootIsDecorated(false);
    layout->addWidget(listeRefuses, 1);
    ajusteRefuses_ = new ColumnFitter(listeRefuses);

    auto* buttons = new QHBoxLayout;
    bEcouter = new QPushButton(style()->standardIcon(QStyle::SP_MediaPlay),
                               QStringLiteral("É&couter"), this);
    bEcouter->setObjectName(QStringLiteral("bEcouter"));
    bEcouter->setToolTip(
        QStringLiteral("Écouter le fichier choisi dans la liste (Ctrl+L) ; cliquer encore "
                       "l'arrête"));
    bEcouter->setAutoDefault(false);
    auto* ecouter = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_L), this);
    connect(ecouter, &QShortcut::activated, this, &TFormImport::bEcouterClick);
    lecteur_ = new ClipPlayer(this);
    connect(lecteur_, &ClipPlayer::fini, this, [this] {
        bEcouter->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
        bEcouter->setText(QStringLiteral("É&couter"));
    });
    connect(lecteur_, &ClipPlayer::echec, this,
            [this](const QString& message) { Boxes().error(this, message); });
    buttons->addWidget(bEcouter);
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
    connect(bEcouter, &QPushButton::clicked, this, &TFormImport::bEcouterClick);
    connect(bFermer, &QPushButton::clicked, this, &QDialog::close);

    Actualiser();
    RememberWindowSize(this, settings, "Import");
}

void TFormImport::Actualiser() {
    const int auteur = cbAuteur->currentIndex();
    std::vector<std::string> auteurs;
    if (catalogue_.AuteurFile) catalogue_.AuteurFile->FillComboBox(auteurs);
    cbAuteur->clear();
    for (const std::string& a : auteurs) cbAuteur->addItem(Cp(a));
    cbAuteur->setCurrentIndex(auteur < cbAuteur->count() ? auteur : -1);

    lecteur_->Arreter();  // the list is read again: its rows go
    listeFichiers->clear();
    listeRefuses->clear();
    if (!catalogue_.SonFile) {
        labelResume->setText(QStringLiteral("Le catalogue n'est pas ouvert."));
        bAjouter->setEnabled(false);
        return;
    }
    WavNonCatalogues found = ChercherWavNonCatalogues(*catalogue_.SonFile);
    // By name, as a French reader sorts them: "À_demain" beside "a", "Ça" beside "c".
    QCollator collator{QLocale(QLocale::French, QLocale::France)};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    std::vector<std::pair<QString, std::size_t>> order;
    order.reserve(found.fichiers.size());
    for (std::size_t k = 0; k < found.fichiers.size(); ++k)
        order.emplace_back(U(found.fichiers[k].nom), k);
    std::stable_sort(order.begin(), order.end(), [&collator](const auto& a, const auto& b) {
        return collator.compare(a.first, b.first) < 0;
    });
    std::vector<WavNonCatalogue> sorted;
    sorted.reserve(order.size());
    for (const auto& [name, k] : order) sorted.push_back(std::move(found.fichiers[k]));
    found.fichiers = std::move(sorted);
    std::stable_sort(found.refuses.begin(), found.refuses.end(),
                     [&collator](const NomRefuse& a, const NomRefuse& b) {
                         return collator.compare(U(a.nom), U(b.nom)) < 0;
                     });
    for (const WavNonCatalogue& w : found.fichiers) {
        auto* item = new QTreeWidgetItem(
            listeFichiers, {U(VisibleControls(w.nom)), QString::number(w.taille),
                            w.lisible ? U(DescribeWav(w.format, regional_)) : U(w.erreur),
                            Cp(DescriptionProposee(w.fichier))});
        item->setData(ColFichier, kFichierRole, QByteArray::fromStdString(w.fichier));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsEditable);
        item->setCheckState(ColFichier, Qt::Checked);
    }
    for (const NomRefuse& r : found.refuses)
        new QTreeWidgetItem(listeRefuses, {U(r.nom), U(r.raison)});
    ajusteFichiers_->Fit();
    ajusteRefuses_->Fit();
    labelResume->setText(!found.erreur.empty()
                             ? U(found.erreur)
                             : U(CountOf(static_cast<std::int64_t>(found.fichiers.size()),
                                         "fichier WAV", "fichiers WAV")) +
                                   QStringLiteral(" qu'aucun son ne nomme."));
    bAjouter->setEnabled(!found.fichiers.empty());
    bEcouter->setEnabled(!found.fichiers.empty());
    if (listeFichiers->topLevelItemCount() > 0)
        listeFichiers->setCurrentItem(listeFichiers->topLevelItem(0));
}

void TFormImport::bEcouterClick() {
    if (lecteur_->EnCours()) {
        lecteur_->Arreter();
        return;
    }
    QTreeWidgetItem* item = listeFichiers->currentItem();
    if (!item) {
        Boxes().error(this, QStringLiteral("Choisissez dans la liste le fichier à écouter."));
        return;
    }
    const std::string fichier = item->data(ColFichier, kFichierRole).toByteArray().toStdString();
    QString problem;
    if (!lecteur_->JouerClip(catalogue_.folders.BaseWAV, fichier, problem)) {
        Boxes().error(this, problem);
        return;
    }
    bEcouter->setIcon(style()->standardIcon(QStyle::SP_MediaStop));
    bEcouter->setText(QStringLiteral("Arrê&ter"));
}

void TFormImport::hideEvent(QHideEvent* event) {
    lecteur_->Arreter();  // closing the window stops the sound
    QDialog::hideEvent(event);
}

bool TFormImport::bAjouterClick() {
    if (cbAuteur->currentIndex() < 0) {
        Boxes().error(this, QStringLiteral("Choisissez l'auteur des sons ajoutés."));
        return false;
    }
    std::vector<SonAImporter> sons;
    for (int i = 0; i < listeFichiers->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = listeFichiers->topLevelItem(i);
        if (item->checkState(ColFichier) != Qt::Checked) continue;
        SonAImporter son;
        son.fichier = item->data(ColFichier, kFichierRole).toByteArray().toStdString();
        Result<std::string> description = Utf8ToCp1252(item->text(ColDescription).toStdString());
        if (!description) {
            Boxes().error(this, QStringLiteral("Description de %1 : %2")
                                    .arg(item->text(ColFichier), U(description.message())));
            return false;
        }
        son.description = std::move(description).value();
        sons.push_back(std::move(son));
    }
    if (sons.empty()) {
        Boxes().error(this, QStringLiteral("Aucun fichier n'est coché."));
        return false;
    }
    const ResultatImport r = ImporterSons(
        catalogue_, cbAuteur->currentIndex(), sons,
        cbDateFichier->isChecked() ? DateImport::DateDuFichier : DateImport::Maintenant);
    QString text =
        U(CountOf(static_cast<std::int64_t>(r.ajoutes.size()), "son ajouté", "sons ajoutés")) +
        QStringLiteral(".");
    for (const NomRefuse& refus : r.refuses)
        text += QStringLiteral("\n%1 : %2").arg(U(refus.nom), U(refus.raison));
    if (!r.etat) text += QStringLiteral("\n") + U(r.etat.message());
    if (!r.ajoutes.empty()) emit sonsAjoutes();
    if (r.etat && r.refuses.empty())
        Boxes().information(this, text);
    else
        Boxes().error(this, text);
    Actualiser();
    return !r.ajoutes.empty();
}

}  // namespace zib::gui
