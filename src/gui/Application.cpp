#include "gui/Application.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QLibraryInfo>
#include <QLocale>
#include <QSocketNotifier>
#include <QTranslator>
#include <array>
#include <cerrno>
#include <cstdio>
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
#include "gui/WindowRules.h"

namespace zib::gui {

namespace {

// The write end of the pipe that carries a termination signal into the event loop.
int gSignalPipe = -1;

extern "C" void OnTerminationSignal(int signal) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    if (gSignalPipe >= 0) (void)!::write(gSignalPipe, &byte, 1);
    errno = saved;
}

// While it lives, SIGTERM, SIGHUP and SIGINT (the end of the desktop session, a terminal
// closed, Ctrl+C) end the event loops instead of the process, so that the windows are then
// destroyed as after closing the main window: the folders written back, the catalogue
// files closed. The handler only writes to a pipe; the loop reads it.
class ShutdownOnSignals {
public:
    ShutdownOnSignals() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
        readFd_ = fds[0];
        gSignalPipe = fds[1];
        notifier_ = std::make_unique<QSocketNotifier>(readFd_, QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
            unsigned char drained[64];
            while (::read(readFd_, drained, sizeof drained) > 0) {
            }
            requested_ = true;
            // Every running loop ends, the modal dialogs' included.
            QCoreApplication::exit(0);
        });
        struct sigaction action {};
        action.sa_handler = OnTerminationSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (std::size_t k = 0; k < kSignals.size(); ++k)
            ::sigaction(kSignals[k], &action, &previous_[k]);
    }
    ~ShutdownOnSignals() {
        if (readFd_ < 0) return;
        for (std::size_t k = 0; k < kSignals.size(); ++k)
            ::sigaction(kSignals[k], &previous_[k], nullptr);
        notifier_.reset();
        ::close(gSignalPipe);
        gSignalPipe = -1;
        ::close(readFd_);
    }
    ShutdownOnSignals(const ShutdownOnSignals&) = delete;
    ShutdownOnSignals& operator=(const ShutdownOnSignals&) = delete;

    // True once a signal asked the program to end.
    bool requested() const { return requested_; }

private:
    static constexpr std::array<int, 3> kSignals = {SIGTERM, SIGHUP, SIGINT};
    int readFd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::array<struct sigaction, kSignals.size()> previous_{};
    bool requested_ = false;
};

}  // namespace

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

bool LoadQtFrenchTexts(QApplication& app) {
    // The interface is French whatever the desktop's language: the dates and numbers of
    // Qt's own dialogs too, unless the desktop already speaks a French of its own.
    if (QLocale::system().language() != QLocale::French)
        QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    auto* translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral("qtbase_fr"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}

void SetUpApplication(QApplication& app, const SiteSettings& site) {
    QApplication::setApplicationName(QStringLiteral("zibulons"));
    SetApplicationTitle(QString::fromStdString(ApplicationTitle(site)));
    QApplication::setDesktopFileName(QStringLiteral("zibulons"));
    QApplication::setWindowIcon(icons::Application());
    app.setQuitOnLastWindowClosed(true);
    RefuseMinimiseAndMaximise(app);
}

int RunWindows(const RegionalSettings& regional, const SiteSettings& site) {
    // From the start: a signal during a start-up message ends the program as well.
    ShutdownOnSignals ending;
    auto FormMain = std::make_unique<TFormMain>(regional, site);

    // Each dialog is built the first time its button is used, then kept. They are
    // destroyed before the main window, whose shutdown steps close the catalogue files.
    Catalogue& catalogue = FormMain->catalogue();
    std::unique_ptr<TFormPage> FormPage;
    std::unique_ptr<TFormAuteur> FormAuteur;
    std::unique_ptr<TFormSon> FormSon;
    std::unique_ptr<TformChemins> formChemins;
    std::unique_ptr<TformCommande> formCommande;
    TFormMain* main = FormMain.get();
    FormMain->SetDialogMaker([&](TFormMain::DialogKind kind) -> QDialog* {
        using Kind = TFormMain::DialogKind;
        switch (kind) {
            case Kind::Page:
                FormPage = std::make_unique<TFormPage>(catalogue, main);
                return FormPage.get();
            case Kind::Auteur:
                FormAuteur = std::make_unique<TFormAuteur>(catalogue, main);
                return FormAuteur.get();
            case Kind::Son:
                FormSon = std::make_unique<TFormSon>(catalogue, main->regional(), main);
                FormSon->SetWindowSettings(main->WindowSettings());
                return FormSon.get();
            case Kind::Chemins:
                formChemins = std::make_unique<TformChemins>(main->folders(), main);
                return formChemins.get();
            case Kind::Commande:
                formCommande = std::make_unique<TformCommande>(catalogue, main);
                return formCommande.get();
        }
        return nullptr;
    });

    if (!ending.requested()) {
        FormMain->show();
        QApplication::exec();
    }

    FormMain->SetDialogMaker({});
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
    if (!LoadQtFrenchTexts(app))
        std::fprintf(stderr,
                     "zibulons : les textes français de Qt (qtbase_fr.qm, paquet "
                     "qt6-translations-l10n) sont introuvables dans %s ; les boîtes de Qt "
                     "restent en anglais.\n",
                     qPrintable(QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
    // The site's settings as stored, for the application title from the start; the main
    // window reads them again with the folders (and reports an unreadable store).
    const SiteSettings site = ReadSiteSettings(*OpenUserSettingsStore());
    SetUpApplication(app, site);
    return RunWindows(RegionalSettings::FromEnvironment(), site);
}

}  // namespace zib::gui
