// zibulons upload: sends the last generated site to the server with lftp: the server is
// listed, the plan made from the record of the generation and today's settings, then
// carried out.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ostream>
#include <sstream>
#include <vector>

#include "cli/Cli.h"
#include "cli/CliSupport.h"
#include "core/generation/PublicationRecord.h"
#include "core/settings/SiteConfig.h"
#include "core/settings/StartupSettings.h"
#include "core/text/Cp1252.h"
#include "core/text/FrenchNumbers.h"
#include "core/text/VisibleControls.h"
#include "core/upload/LftpScript.h"
#include "core/upload/UploadRun.h"
#include "core/util/Errors.h"
#include "core/util/Posix.h"

namespace zib::cli {

namespace {

const char* const kHelp =
    "Usage : zibulons upload [--dry-run] [--sans-generer] [--host SERVEUR] [--html DOSSIER]\n"
    "                        [--trust-fingerprint EMPREINTE]\n"
    "\n"
    "Envoie sur le serveur le site de la dernière génération, avec lftp, vers le serveur,\n"
    "l'identifiant et le dossier des réglages du jour. Le serveur est d'abord lu : seuls\n"
    "partent les sons qu'il n'a pas ou qu'il a avec une autre taille, et les pages, images\n"
    "et fil de nouveautés qui ont changé depuis ce qu'il a confirmé avoir reçu ; tout\n"
    "autre fichier .wav de son dossier « sons » est supprimé, et rien d'autre. Seuls des\n"
    "fichiers ordinaires des dossiers du site et des sons partent, chacun par son nom.\n"
    "\n"
    "Quand le catalogue ou un réglage que montrent les pages a changé depuis la dernière\n"
    "génération, l'envoi est refusé : relancez la génération, ou donnez --sans-generer.\n"
    "\n"
    "  --dry-run          lit le serveur et affiche ce qui serait envoyé, laissé tel quel\n"
    "                     et supprimé, sans rien envoyer ni supprimer\n"
    "  --sans-generer     envoie le site tel qu'il est, même s'il n'est plus à jour\n"
    "  --host SERVEUR     serveur à utiliser au lieu de celui des réglages :\n"
    "                     [ftps://|sftp://|ftp://]HÔTE[:PORT]\n"
    "  --html DOSSIER     dossier du site (par défaut : le dossier HTML enregistré)\n"
    "  --trust-fingerprint EMPREINTE\n"
    "                     fait confiance une fois pour toutes à ce serveur : pour ftps://,\n"
    "                     l'empreinte SHA-1 du certificat (AB:12:...) ; pour sftp://,\n"
    "                     l'empreinte de la clé d'hôte (SHA256:...), telles que les montre\n"
    "                     le refus d'un serveur inconnu\n"
    "\n"
    "L'envoi est chiffré : ftps:// (le défaut, FTP avec TLS explicite, certificat vérifié)\n"
    "ou sftp:// (clé d'hôte vérifiée dans le fichier known_hosts du programme, sous\n"
    "~/.config/zibulons/). Avec ftp://, à choisir explicitement, le mot de passe circule\n"
    "en clair.\n"
    "\n"
    "Le mot de passe n'est jamais écrit par le programme : lftp le prend dans la variable\n"
    "d'environnement LFTP_PASSWORD ou dans ~/.netrc (machine HÔTE login NOM password\n"
    "MOT_DE_PASSE) ; sinon la commande le demande quand elle a un terminal. Avec sftp://,\n"
    "les clés SSH de l'utilisateur (ssh-agent, ~/.ssh) servent sans mot de passe.\n"
    "\n"
    "Un serveur injoignable ou qui ne répond plus arrête l'envoi au bout d'environ une\n"
    "minute. Interrompu (Ctrl+C, SIGTERM), l'envoi arrête lftp et se termine avec le code\n"
    "130 ou 143.\n"
    "\n";

// Says what the plan will do: the clips and pages sent, those left as they are, the clips
// removed, the files left out.
void PrintPlan(const Publication& up, bool details, std::ostream& out) {
    const UploadPlan& plan = up.plan();
    std::int64_t bytes = 0;
    // The total covers the files to send only; unchanged and removed files do not count in it.
    for (const PlannedFile& f : plan.send) bytes += f.size;
    out << "Serveur : " << up.host() << "\n";
    out << "Dossier du site sur le serveur : " << RemoteFolderPath(plan.remoteFolder, "") << "\n";
    out << "À envoyer : "
        << CountOf(static_cast<std::int64_t>(plan.send.size()), "fichier", "fichiers") << " ("
        << ExactSize(bytes) << ")" << (details && !plan.send.empty() ? " :" : "") << "\n";
    // Names are listed for a dry run only. Before a real transfer Run passes false, and the counts
    // alone are shown.
    if (details)
        for (const PlannedFile& f : plan.send) out << "  " << VisibleControls(f.remote) << "\n";
    out << "Inchangés sur le serveur : "
        << CountOf(static_cast<std::int64_t>(plan.unchanged.size()), "fichier", "fichiers") << "\n";
    out << "Sons à supprimer du serveur : "
        << GroupDigits(static_cast<std::int64_t>(plan.remove.size()))
        << (details && !plan.remove.empty() ? " :" : "") << "\n";
    // The plan holds these names without their folder, so "sons/" is put back for display.
    if (details)
        for (const std::string& f : plan.remove) out << "  sons/" << VisibleControls(f) << "\n";
    // Files left out and clips skipped are named whatever `details` says, because nothing else in
    // the output of a real run would tell the user that they are missing from the server.
    if (!plan.leftOut.empty()) {
        out << "Laissés de côté, jamais envoyés (" << plan.leftOut.size() << ") :\n";
        for (const std::string& f : plan.leftOut) out << "  " << f << "\n";
    }
    if (!plan.skipped.empty()) {
        out << "Sons écartés par la génération, leur fiche n'est pas valable ("
            << plan.skipped.size() << ") :\n";
        for (const std::string& f : plan.skipped) out << "  " << f << "\n";
    }
}

// A word for the shell that a user may copy as it is.
std::string ShellWord(const std::string& word) {
    // Words made only of these characters mean nothing special to the shell and stay readable
    // without quotes. An empty word must be quoted, or it would vanish from the command; bytes
    // outside ASCII are not in the list and lead to quoting too.
    if (!word.empty() &&
        word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                               "0123456789@%+=:,./-_") == std::string::npos)
        return word;
    // Nothing is special between single quotes except the quote itself, so each one closes the
    // string, adds an escaped quote and opens it again: l'ami becomes 'l'\''ami'.
    std::string out = "'";
    for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Reads a password from the terminal of standard input, without showing it; false when
// there is no terminal.
bool AskPassword(const std::string& account, std::string& password, std::ostream& err) {
    // This is the only case that gives false. An empty line, or a read cut short, still gives true
    // with whatever was read.
    if (!::isatty(STDIN_FILENO)) return false;
    termios before{};
    // When the terminal's state cannot be read, it is not changed either, since there would be
    // nothing to restore; the password is then read with the echo left as it was.
    const bool quiet = ::tcgetattr(STDIN_FILENO, &before) == 0;
    if (quiet) {
        termios hidden = before;
        // Only the copy loses ECHO; `before` stays intact to put the terminal back afterwards.
        // TCSAFLUSH also drops what was typed ahead of the prompt, which would otherwise be taken
        // as the start of the password.
        hidden.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &hidden);
    }
    // The prompt goes to the error stream so that it is still seen when standard output is
    // redirected, and is flushed because the read below does not go through the C++ streams.
    err << "Mot de passe de " << account << " : ";
    err.flush();
    password.clear();
    // Read straight from the descriptor, one byte at a time, so nothing after the line break is
    // consumed. While StopSignals is in force a signal makes read() fail, which ends the loop;
    // RunScript then finds gStopSignal set and does not start lftp.
    char c;
    while (::read(STDIN_FILENO, &c, 1) == 1 && c != '\n') password += c;
    // Enter was not echoed, so once the terminal is restored the line break is written by hand.
    if (quiet) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &before);
    err << "\n";
    return true;
}

