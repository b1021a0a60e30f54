// zibulons serve: the preview of the last generated site on 127.0.0.1, until Ctrl+C.

#include <pthread.h>
#include <signal.h>

#include <charconv>
#include <ostream>

#include "cli/Cli.h"
#include "cli/CliSupport.h"
#include "core/preview/PreviewServer.h"

namespace zib::cli {

namespace {

// Serves the generated site on the local machine until a signal ends it. Run checks the port and
// folders, blocks the stop signals, starts the PreviewServer and prints its address, then sleeps
// in sigwait while the server answers. The order matters: signals are blocked before the server
// starts and the former mask comes back only after the server is destroyed.
const char* const kHelp =
    "Usage : zibulons serve [--port N] [--html DOSSIER] [--wav DOSSIER]\n"
    "\n"
    "Montre le site de la dernière génération tel que les visiteurs le verront, avant de\n"
    "le publier : sert sur cette machine seulement (127.0.0.1) les pages, le flux des\n"
    "nouveautés et les images du dossier HTML, et, sous sons/, les sons publiés du dossier\n"
    "des sons. Affiche l'adresse à ouvrir dans le navigateur, puis sert jusqu'à Ctrl+C.\n"
    "Une nouvelle génération se voit en rechargeant la page.\n"
    "\n"
    "  --port N        port d'écoute (par défaut : 8080 ; 0 : un port libre quelconque)\n"
    "  --html DOSSIER  dossier du site généré\n"
    "  --wav DOSSIER   dossier des sons\n"
    "\n"
    "Un dossier non donné est celui qu'enregistre le programme. Les fichiers du dossier\n"
    "HTML que l'envoi ne publie pas (macros, .zibulons-publication...), les sons non\n"
    "publiés, un chemin avec « .. » et un lien symbolique qui sort de son dossier ne sont\n"
    "pas servis.\n"
    "\n";

constexpr int kDefaultPort = 8080;

int Run(const Arguments& args, std::ostream& out, std::ostream& err) {
    int port = kDefaultPort;
    if (args.Has("--port")) {
        const std::string& text = args.Value("--port");
        int value = -1;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        // The whole text must be a number: "80a" stops at the a, an empty text gives an error, and
        // so does a value too large for an int. "70000" is read but is above 65535. 0 is accepted
        // and asks for a free port.
        if (ec != std::errc() || end != text.data() + text.size() || value < 0 || value > 65535) {
            Report(err, args,
                   "le port « " + VisibleControls(text) + " » n'est pas un nombre de 0 à 65535.");
            return kExitBadInput;
        }
        port = value;
    }
    Result<Folders> folders = args.CommandFolders();
    if (!folders) {
        Report(err, args, folders.message());
        return kExitBadInput;
    }

    // SIGINT, SIGTERM and SIGHUP end the preview: they are waited for below, and blocked
    // before the server's threads start, so that none of them takes one.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGHUP);
    // Keeps the mask in force until now, so that the end of Run puts back exactly that one instead
    // of unblocking signals the caller may have blocked.
    sigset_t before;
    ::pthread_sigmask(SIG_BLOCK, &stop, &before);

    int code = kExitDone;
    {
        // Set by Start to tell a wrong input from a failure to start, which have different exit
        // codes.
        bool badInput = false;
        Result<std::unique_ptr<PreviewServer>> preview =
            PreviewServer::Start(folders->BaseHTML, folders->BaseWAV, port, &badInput);
        if (!preview) {
            Report(err, args, preview.message());
            code = badInput ? kExitBadInput : kExitFailed;
        } else {
            // The address is asked of the server because with port 0 the number typed is not the
            // one in use. It is flushed at once, as the wait that follows could otherwise leave it
            // in the buffer.
            out << "Aperçu du site sur " << (*preview)->Address() << " (Ctrl+C pour l'arrêter).\n";
            out.flush();
            int signal = 0;
            // sigwait returns 0 once it has taken one of the blocked signals; on an error the wait
            // starts again. Which signal came is not looked at, since all three end the preview in
            // the same way.
            while (::sigwait(&stop, &signal) != 0) {
            }
            out << "Aperçu arrêté.\n";
        }
    }  // the server stops here
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return code;
}

}  // namespace

// Being stopped by Ctrl+C is the normal end here, so the text for success describes it.
const Command& ServeCommand() {
    static const Command command{
        "serve",
        "montre le site généré dans le navigateur, avant de le publier",
        kHelp,
        "aperçu arrêté par Ctrl+C ou un signal de fin",
        "l'aperçu n'a pas pu démarrer (port déjà pris, module absent)",
        "site jamais généré, port invalide",
        {{"--port", OptionKind::Text},
         {"--html", OptionKind::Folder},
         {"--wav", OptionKind::Folder}},
        nullptr,
        Run,
    };
    return command;
}

}  // namespace zib::cli
