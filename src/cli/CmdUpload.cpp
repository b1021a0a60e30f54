// zibulons upload: sends the last generated site to the server with lftp.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ostream>
#include <sstream>
#include <vector>

#include "cli/Cli.h"
#include "cli/CliSupport.h"
#include "core/settings/SiteConfig.h"
#include "core/settings/StartupSettings.h"
#include "core/text/Cp1252.h"
#include "core/text/FrenchNumbers.h"
#include "core/upload/LftpScript.h"
#include "core/upload/UploadRun.h"
#include "core/util/Errors.h"
#include "core/util/Posix.h"

namespace zib::cli {

namespace {

const char* const kHelp =
    "Usage : zibulons upload [--dry-run] [--host SERVEUR] [--html DOSSIER]\n"
    "                        [--trust-fingerprint EMPREINTE]\n"
    "\n"
    "Envoie sur le serveur le site de la dernière génération, avec lftp, en suivant le\n"
    "script « upload.lftp » que la génération a écrit dans le dossier HTML : crée sur le\n"
    "serveur les dossiers qui manquent, supprime les sons qui ne sont plus publiés, envoie\n"
    "les sons publiés, les images qui manquent ou sont plus anciennes, puis les pages.\n"
    "\n"
    "  --dry-run          affiche ce qui serait supprimé et envoyé, sans se connecter\n"
    "  --host SERVEUR     serveur à utiliser au lieu de celui du script :\n"
    "                     [ftps://|sftp://|ftp://]HÔTE[:PORT]\n"
    "  --html DOSSIER     dossier du site (par défaut : le dossier HTML enregistré)\n"
    "  --trust-fingerprint EMPREINTE\n"
    "                     fait confiance une fois pour toutes à ce serveur : pour ftps://,\n"
    "                     l'empreinte SHA-1 du certificat telle que lftp l'affiche\n"
    "                     (AB:12:...) ; pour sftp://, l'empreinte de la clé d'hôte\n"
    "                     (SHA256:...)\n"
    "\n"
    "L'envoi est chiffré : ftps:// (le défaut, FTP avec TLS explicite, certificat vérifié)\n"
    "ou sftp:// (clé d'hôte vérifiée dans le fichier known_hosts du programme, sous\n"
    "~/.config/zibulons/). Avec ftp://, à choisir explicitement, le mot de passe circule\n"
    "en clair.\n"
    "\n"
    "Le mot de passe n'est jamais écrit par le programme : lftp le prend dans la variable\n"
    "d'environnement LFTP_PASSWORD, dans ~/.netrc (machine HÔTE login NOM password\n"
    "MOT_DE_PASSE) ou dans ses signets.\n"
    "\n"
    "Un serveur injoignable ou qui ne répond plus arrête l'envoi au bout d'environ une\n"
    "minute. Interrompu (Ctrl+C, SIGTERM), l'envoi arrête lftp et se termine avec le code\n"
    "130 ou 143.\n"
    "\n";

void PrintPlan(const UploadPlan& plan, std::ostream& out) {
    out << "Serveur : " << plan.host << "\n";
    out << "Dossier des sons sur le serveur : " << plan.remoteSounds << "\n";
    out << "Sons à supprimer du serveur (" << plan.remove.size() << ") :\n";
    for (const auto& f : plan.remove) out << "  " << VisibleControls(f) << "\n";
    out << "Sons à envoyer depuis " << plan.localWav << " (" << plan.upload.size() << ") :\n";
    for (const auto& f : plan.upload) out << "  " << VisibleControls(f) << "\n";
    out << "Pages à envoyer : " << plan.localHtml << "*.html\n";
    if (!plan.skipped.empty()) {
        out << "Sons écartés, leur fiche n'est pas valable (" << plan.skipped.size() << ") :\n";
        for (const auto& f : plan.skipped) out << "  " << VisibleControls(f) << "\n";
    }
}

// The lftp process of the upload under way, for the signal handler; 0 when none runs.
volatile sig_atomic_t gChild = 0;
// The signal (SIGINT or SIGTERM) that asked the upload to stop; 0 when none did.
volatile sig_atomic_t gStopSignal = 0;

// lftp running a script ignores SIGINT: it is asked to stop with SIGTERM either way.
extern "C" void ForwardStopSignal(int signal) {
    gStopSignal = signal;
    if (gChild > 0) ::kill(static_cast<pid_t>(gChild), SIGTERM);
}

// While it lives, SIGINT and SIGTERM stop lftp instead of ending the program at once, so
// that the temporary script is always removed.
class StopSignals {
public:
    StopSignals() {
        struct sigaction action = {};
        action.sa_handler = ForwardStopSignal;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGINT, &action, &oldInt_);
        ::sigaction(SIGTERM, &action, &oldTerm_);
    }
    ~StopSignals() {
        ::sigaction(SIGINT, &oldInt_, nullptr);
        ::sigaction(SIGTERM, &oldTerm_, nullptr);
        gChild = 0;
        gStopSignal = 0;
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

private:
    struct sigaction oldInt_ = {}, oldTerm_ = {};
};

// A temporary file removed at the end of its scope.
struct TemporaryFile {
    std::string path;
    ~TemporaryFile() {
        if (!path.empty()) ::unlink(path.c_str());
    }
};

// The exit status of a program stopped by a signal, as the shell gives it.
int StoppedBy(int signal) { return 128 + signal; }

int Run(const Arguments& args, std::ostream& out, std::ostream& err) {
    std::string baseHtml;
    if (args.Has("--html")) {
        baseHtml = args.Value("--html");
    } else {
        Result<Folders> folders = args.CommandFolders();
        if (!folders) {
            Report(err, args, folders.message());
            return kExitBadInput;
        }
        baseHtml = folders->BaseHTML;
    }

    UploadPlan plan;
    std::string script;
    if (UploadStepStatus st = LoadUploadScript(ToFsPath(baseHtml), plan, script); !st) {
        Report(err, args, st.message());
        return kExitBadInput;
    }
    if (args.Has("--host")) {
        if (Status st = ValidUploadHost(args.Value("--host")); !st) {
            Report(err, args, st.message());
            return kExitBadInput;
        }
        plan.host = args.Value("--host");
    }
    const std::string scheme = UploadScheme(plan.host);
    if (args.Has("--trust-fingerprint") && !args.Has("--dry-run")) {
        if (UploadStepStatus st = TrustServer(plan.host, args.Value("--trust-fingerprint")); !st) {
            Report(err, args, st.message());
            return st.badInput ? kExitBadInput : kExitFailed;
        }
    }
    const char* envPassword = std::getenv("LFTP_PASSWORD");
    std::string run;
    if (UploadStepStatus st = BuildRunScript(plan, envPassword && *envPassword, run); !st) {
        Report(err, args, st.message());
        return kExitBadInput;
    }

    // The example server of a new installation is nobody's: never send the site there.
    const bool exampleHost = IsExampleUploadHost(plan.host);
    if (args.Has("--dry-run")) {
        PrintPlan(plan, out);
        if (exampleHost)
            Report(err, args,
                   "attention, « " + plan.host +
                       " » est le serveur d'exemple : l'envoi serait refusé.");
        return kExitDone;
    }
    if (exampleHost) {
        Report(err, args,
               "le serveur « " + plan.host +
                   " » est celui de l'exemple : indiquez le vôtre (zibulons site --set "
                   "Serveur=ftps://HÔTE), relancez la génération, ou donnez --host.");
        return kExitBadInput;
    }

    const std::string lftp = FindLftp();
    if (lftp.empty()) {
        Report(err, args,
               "le programme lftp est introuvable. Installez le paquet Debian « lftp » "
               "(apt-get install lftp).");
        return kExitFailed;
    }

    StopSignals stopSignals;
    TemporaryFile temporary;
    if (Status st = WriteTemporaryScript(run, temporary.path); !st) {
        Report(err, args, st.message());
        return kExitFailed;
    }
    if (gStopSignal != 0) return StoppedBy(gStopSignal);

    if (scheme == "ftp://")
        Report(err, args,
               "attention, ftp:// n'est pas chiffré : le mot de passe circule en clair. "
               "Préférez ftps:// ou sftp:// si le serveur les accepte.");
    out << "Envoi vers " << plan.host << " : "
        << CountOf(static_cast<std::int64_t>(plan.remove.size()), "son", "sons") << " à supprimer, "
        << CountOf(static_cast<std::int64_t>(plan.upload.size()), "son", "sons")
        << " à envoyer, puis les pages.\n";
    out.flush();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execl(lftp.c_str(), "lftp", "-f", temporary.path.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    if (pid < 0) {
        Report(err, args, "impossible de lancer lftp : " + FrenchReason(errno) + ".");
        return kExitFailed;
    }
    gChild = pid;
    // A signal that came between the fork and now has not been passed on yet.
    if (gStopSignal != 0) ::kill(pid, SIGTERM);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    gChild = 0;

    if (gStopSignal != 0) {
        Report(err, args, "envoi interrompu ; le serveur peut n'avoir reçu qu'une partie du site.");
        return StoppedBy(gStopSignal);
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        const std::string code = WIFEXITED(status)
                                     ? "le code " + std::to_string(WEXITSTATUS(status))
                                     : "le signal " + std::to_string(WTERMSIG(status));
        Report(err, args,
               "l'envoi a échoué (lftp s'est arrêté avec " + code + "). Le serveur " + plan.host +
                   " est peut-être injoignable ou muet (lftp abandonne au bout d'environ "
                   "une minute sans réponse), ou il a refusé la connexion ou l'identifiant de "
                   "~/.netrc ; les messages de lftp ci-dessus en disent la cause." +
                   (scheme == "ftps://"
                        ? std::string(" Si le certificat du serveur n'est pas reconnu (« NOT "
                                      "trusted »), vérifiez auprès de l'hébergeur l'empreinte "
                                      "que lftp affiche entre parenthèses, puis relancez avec "
                                      "--trust-fingerprint EMPREINTE.")
                    : scheme == "sftp://"
                        ? " Si la clé d'hôte du serveur est inconnue, vérifiez son "
                          "empreinte auprès de l'hébergeur, puis relancez avec "
                          "--trust-fingerprint SHA256:... ; elle est retenue dans « " +
                              KnownHostsFile() + " »."
                        : std::string()));
        return kExitFailed;
    }
    out << "Envoi terminé.\n";
    return kExitDone;
}

}  // namespace

const Command& UploadCommand() {
    static const Command command{
        "upload",
        "envoie le site généré sur le serveur FTP (lftp)",
        kHelp,
        "envoi terminé",
        "échec de l'envoi (serveur injoignable, muet ou qui refuse l'envoi)",
        "script d'envoi absent ou illisible, hôte refusé",
        {{"--dry-run", OptionKind::Flag},
         {"--host", OptionKind::Text},
         {"--html", OptionKind::Folder},
         {"--trust-fingerprint", OptionKind::Text}},
        nullptr,
        Run,
    };
    return command;
}

}  // namespace zib::cli
