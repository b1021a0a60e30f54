#include "core/settings/RegistryStore.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "core/text/Cp1252.h"
#include "core/util/Posix.h"

namespace zib {

namespace {

const char* const kRootNames[kRootKeyCount] = {
    "HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER",   "HKEY_LOCAL_MACHINE",
    "HKEY_USERS",        "HKEY_CURRENT_CONFIG", "HKEY_DYN_DATA",
};

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool HasControlChar(std::string_view s) {
    for (unsigned char c : s)
        if (c < 0x20) return true;
    return false;
}

// ---- writing the text form ----

const char kHex[] = "0123456789abcdef";

// A quoted name or text: backslashes and quotes doubled with a backslash, control
// characters as \xHH, the rest as UTF-8.
std::string Quote(std::string_view cp1252) {
    std::string escaped;
    for (unsigned char c : cp1252) {
        if (c == '\\' || c == '"') {
            escaped += '\\';
            escaped += static_cast<char>(c);
        } else if (c < 0x20) {
            escaped += "\\x";
            escaped += kHex[c >> 4];
            escaped += kHex[c & 15];
        } else {
            escaped += static_cast<char>(c);
        }
    }
    return "\"" + Cp1252ToUtf8(escaped) + "\"";
}

// Text data that reads back exactly from its quoted form: characters without control
// characters, followed by exactly one zero byte.
bool IsPlainText(const std::vector<std::uint8_t>& data) {
    if (data.empty() || data.back() != 0) return false;
    for (std::size_t i = 0; i + 1 < data.size(); ++i)
        if (data[i] < 0x20) return false;
    return true;
}

// "hex:" or "hex(N):" followed by the bytes, wrapped like the classic export files.
void AppendHex(std::string& out, std::size_t lineStart, std::string_view prefix,
               const std::vector<std::uint8_t>& data) {
    out += prefix;
    for (std::size_t i = 0; i < data.size(); ++i) {
        out += kHex[data[i] >> 4];
        out += kHex[data[i] & 15];
        if (i + 1 < data.size()) {
            out += ',';
            if (out.size() - lineStart > 76) {
                out += "\\\n  ";
                lineStart = out.size() - 2;
            }
        }
    }
}

void AppendValue(std::string& out, const RegistryStore::Value& v) {
    std::size_t lineStart = out.size();
    out += v.name.empty() ? std::string("@") : Quote(v.name);
    out += '=';
    if (v.type == REG_SZ && IsPlainText(v.data)) {
        out += Quote(
            std::string_view(reinterpret_cast<const char*>(v.data.data()), v.data.size() - 1));
    } else if (v.type == REG_DWORD && v.data.size() == 4) {
        std::uint32_t n = v.data[0] | (v.data[1] << 8) | (v.data[2] << 16) |
                          (static_cast<std::uint32_t>(v.data[3]) << 24);
        char buf[16];
        std::snprintf(buf, sizeof buf, "dword:%08x", n);
        out += buf;
    } else if (v.type == REG_BINARY) {
        AppendHex(out, lineStart, "hex:", v.data);
    } else {
        char buf[24];
        std::snprintf(buf, sizeof buf, "hex(%x):", v.type);
        AppendHex(out, lineStart, buf, v.data);
    }
    out += '\n';
}

void AppendKey(std::string& out, const std::string& path, const RegistryStore::Key& key,
               bool isRoot) {
    if (!isRoot || !key.values.empty()) {
        out += "\n[" + Cp1252ToUtf8(path) + "]\n";
        for (const auto& v : key.values) AppendValue(out, v);
    }
    for (const auto& sub : key.subkeys) AppendKey(out, path + "\\" + sub->name, *sub, false);
}

// ---- reading the text form ----

struct Parser {
    std::string_view text;
    std::size_t pos = 0;
    int lineNo = 0;
    std::string reason;

    bool NextLine(std::string_view& line) {
        if (pos >= text.size()) return false;
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        return true;
    }

    bool Fail(std::string why) {
        reason = std::move(why);
        return false;
    }