// The lftp process of the upload under way, for the signal handler; 0 when none runs.
volatile sig_atomic_t gChild = 0;
// The signal (SIGINT or SIGTERM) that asked the upload to stop; 0 when none did.
volatile sig_atomic_t gStopSignal = 0;

// lftp running a script ignores SIGINT: it is asked to stop with SIGTERM either way.
extern "C" void ForwardStopSignal(int signal) {
    // The signal is stored before gChild is read, while RunScript stores gChild before it reads
    // gStopSignal. Whichever comes first, one of the two sees the other's value and passes the
    // stop on. Keep both orders, and keep this function to sig_atomic_t variables and kill(),
    // which may be used in a signal handler.
    gStopSignal = signal;
    // The test matters beyond tidiness: kill() with a pid of 0 would signal the whole process
    // group, this program included.
    if (gChild > 0) ::kill(static_cast<pid_t>(gChild), SIGTERM);
}

// While it lives, SIGINT and SIGTERM stop lftp instead of ending the program at once, so
// that the temporary script is always removed.
class StopSignals {
public:
    // The previous actions are saved, not assumed to be the defaults, so that the destructor can
    // put back whatever was there.
    StopSignals() {
        // Zeroed flags mean no SA_RESTART: a blocking call such as the read() of AskPassword
        // returns when a signal comes, instead of starting again.
        struct sigaction action = {};
        action.sa_handler = ForwardStopSignal;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGINT, &action, &oldInt_);
        ::sigaction(SIGTERM, &action, &oldTerm_);
    }
    // The old handlers come back before the variables are cleared; in the other order a signal
    // arriving in between could leave gStopSignal set for a later upload.
    ~StopSignals() {
        ::sigaction(SIGINT, &oldInt_, nullptr);
        ::sigaction(SIGTERM, &oldTerm_, nullptr);
        gChild = 0;
        gStopSignal = 0;
    }
    // A copy would restore the handlers a second time and clear the variables while the first
    // object is still in use.
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

