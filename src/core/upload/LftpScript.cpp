#include "core/upload/LftpScript.h"

#include <cctype>
#include <sstream>

#include "core/catalogue/Rules.h"
#include "core/text/Cp1252.h"
#include "core/text/VisibleControls.h"

namespace zib {

namespace {

const char* const kHeader =
    "# Envoi du site des zibulons, écrit par le générateur : lftp -f upload.lftp";

bool HasControl(std::string_view s) {
    for (unsigned char c : s)
        if (c < 32 || c == 127) return true;
    return false;
}

// The scheme at the start of a host setting ("sftp://"...), "" when it has none.
std::string_view SchemeOf(const std::string& host) {
    for (std::string_view scheme : {"ftp://", "ftps://", "sftp://"})
        if (host.compare(0, scheme.size(), scheme) == 0) return scheme;
    return {};
}

// Splits a host setting without a scheme into name and port ("" when absent).
bool SplitBareHost(const std::string& host, std::string& name, std::string& port) {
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

// Reads one quoted argument starting at s[i] (after blanks); false when malformed.
bool Unquote(const std::string& s, size_t& i, std::string& out) {
    while (i < s.size() && s[i] == ' ') ++i;
    if (i >= s.size() || s[i] != '"') return false;
    out.clear();
    for (++i; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            out.push_back(s[++i]);
        } else if (s[i] == '"') {
            ++i;
            return true;
        } else {
            out.push_back(s[i]);
        }
    }
    return false;
}

bool StartsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// One argument for lftp's command parser, appended to `out`.
void AppendQuoted(std::string& out, std::string_view text) {
    out.push_back('"');
    std::size_t from = 0;
    for (std::size_t k = 0; k < text.size(); ++k) {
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
        if (name.front() == '-' || name.front() == '.') ok = false;
    }
    if (ok && !port.empty()) {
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

namespace {

// The catalogue's rule for a clip's file name, on a UTF-8 name.
Status CheckName(std::string_view name) {
    Status st;
    if (IsAscii(name)) {
        st = VerifierFichier(name);  // the same text in Windows-1252
    } else {
        Result<std::string> cp1252 = Utf8ToCp1252(name);
        st = cp1252 ? VerifierFichier(*cp1252) : cp1252.status();
    }
    if (st) return st;
    return Status::Fail("Le son « " + VisibleControls(name) +
                        " » ne peut pas être envoyé : " + st.message());
}

const char* const kSkipped = "# écarté : ";

}  // namespace

Status BuildLftpScript(const UploadPlan& plan, std::string& script) {
    auto removeName = [&](std::size_t i, std::string&) -> std::string_view {
        return plan.remove[i];
    };
    if (Status st = CheckLftpPlan(plan, plan.remove.size(), removeName); !st) return st;
    std::string s;
    WriteLftpScript(plan, plan.remove.size(), removeName,
                    [&](std::string_view piece) { s += piece; });
    script = std::move(s);
    return Status::Ok();
}

Status CheckLftpPlan(const UploadPlan& plan, std::size_t removeCount, const LftpNames& removeName) {
    if (Status st = ValidUploadHost(plan.host); !st) return st;
    if (HasControl(plan.user))
        return Status::Fail("L'identifiant contient un caractère de contrôle.");
    std::string scratch;
    for (std::size_t i = 0; i < removeCount; ++i) {
        if (Status st = CheckName(removeName(i, scratch)); !st) return st;
    }
    for (const std::string& upload : plan.upload)
        if (Status st = CheckName(upload); !st) return st;
    for (const std::string& skipped : plan.skipped)
        if (HasControl(skipped))
            return Status::Fail("Un son écarté contient un caractère de contrôle.");
    for (const std::string* folder : {&plan.remoteSounds, &plan.localWav, &plan.localHtml})
        if (HasControl(*folder))
            return Status::Fail("Un dossier contient un caractère de contrôle.");
    for (const std::string& fingerprint : plan.trustedFingerprints)
        if (!ValidFingerprint(fingerprint))
            return Status::Fail("L'empreinte de certificat « " + fingerprint +
                                " » n'est pas valable (attendu : 20 octets en hexadécimal "
                                "séparés par « : »).");
    // The file is one word of the command lftp runs to reach the server.
    if (plan.knownHosts.find_first_of(" \t\"'\\") != std::string::npos ||
        HasControl(plan.knownHosts))
        return Status::Fail("Le chemin du fichier des clés d'hôte « " + plan.knownHosts +
                            " » contient une espace, un guillemet ou une barre oblique inverse.");
    return Status::Ok();
}

void WriteLftpScript(const UploadPlan& plan, std::size_t removeCount, const LftpNames& removeName,
                     const std::function<void(std::string_view)>& put) {
    // The text goes out in pieces of some 64 KiB.
    constexpr std::size_t kPiece = 64 * 1024;
    std::string s;
    s.reserve(kPiece + 1024);
    auto flush = [&](bool always) {
        if (always || s.size() >= kPiece) {
            put(s);
            s.clear();
        }
    };
    std::string host, port;
    SplitHost(plan.host, host, port);
    s += kHeader;
    s += "\n";
    for (const std::string& skipped : plan.skipped) s += kSkipped + skipped + "\n";
    s += "set cmd:fail-exit yes\n";
    const std::string scheme = UploadScheme(plan.host);
    const std::string name = host.substr(SchemeOf(host).size());
    if (scheme == "ftps://") {
        // Explicit TLS on the FTP port, for the commands (the password) and the files.
        s += "set ftp:ssl-force true\n";
        s += "set ftp:ssl-protect-data true\n";
        s += "set ssl:verify-certificate true\n";
        for (const std::string& fingerprint : plan.trustedFingerprints)
            s += "set ssl:verify-certificate/" + fingerprint + " no\n";
    } else if (scheme == "sftp://") {
        s += "set sftp:connect-program \"ssh -a -x -o StrictHostKeyChecking=yes" +
             (plan.knownHosts.empty() ? "" : " -o UserKnownHostsFile=" + plan.knownHosts) + "\"\n";
        s += "set cmd:default-protocol sftp\n";
    } else {
        s += "set ftp:ssl-allow false\n";
    }
    // The host is opened by its bare name, so that lftp finds its login in ~/.netrc.
    s += "open " + std::string(plan.envPassword ? "--env-password " : "") +
         (plan.user.empty() ? "" : "-u " + LftpQuote(plan.user) + " ") +
         (port.empty() ? "" : "-p " + port + " ") + LftpQuote(name) + "\n";
    // The folders the upload enters are made when the server lacks them.
    s += "set cmd:fail-exit no\n";
    s += "mkdir -p -f " + LftpQuote(plan.remoteSounds) + "\n";
    s += "set cmd:fail-exit yes\n";
    s += "cd " + LftpQuote(plan.remoteSounds) + "\n";
    // A clip already gone from the server is no failure.
    s += "set cmd:fail-exit no\n";
    std::string scratch;
    for (std::size_t i = 0; i < removeCount; ++i) {
        s += "rm -f -- ";
        AppendQuoted(s, removeName(i, scratch));
        s += "\n";
        flush(false);
    }
    s += "set cmd:fail-exit yes\n";
    s += "lcd " + LftpQuote(plan.localWav) + "\n";
    for (const std::string& f : plan.upload) {
        s += "put -- " + LftpQuote(f) + " -o " + LftpQuote(f) + "\n";
        flush(false);
    }
    s += "cd ..\n";
    s += "lcd " + LftpQuote(plan.localHtml) + "\n";
    // The pictures the pages show, when the server lacks them or has older ones.
    s += "mirror -R --only-newer --no-perms --no-symlinks -- \"images\" \"images\"\n";
    s += "mput -- *.html\n";
    flush(true);
}

Status ParseLftpScript(const std::string& script, UploadPlan& plan) {
    plan = UploadPlan{};
    std::istringstream in(script);
    std::string line;
    int lineNo = 0;
    bool sawOpen = false, sawLcdWav = false;
    std::string scheme;  // told by the settings before "open"; none in older scripts
    auto bad = [&] {
        return Status::Fail("Le script d'envoi n'a pas la forme attendue (ligne " +
                            std::to_string(lineNo) + ") : relancez la génération.");
    };
    while (std::getline(in, line)) {
        ++lineNo;
        size_t i = 0;
        std::string arg, arg2;
        if (StartsWith(line, kSkipped)) {
            plan.skipped.push_back(line.substr(std::string(kSkipped).size()));
            continue;
        }
        if (line == "set ftp:ssl-force true") scheme = "ftps://";
        if (line == "set cmd:default-protocol sftp") scheme = "sftp://";
        if (line == "set ftp:ssl-allow false") scheme = "ftp://";
        if (line.empty() || line[0] == '#' || StartsWith(line, "set ") || line == "cd .." ||
            line == "mput -- *.html" || StartsWith(line, "mkdir -p -f ") ||
            StartsWith(line, "mirror -R "))
            continue;
        if (StartsWith(line, "open ")) {
            i = 5;
            std::string port;
            if (StartsWith(line.substr(i), "--env-password ")) i += 15;
            if (StartsWith(line.substr(i), "-u ")) {
                i += 3;
                if (!Unquote(line, i, plan.user)) return bad();
                ++i;
            }
            if (StartsWith(line.substr(i), "-p ")) {
                i += 3;
                while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])))
                    port.push_back(line[i++]);
            }
            if (!Unquote(line, i, arg)) return bad();
            // A host named with its scheme (older scripts) keeps it.
            plan.host =
                (SchemeOf(arg).empty() ? scheme : "") + (port.empty() ? arg : arg + ":" + port);
            sawOpen = true;
        } else if (StartsWith(line, "cd ")) {
            i = 3;
            if (!Unquote(line, i, arg)) return bad();
            plan.remoteSounds = arg;
        } else if (StartsWith(line, "rm -f -- ")) {
            i = 9;
            if (!Unquote(line, i, arg)) return bad();
            plan.remove.push_back(arg);
        } else if (StartsWith(line, "lcd ")) {
            i = 4;
            if (!Unquote(line, i, arg)) return bad();
            (sawLcdWav ? plan.localHtml : plan.localWav) = arg;
            sawLcdWav = true;
        } else if (StartsWith(line, "put -- ")) {
            i = 7;
            if (!Unquote(line, i, arg)) return bad();
            plan.upload.push_back(arg);
        } else {
            return bad();
        }
    }
    if (!sawOpen) return bad();
    return Status::Ok();
}

}  // namespace zib