    // A UTF-8 piece of the file to Windows-1252.
    bool ToCp1252(std::string_view utf8, std::string& out) {
        Result<std::string> converted = Utf8ToCp1252(utf8);
        if (!converted) return Fail(converted.message());
        out = std::move(converted).value();
        return true;
    }

    // Reads a quoted text at `s[i]` (the opening quote); `i` ends after the closing quote.
    // The characters are UTF-8; an escape \xHH stands for the single byte HH.
    bool ReadQuoted(std::string_view s, std::size_t& i, std::string& out) {
        out.clear();
        std::string utf8;  // the UTF-8 run since the last escaped byte
        auto flush = [&] {
            std::string piece;
            if (!ToCp1252(utf8, piece)) return false;
            out += piece;
            utf8.clear();
            return true;
        };
        ++i;
        while (true) {
            if (i >= s.size()) return Fail("guillemet fermant manquant");
            char c = s[i];
            if (c == '"') {
                ++i;
                return flush();
            }
            if (c != '\\') {
                utf8 += c;
                ++i;
                continue;
            }
            char n = i + 1 < s.size() ? s[i + 1] : '\0';
            if (n == '\\' || n == '"') {
                utf8 += n;
                i += 2;
            } else if (n == 'x' && i + 3 < s.size() && HexDigit(s[i + 2]) >= 0 &&
                       HexDigit(s[i + 3]) >= 0) {
                if (!flush()) return false;
                out += static_cast<char>(HexDigit(s[i + 2]) * 16 + HexDigit(s[i + 3]));
                i += 4;
            } else {
                return Fail("« \\ » seul dans un texte entre guillemets (écrire « \\\\ »)");
            }
        }
    }

    static int HexDigit(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        c = LowerAscii(c);
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    }

    // Bytes "hh,hh,..." possibly continued on the next lines with a final backslash.
    bool ReadHexBytes(std::string_view rest, std::vector<std::uint8_t>& data) {
        while (true) {
            std::size_t i = 0;
            auto skipSpaces = [&] {
                while (i < rest.size() && (rest[i] == ' ' || rest[i] == '\t')) ++i;
            };
            bool continued = false;
            skipSpaces();
            while (i < rest.size()) {
                if (rest[i] == '\\') {
                    ++i;
                    skipSpaces();
                    if (i != rest.size()) return Fail("texte inattendu après « \\ »");
                    continued = true;
                    break;
                }
                if (i + 1 >= rest.size() || HexDigit(rest[i]) < 0 || HexDigit(rest[i + 1]) < 0)
                    return Fail("octet hexadécimal attendu (deux chiffres)");
                data.push_back(
                    static_cast<std::uint8_t>(HexDigit(rest[i]) * 16 + HexDigit(rest[i + 1])));
                i += 2;
                skipSpaces();
                if (i < rest.size() && rest[i] == ',') {
                    ++i;
                    skipSpaces();
                } else if (i < rest.size() && rest[i] != '\\') {
                    return Fail("virgule attendue entre les octets");
                }
            }
            if (!continued) return true;
            std::string_view next;
            if (!NextLine(next)) return Fail("suite de la valeur hexadécimale manquante");
            rest = next;
        }
    }

