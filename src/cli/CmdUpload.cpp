// zibulons upload: sends the last generated site to the server with lftp.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>

#include "cli/Cli.h"
#include "cli/CliSupport.h"
#include "core/text/Cp1252.h"
#include "core/upload/LftpScript.h"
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
    "Code de retour : 0 envoi terminé, 1 échec de l'envoi, 2 mauvais usage ou script absent.\n";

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

}  // namespace

int RunUpload(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    bool dryRun = false;
    std::string host, html;
    bool haveHtml = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            out << kHelp;
            return 0;
        } else if (a == "--dry-run") {
            dryRun = true;
        } else if ((a == "--host" || a == "--html") && i + 1 < args.size()) {
            (a == "--host" ? host : html) = args[++i];
            if (a == "--html") haveHtml = true;
        } else if (a.rfind("--host=", 0) == 0) {
            host = a.substr(7);
        } else if (a.rfind("--html=", 0) == 0) {
            html = a.substr(7);
            haveHtml = true;
        } else {
            err << "zibulons upload : argument inattendu « " << a << " ».\n\n" << kHelp;
            return 2;
        }
    }

    std::string error, baseHtml;
    if (haveHtml) {
        if (!FolderFromArgument(html, baseHtml, error)) {
            err << "zibulons upload : " << error << "\n";
            return 2;
        }
    } else {
        Folders folders;
        if (!StoredFolders(folders, error)) {
            err << "zibulons upload : " << error << "\n";
            return 2;
        }
        baseHtml = folders.BaseHTML;
    }

    const std::string scriptPath = ToFsPath(baseHtml) + kUploadScriptName;
    std::ifstream in(scriptPath, std::ios::binary);
    if (!in) {
        err << "zibulons upload : le script d'envoi « " << scriptPath
            << " » est introuvable : lancez d'abord « zibulons generate ».\n";
        return 2;
    }
    std::string script((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    UploadPlan plan;
    if (Status st = ParseLftpScript(script, plan); !st) {
        err << "zibulons upload : " << scriptPath << " : " << st.message() << "\n";
        return 2;
    }
    if (!host.empty()) {
        if (!ValidUploadHost(host, error)) {
            err << "zibulons upload : " << error << "\n";
            return 2;
        }
        plan.host = host;
    }
    if (Status st = BuildLftpScript(plan, script); !st) {
        err << "zibulons upload : " << st.message() << "\n";
        return 2;
    }

    if (dryRun) {
        PrintPlan(plan, out);
        return 0;
    }

    const std::string lftp = FindLftp();
    if (lftp.empty()) {
        err << "zibulons upload : le programme lftp est introuvable. Installez le paquet Debian "
               "« lftp » (apt-get install lftp).\n";
        return 1;
    }

    // The script actually run shows each command as it goes.
    std::string tmpl =
        (std::getenv("TMPDIR") ? std::string(std::getenv("TMPDIR")) : std::string("/tmp")) +
        "/zibulons-upload-XXXXXX";
    int fd = ::mkstemp(tmpl.data());
    if (fd < 0) {
        err << "zibulons upload : impossible de créer un fichier temporaire : " << ErrnoText(errno)
            << "\n";
        return 1;
    }
    const std::string traced = "set cmd:trace yes\n" + script;
    bool written = ::write(fd, traced.data(), traced.size()) == static_cast<ssize_t>(traced.size());
    ::close(fd);
    if (!written) {
        ::unlink(tmpl.c_str());
        err << "zibulons upload : impossible d'écrire le script temporaire.\n";
        return 1;
    }

    out << "Envoi vers " << plan.host << " : " << plan.remove.size() << " son(s) à supprimer, "
        << plan.upload.size() << " son(s) à envoyer, puis les pages.\n";
    out.flush();
    pid_t pid = ::fork();
    if (pid == 0) {
        ::execl(lftp.c_str(), "lftp", "-f", tmpl.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    if (pid > 0) ::waitpid(pid, &status, 0);
    ::unlink(tmpl.c_str());
    if (pid < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        err << "zibulons upload : l'envoi a échoué (lftp s'est terminé avec le code "
            << (pid > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1) << ").\n";
        return 1;
    }
    out << "Envoi terminé.\n";
    return 0;
}

}  // namespace zib::cli
