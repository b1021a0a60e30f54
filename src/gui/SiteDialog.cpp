/*
 * Builds one line edit for each entry of SiteFields() and moves values between these edits and a
 * SiteSettings. The edits are found again by setting name in edits_, which setSettings fills from
 * and Validate reads back. Two notices follow the typing: the budget as understood, and a warning
 * about clear-text FTP. OK closes the dialog only when Validate has accepted every field.
 */
#include "gui/SiteDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/settings/SiteConfig.h"
#include "gui/MessageBoxes.h"

namespace zib::gui {

TFormSite::TFormSite(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("formSite"));
    setWindowTitle(QStringLiteral("Réglages du site"));
    setModal(true);

    auto* form = new QFormLayout;
    for (const SiteField& f : SiteFields()) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QStringLiteral("edit") + QLatin1String(f.name));
        edit->setMinimumWidth(320);
        form->addRow(QString::fromUtf8(f.label) + QStringLiteral(" :"), edit);
        edits_[f.name] = edit;
    }
    // at() throws when SiteFields() has no entry of that name, so renaming "Serveur",
    // "BudgetDisque" or "Identifiant" there means renaming it here too.
    QLineEdit* server = edits_.at("Serveur");
    server->setPlaceholderText(
        QStringLiteral("ftps://hôte[:port], sftp://hôte[:port] (un hôte seul : ftps://)"));
    // The budget as it is understood, while it is typed.
    QLineEdit* budget = edits_.at("BudgetDisque");
    budget->setPlaceholderText(QStringLiteral("9909043, 9 909 043 ou 9,45 Mo"));
    labelBudget_ = new QLabel(this);
    labelBudget_->setObjectName(QStringLiteral("labelBudget"));
    form->addRow(QString(), labelBudget_);
    connect(budget, &QLineEdit::textChanged, this, [this] { UpdateBudgetMeaning(); });
    edits_.at("Identifiant")->setPlaceholderText(QStringLiteral("(celui de ~/.netrc)"));

    labelPlain_ = new QLabel(
        QStringLiteral("Avec ftp://, le mot de passe circule en clair sur le réseau : préférez "
                       "ftps:// ou sftp://."),
        this);
    labelPlain_->setObjectName(QStringLiteral("labelClair"));
    labelPlain_->setWordWrap(true);
    connect(server, &QLineEdit::textChanged, this, [this] { UpdateClearTextNotice(); });

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("bOK"));
    ok->setDefault(true);
    QPushButton* cancel =
        buttons->addButton(QStringLiteral("Annuler"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("bAnnuler"));
    connect(ok, &QPushButton::clicked, this, [this] {
        if (Validate()) accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(labelPlain_);
    layout->addWidget(buttons);
    // Comes last because it updates both notices, whose labels must exist by then.
    setSettings(site_);
}

void TFormSite::setSettings(const SiteSettings& site) {
    site_ = site;
    for (const auto& [name, edit] : edits_) {
        edit->setText(QString::fromStdString(GetSiteField(site, name).value_or("")));
    }
    // textChanged is not sent when a field receives the text it already has, as an empty field
    // does at construction, so both notices are brought up to date here by hand.
    UpdateClearTextNotice();
    UpdateBudgetMeaning();
}

bool TFormSite::Validate() {
    // The fields are written into a copy. If the third one is refused, the first two have changed
    // only the copy, and settings() still returns the last accepted values.
    SiteSettings edited = site_;
    // In the order shown, so that the first bad field is the one named.
    for (const SiteField& f : SiteFields()) {
        QLineEdit* edit = edits_.at(f.name);
        const Status st = SetSiteField(edited, f.name, edit->text().trimmed().toStdString());
        if (!st) {
            Boxes().plain(this, QStringLiteral("Erreur"), QString::fromStdString(st.message()));
            edit->setFocus();
            edit->selectAll();
            return false;
        }
    }
    site_ = edited;
    return true;
}

void TFormSite::UpdateBudgetMeaning() {
    // A throwaway SiteSettings takes the typed budget, so the notice applies the same parsing as
    // Validate without touching site_.
    SiteSettings understood;
    const std::string typed = edits_.at("BudgetDisque")->text().trimmed().toStdString();
    labelBudget_->setText(
        SetSiteField(understood, "BudgetDisque", typed)
            ? QStringLiteral("soit ") +
                  QString::fromStdString(DescribeBudget(understood.diskBudget))
            : QStringLiteral("taille non reconnue : des octets (9909043) ou des ko, Mo ou Go "
                             "(9,45 Mo)"));
}

void TFormSite::UpdateClearTextNotice() {
    labelPlain_->setVisible(edits_.at("Serveur")->text().trimmed().startsWith(
        QStringLiteral("ftp://"), Qt::CaseInsensitive));
}

}  // namespace zib::gui
