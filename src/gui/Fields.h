#pragma once
// Small rules shared by the windows' fields and dialogs.

#include <QKeyEvent>
#include <QLineEdit>
#include <QString>
#include <string>

#include "core/text/Cp1252.h"
#include "core/time/DateTime.h"

namespace zib::gui {

// A text of the core for the windows: a message (UTF-8), or a catalogue text (Windows-1252).
inline QString FromUtf8(const std::string& utf8) { return QString::fromStdString(utf8); }
inline QString FromCp1252(const std::string& cp1252) {
    return QString::fromStdString(Cp1252ToUtf8(cp1252));
}

// Puts a text into a one-line field, shown from its beginning: a text longer than the
// field shows its first characters (a leading space stays visible), not its end.
inline void SetFieldText(QLineEdit* field, const QString& text) {
    field->setText(text);
    field->setCursorPosition(0);
}

// The dialogs have no Cancel button and are closed from their title bar only: Escape
// must not close them (and lose what was typed or pasted). True when the key was eaten.
inline bool SwallowEscape(QKeyEvent* event) {
    if (event->key() != Qt::Key_Escape) return false;
    event->accept();
    return true;
}

// The refusal of a date typed in a window: the conversion error's sentence, then on a line of
// its own the forms the window accepts ("Forme attendue : jj/mm/aaaa, suivie ou non de
// hh:mm ou hh:mm:ss"); the error box ends it with its period.
inline QString BadDateMessage(const std::string& refusal, const RegionalSettings& regional) {
    QString forms = QString::fromStdString(AcceptedDateForms(regional, false));
    forms[0] = forms[0].toUpper();
    return QString::fromStdString(refusal) + QStringLiteral(".\n") + forms;
}

}  // namespace zib::gui
