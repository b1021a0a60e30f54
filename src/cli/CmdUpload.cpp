// zibulons upload: sends the last generated site to the server with lftp.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <vector>

#include "cli/Cli.h"
#include "cli/CliSupport.h"
#include "core/settings/SiteConfig.h"
#include "core/settings/StartupSettings.h"
#include "core/text/Cp1252.h"
#include "core/upload/LftpScript.h"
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

// The folder of the program's own files beside its settings store ("~/.config/zibulons/").
std::string ConfigFolder() {
    std::string store = UserSettingsStorePath();
    return store.substr(0, store.rfind('/') + 1);
}

// The host setting without its scheme ("127.0.0.1:2121"): the key of trusted fingerprints.
std::string BareHost(std::string host) {
    if (auto scheme = host.find("://"); scheme != std::string::npos) host.erase(0, scheme + 3);
    return host;
}

// The file of certificate fingerprints trusted by the webmaster: one "HOST FINGERPRINT" a line.
std::string TrustedCertificatesFile() { return ConfigFolder() + "certificats-de-confiance"; }
// The known_hosts file of the program's SSH connections.
std::string KnownHostsFile() { return ConfigFolder() + "known_hosts"; }

// The fingerprints trusted for `host` (without scheme).
std::vector<std::string> TrustedFingerprints(const std::string& host) {
    std::vector<std::string> out;
    std::ifstream in(TrustedCertificatesFile());
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string h, fingerprint;
        if (words >> h >> fingerprint && h == host && ValidFingerprint(fingerprint))
            out.push_back(fingerprint);
    }
    return out;
}

// Appends `text` to `path`, making the program's folder when needed; false with errno set.
bool AppendTo(const std::string& path, const std::string& text) {
    ::mkdir(ConfigFolder().c_str(), 0700);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int e = n < 0 ? errno : ENOSPC;
            ::close(fd);
            errno = e;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return ::close(fd) == 0;
}

// Runs `argv` (no shell) with its standard output into `outPath` and its error output
// discarded; its exit status, or -1 when it could not run.
int RunToFile(const std::vector<std::string>& argv, const std::string& outPath) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int null = ::open("/dev/null", O_RDWR);
        if (out < 0 || null < 0) ::_exit(127);
        ::dup2(null, 0);
        ::dup2(out, 1);
        ::dup2(null, 2);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    if (pid < 0) return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Adds to the program's known_hosts file the host key of the SSH server `host` ("h[:port]")
// whose fingerprint is `fingerprint` ("SHA256:..."); the French reason otherwise.
Status TrustHostKey(const std::string& host, const std::string& fingerprint) {
    std::string name = host, port = "22";
    if (!name.empty() && name[0] == '[') {
        const auto close = name.find(']');
        if (close + 1 < name.size()) port = name.substr(close + 2);
        name = name.substr(1, close - 1);
    } else if (const auto colon = name.find(':'); colon != std::string::npos) {
        port = name.substr(colon + 1);
        name.erase(colon);
    }
    const char* tmpdir = std::getenv("TMPDIR");
    std::string keys = std::string(tmpdir && *tmpdir ? tmpdir : "/tmp") + "/zibulons-keys-XXXXXX";
    const int fd = ::mkostemp(keys.data(), O_CLOEXEC);
    if (fd < 0)
        return Status::Fail("impossible de créer un fichier temporaire : " + FrenchReason(errno));
    ::close(fd);
    struct Remove {
        std::string path;
        ~Remove() {
            ::unlink(path.c_str());
            ::unlink((path + ".l").c_str());
        }
    } remove{keys};
    if (RunToFile({"ssh-keyscan", "-T", "15", "-p", port, "--", name}, keys) != 0 ||
        ReadWhole(keys).empty())
        return Status::Fail("impossible d'obtenir les clés d'hôte du serveur " + host +
                            " (ssh-keyscan, du paquet Debian « openssh-client »)");
    // ssh-keygen lists the fingerprints in the order of the keys.
    RunToFile({"ssh-keygen", "-l", "-E", "sha256", "-f", keys}, keys + ".l");
    std::istringstream lines(ReadWhole(keys)), prints(ReadWhole(keys + ".l"));
    std::string line, print, shown;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#') continue;
        if (!std::getline(prints, print)) break;
        std::istringstream words(print);
        std::string bits, found;
        words >> bits >> found;
        if (found == fingerprint) {
            if (!AppendTo(KnownHostsFile(), line + "\n"))
                return Status::Fail("impossible d'écrire « " + KnownHostsFile() +
                                    " » : " + FrenchReason(errno));
            return Status::Ok();
        }
        shown += "\n  " + found;
    }
    return Status::Fail("le serveur " + host + " ne présente aucune clé d'empreinte « " +
                        fingerprint + " » ; il présente :" + shown);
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
    const std::string scheme = UploadScheme(plan.host);
    const std::string bareHost = BareHost(plan.host);
    if (args.Has("--trust-fingerprint") && !args.Has("--dry-run")) {
        std::string fingerprint = args.Value("--trust-fingerprint");
        if (scheme == "ftps://") {
            for (char& c : fingerprint)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            if (!ValidFingerprint(fingerprint)) {
                Report(err, args,
                       "l'empreinte « " + fingerprint +
                           " » n'est pas valable : donnez l'empreinte SHA-1 du certificat telle "
                           "que lftp l'affiche (20 octets en hexadécimal séparés par « : »).");
                return kExitBadInput;
            }
            const auto known = TrustedFingerprints(bareHost);
            if (std::find(known.begin(), known.end(), fingerprint) == known.end() &&
                !AppendTo(TrustedCertificatesFile(), bareHost + " " + fingerprint + "\n")) {
                Report(err, args,
                       "impossible d'écrire « " + TrustedCertificatesFile() +
                           " » : " + FrenchReason(errno) + ".");
                return kExitFailed;
            }
        } else if (scheme == "sftp://") {
            if (fingerprint.rfind("SHA256:", 0) != 0 ||
                fingerprint.find_first_of(" \t\n") != std::string::npos) {
                Report(err, args,
                       "l'empreinte « " + fingerprint +
                           " » n'est pas valable : donnez l'empreinte de la clé d'hôte "
                           "(SHA256:...).");
                return kExitBadInput;
            }
            if (Status st = TrustHostKey(bareHost, fingerprint); !st) {
                Report(err, args, st.message() + ".");
                return kExitFailed;
            }
        } else {
            Report(err, args, "ftp:// n'est pas chiffré : il n'y a pas d'empreinte à retenir.");
            return kExitBadInput;
        }
    }
    // Only for the run: these never reach the script of the generation.
    const char* envPassword = std::getenv("LFTP_PASSWORD");
    plan.envPassword = envPassword && *envPassword;
    if (scheme == "ftps://") plan.trustedFingerprints = TrustedFingerprints(bareHost);
    if (scheme == "sftp://") plan.knownHosts = KnownHostsFile();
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

    if (scheme == "ftp://")
        Report(err, args,
               "attention, ftp:// n'est pas chiffré : le mot de passe circule en clair. "
               "Préférez ftps:// ou sftp:// si le serveur les accepte.");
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