private:
    struct sigaction oldInt_ = {}, oldTerm_ = {};
};

// A temporary file removed at the end of its scope.
struct TemporaryFile {
    // Empty means that there is nothing to remove. RunScript has WriteTemporaryScript fill it in
    // directly, so the destructor covers each return from there on.
    std::string path;
    ~TemporaryFile() {
        if (!path.empty()) ::unlink(path.c_str());
    }
};

// The exit status of a program stopped by a signal, as the shell gives it.
int StoppedBy(int signal) { return 128 + signal; }

// The words of the command the user runs to trust the server: the options given, then
// --trust-fingerprint.
std::string TrustCommand(const Arguments& args, const std::string& fingerprint) {
    // --dry-run is not carried over, because Run does not call TrustServer in a dry run and the
    // command would then trust nothing.
    std::string command = "zibulons upload";
    for (const char* option : {"--html", "--host"})
        if (args.Has(option))
            command += std::string(" ") + option + " " + ShellWord(args.Value(option));
    // A fingerprint such as AB:12 or SHA256:... contains only characters that ShellWord accepts,
    // so it appears without quotes.
    return command + " --trust-fingerprint " + ShellWord(fingerprint);
}

// Why a run of lftp failed, in French, from what it said.
std::string FailureText(const Arguments& args, const std::string& host, const UploadProgress& p,
                        int code, bool passwordGiven) {
    // The cases go from the most precise to the vaguest: an unknown certificate, an unknown host
    // key, a refused login, then whatever the exit status tells. Each of the first three returns,
    // so the general text is reached only when lftp's output gave none of these causes.
    const std::string scheme = UploadScheme(host), bare = BareHost(host);
    if (!p.untrustedCertificate().empty())
        return "le certificat du serveur " + bare +
               " n'est pas reconnu (il est peut-être signé par le serveur lui-même). Son "
               "empreinte SHA-1 est " +
               p.untrustedCertificate() +
               ". Vérifiez-la auprès de l'hébergeur, puis faites-lui confiance une fois pour "
               "toutes :\n  " +
               TrustCommand(args, p.untrustedCertificate());
    if (p.unknownHostKey()) {
        // The fingerprints are fetched only now, once lftp has refused the key. The list can be
        // empty, and the command shown then carries a placeholder for the user to fill in.
        const std::vector<std::string> prints = HostKeyFingerprints(bare);
        std::string text = "la clé d'hôte du serveur " + bare + " est inconnue.";
        if (prints.empty())
            return text +
                   " Ses empreintes n'ont pas pu être lues (ssh-keyscan) : demandez-les "
                   "à l'hébergeur, puis lancez " +
                   TrustCommand(args, "SHA256:...") + ".";
        // A single fingerprint fits in the sentence; several are listed below it, one per line.
        text +=
            prints.size() == 1 ? " Son empreinte est " + prints[0] + "." : " Ses empreintes sont :";
        if (prints.size() > 1)
            for (const std::string& print : prints) text += "\n  " + print;
        text +=
            "\nVérifiez-la auprès de l'hébergeur, puis faites-lui confiance une fois pour "
            "toutes :";
        // One command per fingerprint: the user runs the one whose fingerprint the host has
        // confirmed.
        for (const std::string& print : prints) text += "\n  " + TrustCommand(args, print);
        return text + "\nElle est alors retenue dans « " + KnownHostsFile() + " ».";
    }
    if (p.loginRefused()) {
        if (scheme == "sftp://" && !passwordGiven)
            return "le serveur " + bare + " a refusé la connexion par clé SSH (« " +
                   p.connectionError() +
                   " »). Ajoutez votre clé à l'agent (ssh-add) ou donnez le mot de passe dans "
                   "la variable d'environnement LFTP_PASSWORD, ou lancez la commande depuis un "
                   "terminal pour le taper.";
        return "le serveur " + bare + " a refusé l'identifiant ou le mot de passe (« " +
               p.connectionError() +
               " »). Vérifiez l'« Identifiant » des réglages et le mot de passe donné dans "
               "LFTP_PASSWORD ou ~/.netrc.";
    }
    // Three ranges share one number: below 0 lftp never ran, above 128 a signal ended it, and the
    // rest is its own exit code. So 143 reads as signal 15 (143 - 128), and 1 as code 1.
    const std::string code_ = code < 0 ? std::string("lftp n'a pas pu être lancé")
                              : code > 128
                                  ? "lftp s'est arrêté avec le signal " + std::to_string(code - 128)
                                  : "lftp s'est arrêté avec le code " + std::to_string(code);
    return "l'envoi a échoué (" + code_ + "). Le serveur " + host +
           " est peut-être injoignable ou muet (lftp abandonne au bout d'environ une minute "
           "sans réponse), ou il a refusé la connexion" +
           (p.connectionError().empty() ? std::string(".")
                                        : " ; lftp a dit : « " + p.connectionError() + " ».");
}

