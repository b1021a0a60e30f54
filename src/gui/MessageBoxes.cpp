/*
 * Shows the program's messages as modal Qt boxes, or stores them in lists when a recording object
 * is installed. Callers reach either one through Boxes(), which looks up the installed pointer on
 * each call and falls back to one shared real object. The real boxes return once the user has
 * closed them, while the recording ones return at once with a preset answer. The application title
 * is kept here too, and both kinds read it when an application error is shown.
 */
#include "gui/MessageBoxes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include "gui/GenerationReportDialog.h"

namespace zib::gui {

namespace {

// Null means the real boxes. An installed object must stay alive until SetBoxes replaces it, since
// Boxes() dereferences this pointer.
MessageBoxes* gBoxes = nullptr;

// A box's text is plain: it often holds a value from elsewhere (a typed address, a file
// name), which as rich text could hide the rest of the message.
void Show(QWidget* parent, QMessageBox::Icon icon, const QString& caption, const QString& text) {
    QMessageBox box(icon, caption, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
    box.exec();
}

}  // namespace

void QtMessageBoxes::plain(QWidget* parent, const QString& caption, const QString& text) {
    Show(parent, QMessageBox::NoIcon, caption, text);
}

void QtMessageBoxes::information(QWidget* parent, const QString& text) {
    Show(parent, QMessageBox::Information, QStringLiteral("Information"), text);
}

void QtMessageBoxes::error(QWidget* parent, const QString& text) {
    Show(parent, QMessageBox::Critical, QStringLiteral("Erreur"), text);
}

void QtMessageBoxes::applicationError(QWidget* parent, const QString& message) {
    Show(parent, QMessageBox::Critical, ApplicationTitle(), message + QLatin1Char('.'));
}

bool QtMessageBoxes::question(QWidget* parent, const QString& caption, const QString& text) {
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No,
                    parent);
    box.setTextFormat(Qt::PlainText);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("&Oui"));
    box.button(QMessageBox::No)->setText(QStringLiteral("&Non"));
    box.setDefaultButton(QMessageBox::No);
    // Closing the box from its title bar counts as Escape, so it also gives false.
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

int QtMessageBoxes::choice(QWidget* parent, const QString& caption, const QString& text,
                           const QStringList& buttons) {
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::NoButton, parent);
    QList<QAbstractButton*> added;
    // The last text takes the reject role and the others the accept role: with three texts,
    // indexes 0 and 1 accept and 2 rejects. A single text is both first and last, so it rejects.
    for (int k = 0; k < buttons.size(); ++k)
        added << box.addButton(buttons[k], k + 1 == buttons.size() ? QMessageBox::RejectRole
                                                                   : QMessageBox::AcceptRole);
    if (!added.isEmpty()) {
        box.setDefaultButton(qobject_cast<QPushButton*>(added.first()));
        box.setEscapeButton(added.last());
    }
    box.exec();
    // The index follows the order of `buttons`, not the places the platform's style gives them on
    // screen. A clicked button that is not in the list gives -1, which becomes the last index;
    // with an empty `buttons` the result is therefore -1.
    const int chosen = static_cast<int>(added.indexOf(box.clickedButton()));
    return chosen < 0 ? static_cast<int>(buttons.size()) - 1 : chosen;
}

// Goes through the virtual information and error, so a subclass that overrides only those still
// receives the report.
void MessageBoxes::generationReport(QWidget* parent, const GenerationReport& report) {
    if (report.allWritten)
        information(parent, GenerationReportText(report));
    else
        error(parent, GenerationReportText(report));
}

void QtMessageBoxes::generationReport(QWidget* parent, const GenerationReport& report) {
    GenerationReportDialog dialog(report, parent);
    dialog.exec();
}

void RecordingMessageBoxes::plain(QWidget*, const QString& caption, const QString& text) {
    shown.append({Kind::Plain, caption, text});
    if (onShown) onShown(shown.last());
}

void RecordingMessageBoxes::information(QWidget*, const QString& text) {
    shown.append({Kind::Information, QStringLiteral("Information"), text});
    if (onShown) onShown(shown.last());
}

void RecordingMessageBoxes::error(QWidget*, const QString& text) {
    shown.append({Kind::Error, QStringLiteral("Erreur"), text});
    if (onShown) onShown(shown.last());
}

void RecordingMessageBoxes::applicationError(QWidget*, const QString& message) {
    shown.append({Kind::ApplicationError, ApplicationTitle(), message + QLatin1Char('.')});
    if (onShown) onShown(shown.last());
}

bool RecordingMessageBoxes::question(QWidget*, const QString& caption, const QString& text) {
    shown.append({Kind::Question, caption, text});
    if (onShown) onShown(shown.last());
    // Read after onShown has run, so the callback can still set the answer to this very question.
    return answer;
}

int RecordingMessageBoxes::choice(QWidget*, const QString& caption, const QString& text,
                                  const QStringList& buttons) {
    shown.append({Kind::Choice, caption, text});
    // Stored before onShown runs, so the callback finds the offered buttons in choices.last().
    choices.append(buttons);
    if (onShown) onShown(shown.last());
    return choiceAnswer;
}

void RecordingMessageBoxes::generationReport(QWidget*, const GenerationReport& report) {
    reports.append(report);
    shown.append({Kind::GenerationReport, QStringLiteral("Génération terminée"),
                  GenerationReportText(report)});
    if (onShown) onShown(shown.last());
}

MessageBoxes& Boxes() {
    static QtMessageBoxes real;
    return gBoxes ? *gBoxes : real;
}

void SetBoxes(MessageBoxes* boxes) { gBoxes = boxes; }

namespace {
// A static inside a function is built on first use, so the title can be read or set even while
// other globals are being initialised. It is empty until SetApplicationTitle is called.
QString& TitleStorage() {
    static QString title;
    return title;
}
}  // namespace

QString ApplicationTitle() { return TitleStorage(); }

void SetApplicationTitle(const QString& title) { TitleStorage() = title; }

}  // namespace zib::gui
