#include "gui/Application.h"

#include <exception>
#include <memory>

#include "core/settings/RegistryStore.h"
#include "core/settings/SiteConfig.h"
#include "core/settings/StartupSettings.h"
#include "gui/AuteurDialog.h"
#include "gui/Icons.h"
#include "gui/MainWindow.h"
#include "gui/MessageBoxes.h"
#include "gui/OrderDialog.h"
#include "gui/PageDialog.h"
#include "gui/PathsDialog.h"
#include "gui/SonDialog.h"

namespace zib::gui {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        Boxes().applicationError(activeWindow(), QString::fromUtf8(e.what()));
    } catch (...) {
        Boxes().applicationError(activeWindow(), QStringLiteral("Erreur inattendue"));
    }
    return false;
}

void SetUpApplication(QApplication& app, const SiteSettings& site) {
    QApplication::setApplicationName(QStringLiteral("zibulons"));
    SetApplicationTitle(QString::fromStdString(ApplicationTitle(site)));
    QApplication::setDesktopFileName(QStringLiteral("zibulons"));
    QApplication::setWindowIcon(icons::Application());
    app.setQuitOnLastWindowClosed(true);
}

int RunWindows(const RegionalSettings& regional, const SiteSettings& site) {
    auto FormMain = std::make_unique<TFormMain>(regional, site);
    if (FormMain->StartupRefused()) {
        FormMain.reset();  // the shutdown steps: folders written back, files closed
        return 0;
    }

    // The dialogs, each once, in this order. They are destroyed before the main window,
    // whose shutdown steps close the catalogue files.
    Catalogue& catalogue = FormMain->catalogue();
    auto FormPage = std::make_unique<TFormPage>(catalogue, FormMain.get());
    auto FormAuteur = std::make_unique<TFormAuteur>(catalogue, FormMain.get());
    auto FormSon = std::make_unique<TFormSon>(catalogue, FormMain->regional(), FormMain.get());
    auto formChemins = std::make_unique<TformChemins>(FormMain->folders(), FormMain.get());
    auto formCommande = std::make_unique<TformCommande>(catalogue, FormMain.get());
    FormMain->AttachDialogs(
        {FormPage.get(), FormAuteur.get(), FormSon.get(), formChemins.get(), formCommande.get()});

    FormMain->show();
    QApplication::exec();

    FormMain->AttachDialogs({});
    formCommande.reset();
    formChemins.reset();
    FormSon.reset();
    FormAuteur.reset();
    FormPage.reset();
    FormMain.reset();
    return 0;
}

int RunApplication(int argc, char** argv) {
    Application app(argc, argv);
    // The site's settings as stored, for the application title from the start; the main
    // window reads them again with the folders (and reports an unreadable store).
    std::string problem;
    const SiteSettings site = ReadSiteSettings(*OpenUserSettingsStore(problem));
    SetUpApplication(app, site);
    return RunWindows(RegionalSettings::FromEnvironment(), site);
}

}  // namespace zib::gui