    bool ReadData(std::string_view s, RegistryStore::Value& v) {
        if (!s.empty() && s[0] == '"') {
            std::size_t i = 0;
            std::string t;
            if (!ReadQuoted(s, i, t)) return false;
            while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
            if (i != s.size()) return Fail("texte inattendu après le guillemet fermant");
            v.type = REG_SZ;
            v.data.assign(t.begin(), t.end());
            v.data.push_back(0);
            return true;
        }
        auto startsWith = [&](std::string_view p) {
            if (s.size() < p.size()) return false;
            for (std::size_t i = 0; i < p.size(); ++i)
                if (LowerAscii(s[i]) != p[i]) return false;
            return true;
        };
        if (startsWith("dword:")) {
            std::string_view digits = s.substr(6);
            while (!digits.empty() && (digits.back() == ' ' || digits.back() == '\t'))
                digits.remove_suffix(1);
            if (digits.empty() || digits.size() > 8)
                return Fail("dword: veut 1 à 8 chiffres hexadécimaux");
            std::uint32_t n = 0;
            for (char c : digits) {
                int d = HexDigit(c);
                if (d < 0) return Fail("dword: veut 1 à 8 chiffres hexadécimaux");
                n = n * 16 + static_cast<std::uint32_t>(d);
            }
            v.type = REG_DWORD;
            v.data = {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
                      static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 24)};
            return true;
        }
        if (startsWith("hex:")) {
            v.type = REG_BINARY;
            return ReadHexBytes(s.substr(4), v.data);
        }
        if (startsWith("hex(")) {
            std::size_t close = s.find("):");
            if (close == std::string_view::npos || close == 4 || close > 12)
                return Fail("hex(N): veut un type de 1 à 8 chiffres hexadécimaux");
            std::uint32_t n = 0;
            for (char c : s.substr(4, close - 4)) {
                int d = HexDigit(c);
                if (d < 0) return Fail("hex(N): veut un type de 1 à 8 chiffres hexadécimaux");
                n = n * 16 + static_cast<std::uint32_t>(d);
            }
            v.type = n;
            return ReadHexBytes(s.substr(close + 2), v.data);
        }
        return Fail("valeur attendue : \"texte\", dword:, hex: ou hex(N):");
    }
};

}  // namespace

const char* RootKeyName(TRootKey root) { return root < kRootKeyCount ? kRootNames[root] : ""; }

bool NamesEqual(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
}

std::vector<std::string> SplitKeyPath(std::string_view path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('\\', start);
        if (end == std::string_view::npos) end = path.size();
        if (end > start) parts.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

RegistryStore::Key* RegistryStore::Key::Find(std::string_view child) const {
    for (const auto& k : subkeys)
        if (NamesEqual(k->name, child)) return k.get();
    return nullptr;
}

RegistryStore::Value* RegistryStore::Key::FindValue(std::string_view valueName) {
    for (auto& v : values)
        if (NamesEqual(v.name, valueName)) return &v;
    return nullptr;
}

bool WriteStoreFile(const std::string& path, const std::string& text, std::string& error) {
    auto slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0) {
        // Create the missing folders one level at a time, each readable by the user only.
        std::string dir = path.substr(0, slash);
        for (std::size_t p = 1; p <= dir.size(); ++p) {
            if (p != dir.size() && dir[p] != '/') continue;
            std::string part = dir.substr(0, p);
            if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
                error = part + " : " + ErrnoText(errno);
                return false;
            }
        }
    }
    if (!WriteFileAtomically(path, text, 0600, error)) {
        error = path + " : " + error;
        return false;
    }
    return true;
}

RegistryStore::RegistryStore() = default;
RegistryStore::~RegistryStore() = default;

std::unique_ptr<RegistryStore> RegistryStore::Open(const std::string& path, std::string& problem) {
    problem.clear();
    auto store = std::make_unique<RegistryStore>();
    store->path_ = path;
    store->writer_ = WriteStoreFile;

    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        // No file yet (or no folder yet): an empty store, written at the first change.
        if (errno == ENOENT || errno == ENOTDIR) return store;
        problem = "Le fichier des réglages « " + path +
                  " » ne peut pas être lu : " + ErrnoText(errno) + ".";
    } else if (!S_ISREG(st.st_mode)) {
        problem = "Le fichier des réglages « " + path + " » n'est pas un fichier ordinaire.";
    } else {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream buf;
        if (in) buf << in.rdbuf();
        if (!in || in.bad()) {
            problem = "Le fichier des réglages « " + path +
                      " » ne peut pas être lu : " + ErrnoText(errno) + ".";
        } else {
            int line = 0;
            std::string reason;
            if (store->LoadText(buf.str(), line, reason)) return store;
            problem = "Le fichier des réglages « " + path + " » est illisible à la ligne " +
                      std::to_string(line) + " : " + reason + ".";
        }
    }
    // Never write over a file that could not be read: work in memory on an empty store.
    auto empty = std::make_unique<RegistryStore>();
    empty->path_ = path;
    empty->problem_ = problem;
    return empty;
}