// Runs lftp on `script` (in a temporary file removed at the end), fed to `progress`; its
// exit status, or StoppedBy(signal) when the upload was asked to stop.
int RunScript(const std::string& script, const std::string* password, UploadProgress& progress,
              const Arguments& args, std::ostream& err, bool& stopped) {
    // Declared first so that it outlives the run of lftp, which reads the script from this path;
    // the file goes away on whichever return is taken.
    TemporaryFile temporary;
    if (Status st = WriteTemporaryScript(script, temporary.path); !st) {
        Report(err, args, st.message());
        return -1;
    }
    // A signal may have come before lftp exists, at the password prompt or while the plan was
    // made. Starting lftp would then ignore the user's request.
    stopped = gStopSignal != 0;
    if (stopped) return StoppedBy(gStopSignal);
    // RunLftp returns only with lftp's status, which is too late for gChild; the first callback
    // gives the pid while the process is running.
    const int code = RunLftp(
        temporary.path, password,
        [](pid_t pid) {
            // Must come before the test of gStopSignal, to match the order in ForwardStopSignal.
            // At worst lftp gets SIGTERM twice.
            gChild = pid;
            // A signal that came between the fork and now has not been passed on yet.
            if (gStopSignal != 0) ::kill(pid, SIGTERM);
        },
        [&](const std::string& line) { progress.Feed(line); });
    // Cleared as soon as lftp has ended, because the system may give its pid to another process,
    // which a late signal would then hit.
    gChild = 0;
    // Done for an interrupted or failed run as well, so that Run can still record and sum up the
    // part that went through.
    progress.Finish(code == 0);
    // The user's signal wins over lftp's own status. After Ctrl+C lftp receives SIGTERM, yet the
    // result is 128 + 2 = 130; after SIGTERM it is 128 + 15 = 143.
    stopped = gStopSignal != 0;
    return stopped ? StoppedBy(gStopSignal) : code;
}

