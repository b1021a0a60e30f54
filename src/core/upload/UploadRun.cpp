/*
 * Carries an upload through child processes: server trust is settled first, then a `Publication`
 * lists the remote folders, plans and transfers, with scripts run through `RunLftp`. Accepted
 * certificate fingerprints and SSH host keys are appended to files beside the settings store, and
 * `ConnectionFor` reads the fingerprints back or hands over the known_hosts path for each run.
 * Within a `Publication`, `ListingScript` sets the connection and output paths that `MakePlan`
 * uses, and the resulting plan feeds both `TransferScript` and `RecordSent`, so the calls must
 * keep that order. Failures come back as statuses or return codes, often with a French reason
 * built from errno.
 */
#include "core/upload/UploadRun.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "core/settings/SiteConfig.h"
#include "core/settings/StartupSettings.h"
#include "core/util/Errors.h"
#include "core/util/Posix.h"

namespace zib {

namespace {

// Appends `text` to `path`, making the program's folder when needed; false with errno set.
bool AppendTo(const std::string& path, const std::string& text) {
    ::mkdir(UploadConfigFolder().c_str(), 0700);
    // The result of mkdir is ignored because the folder usually exists already; if it is truly
    // missing, this open fails and sets errno. O_APPEND keeps the lines already in the file.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const int e = WriteFull(fd, text.data(), text.size());
    if (e != 0) {
        ::close(fd);
        // Restored after close, which may itself change errno: callers turn errno into the reason
        // they show.
        errno = e;
        return false;
    }
    // A write error can surface only at close, so its result counts too.
    return ::close(fd) == 0;
}

// Runs `argv` (no shell) with its standard output into `outPath` and its error output
// discarded; its exit status, or -1 when it could not run.
int RunToFile(const std::vector<std::string>& argv, const std::string& outPath) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int null = ::open("/dev/null", O_RDWR);
        // `_exit` ends the child without running the parent's exit handlers or flushing stdio
        // buffers copied by fork. 127 is also the status when execvp fails, so a missing program
        // looks like a failed run.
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
    // A signal may interrupt the wait; trying again avoids leaving a zombie and reading a status
    // that was not filled in.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string TemporaryFolder() {
    const char* tmpdir = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset; otherwise the files would land in the root folder.
    return tmpdir && *tmpdir ? tmpdir : "/tmp";
}

// The host keys of the SSH server `host` ("h[:port]"), one known_hosts line each, with
// their fingerprints in the same order; false when ssh-keyscan found none.
bool ScanHostKeys(const std::string& host, std::vector<std::string>& keys,
                  std::vector<std::string>& fingerprints) {
    std::string name = host, port = "22";
    // A bracketed IPv6 address has colons of its own, so the port is looked for after the bracket:
    // "[::1]:2222" has `]` at index 4, giving port "2222" from index 6 and name "::1".
    if (!name.empty() && name[0] == '[') {
        const auto close = name.find(']');
        if (close + 1 < name.size()) port = name.substr(close + 2);
        name = name.substr(1, close - 1);
    } else if (const auto colon = name.find(':'); colon != std::string::npos) {
        port = name.substr(colon + 1);
        name.erase(colon);
    }
    // mkostemp replaces the X's in place, so `file` holds the real name afterwards.
    std::string file = TemporaryFolder() + "/zibulons-keys-XXXXXX";
    const int fd = ::mkostemp(file.data(), O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    // Deletes the key file and its ".l" companion on every return below, including a failed scan.
    // It keeps its own copy of the path.
    struct Remove {
        std::string path;
        ~Remove() {
            ::unlink(path.c_str());
            ::unlink((path + ".l").c_str());
        }
    } remove{file};
    // `-T 15` limits the wait for the server to 15 seconds, and `--` keeps a name starting with a
    // dash from being read as an option.
    if (RunToFile({"ssh-keyscan", "-T", "15", "-p", port, "--", name}, file) != 0) return false;
    // ssh-keygen lists the fingerprints in the order of the keys.
    RunToFile({"ssh-keygen", "-l", "-E", "sha256", "-f", file}, file + ".l");
    std::istringstream lines(ReadWhole(file)), prints(ReadWhole(file + ".l"));
    std::string line, print;
    while (std::getline(lines, line)) {
        // Comment and empty lines have no fingerprint line, so they are skipped before one is read
        // from `prints`; otherwise the pairs would shift.
        if (line.empty() || line[0] == '#') continue;
        // Stopping when the fingerprints run out keeps both vectors the same length, which
        // `TrustHostKey` relies on when it indexes them together.
        if (!std::getline(prints, print)) break;
        std::istringstream words(print);
        std::string bits, found;
        // The fingerprint is the second word: "256 SHA256:abc host (ED25519)" gives `bits` "256"
        // and `found` "SHA256:abc".
        words >> bits >> found;
        keys.push_back(line);
        fingerprints.push_back(found);
    }
    return !keys.empty();
}

}  // namespace

std::string FindLftp() {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        // An empty element of PATH means the current folder, by POSIX convention.
        std::string candidate = (dir.empty() ? "." : dir) + "/lftp";
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

std::string UploadConfigFolder() {
    std::string store = UserSettingsStorePath();
    // The final slash is kept, so file names can be appended directly: "/a/b/store" gives "/a/b/".
    // Without any slash, npos + 1 wraps to 0 and the result is empty.
    return store.substr(0, store.rfind('/') + 1);
}

std::string TrustedCertificatesFile() { return UploadConfigFolder() + "certificats-de-confiance"; }
std::string KnownHostsFile() { return UploadConfigFolder() + "known_hosts"; }

std::string BareHost(std::string host) {
    if (auto scheme = host.find("://"); scheme != std::string::npos) host.erase(0, scheme + 3);
    return host;
}

std::string HostName(std::string host) {
    host = BareHost(std::move(host));
    // The count is the index of `]` less one: "[::1]:21" has it at 4, so three characters, "::1",
    // are taken.
    if (!host.empty() && host[0] == '[') return host.substr(1, host.find(']') - 1);
    return host.substr(0, host.find(':'));
}

bool IsExampleUploadHost(const std::string& host) { return IsExampleHost(HostName(host)); }

std::vector<std::string> TrustedFingerprints(const std::string& host) {
    std::vector<std::string> out;
    std::ifstream in(TrustedCertificatesFile());
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string h, fingerprint;
        // The host must match exactly, port included: trust given to "h:2121" does not extend to
        // "h". Incomplete lines and malformed fingerprints are passed over.
        if (words >> h >> fingerprint && h == host && ValidFingerprint(fingerprint))
            out.push_back(fingerprint);
    }
    return out;
}

std::vector<std::string> HostKeyFingerprints(const std::string& host) {
    std::vector<std::string> keys, fingerprints;
    // The result can be ignored, since a failed scan leaves `fingerprints` empty.
    ScanHostKeys(host, keys, fingerprints);
    return fingerprints;
}

Status TrustHostKey(const std::string& host, const std::string& fingerprint) {
    std::vector<std::string> keys, fingerprints;
    // The server is scanned afresh, so the key line that gets stored comes from this scan and must
    // match the fingerprint the caller accepted.
    if (!ScanHostKeys(host, keys, fingerprints))
        return Status::Fail("impossible d'obtenir les clés d'hôte du serveur " + host +
                            " (ssh-keyscan, du paquet Debian « openssh-client »)");
    // Collects the fingerprints that did not match, so that a refusal can list what the server
    // presented.
    std::string shown;
    for (std::size_t k = 0; k < keys.size(); ++k) {
        if (fingerprints[k] == fingerprint) {
            if (!AppendTo(KnownHostsFile(), keys[k] + "\n"))
                return Status::Fail("impossible d'écrire « " + KnownHostsFile() +
                                    " » : " + FrenchReason(errno));
            return Status::Ok();
        }
        shown += "\n  " + fingerprints[k];
    }
    return Status::Fail("le serveur " + host + " ne présente aucune clé d'empreinte « " +
                        fingerprint + " » ; il présente :" + shown);
}

UploadStepStatus TrustServer(const std::string& host, std::string fingerprint) {
    const std::string scheme = UploadScheme(host);
    const std::string bareHost = BareHost(host);
    if (scheme == "ftps://") {
        // Stored fingerprints are compared as plain text, so letters are put in upper case before
        // the check, the duplicate search and the write.
        for (char& c : fingerprint)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (!ValidFingerprint(fingerprint))
            return {Status::Fail("l'empreinte « " + fingerprint +
                                 " » n'est pas valable : donnez l'empreinte SHA-1 du certificat "
                                 "telle que lftp l'affiche (20 octets en hexadécimal séparés par "
                                 "« : »)."),
                    true};
        // A fingerprint already on file for this host is a success and adds no second line.
        const auto known = TrustedFingerprints(bareHost);
        for (const std::string& k : known)
            if (k == fingerprint) return {};
        if (!AppendTo(TrustedCertificatesFile(), bareHost + " " + fingerprint + "\n"))
            return {Status::Fail("impossible d'écrire « " + TrustedCertificatesFile() +
                                 " » : " + FrenchReason(errno) + "."),
                    false};
        return {};
    }
    if (scheme == "sftp://") {
        // Case is left alone here because base64 distinguishes it. White space is refused, as a
        // fingerprint is a single word.
        if (fingerprint.rfind("SHA256:", 0) != 0 ||
            fingerprint.find_first_of(" \t\n") != std::string::npos)
            return {Status::Fail("l'empreinte « " + fingerprint +
                                 " » n'est pas valable : donnez l'empreinte de la clé d'hôte "
                                 "(SHA256:...)."),
                    true};
        // `TrustHostKey` leaves its messages without a final period, which is added here.
        if (Status st = TrustHostKey(bareHost, fingerprint); !st)
            return {Status::Fail(st.message() + "."), false};
        return {};
    }
    return {Status::Fail("ftp:// n'est pas chiffré : il n'y a pas d'empreinte à retenir."), true};
}

Status WriteTemporaryScript(const std::string& text, std::string& path) {
    std::string file = TemporaryFolder() + "/zibulons-upload-XXXXXX";
    const int fd = ::mkostemp(file.data(), O_CLOEXEC);
    if (fd < 0)
        return Status::Fail("impossible de créer le script temporaire : " + FrenchReason(errno) +
                            ".");
    int writeError = WriteFull(fd, text.data(), text.size());
    // The first error is the one reported: a failure of close counts only when the write
    // succeeded.
    if (::close(fd) != 0 && writeError == 0) writeError = errno;
    if (writeError != 0) {
        ::unlink(file.c_str());
        return Status::Fail(
            "impossible d'écrire le script temporaire : " + FrenchReason(writeError) + ".");
    }
    // Set only on success; from here on, deleting the file is up to the caller.
    path = std::move(file);
    return Status::Ok();
}

LftpConnection ConnectionFor(const std::string& host, const std::string& user, bool envPassword) {
    LftpConnection c;
    c.host = host;
    c.user = user;
    c.envPassword = envPassword;
    const std::string scheme = UploadScheme(host);
    // Read from the file at each call, so a fingerprint trusted a moment ago applies to the next
    // connection.
    if (scheme == "ftps://") c.trustedFingerprints = TrustedFingerprints(BareHost(host));
    if (scheme == "sftp://") c.knownHosts = KnownHostsFile();
    return c;
}

bool NetrcHasPassword(const std::string& hostName, const std::string& login) {
    std::ifstream in(HomeFolder() + "/.netrc");
    std::string word, machine;
    bool inEntry = false, loginMatches = false;
    // Words, as lftp reads them: "machine NAME", "default", "login NAME", "password WORD".
    while (in >> word) {
        if (word == "machine" || word == "default") {
            if (word == "machine") in >> machine;
            // A "default" entry applies to any host. Each new entry also resets the login match,
            // so a login from one entry cannot validate another's password.
            inEntry = word == "default" || machine == hostName;
            loginMatches = login.empty();
        } else if (word == "login") {
            std::string name;
            in >> name;
            // Order matters within an entry: when a login is asked for, a password counts only if
            // the matching login came before it.
            if (inEntry) loginMatches = login.empty() || name == login;
        } else if (word == "password") {
            // The password is consumed as a word, so one spelled "machine" or "login" is not taken
            // for a keyword.
            std::string secret;
            in >> secret;
            if (inEntry && loginMatches) return true;
        }
    }
    return false;
}

int RunLftp(const std::string& scriptPath, const std::string* password,
            const std::function<void(pid_t)>& started,
            const std::function<void(const std::string&)>& line) {
    const std::string lftp = FindLftp();
    if (lftp.empty()) return -1;
    std::string stdbuf;
    for (const char* candidate : {"/usr/bin/stdbuf", "/bin/stdbuf"})
        if (::access(candidate, X_OK) == 0) {
            stdbuf = candidate;
            break;
        }
    int fds[2];
    // Both ends close on exec, but the copies made by dup2 stay open. lftp thus holds the pipe
    // only as its output and error, and the end of the stream can be seen once those close.
    if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDONLY);
        if (null < 0) ::_exit(127);
        ::dup2(null, 0);
        ::dup2(fds[1], 1);
        ::dup2(fds[1], 2);
        // The default actions: lftp stops on SIGTERM whatever its parent does with it.
        ::signal(SIGINT, SIG_DFL);
        ::signal(SIGTERM, SIG_DFL);
        // Set in the child after the fork, so the parent's environment does not change and the
        // password is absent from the argument list.
        if (password) ::setenv("LFTP_PASSWORD", password->c_str(), 1);
        // stdbuf replaces itself with lftp, so `pid` remains lftp's process. If this exec fails,
        // control falls through to lftp run directly.
        if (!stdbuf.empty())
            ::execl(stdbuf.c_str(), "stdbuf", "-oL", lftp.c_str(), "-f", scriptPath.c_str(),
                    static_cast<char*>(nullptr));
        ::execl(lftp.c_str(), "lftp", "-f", scriptPath.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        return -1;
    }
    // Called before any output is read. The process is reaped only after the read loop, so its id
    // cannot be reused while output is still coming.
    if (started) started(pid);
    std::string pending;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        pending.append(buffer, static_cast<std::size_t>(n));
        // A read may end in the middle of a line, and the remainder waits in `pending`: "ab\ncd"
        // then "e\n" gives "ab" and "cde".
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
            if (line) line(pending.substr(0, end));
            pending.erase(0, end + 1);
        }
    }
    // Delivers a last line that had no newline.
    if (!pending.empty() && line) line(pending);
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // The shell's convention: a run stopped by SIGTERM (15) returns 143.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Publication::Publication(PublicationRecord record, std::string host, std::string user,
                         std::string remoteFolder, UploadLimits limits)
    : record_(std::move(record)),
      host_(std::move(host)),
      user_(std::move(user)),
      remoteFolder_(std::move(remoteFolder)),
      limits_(limits) {
    // Computed from the members, since the constructor's arguments have been moved from by now.
    destination_ = DestinationKey(host_, user_, remoteFolder_);
    folders_ = ListingFolders(record_);
}

