#pragma once
// The steps of an upload, shared by the command line and the main window: trusting a
// server (the certificate fingerprints and SSH host keys the webmaster accepted, kept
// beside the settings store), the two runs of lftp (a listing of the server, then the
// transfer of the plan made from it, see UploadPlan.h) and what the server confirmed
// receiving, kept per destination.

#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/generation/PublicationRecord.h"
#include "core/upload/LftpScript.h"
#include "core/upload/UploadPlan.h"
#include "core/upload/UploadProgress.h"
#include "core/util/Status.h"

namespace zib {

// The lftp program on PATH, or "" when there is none.
std::string FindLftp();

// The folder of the program's own files beside its settings store ("~/.config/zibulons/").
std::string UploadConfigFolder();
// The file of certificate fingerprints trusted by the webmaster: one "HOST FINGERPRINT" a line.
std::string TrustedCertificatesFile();
// The known_hosts file of the program's SSH connections.
std::string KnownHostsFile();

// The host setting without its scheme ("127.0.0.1:2121"): the key of trusted fingerprints.
std::string BareHost(std::string host);
// The host name of a host setting, without its scheme, port or brackets.
std::string HostName(std::string host);
// True when the plan's server is the example server of a new installation, nobody's.
bool IsExampleUploadHost(const std::string& host);

// The fingerprints trusted for `host` (without scheme).
std::vector<std::string> TrustedFingerprints(const std::string& host);

// The outcome of a step that can fail: the French reason, and whether the input was at fault
// (a missing or malformed script, a bad host or fingerprint) rather than the machine.
struct UploadStepStatus {
    Status status = Status::Ok();
    bool badInput = false;
    explicit operator bool() const { return status.ok(); }
    const std::string& message() const { return status.message(); }
};

// Trusts the server of `host` (a host setting) once for all: for ftps://, the certificate
// of SHA-1 fingerprint `fingerprint` as lftp shows it (either case); for sftp://, the host
// key of fingerprint "SHA256:..." that ssh-keyscan finds on the server.
UploadStepStatus TrustServer(const std::string& host, std::string fingerprint);
// Adds to the program's known_hosts file the host key of the SSH server `host` ("h[:port]")
// whose fingerprint is `fingerprint` ("SHA256:..."); the French reason otherwise.
Status TrustHostKey(const std::string& host, const std::string& fingerprint);
// The SHA256 fingerprints ("SHA256:...") of the host keys the SSH server `host` ("h[:port]")
// presents, as ssh-keyscan and ssh-keygen give them; empty when none could be read.
std::vector<std::string> HostKeyFingerprints(const std::string& host);

// The connection to `host` as `user` for this run: the password through the environment
// when `envPassword`, the trusted certificates, the program's known_hosts.
LftpConnection ConnectionFor(const std::string& host, const std::string& user, bool envPassword);

// True when ~/.netrc gives lftp a password for `hostName` (no port) and `login` (any login
// when empty).
bool NetrcHasPassword(const std::string& hostName, const std::string& login);

// Writes `text` into a new temporary file readable only by its owner; its path in `path`.
Status WriteTemporaryScript(const std::string& text, std::string& path);

// Runs lftp on the script file `scriptPath`, without a shell, its standard output and error
// merged and read line by line (line-buffered through stdbuf when there is one): `line` is
// called for each. `password`, when not null, reaches lftp through LFTP_PASSWORD only;
// otherwise LFTP_PASSWORD is left as the environment has it. `started` receives lftp's
// process (to stop it). Returns lftp's exit code, 128 + the signal that ended it, or -1
// when it could not be started.
int RunLftp(const std::string& scriptPath, const std::string* password,
            const std::function<void(pid_t)>& started,
            const std::function<void(const std::string&)>& line);

// One upload from the record of a generation to the destination of today's settings, step
// by step, for whichever runs lftp (the command line waits for it, the window follows it
// in the background):
//
//     Publication up(record, host, user, remoteFolder);
//     up.ListingScript(envPassword, script);  ... lftp runs it ...
//     up.MakePlan(lftpEndedWell);             // the server's folders read, or not
//     up.TransferScript(script);              ... lftp runs it, fed to an UploadProgress ...
//     up.RecordSent(progress);                // what the server confirmed receiving
class Publication {
public:
    Publication(PublicationRecord record, std::string host, std::string user,
                std::string remoteFolder, UploadLimits limits = {});
    ~Publication();
    Publication(const Publication&) = delete;
    Publication& operator=(const Publication&) = delete;

    const std::string& host() const { return host_; }

    // The script that lists the server's folders (into a private temporary folder, removed
    // with this object).
    UploadStepStatus ListingScript(bool envPassword, std::string& script);
    // The plan, from the listings when `listed` (the listing run ended well), else as if
    // the server were empty (a dry run that could not connect).
    const UploadPlan& MakePlan(bool listed);
    const UploadPlan& plan() const { return plan_; }
    // The script that carries the plan out; nothing to run when the plan sends and removes
    // nothing (`script` is then empty).
    UploadStepStatus TransferScript(std::string& script);
    // Keeps what the server confirmed receiving, for the next upload to this destination.
    Status RecordSent(const UploadProgress& progress);

private:
    PublicationRecord record_;
    std::string host_, user_, remoteFolder_, destination_;
    UploadLimits limits_;
    LftpConnection connection_;
    std::string listingFolder_;  // the temporary folder of the listings
    std::vector<std::string> folders_, outputs_;
    UploadPlan plan_;
};

}  // namespace zib
