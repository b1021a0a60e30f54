#pragma once
// "Réglages du site": the dialog in which the webmaster edits the site's settings (the
// addresses the pages show, the server, the login, the folder on the server and the disk
// budget). It exchanges a SiteSettings value; the checks are the core's. OK refuses a bad
// value with a French message naming the setting and keeps the dialog open.

#include <QDialog>
#include <map>
#include <string>

#include "core/settings/SiteSettings.h"

class QLabel;
class QLineEdit;

namespace zib::gui {

class TFormSite : public QDialog {
    Q_OBJECT
public:
    explicit TFormSite(QWidget* parent = nullptr);

    // Fills the fields.
    void setSettings(const SiteSettings& site);
    // The values of the last accepted OK (the values given to setSettings before that).
    const SiteSettings& settings() const { return site_; }

    // Checks every field (OK's click): true and the settings taken when all are valid;
    // otherwise the message of the first bad one, which receives the focus.
    bool Validate();

private:
    void UpdateClearTextNotice();
    // "soit 9 909 043 octets (9,45 Mo)" under the budget, or why it is not a size.
    void UpdateBudgetMeaning();

    SiteSettings site_;
    std::map<std::string, QLineEdit*> edits_;  // by setting name
    QLabel* labelPlain_ = nullptr;
    QLabel* labelBudget_ = nullptr;
};

}  // namespace zib::gui
