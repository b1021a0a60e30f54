/*
 * Gives the record dialogs a common frame and the helpers their handlers call. Each showing that
 * the program asks for passes through showEvent, which centres the window if needed and then lets
 * the derived class fill its fields in FormShow. Texts are UTF-8 in the widgets and Windows-1252
 * in the records, and cross over in ReadField and Shown. Refusals and failed writes go to Boxes()
 * and leave the dialog open.
 */
#include "gui/RecordDialog.h"

#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QRect>
#include <QShowEvent>
#include <QToolButton>

#include "core/text/Cp1252.h"
#include "core/text/ShortString.h"
#include "gui/Fields.h"
#include "gui/WindowRules.h"

namespace zib::gui {

RecordDialog::RecordDialog(Catalogue& catalogue, const QString& caption, int clientWidth,
                           int clientHeight, Placement placement, QWidget* parent,
                           Qt::WindowFlags titleBar)
    : QDialog(parent), catalogue_(catalogue), placement_(placement) {
    setWindowTitle(caption);
    // setWindowFlags replaces the whole set, window type included. Without Qt::Dialog a dialog
    // that has a parent would become a plain child widget inside it.
    setWindowFlags(Qt::Dialog | titleBar);
    setFixedSize(clientWidth, clientHeight);
    setModal(true);
}

void RecordDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (event->spontaneous()) return;  // the window system showing it again (restored)
    if (placement_ == Placement::CentredOnScreen) CentreOnScreen(this);
    FormShow();
}

void RecordDialog::keyPressEvent(QKeyEvent* event) {
    // QDialog closes on Escape, so a key that SwallowEscape takes must not reach it.
    if (!SwallowEscape(event)) QDialog::keyPressEvent(event);
}

QToolButton* RecordDialog::AddPictureButton(const QString& name, const QIcon& icon,
                                            const QString& hint, const QRect& geometry) {
    auto* b = new QToolButton(this);
    b->setObjectName(name);
    b->setIcon(icon);
    b->setIconSize(QSize(16, 16));
    b->setGeometry(geometry);
    b->setFocusPolicy(Qt::TabFocus);
    if (!hint.isEmpty()) b->setToolTip(hint);
    return b;
}

QLineEdit* RecordDialog::AddEdit(const QString& name, const QRect& geometry) {
    auto* e = new QLineEdit(this);
    e->setObjectName(name);
    e->setGeometry(geometry);
    return e;
}

QLabel* RecordDialog::AddLabel(const QString& text, const QRect& geometry, QWidget* buddy) {
    auto* l = new QLabel(text, this);
    l->setGeometry(geometry);
    if (buddy) l->setBuddy(buddy);
    return l;
}

bool RecordDialog::ReadField(const QLineEdit* field, const QString& fieldName, std::string& out) {
    Result<std::string> converted = Utf8ToCp1252(field->text().toStdString());
    if (converted) {
        // Written only on success: after a refusal the caller's text is as it was, and the caller
        // has only to return.
        out = std::move(converted).value();
        return true;
    }
    Boxes().error(this,
                  fieldName + QStringLiteral(" : ") + QString::fromStdString(converted.message()));
    return false;
}

QString RecordDialog::Shown(const std::string& cp1252) {
    return QString::fromStdString(Cp1252ToUtf8(cp1252));
}

void RecordDialog::RefuseValidation(const QString& text) {
    Boxes().plain(this, QStringLiteral("Erreur"), text);
}

void RecordDialog::ReportFailure(const Status& st) {
    Boxes().error(
        this, QStringLiteral("Rien n'a été enregistré.\n") + QString::fromStdString(st.message()));
}

}  // namespace zib::gui
