#pragma once
// The upload script for lftp, written beside the generated site: it removes from the
// server the clips that are no longer published, uploads the published clips and then the
// HTML pages. File names are quoted so that the script does exactly what it says,
// whatever a catalogue text holds. No password is ever written: lftp takes the login from
// its own sources (~/.netrc, bookmarks) or from its environment (LFTP_PASSWORD).
//
// The connection is encrypted unless plain FTP is chosen by its scheme: a host without a
// scheme, or "ftps://", is FTP with explicit TLS (AUTH TLS, certificate checked),
// "sftp://" is SSH's file transfer (host key checked), "ftp://" is plain FTP.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/Status.h"

namespace zib {

struct UploadPlan {
    std::string host;                    // "ftps://h", "127.0.0.1:2121" (TLS), "sftp://h:22"
    std::string user;                    // the login name; empty: lftp's own sources
    std::string remoteSounds = "/sons";  // the server's folder of clips
    std::string localWav;                // the WAV folder (path on disk, UTF-8)
    std::string localHtml;               // the site's folder (path on disk, UTF-8)
    std::vector<std::string> remove;     // clip file names to remove (UTF-8)
    std::vector<std::string> upload;     // clip file names to upload (UTF-8)
    // Clips left out because their record breaks the catalogue's rules, each as one text
    // (UTF-8, control characters made visible) naming it and the reason. Written into the
    // script as comments, so that a dry run shows them; nothing is done with them.
    std::vector<std::string> skipped;
    // Set by the upload for the run only, never written by the generation nor read back:
    // the password comes from LFTP_PASSWORD; the certificates of these SHA-1 fingerprints
    // ("AB:12:...", as lftp shows them) are trusted; SSH's host keys are checked against
    // this known_hosts file instead of the user's.
    bool envPassword = false;
    std::vector<std::string> trustedFingerprints;
    std::string knownHosts;
    bool operator==(const UploadPlan&) const = default;
};

// The name of the script in the site's folder.
inline constexpr const char* kUploadScriptName = "upload.lftp";

// One argument for lftp's command parser: in double quotes, with '"' and '\' escaped.
std::string LftpQuote(const std::string& text);

// Checks a host setting: a host name or IPv4 address, or [IPv6], with an optional
// ":port", optionally preceded by "ftps://" (the default), "sftp://" or "ftp://".
// Fails with a French reason otherwise.
Status ValidUploadHost(const std::string& host);

// The scheme of a host setting: "ftps://" (also for a host without one), "sftp://" or
// "ftp://".
std::string UploadScheme(const std::string& host);
// True for a certificate fingerprint as lftp shows it: 20 bytes in hexadecimal, separated
// by ':'.
bool ValidFingerprint(const std::string& fingerprint);

// The whole script (UTF-8). Fails when the host is not valid, or a name is no plain file
// name of its folder (empty, "/", "." or "..", a control character: the catalogue's rule).
Status BuildLftpScript(const UploadPlan& plan, std::string& script);
// For a plan whose names to remove are too many to hold as texts (one per clip no longer
// published), the same script in two steps: `plan.remove` is left aside and name i (UTF-8)
// is returned by `removeName(i, scratch)`, for i from 0 to removeCount - 1, in that order;
// the text returned may live in `scratch` and need only last until the next call.
// CheckLftpPlan refuses what BuildLftpScript refuses; WriteLftpScript, for a plan that
// passed the check, hands the script's text to `put` piece by piece.
using LftpNames = std::function<std::string_view(std::size_t, std::string& scratch)>;
Status CheckLftpPlan(const UploadPlan& plan, std::size_t removeCount, const LftpNames& removeName);
void WriteLftpScript(const UploadPlan& plan, std::size_t removeCount, const LftpNames& removeName,
                     const std::function<void(std::string_view)>& put);

// Reads back a script written by BuildLftpScript (for --dry-run and --host).
Status ParseLftpScript(const std::string& script, UploadPlan& plan);

}  // namespace zib