int Run(const Arguments& args, std::ostream& out, std::ostream& err) {
    std::string baseHtml;
    // With --html the stored folders are not consulted at all, so the upload does not depend on
    // them.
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
    SiteSettings site;
    // The store itself is not needed, since this command changes no setting; only whether it could
    // be opened counts here.
    if (!OpenSiteSettings(args, err, site)) return kExitBadInput;

    // BaseHTML and --html are folder values in Windows-1252, so they need ToFsPath before they can
    // name a folder on disk.
    Result<PublicationRecord> record = ReadPublicationRecord(ToFsPath(baseHtml));
    if (!record) {
        Report(err, args, record.message());
        return kExitBadInput;
    }
    // The server, login and folder of the settings of today.
    std::string host = UploadHost(site);
    // Replaces the server only: login and remote folder still come from the settings. The check
    // follows, so that a host from either source passes through it.
    if (args.Has("--host")) host = args.Value("--host");
    if (Status st = ValidUploadHost(host); !st) {
        Report(err, args, st.message());
        return kExitBadInput;
    }
    const bool dryRun = args.Has("--dry-run");
    // An empty reason means that the site is up to date. Otherwise a real upload is refused, a dry
    // run only warns and goes on, and --sans-generer silences both.
    const std::string stale = StaleReason(*record, site);
    if (!stale.empty() && !args.Has("--sans-generer")) {
        if (!dryRun) {
            Report(err, args,
                   "le site généré n'est plus à jour : " + stale +
                       ". Relancez la génération (« zibulons generate »), puis l'envoi ; ou "
                       "donnez --sans-generer pour envoyer le site tel qu'il est.");
            return kExitFailed;
        }
        Report(err, args, "attention, le site généré n'est plus à jour : " + stale + ".");
    }
    const std::string scheme = UploadScheme(host);
    // Done before the listing, so that the very run that gives the fingerprint can already
    // connect. A dry run skips it because trusting a server is a lasting change.
    if (args.Has("--trust-fingerprint") && !dryRun) {
        if (UploadStepStatus st = TrustServer(host, args.Value("--trust-fingerprint")); !st) {
            Report(err, args, st.message());
            // The step itself says whether the input was at fault (exit code 2) or the operation
            // failed (exit code 1).
            return st.badInput ? kExitBadInput : kExitFailed;
        }
    }

    // The record is moved away here, so anything that reads it, such as StaleReason, has to come
    // before this line.
    Publication up(std::move(*record), host, site.login, site.remoteFolder);
    // The example server of a new installation is nobody's: never send the site there.
    if (IsExampleUploadHost(host)) {
        // No server is read in this branch: MakePlan(false) plans as if the server held nothing.
        // It also comes before the search for lftp, so this preview works without lftp installed.
        if (dryRun) {
            up.MakePlan(false);
            PrintPlan(up, true, out);
            Report(err, args,
                   "attention, « " + host +
                       " » est le serveur d'exemple : l'envoi serait refusé (plan fait comme si "
                       "le serveur était vide).");
            return kExitDone;
        }
        Report(err, args,
               "le serveur « " + host +
                   " » est celui de l'exemple : indiquez le vôtre (zibulons site --set "
                   "Serveur=ftps://HÔTE) ou donnez --host.");
        return kExitBadInput;
    }
    // Looked for before the password, so that nobody types one for a program that is not there.
    if (FindLftp().empty()) {
        Report(err, args,
               "le programme lftp est introuvable. Installez le paquet Debian « lftp » "
               "(apt-get install lftp).");
        return kExitFailed;
    }

    // The password: lftp's variable, ~/.netrc, or asked on the terminal once for both runs.
    // Over SSH the user's keys come first.
    const char* envPassword = std::getenv("LFTP_PASSWORD");
    std::string password;
    // A variable that is set but empty counts as no password.
    bool havePassword = envPassword && *envPassword;
    const std::string account = site.login + "@" + BareHost(host);
    if (!havePassword && !site.login.empty() && scheme != "sftp://" &&
        !NetrcHasPassword(HostName(host), site.login)) {
        if (!AskPassword(account, password, err)) {
            Report(err, args,
                   "aucun mot de passe pour " + account +
                       " et pas de terminal pour le demander. Donnez-le dans la variable "
                       "d'environnement LFTP_PASSWORD, ou dans ~/.netrc (une ligne « machine " +
                       HostName(host) + " login " + site.login +
                       " password MOT_DE_PASSE », fichier lisible par vous seul), ou lancez la "
                       "commande depuis un terminal.");
            return kExitBadInput;
        }
        havePassword = true;
    }
    // Set only for a password typed here. One from LFTP_PASSWORD or ~/.netrc is not copied into
    // the program; lftp finds it by itself.
    const std::string* given = password.empty() ? nullptr : &password;

    if (scheme == "ftp://" && !dryRun)
        Report(err, args,
               "attention, ftp:// n'est pas chiffré : le mot de passe circule en clair. "
               "Préférez ftps:// ou sftp:// si le serveur les accepte.");

    // Lives until Run returns, so it covers both runs of lftp and the planning between them; no
    // return path needs to restore the handlers.
    StopSignals stopSignals;
    bool stopped = false;
    // First run: the server's folders, for the plan.
    static const UploadPlan kNoPlan;
    for (int attempt = 0;; ++attempt) {
        std::string script;
        // Written again in each round, because it depends on havePassword, which changes between
        // the two.
        if (UploadStepStatus st = up.ListingScript(havePassword, script); !st) {
            Report(err, args, st.message());
            return st.badInput ? kExitBadInput : kExitFailed;
        }
        // A fresh object for each round, so that the refusal seen in the first does not count
        // against the second. Its plan is empty because a listing sends nothing.
        UploadProgress listing(kNoPlan);
        const int code = RunScript(script, given, listing, args, err, stopped);
        if (stopped) {
            Report(err, args, "envoi interrompu avant tout envoi : rien n'a été envoyé.");
            return code;
        }
        if (code == 0) break;
        // Over SSH, the keys refused: the password, asked once on the terminal.
        if (attempt == 0 && listing.loginRefused() && scheme == "sftp://" && !havePassword &&
            !site.login.empty() && AskPassword(account, password, err)) {
            // Also rules out a further prompt, and makes FailureText speak of the password instead
            // of the keys if the second round is refused.
            havePassword = true;
            given = &password;
            continue;
        }
        Report(err, args,
               FailureText(args, host, listing, code, havePassword) +
                   (dryRun ? "" : " Rien n'a été envoyé."));
        return kExitFailed;
    }
    // True because the server has just been listed, unlike the plan for the example server. The
    // plan is made only once, before anything reads it.
    up.MakePlan(true);
    if (dryRun) {
        PrintPlan(up, true, out);
        return kExitDone;
    }
    PrintPlan(up, false, out);
    // Shows the plan before the transfer, which can last long, rather than when the buffer happens
    // to empty.
    out.flush();

    std::string script;
    if (UploadStepStatus st = up.TransferScript(script); !st) {
        Report(err, args, st.message());
        return kExitBadInput;
    }
    // Takes the finished plan, so that what lftp reports can be set against the files expected.
    UploadProgress progress(up.plan());
    // An empty script means that the plan has nothing to send or remove, so a second connection is
    // spared and the upload counts as done.
    if (script.empty()) {
        out << progress.Summary()
            << "\nLe serveur a déjà le site : rien à envoyer ni à supprimer.\n";
        return kExitDone;
    }
    // A signal received since the listing is still in gStopSignal, so RunScript then returns
    // without starting lftp and the upload ends as interrupted.
    const int code = RunScript(script, given, progress, args, err, stopped);
    // What the server confirmed receiving counts, whatever happened after.
    if (Status st = up.RecordSent(progress); !st) Report(err, args, st.message());
    // A failure to record what was sent has been reported just above but does not change the exit
    // code, which speaks of the transfer alone.
    out << progress.Summary() << "\n";
    // Tested before the exit code, because an interruption should give 130 or 143 rather than the
    // general failure code.
    if (stopped) {
        Report(err, args, "envoi interrompu ; le serveur peut n'avoir reçu qu'une partie du site.");
        return code;
    }
    // When nothing at all went through, the connection is the likely cause and FailureText
    // explains it. Once a file was sent or removed the connection evidently worked, so the message
    // points to the failures listed in the summary.
    if (code != 0) {
        Report(err, args,
               progress.filesSent() == 0 && progress.removed() == 0
                   ? FailureText(args, host, progress, code, havePassword)
                   : "l'envoi s'est arrêté avant la fin (lftp s'est arrêté avec le code " +
                         std::to_string(code) + ") : voyez les échecs ci-dessus.");
        return kExitFailed;
    }
    // lftp ending with 0 is not enough: a single file that failed still makes the command end with
    // 1.
    if (!progress.failures().empty()) {
        Report(err, args,
               "des fichiers n'ont pas pu être envoyés ou supprimés : voyez les échecs ci-dessus.");
        return kExitFailed;
    }
    out << "Envoi terminé.\n";
    return kExitDone;
}

}  // namespace

const Command& UploadCommand() {
    // One object for the whole program, built on the first call; the table of options lists each
    // option that Run asks for by name.
    static const Command command{
        "upload",
        "envoie le site généré sur le serveur FTP (lftp)",
        kHelp,
        "envoi terminé",
        "échec de l'envoi (serveur injoignable, muet ou qui refuse l'envoi, fichier non "
        "envoyé) ou site plus à jour",
        "génération absente ou illisible, hôte refusé",
        {{"--dry-run", OptionKind::Flag},
         {"--sans-generer", OptionKind::Flag},
         {"--host", OptionKind::Text},
         {"--html", OptionKind::Folder},
         {"--trust-fingerprint", OptionKind::Text}},
        nullptr,
        Run,
    };
    return command;
}

}  // namespace zib::cli
