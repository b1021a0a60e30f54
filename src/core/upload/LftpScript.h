#pragma once
// The pieces of the scripts lftp runs for an upload: the connection to the server and the
// quoting of every name, so that a script does exactly what it says whatever a catalogue
// text holds. No password is ever written: lftp takes the login from its own sources
// (~/.netrc, bookmarks) or from its environment (LFTP_PASSWORD).
//
// The connection is encrypted unless plain FTP is chosen by its scheme: a host without a
// scheme, or "ftps://", is FTP with explicit TLS (AUTH TLS, certificate checked),
// "sftp://" is SSH's file transfer (host key checked), "ftp://" is plain FTP.

#include <string>
#include <string_view>
#include <vector>

#include "core/util/Status.h"

namespace zib {

// How long lftp waits for a server: a connection that fails or stays silent is tried again
// `maxRetries` times, each try given up after `timeoutSeconds` without an answer, so that an
// unreachable or silent server ends the upload within about a minute.
struct UploadLimits {
    int maxRetries = 2;  // at least 1: lftp takes 0 for "without end"
    int timeoutSeconds = 15;
    int reconnectBaseSeconds = 5;
    int reconnectMultiplier = 1;
    int dnsTimeoutSeconds = 15;
    // The "set net:..." lines.
    std::string Script() const;
};

// The server and how to log in.
struct LftpConnection {
    std::string host;  // "ftps://h", "127.0.0.1:2121" (TLS), "sftp://h:22", "ftp://h"
    std::string user;  // the login name; empty: lftp's own sources
    // The password comes from LFTP_PASSWORD (open --env-password). Without it, an SFTP
    // login is made with the user's SSH keys only.
    bool envPassword = false;
    // The certificates of these SHA-1 fingerprints ("AB:12:...", as lftp shows them) are
    // trusted; SSH's host keys are checked against this known_hosts file instead of the
    // user's.
    std::vector<std::string> trustedFingerprints;
    std::string knownHosts;
};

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

// Whether `s` holds a control character (below 32, or DEL), which no name, folder or login
// given to lftp may hold.
bool HasControl(std::string_view s);

// Refuses a connection whose host, login, fingerprint or known_hosts file could change
// what lftp does.
Status CheckConnection(const LftpConnection& connection);
// The head of every script: the limits, the trace of each command, the settings of the
// scheme, "open", and a first command that connects ("cd /"), with cmd:fail-exit on, so
// that a server that cannot be reached or refuses the login ends lftp at once. The
// connection must have passed CheckConnection.
std::string ConnectionScript(const LftpConnection& connection, const UploadLimits& limits);

// The path on the server of `sub` ("sons/", "index.html", "" for the folder itself) in the
// site's folder `folder` (a setting: "/", "/www", "www/"): "/sons/", "/www/index.html".
std::string RemoteFolderPath(const std::string& folder, const std::string& sub);

}  // namespace zib
