#pragma once
// The steps that come before running lftp on the upload script, shared by the command line
// and the main window: reading the script of the site's folder, trusting a server (the
// certificate fingerprints and SSH host keys the webmaster accepted, kept beside the
// settings store), and building the script that actually runs.

#include <string>
#include <vector>

#include "core/upload/LftpScript.h"
#include "core/util/Status.h"

namespace zib {

// Put at the head of the script that runs: a connection that fails or stays silent is tried
// again twice, each try given up after 15 seconds without an answer, so that an unreachable
// or silent server ends the upload within about a minute.
extern const char* const kLftpTimeLimits;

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

// Reads and parses the upload script of the site folder `baseHtml` (path on disk, ending in
// '/'): `plan` and `script` hold what it says. The reasons name the script's path.
UploadStepStatus LoadUploadScript(const std::string& baseHtml, UploadPlan& plan,
                                  std::string& script);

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

// Completes `plan` for this run (the password through the environment when `envPassword`,
// the trusted certificates, the program's known_hosts) and gives the script that runs: the
// time limits, the trace of each command as it goes, then the upload script.
UploadStepStatus BuildRunScript(UploadPlan& plan, bool envPassword, std::string& run);

// Writes `text` into a new temporary file readable only by its owner; its path in `path`.
Status WriteTemporaryScript(const std::string& text, std::string& path);

}  // namespace zib