Publication::~Publication() {
    if (listingFolder_.empty()) return;
    // rmdir removes only an empty folder, so the listings go first.
    for (const std::string& output : outputs_) ::unlink(output.c_str());
    ::rmdir(listingFolder_.c_str());
}

UploadStepStatus Publication::ListingScript(bool envPassword, std::string& script) {
    connection_ = ConnectionFor(host_, user_, envPassword);
    if (Status st = CheckConnection(connection_); !st) return {st, true};
    // The folder is created once and reused if the listing is prepared again.
    if (listingFolder_.empty()) {
        std::string folder = TemporaryFolder() + "/zibulons-liste-XXXXXX";
        if (!::mkdtemp(folder.data()))
            return {Status::Fail(
                        "impossible de créer le dossier temporaire : " + FrenchReason(errno) + "."),
                    false};
        listingFolder_ = folder;
    }
    // Listings of an earlier run must go: `MakePlan` takes a missing file to mean an unreadable
    // folder, and a stale one would pass for a fresh answer.
    for (const std::string& output : outputs_) ::unlink(output.c_str());
    outputs_.clear();
    // Files are named by index, so `outputs_[k]` belongs to `folders_[k]` and no remote name has
    // to be a valid local one.
    for (std::size_t k = 0; k < folders_.size(); ++k)
        outputs_.push_back(listingFolder_ + "/" + std::to_string(k));
    if (listingFolder_.find_first_of("\"\\\n\r\t") != std::string::npos)
        return {Status::Fail("le dossier temporaire « " + listingFolder_ +
                             " » contient un guillemet ou une barre oblique inverse."),
                false};
    script = zib::ListingScript(connection_, limits_, remoteFolder_, folders_, outputs_);
    return {};
}