RegistryStore::Key* RegistryStore::FindKey(TRootKey root,
                                           const std::vector<std::string>& parts) const {
    if (root >= kRootKeyCount) return nullptr;
    const Key* key = &roots_[root];
    for (const auto& p : parts) {
        key = key->Find(p);
        if (!key) return nullptr;
    }
    return const_cast<Key*>(key);
}

HKey RegistryStore::NewHandle(Key* key) {
    HKey h = nextHandle_++;
    if (nextHandle_ == 0) nextHandle_ = 1;
    handles_[h] = key;
    return h;
}

bool RegistryStore::Save() {
    if (!Persistent()) {
        // A store in memory only keeps its changes; one over an unreadable file must not
        // write it, and keeps its changes in memory too (the user has been told).
        return true;
    }
    std::string error;
    if (!writer_(path_, ToText(), error)) {
        lastSaveError_ = error.empty() ? std::string("écriture impossible") : error;
        return false;
    }
    lastSaveError_.clear();
    return true;
}

std::int32_t RegistryStore::OpenKey(TRootKey root, std::string_view subKey, HKey& key) {
    key = 0;
    if (root >= kRootKeyCount) return ERROR_INVALID_HANDLE;
    Key* k = FindKey(root, SplitKeyPath(subKey));
    if (!k) return ERROR_FILE_NOT_FOUND;
    key = NewHandle(k);
    return ERROR_SUCCESS;
}

std::int32_t RegistryStore::CreateKey(TRootKey root, std::string_view subKey, HKey& key) {
    key = 0;
    if (root >= kRootKeyCount) return ERROR_INVALID_HANDLE;
    std::vector<std::string> parts = SplitKeyPath(subKey);
    for (const auto& p : parts)
        if (HasControlChar(p)) return ERROR_INVALID_PARAMETER;
    Key* k = &roots_[root];
    Key* firstParent = nullptr;  // where the first new key was hung, to undo a failed save
    for (const auto& p : parts) {
        Key* next = k->Find(p);
        if (!next) {
            if (!firstParent) firstParent = k;
            k->subkeys.push_back(std::make_unique<Key>());
            next = k->subkeys.back().get();
            next->name = p;
        }
        k = next;
    }
    if (firstParent && !Save()) {
        firstParent->subkeys.pop_back();
        return ERROR_ACCESS_DENIED;
    }
    key = NewHandle(k);
    return ERROR_SUCCESS;
}

std::int32_t RegistryStore::QueryValue(HKey key, std::string_view name, std::uint32_t* type,
                                       std::uint8_t* data, std::uint32_t* size) const {
    auto it = handles_.find(key);
    if (it == handles_.end()) return ERROR_INVALID_HANDLE;
    if (data && !size) return ERROR_INVALID_PARAMETER;
    const Value* v = it->second->FindValue(name);
    if (!v) return ERROR_FILE_NOT_FOUND;
    if (type) *type = v->type;
    if (!size) return ERROR_SUCCESS;
    std::uint32_t room = *size;
    *size = static_cast<std::uint32_t>(v->data.size());
    if (!data) return ERROR_SUCCESS;
    if (room < v->data.size()) return ERROR_MORE_DATA;
    if (!v->data.empty()) std::memcpy(data, v->data.data(), v->data.size());
    return ERROR_SUCCESS;
}

