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

#include "cli/Cli.h"
#include "cli/CliSupport.h"
#include "core/settings/SiteConfig.h"
#include "core/text/Cp1252.h"
#include "core/upload/LftpScript.h"
#include "core/util/Errors.h"
#include "core/util/Posix.h"

namespace zib::cli {

namespace {

const char* const kHelp =
    "Usage : zibulons upload [--dry-run] [--host HÔTE[:PORT]] [--html DOSSIER]\n"
    "\n"
    "Envoie sur le serveur FTP le site de la dernière génération, avec lftp, en suivant le\n"
    "script « upload.lftp » que la génération a écrit dans le dossier HTML : supprime du\n"
    "serveur les sons qui ne sont plus publiés, envoie les sons publiés puis les pages.\n"
    "\n"
    "  --dry-run          affiche ce qui serait supprimé et envoyé, sans se connecter\n"
    "  --host HÔTE[:PORT] serveur à utiliser au lieu de celui du script\n"
    "  --html DOSSIER     dossier du site (par défaut : le dossier HTML enregistré)\n"
    "\n"
    "Le mot de passe n'est jamais écrit par le programme : lftp le prend dans ~/.netrc\n"
    "(machine HÔTE login NOM password MOT_DE_PASSE) ou dans ses signets.\n"
    "\n"
    "Un serveur injoignable ou qui ne répond plus arrête l'envoi au bout d'environ une\n"
    "minute. Interrompu (Ctrl+C, SIGTERM), l'envoi arrête lftp et se termine avec le code\n"
    "130 ou 143.\n"
    "\n";

// Put at the head of the script that runs: a connection that fails or stays silent is tried
// again twice, each try given up after 15 seconds without an answer, so that an unreachable
// or silent server ends the upload within about a minute.
const char* const kLftpTimeLimits =
    "set net:max-retries 2\n"
    "set net:timeout 15\n"
    "set net:reconnect-interval-base 5\n"
    "set net:reconnect-interval-multiplier 1\n"
    "set dns:fatal-timeout 15\n";

// The lftp program on PATH, or "" when there is none.
std::string FindLftp() {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        std::string candidate = (dir.empty() ? "." : dir) + "/lftp";
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

// The host name of a host setting, without its scheme, port or brackets.
std::string HostName(std::string host) {
    if (auto scheme = host.find("://"); scheme != std::string::npos) host.erase(0, scheme + 3);
    if (!host.empty() && host[0] == '[') return host.substr(1, host.find(']') - 1);
    return host.substr(0, host.find(':'));
}

void PrintPlan(const UploadPlan& plan, std::ostream& out) {
    out << "Serveur : " << plan.host << "\n";
    out << "Dossier des sons sur le serveur : " << plan.remoteSounds << "\n";
    out << "Sons à supprimer du serveur (" << plan.remove.size() << ") :\n";
    for (const auto& f : plan.remove) out << "  " << f << "\n";
    out << "Sons à envoyer depuis " << plan.localWav << " (" << plan.upload.size() << ") :\n";
    for (const auto& f : plan.upload) out << "  " << f << "\n";
    out << "Pages à envoyer : " << plan.localHtml << "*.html\n";
    if (!plan.skipped.empty()) {
        out << "Sons écartés, leur fiche n'est pas valable (" << plan.skipped.size() << ") :\n";
        for (const auto& f : plan.skipped) out << "  " << f << "\n";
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

    const std::string scriptPath = ToFsPath(baseHtml) + kUploadScriptName;
    struct stat info;
    if (::stat(scriptPath.c_str(), &info) != 0 && errno == ENOENT) {
        Report(err, args,
               "le script d'envoi « " + scriptPath +
                   " » est absent : la dernière génération ne l'a pas écrit ou n'a pas été "
                   "lancée. Relancez la génération (« zibulons generate » ou le bouton "
                   "« Générer »), puis l'envoi.");
        return kExitBadInput;
    }
    Result<std::string> read = ReadInput(scriptPath);
    if (!read) {
        Report(err, args,
               "impossible de lire le script d'envoi « " + scriptPath + " » : " + read.message() +
                   ".");
        return kExitBadInput;
    }
    std::string script = std::move(read).value();
    UploadPlan plan;
    if (Status st = ParseLftpScript(script, plan); !st) {
        Report(err, args, scriptPath + " : " + st.message());
        return kExitBadInput;
    }
    if (args.Has("--host")) {
        if (Status st = ValidUploadHost(args.Value("--host")); !st) {
            Report(err, args, st.message());
            return kExitBadInput;
        }
        plan.host = args.Value("--host");
    }
    if (Status st = BuildLftpScript(plan, script); !st) {
        Report(err, args, st.message());
        return kExitBadInput;
    }

    // The example server of a new installation is nobody's: never send the site there.
    const bool exampleHost = IsExampleHost(HostName(plan.host));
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
    const char* tmpdir = std::getenv("TMPDIR");
    TemporaryFile temporary{std::string(tmpdir && *tmpdir ? tmpdir : "/tmp") +
                            "/zibulons-upload-XXXXXX"};
    const int fd = ::mkostemp(temporary.path.data(), O_CLOEXEC);
    if (fd < 0) {
        const int e = errno;
        temporary.path.clear();
        Report(err, args, "impossible de créer le script temporaire : " + FrenchReason(e) + ".");
        return kExitFailed;
    }
    // The script actually run shows each command as it goes, and gives up on a server that
    // does not answer instead of waiting for ever.
    const std::string run = std::string(kLftpTimeLimits) + "set cmd:trace yes\n" + script;
    int writeError = WriteFull(fd, run.data(), run.size());
    if (::close(fd) != 0 && writeError == 0) writeError = errno;
    if (writeError != 0) {
        Report(err, args,
               "impossible d'écrire le script temporaire : " + FrenchReason(writeError) + ".");
        return kExitFailed;
    }
    if (gStopSignal != 0) return StoppedBy(gStopSignal);

    out << "Envoi vers " << plan.host << " : " << plan.remove.size() << " son(s) à supprimer, "
        << plan.upload.size() << " son(s) à envoyer, puis les pages.\n";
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
                   "~/.netrc ; les messages de lftp ci-dessus en disent la cause.");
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
         {"--html", OptionKind::Folder}},
        nullptr,
        Run,
    };
    return command;
}

}  // namespace zib::cli