const UploadPlan& Publication::MakePlan(bool listed) {
    std::map<std::string, RemoteFolder> remote;
    // Without a listing, `remote` stays empty and the plan rests on the local site and the sent
    // record.
    if (listed)
        for (std::size_t k = 0; k < folders_.size() && k < outputs_.size(); ++k) {
            std::ifstream in(outputs_[k], std::ios::binary);
            // No output file: the folder could not be read (the server lacks it).
            if (!in) {
                remote[folders_[k]] = RemoteFolder{true, {}};
                continue;
            }
            const std::string text((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
            remote[folders_[k]] = ParseListing(text);
        }
    plan_ = zib::MakePlan(record_, ReadLocalSite(record_), remote, ReadSentRecord(destination_));
    // Set after the planning call, whose result replaces the whole of `plan_`. The transfer thus
    // uses the same connection as the listing.
    plan_.connection = connection_;
    plan_.remoteFolder = remoteFolder_;
    return plan_;
}

UploadStepStatus Publication::TransferScript(std::string& script) {
    script.clear();
    // An empty script with a success status tells the caller there is nothing to run.
    if (plan_.send.empty() && plan_.remove.empty()) return {};
    if (Status st = zib::TransferScript(plan_, limits_, script); !st) return {st, true};
    return {};
}

Status Publication::RecordSent(const UploadProgress& progress) {
    // `plan_` must still be the plan that was transferred; calling `MakePlan` again beforehand
    // would pair the progress with another plan.
    return WriteSentRecord(destination_, RecordAfter(plan_, progress.sentOk()));
}

}  // namespace zib