std::int32_t RegistryStore::SetValue(HKey key, std::string_view name, std::uint32_t type,
                                     const std::uint8_t* data, std::uint32_t size) {
    auto it = handles_.find(key);
    if (it == handles_.end()) return ERROR_INVALID_HANDLE;
    if (!data && size > 0) return ERROR_INVALID_PARAMETER;
    Key* k = it->second;
    Value* v = k->FindValue(name);
    std::vector<std::uint8_t> bytes(data, data + size);
    if (v) {
        Value old = *v;
        v->type = type;
        v->data = std::move(bytes);
        if (!Save()) {
            *v = std::move(old);
            return ERROR_ACCESS_DENIED;
        }
    } else {
        k->values.push_back(Value{std::string(name), type, std::move(bytes)});
        if (!Save()) {
            k->values.pop_back();
            return ERROR_ACCESS_DENIED;
        }
    }
    return ERROR_SUCCESS;
}

std::int32_t RegistryStore::CloseKey(HKey key) {
    return handles_.erase(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

std::string RegistryStore::ToText() const {
    std::string out =
        "; Réglages de zibulons. Modifiable à la main, programme fermé : une section par clé,\n"
        "; \"Nom\"=\"texte\", \"Nom\"=dword:0000002a, \"Nom\"=hex:01,02 ; @ est la valeur par "
        "défaut.\n";
    for (int r = 0; r < kRootKeyCount; ++r) AppendKey(out, kRootNames[r], roots_[r], true);
    return out;
}

bool RegistryStore::LoadText(std::string_view text, int& line, std::string& reason) {
    Parser p;
    p.text = text;
    Key* current = nullptr;
    // A byte-order mark at the very start is allowed (editors add one).
    if (text.substr(0, 3) == "\xEF\xBB\xBF") p.pos = 3;
    std::string_view l;
    while (p.NextLine(l)) {
        std::size_t i = 0;
        while (i < l.size() && (l[i] == ' ' || l[i] == '\t')) ++i;
        std::string_view s = l.substr(i);
        while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
        if (s.empty() || s[0] == ';') continue;
        bool ok = true;
        if (s[0] == '[') {
            if (s.back() != ']') {
                ok = p.Fail("« ] » manquant à la fin de la ligne de clé");
            } else {
                std::string path;
                ok = p.ToCp1252(s.substr(1, s.size() - 2), path);
                if (ok) {
                    std::vector<std::string> parts = SplitKeyPath(path);
                    int root = -1;
                    if (!parts.empty())
                        for (int r = 0; r < kRootKeyCount; ++r)
                            if (NamesEqual(parts[0], kRootNames[r])) root = r;
                    if (root < 0) {
                        ok = p.Fail("racine inconnue (HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE...)");
                    } else {
                        current = &roots_[root];
                        for (std::size_t k = 1; ok && k < parts.size(); ++k) {
                            if (HasControlChar(parts[k])) {
                                ok = p.Fail("caractère de contrôle dans un nom de clé");
                                break;
                            }
                            Key* next = current->Find(parts[k]);
                            if (!next) {
                                current->subkeys.push_back(std::make_unique<Key>());
                                next = current->subkeys.back().get();
                                next->name = parts[k];
                            }
                            current = next;
                        }
                    }
                }
            }
        } else if (!current) {
            ok = p.Fail("valeur avant la première ligne de clé [...]");
        } else {
            Value v;
            std::size_t j = 0;
            if (s[0] == '@') {
                j = 1;
            } else if (s[0] == '"') {
                ok = p.ReadQuoted(s, j, v.name);
            } else {
                ok = p.Fail("nom de valeur attendu : \"Nom\" ou @");
            }
            if (ok) {
                while (j < s.size() && (s[j] == ' ' || s[j] == '\t')) ++j;
                if (j >= s.size() || s[j] != '=') {
                    ok = p.Fail("« = » attendu après le nom de la valeur");
                } else {
                    ++j;
                    while (j < s.size() && (s[j] == ' ' || s[j] == '\t')) ++j;
                    ok = p.ReadData(s.substr(j), v);
                }
            }
            if (ok) {
                if (Value* old = current->FindValue(v.name)) {
                    old->type = v.type;
                    old->data = std::move(v.data);
                } else {
                    current->values.push_back(std::move(v));
                }
            }
        }
        if (!ok) {
            line = p.lineNo;
            reason = p.reason;
            return false;
        }
    }
    return true;
}

}  // namespace zib
