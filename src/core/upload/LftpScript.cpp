#include "core/upload/LftpScript.h"

#include <cctype>

namespace zib {

// The bytes are read as unsigned so that UTF-8 bytes from 128 up are not taken for negative values
// below 32. A line break is the case that matters most: the script is read line by line, so one
// inside a value would start a new command.
bool HasControl(std::string_view s) {
    for (unsigned char c : s)
        if (c < 32 || c == 127) return true;
    return false;
}

namespace {

// The scheme at the start of a host setting ("sftp://"...), "" when it has none.
std::string_view SchemeOf(const std::string& host) {
    for (std::string_view scheme : {"ftp://", "ftps://", "sftp://"})
        if (host.compare(0, scheme.size(), scheme) == 0) return scheme;
    return {};
}

// Splits a host setting without a scheme into name and port ("" when absent).
bool SplitBareHost(const std::string& host, std::string& name, std::string& port) {
    // An IPv6 address holds colons itself, so the port is looked for only after the closing
    // bracket: "[::1]:2121" gives the name "[::1]", brackets kept, and the port "2121".
    if (!host.empty() && host[0] == '[') {
        auto close = host.find(']');
        if (close == std::string::npos) return false;
        name = host.substr(0, close + 1);
        std::string rest = host.substr(close + 1);
        if (rest.empty()) {
            port.clear();
            return true;
        }
        if (rest[0] != ':') return false;
        port = rest.substr(1);
        return !port.empty();
    }
    // Without a colon, `colon` is npos and substr takes the whole text as the name. "h:" is
    // refused, since a colon announces a port; "a:b:c" gives the port "b:c", which ValidUploadHost
    // then rejects for its characters.
    auto colon = host.find(':');
    name = host.substr(0, colon);
    port = colon == std::string::npos ? "" : host.substr(colon + 1);
    return colon == std::string::npos || !port.empty();
}

// Splits a host setting into name and port ("" when absent); a scheme stays in the name.
bool SplitHost(const std::string& host, std::string& name, std::string& port) {
    const std::string_view scheme = SchemeOf(host);
    const bool ok = SplitBareHost(host.substr(scheme.size()), name, port);
    name.insert(0, scheme);
    return ok;
}

// One argument for lftp's command parser, appended to `out`.
void AppendQuoted(std::string& out, std::string_view text) {
    out.push_back('"');
    std::size_t from = 0;
    for (std::size_t k = 0; k < text.size(); ++k) {
        // Plain runs are copied whole; only a quote or a backslash interrupts them. Setting `from`
        // to k, not k + 1, leaves the special character to open the next run, right after its
        // backslash: a"b goes out as a, then \, then "b.
        if (text[k] != '"' && text[k] != '\\') continue;
        out.append(text.substr(from, k - from));
        out.push_back('\\');
        from = k;
    }
    out.append(text.substr(from));
    out.push_back('"');
}

}  // namespace

std::string UploadScheme(const std::string& host) {
    const std::string_view scheme = SchemeOf(host);
    return scheme.empty() ? "ftps://" : std::string(scheme);
}

bool ValidFingerprint(const std::string& fingerprint) {
    // Twenty pairs of digits and nineteen colons make 59 characters. The colons stand where k % 3
    // is 2 (2, 5, ... 56), and the last index, 58, is a digit.
    if (fingerprint.size() != 20 * 3 - 1) return false;
    for (std::size_t k = 0; k < fingerprint.size(); ++k)
        if (k % 3 == 2 ? fingerprint[k] != ':'
                       : !std::isxdigit(static_cast<unsigned char>(fingerprint[k])))
            return false;
    return true;
}

std::string LftpQuote(const std::string& text) {
    std::string out;
    AppendQuoted(out, text);
    return out;
}

Status ValidUploadHost(const std::string& host) {
    std::string name, port;
    bool ok = SplitBareHost(host.substr(SchemeOf(host).size()), name, port) && !name.empty();
    if (ok && name[0] == '[') {
        for (size_t k = 1; k + 1 < name.size(); ++k)
            if (!std::isxdigit(static_cast<unsigned char>(name[k])) && name[k] != ':' &&
                name[k] != '.')
                ok = false;
    } else if (ok) {
        for (char c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-') ok = false;
        // A leading '-' would make the name look like an option on a command line.
        if (name.front() == '-' || name.front() == '.') ok = false;
    }
    if (ok && !port.empty()) {
        // Length and digits are checked before std::stoi, which throws on text without a number or
        // on a value too large for int. With five digits at most the value fits, and the range
        // test then refuses 0 and 65536.
        if (port.size() > 5) ok = false;
        for (char c : port)
            if (!std::isdigit(static_cast<unsigned char>(c))) ok = false;
        if (ok && (std::stoi(port) == 0 || std::stoi(port) > 65535)) ok = false;
    }
    if (!ok)
        return Status::Fail("L'adresse du serveur FTP « " + host +
                            " » n'est pas valable (attendu : [ftps://|sftp://|ftp://]nom[:port]).");
    return Status::Ok();
}

std::string UploadLimits::Script() const {
    return "set net:max-retries " + std::to_string(maxRetries) + "\nset net:timeout " +
           std::to_string(timeoutSeconds) + "\nset net:reconnect-interval-base " +
           std::to_string(reconnectBaseSeconds) + "\nset net:reconnect-interval-multiplier " +
           std::to_string(reconnectMultiplier) + "\nset dns:fatal-timeout " +
           std::to_string(dnsTimeoutSeconds) + "\n";
}

Status CheckConnection(const LftpConnection& c) {
    if (Status st = ValidUploadHost(c.host); !st) return st;
    if (HasControl(c.user)) return Status::Fail("L'identifiant contient un caractère de contrôle.");
    for (const std::string& fingerprint : c.trustedFingerprints)
        if (!ValidFingerprint(fingerprint))
            return Status::Fail("L'empreinte de certificat « " + fingerprint +
                                " » n'est pas valable (attendu : 20 octets en hexadécimal "
                                "séparés par « : »).");
    // The file is one word of the command lftp runs to reach the server.
    if (c.knownHosts.find_first_of(" \t\"'\\") != std::string::npos || HasControl(c.knownHosts))
        return Status::Fail("Le chemin du fichier des clés d'hôte « " + c.knownHosts +
                            " » contient une espace, un guillemet ou une barre oblique inverse.");
    return Status::Ok();
}

std::string ConnectionScript(const LftpConnection& c, const UploadLimits& limits) {
    std::string host, port;
    SplitHost(c.host, host, port);
    // The limits first: nothing waits for ever on a server that does not answer. Each
    // command is shown as it starts ("+ put ..."), which is how its replies are told apart.
    std::string s = limits.Script();
    s += "set cmd:trace yes\n";
    s += "set cmd:fail-exit yes\n";
    const std::string scheme = UploadScheme(c.host);
    const std::string name = host.substr(SchemeOf(host).size());
    if (scheme == "ftps://") {
        // Explicit TLS on the FTP port, for the commands (the password) and the files.
        s += "set ftp:ssl-force true\n";
        s += "set ftp:ssl-protect-data true\n";
        s += "set ssl:verify-certificate true\n";
        for (const std::string& fingerprint : c.trustedFingerprints)
            s += "set ssl:verify-certificate/" + fingerprint + " no\n";
    } else if (scheme == "sftp://") {
        s += "set sftp:connect-program \"ssh -a -x -o StrictHostKeyChecking=yes" +
             (c.knownHosts.empty() ? "" : " -o UserKnownHostsFile=" + c.knownHosts) + "\"\n";
        s += "set cmd:default-protocol sftp\n";
    } else {
        s += "set ftp:ssl-allow false\n";
    }
    // The host is opened by its bare name, so that lftp finds its login in ~/.netrc. Over
    // SSH without a password, the login name ends with "," (an empty password): lftp then
    // asks for none and ssh logs in with the user's keys.
    std::string user = c.user;
    if (!user.empty() && !c.envPassword && scheme == "sftp://") user += ",";
    s += "open " + std::string(c.envPassword ? "--env-password " : "") +
         (user.empty() ? "" : "-u " + LftpQuote(user) + " ") +
         (port.empty() ? "" : "-p " + port + " ") + LftpQuote(name) + "\n";
    // The connection is made (and the login checked) by the first command that needs it.
    s += "cd \"/\"\n";
    return s;
}

std::string RemoteFolderPath(const std::string& folder, const std::string& sub) {
    std::string root = folder;
    while (!root.empty() && root.back() == '/') root.pop_back();
    if (root.empty() || root[0] != '/') root.insert(0, "/");
    if (root.size() > 1) root += "/";
    return root + sub;
}

}  // namespace zib
