#include "gui/CheckDialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/text/Cp1252.h"
#include "core/text/VisibleControls.h"

namespace zib::gui {

namespace {

constexpr int kIndexRole = Qt::UserRole;

QString Cp(const std::string& cp1252) { return QString::fromStdString(Cp1252ToUtf8(cp1252)); }
QString U(const std::string& utf8) { return QString::fromStdString(utf8); }

}  // namespace

TFormVerification::TFormVerification(const RapportVerification& rapport,
                                     const RegionalSettings& regional, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("FormVerification"));
    setWindowTitle(QStringLiteral("Vérification des sons"));
    resize(720, 440);
    auto* layout = new QVBoxLayout(this);

    const auto nDefauts = static_cast<int>(rapport.defauts.size());
    auto* resume = new QLabel(
        QStringLiteral("%1 sons vérifiés, %2 défaut(s) trouvé(s). Double-cliquez sur un défaut "
                       "pour afficher le son.")
            .arg(rapport.nombreSons)
            .arg(nDefauts),
        this);
    resume->setObjectName(QStringLiteral("labelResume"));
    resume->setWordWrap(true);
    layout->addWidget(resume);

    listeDefauts = new QTreeWidget(this);
    listeDefauts->setObjectName(QStringLiteral("listeDefauts"));
    listeDefauts->setHeaderLabels({QStringLiteral("N°"), QStringLiteral("Fichier"),
                                   QStringLiteral("Description"), QStringLiteral("Défaut")});
    listeDefauts->setRootIsDecorated(false);
    listeDefauts->setAllColumnsShowFocus(true);
    for (const DefautSon& d : rapport.defauts) {
        auto* item = new QTreeWidgetItem(listeDefauts, {QString::number(d.index + 1), Cp(d.fichier),
                                                        Cp(d.description), U(d.texte)});
        item->setData(0, kIndexRole, d.index);
        item->setToolTip(3, U(d.texte));
    }
    listeDefauts->header()->resizeSections(QHeaderView::ResizeToContents);
    layout->addWidget(listeDefauts, 3);
    connect(listeDefauts, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { Choisir(item); });
    connect(listeDefauts, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem* item) { Choisir(item); });

    const WavNonCatalogues& nc = rapport.nonCatalogues;
    auto* titre =
        new QLabel(QStringLiteral("Fichiers WAV du dossier des sons qu'aucun son ne nomme : %1")
                       .arg(nc.fichiers.size() + nc.refuses.size()),
                   this);
    titre->setObjectName(QStringLiteral("labelNonCatalogues"));
    layout->addWidget(titre);
    listeNonCatalogues = new QTreeWidget(this);
    listeNonCatalogues->setObjectName(QStringLiteral("listeNonCatalogues"));
    listeNonCatalogues->setHeaderLabels(
        {QStringLiteral("Fichier"), QStringLiteral("Taille"), QStringLiteral("Format")});
    listeNonCatalogues->setRootIsDecorated(false);
    for (const WavNonCatalogue& w : nc.fichiers)
        new QTreeWidgetItem(listeNonCatalogues,
                            {U(VisibleControls(w.nom)), QString::number(w.taille),
                             w.lisible ? U(DescribeWav(w.format, regional)) : U(w.erreur)});
    for (const NomRefuse& r : nc.refuses)
        new QTreeWidgetItem(listeNonCatalogues,
                            {U(r.nom), QString(), QStringLiteral("nom refusé : ") + U(r.raison)});
    if (!nc.erreur.empty()) new QTreeWidgetItem(listeNonCatalogues, {U(nc.erreur)});
    listeNonCatalogues->header()->resizeSections(QHeaderView::ResizeToContents);
    layout->addWidget(listeNonCatalogues, 1);

    auto* buttons = new QHBoxLayout;
    bImporter = new QPushButton(QStringLiteral("&Importer…"), this);
    bImporter->setObjectName(QStringLiteral("bImporter"));
    bImporter->setToolTip(QStringLiteral("Ajouter ces fichiers au catalogue"));
    bImporter->setAutoDefault(false);
    bImporter->setEnabled(!nc.fichiers.empty());
    auto* bFermer = new QPushButton(QStringLiteral("&Fermer"), this);
    bFermer->setObjectName(QStringLiteral("bFermer"));
    bFermer->setAutoDefault(false);
    buttons->addWidget(bImporter);
    buttons->addStretch();
    buttons->addWidget(bFermer);
    layout->addLayout(buttons);
    connect(bImporter, &QPushButton::clicked, this, &TFormVerification::importDemande);
    connect(bFermer, &QPushButton::clicked, this, &QDialog::close);
}

void TFormVerification::Choisir(QTreeWidgetItem* item) {
    if (item) emit sonChoisi(item->data(0, kIndexRole).toInt());
}

}  // namespace zib::gui
