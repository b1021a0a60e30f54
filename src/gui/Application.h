#pragma once
// The desktop program: the application object, its windows and the event loop.

#include <QApplication>

#include "core/settings/SiteSettings.h"
#include "core/time/DateTime.h"

namespace zib::gui {

// The application object. An error that escapes an event handler is shown in the
// application's default error box (its text followed by ".", caption the application
// title), and the program goes on with the next event.
class Application : public QApplication {
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Loads Qt's own French texts (the standard buttons, the file chooser, the text fields'
// menus: qtbase_fr.qm of the translations folder of Qt) and makes French the language of
// Qt's dates and numbers. False when the translation file cannot be loaded.
bool LoadQtFrenchTexts(QApplication& app);

// Sets the application's title (the caption of the default error box), names and icon,
// and makes the program refuse to minimise or maximise its windows.
void SetUpApplication(QApplication& app, const SiteSettings& site);

// Creates the main window completely, shows it and runs the event loop until it is
// closed, or until SIGTERM, SIGHUP or SIGINT arrives; each dialog is created the first
// time its button needs it, once. Then destroys the windows (the main window's shutdown steps run
// last: the folders are written back, the catalogue files closed). Returns the exit code, 0.
// When the start-up refuses the catalogue, no window is shown and no dialog is created.
int RunWindows(const RegionalSettings& regional, const SiteSettings& site);

// Creates the application and runs the program; returns the exit code.
int RunApplication(int argc, char** argv);

}  // namespace zib::gui
