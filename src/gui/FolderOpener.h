#pragma once
// Opening a folder in the desktop's file manager. The opener (xdg-open) is started without
// waiting for it; when it cannot be started or ends in failure (no file manager answered),
// an error box says so and gives the folder's path, so the user can go there by hand.

#include <QString>

class QWidget;

namespace zib::gui {

void OpenFolder(QWidget* parent, const QString& folder);

// The program run with the folder as its only argument; "xdg-open" unless a test sets
// another (an empty text goes back to "xdg-open").
void SetFolderOpener(const QString& program);

// The error box's text for a folder that could not be opened.
QString FolderNotOpenedText(const QString& folder);

}  // namespace zib::gui
