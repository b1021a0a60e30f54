#include "core/settings/RegistryStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unordered_set>

#include "core/text/Cp1252.h"
#include "core/util/LittleEndian.h"
#include "core/util/Posix.h"

namespace zib {

// The whole tree of keys of a store, with its counts (the limits apply to them).
struct RegistryStore::Tree {
    // Indexed by TRootKey, in the same order as kRootNames. The roots live inside the Tree itself,
    // and SetValue recognises a root by its address here, so the store's own Tree is updated in
    // place and never swapped for another.
    std::array<Key, kRootKeyCount> roots;
    // Keys below the roots; the roots themselves are not counted.
    std::size_t keys = 0;
    std::size_t values = 0;
};

// One change made through the five calls: a key created (with the keys above it), or a
// value set under a key.
struct RegistryStore::Change {
    TRootKey root = hkCurrentUser;
    // The key names from just below the root down to the key; empty means the root itself.
    std::vector<std::string> parts;
    bool setsValue = false;
    Value value;
};

namespace {

// The position is the TRootKey value, so reordering this list would load and save sections under
// the wrong roots.
const char* const kRootNames[kRootKeyCount] = {
    "HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER",   "HKEY_LOCAL_MACHINE",
    "HKEY_USERS",        "HKEY_CURRENT_CONFIG", "HKEY_DYN_DATA",
};

// Folds A to Z only and leaves other bytes alone, so É and é remain two different names whatever
// the locale.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The form under which names enter the key and value indexes. It has to fold exactly as NamesEqual
// does, or a lookup and a comparison could disagree on the same two names.
std::string Folded(std::string_view name) {
    std::string folded(name);
    for (char& c : folded) c = LowerAscii(c);
    return folded;
}

bool HasControlChar(std::string_view s) {
    // Read as unsigned: with a signed char, the accented letters at 0x80 and above would be
    // negative and pass for control characters.
    for (unsigned char c : s)
        if (c < 0x20) return true;
    return false;
}

// ---- writing the text form ----

const char kHex[] = "0123456789abcdef";

// A quoted name or text: backslashes and quotes doubled with a backslash, control
// characters as \xHH, the rest as UTF-8.
std::string Quote(std::string_view cp1252) {
    // The escapes are plain ASCII, so they can be added before the single conversion to UTF-8 at
    // the end. For example the four bytes a, quote, newline, é become a\"\x0aé between quotes.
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

// Text data that reads back exactly from its quoted form: any bytes (control characters
// and zero bytes are escaped) followed by one final zero byte. Writing such data quoted
// rather than in hexadecimal keeps a saved file no larger than the file it was read from.
bool IsQuotableText(const std::vector<std::uint8_t>& data) {
    // Empty data has no final zero to drop, so it goes out as hexadecimal; quoted, it would read
    // back as one zero byte.
    return !data.empty() && data.back() == 0;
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
            // The width counts from the start of the line, name included, and is tested only after
            // a comma, so a byte is never split. With "@=hex:" the first line takes 24 bytes (6 +
            // 24 * 3 = 78).
            if (out.size() - lineStart > 76) {
                out += "\\\n  ";
                // The two spaces of indentation count in the new line's width, which gives 25
                // bytes on each full continuation line (2 + 25 * 3 = 77).
                lineStart = out.size() - 2;
            }
        }
    }
}

// Picks the most readable form that still gives back the same type and bytes. Data that does not
// fit its type's usual form falls through to hex(N), so a REG_SZ without a final zero is written
// as "hex(1):" and a REG_DWORD of 3 bytes as "hex(4):".
void AppendValue(std::string& out, const RegistryStore::Value& v) {
    std::size_t lineStart = out.size();
    // The default value has an empty name and is written as @; LoadTree leaves the name empty when
    // it meets that sign.
    out += v.name.empty() ? std::string("@") : Quote(v.name);
    out += '=';
    if (v.type == REG_SZ && IsQuotableText(v.data)) {
        // The final zero is left out here and put back by ReadData; zero bytes before it are kept
        // as \x00.
        out += Quote(
            std::string_view(reinterpret_cast<const char*>(v.data.data()), v.data.size() - 1));
    } else if (v.type == REG_DWORD && v.data.size() == 4) {
        const std::uint32_t n = GetUint32LE(v.data.data());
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

// The text of a whole tree, walked depth first without recursion. A key gets a section
// when it holds values, or when it is a key below a root without subkeys (its section is
// then what keeps it); a key above others is implied by their paths. So the text never
// repeats a path the file it was read from did not hold already.
std::string TreeText(const std::array<RegistryStore::Key, kRootKeyCount>& roots) {
    std::string out =
        "; Réglages de zibulons. Modifiable à la main, programme fermé : une section par clé,\n"
        "; \"Nom\"=\"texte\", \"Nom\"=dword:0000002a, \"Nom\"=hex:01,02 ; @ est la valeur par "
        "défaut.\n";
    struct Frame {
        const RegistryStore::Key* key;
        std::size_t next;     // the next subkey to visit
        std::size_t pathLen;  // the length of `path` up to this key
    };
    std::vector<Frame> stack;
    std::string path;  // Windows-1252
    for (int r = 0; r < kRootKeyCount; ++r) {
        path = kRootNames[r];
        stack.push_back({&roots[r], 0, path.size()});
        bool isRoot = true;
        while (!stack.empty()) {
            Frame& f = stack.back();
            // Still 0 only on the first visit to a key: one with subkeys leaves this at 1 or more,
            // and one without is popped at once. That is why each section is written once, and
            // before those of its subkeys.
            if (f.next == 0) {
                const auto& key = *f.key;
                if (!key.values.empty() || (!isRoot && key.subkeys.empty())) {
                    out += "\n[" + Cp1252ToUtf8(path) + "]\n";
                    for (const auto& v : key.values) AppendValue(out, v);
                }
                // Only the first frame of each walk is the root, so a root without values gets no
                // section at all.
                isRoot = false;
            }
            if (f.next < f.key->subkeys.size()) {
                // `next` has to advance before the push below, which may move the stack's storage
                // and leave `f` dangling; `f` is not used after it.
                const RegistryStore::Key* child = f.key->subkeys[f.next++].get();
                path += '\\';
                path += child->name;
                stack.push_back({child, 0, path.size()});
            } else {
                stack.pop_back();
                // Cuts the path back to the parent, so the next sibling is appended to the right
                // prefix: after HKEY_USERS\a\b is done, the path is HKEY_USERS\a again.
                if (!stack.empty()) path.resize(stack.back().pathLen);
            }
        }
    }
    return out;
}

// ---- reading the text form ----

struct Parser {
    // A cursor over the whole text. The Read methods return false after Fail has stored the
    // reason, and LoadTree pairs that reason with lineNo, so a fault inside a continued
    // hexadecimal value is reported on the line where it stands.
    std::string_view text;
    std::size_t pos = 0;
    int lineNo = 0;
    std::string reason;

    bool NextLine(std::string_view& line) {
        // A final newline leaves pos at the end of the text, so it does not produce an extra empty
        // line. A last line without a newline is still returned.
        if (pos >= text.size()) return false;
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNo;
        // Files saved with CR LF line ends read the same as those with LF.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        return true;
    }

    bool Fail(std::string why) {
        reason = std::move(why);
        return false;
    }

    bool TooBig() {
        return Fail("valeur trop grande (" + std::to_string(kMaxValueSize) + " octets au plus)");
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
        // Converts the pending UTF-8 run and appends it to `out`. An escaped byte is already
        // Windows-1252 and must not go through this conversion, so the run before it is flushed
        // first, which also keeps the order.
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
            // A backslash at the very end gives a zero here, which matches no escape and ends in
            // the error below.
            char n = i + 1 < s.size() ? s[i + 1] : '\0';
            if (n == '\\' || n == '"') {
                utf8 += n;
                i += 2;
            } else if (n == 'x' && i + 3 < s.size() && HexDigit(s[i + 2]) >= 0 &&
                       HexDigit(s[i + 3]) >= 0) {
                // For a\x01b this flushes "a", then the byte 01 is added as it is, and "b" starts
                // a new run that the closing quote flushes.
                if (!flush()) return false;
                out += static_cast<char>(HexDigit(s[i + 2]) * 16 + HexDigit(s[i + 3]));
                i += 4;
            } else {
                return Fail("« \\ » seul dans un texte entre guillemets (écrire « \\\\ »)");
            }
        }
    }

    // The value of one hexadecimal digit in either case, or -1, which callers use as the test for
    // a digit.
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
                // Only spaces may follow the backslash. It is accepted with or without a comma
                // before it.
                if (rest[i] == '\\') {
                    ++i;
                    skipSpaces();
                    if (i != rest.size()) return Fail("texte inattendu après « \\ »");
                    continued = true;
                    break;
                }
                if (i + 1 >= rest.size() || HexDigit(rest[i]) < 0 || HexDigit(rest[i + 1]) < 0)
                    return Fail("octet hexadécimal attendu (deux chiffres)");
                // Tested before the byte is added, so a value never grows past the limit however
                // many lines it spans.
                if (data.size() >= kMaxValueSize) return TooBig();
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

    // Sets the type and data of `v` from what follows the equals sign. `s` has no spaces at either
    // end, since LoadTree trims the line and skips those after the sign.
    bool ReadData(std::string_view s, RegistryStore::Value& v) {
        if (!s.empty() && s[0] == '"') {
            std::size_t i = 0;
            std::string t;
            if (!ReadQuoted(s, i, t)) return false;
            while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
            if (i != s.size()) return Fail("texte inattendu après le guillemet fermant");
            // The limit applies to the stored bytes, which include the zero added below, so a text
            // of exactly kMaxValueSize characters is one too long.
            if (t.size() >= kMaxValueSize) return TooBig();
            v.type = REG_SZ;
            v.data.assign(t.begin(), t.end());
            v.data.push_back(0);
            return true;
        }
        // Compares without regard to ASCII case; the prefix itself must be given in lower case.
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
            // Eight digits fill 32 bits exactly, so the sum below cannot overflow.
            if (digits.empty() || digits.size() > 8)
                return Fail("dword: veut 1 à 8 chiffres hexadécimaux");
            std::uint32_t n = 0;
            for (char c : digits) {
                int d = HexDigit(c);
                if (d < 0) return Fail("dword: veut 1 à 8 chiffres hexadécimaux");
                n = n * 16 + static_cast<std::uint32_t>(d);
            }
            v.type = REG_DWORD;
            v.data.assign(4, 0);
            // Stored low byte first: dword:2a becomes the bytes 2a 00 00 00, which AppendValue
            // writes again as dword:0000002a.
            PutLe(v.data.data(), n, 4);
            return true;
        }
        if (startsWith("hex:")) {
            v.type = REG_BINARY;
            return ReadHexBytes(s.substr(4), v.data);
        }
        if (startsWith("hex(")) {
            std::size_t close = s.find("):");
            // The digits start at index 4, so one to eight of them put the closing parenthesis at
            // 5 to 12; "hex(2):" has it at 5. A "):" found further on is refused by the same test.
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

// Creates the folders of `path` that are missing, one level at a time, each readable by
// the user only.
Status MakeFolders(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) return Status::Ok();
    std::string dir = path.substr(0, slash);
    for (std::size_t p = 1; p <= dir.size(); ++p) {
        if (p != dir.size() && dir[p] != '/') continue;
        std::string part = dir.substr(0, p);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return Status::Fail(part + " : " + FrenchReason(errno));
    }
    return Status::Ok();
}

// An exclusive lock on "<store>.lock", held while the object lives. The lock file stays
// (removing it would let two programs hold two different locks).
class StoreLock {
public:
    explicit StoreLock(const std::string& storePath) {
        const std::string lockPath = storePath + ".lock";
        if (Status made = MakeFolders(lockPath); !made) {
            error_ = made.message();
            return;
        }
        fd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd_ < 0) {
            error_ = lockPath + " : " + FrenchReason(errno);
            return;
        }
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno == EINTR) continue;
            error_ = lockPath + " : " + FrenchReason(errno);
            ::close(fd_);
            fd_ = -1;
            return;
        }
    }
    ~StoreLock() {
        if (fd_ >= 0) ::close(fd_);  // closing releases the lock
    }
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;
    bool Held() const { return fd_ >= 0; }
    const std::string& Error() const { return error_; }

private:
    int fd_ = -1;
    std::string error_;
};

Status LoadTree(RegistryStore::Tree& tree, std::string_view text);

// Reads the store's file into `tree` (empty on entry); a missing file leaves it empty.
// A file that exists but cannot be read fails with a French text naming it.
Status ReadTreeFile(const std::string& path, RegistryStore::Tree& tree) {
    const std::string cannot = "Le fichier des réglages « " + path + " » ne peut pas être lu : ";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        // No file yet (or no folder yet): an empty store, written at the first change.
        if (errno == ENOENT || errno == ENOTDIR) return Status::Ok();
        return Status::Fail(cannot + FrenchReason(errno) + ".");
    }
    struct stat st {};
    std::string text;
    bool ok = ::fstat(fd, &st) == 0;
    int err = errno;
    if (ok && !S_ISREG(st.st_mode)) {
        ::close(fd);
        return Status::Fail("Le fichier des réglages « " + path +
                            " » n'est pas un fichier ordinaire.");
    }
    if (ok && static_cast<std::uint64_t>(st.st_size) > kMaxStoreFileSize) {
        ::close(fd);
        return Status::Fail(cannot + "il est trop grand (" + std::to_string(st.st_size) +
                            " octets ; " + std::to_string(kMaxStoreFileSize) + " au plus).");
    }
    if (ok) {
        err = ReadToEnd(fd, text, kMaxStoreFileSize);
        ok = err == 0;
        if (text.size() > kMaxStoreFileSize) {
            ::close(fd);
            return Status::Fail(cannot + "il est trop grand (" + std::to_string(kMaxStoreFileSize) +
                                " octets au plus).");
        }
    }
    ::close(fd);
    if (!ok) return Status::Fail(cannot + FrenchReason(err) + ".");
    // The reason names the line: "... est illisible à la ligne 3 : ...".
    if (Status loaded = LoadTree(tree, text); !loaded)
        return Status::Fail("Le fichier des réglages « " + path + " » est illisible à la " +
                            loaded.message() + ".");
    return Status::Ok();
}

// Makes `change` in `tree`: its keys created, its value set. `key` receives the key.
std::int32_t ApplyChange(RegistryStore::Tree& tree, TRootKey root,
                         const std::vector<std::string>& parts, const RegistryStore::Value* value,
                         RegistryStore::Key** key) {
    // `root` must already be a valid index. With no parts the change applies to the root key
    // itself.
    RegistryStore::Key* k = &tree.roots[root];
    for (const auto& p : parts) {
        RegistryStore::Key* next = k->Find(p);
        if (!next) {
            // Reached only for a key that is missing, so opening a path through existing keys
            // still works when the store is full.
            if (tree.keys >= kMaxKeys) return ERROR_OUTOFMEMORY;
            next = k->AddChild(p);
            ++tree.keys;
        }
        k = next;
    }
    if (value) {
        // Replacing a value adds none, so it is allowed even at the limit.
        if (!k->FindValue(value->name) && tree.values >= kMaxValues) return ERROR_OUTOFMEMORY;
        if (k->PutValue(*value)) ++tree.values;
    }
    if (key) *key = k;
    return ERROR_SUCCESS;
}

// The checks of a key path given to CreateKey.
bool ValidKeyParts(const std::vector<std::string>& parts) {
    // No parts at all, meaning the root, is valid. Control characters are refused because TreeText
    // writes key names without escapes: a newline in a name would cut its section line in two.
    if (parts.size() > kMaxKeyDepth) return false;
    for (const auto& p : parts)
        if (HasControlChar(p) || p.size() > kMaxKeyNameLength) return false;
    return true;
}

Status LoadTree(RegistryStore::Tree& tree, std::string_view text) {
    Parser p;
    p.text = text;
    RegistryStore::Key* current = nullptr;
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
                    } else if (parts.size() - 1 > kMaxKeyDepth) {
                        ok = p.Fail("trop de niveaux de clés (" + std::to_string(kMaxKeyDepth) +
                                    " au plus)");
                    } else {
                        current = &tree.roots[root];
                        for (std::size_t k = 1; ok && k < parts.size(); ++k) {
                            if (HasControlChar(parts[k])) {
                                ok = p.Fail("caractère de contrôle dans un nom de clé");
                                break;
                            }
                            if (parts[k].size() > kMaxKeyNameLength) {
                                ok = p.Fail("nom de clé trop long (" +
                                            std::to_string(kMaxKeyNameLength) +
                                            " caractères au plus)");
                                break;
                            }
                            RegistryStore::Key* next = current->Find(parts[k]);
                            if (!next) {
                                if (tree.keys >= kMaxKeys) {
                                    ok = p.Fail("trop de clés (" + std::to_string(kMaxKeys) +
                                                " au plus)");
                                    break;
                                }
                                next = current->AddChild(parts[k]);
                                ++tree.keys;
                            }
                            current = next;
                        }
                    }
                }
            }
        } else if (!current) {
            ok = p.Fail("valeur avant la première ligne de clé [...]");
        } else {
            RegistryStore::Value v;
            std::size_t j = 0;
            if (s[0] == '@') {
                j = 1;
            } else if (s[0] == '"') {
                ok = p.ReadQuoted(s, j, v.name);
                if (ok && v.name.size() > kMaxValueNameLength)
                    ok = p.Fail("nom de valeur trop long (" + std::to_string(kMaxValueNameLength) +
                                " caractères au plus)");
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
                if (!current->FindValue(v.name) && tree.values >= kMaxValues) {
                    ok = p.Fail("trop de valeurs (" + std::to_string(kMaxValues) + " au plus)");
                } else if (current->PutValue(std::move(v))) {
                    ++tree.values;
                }
            }
        }
        if (!ok) return Status::Fail("ligne " + std::to_string(p.lineNo) + " : " + p.reason);
    }
    return Status::Ok();
}

}  // namespace

const char* RootKeyName(TRootKey root) { return root < kRootKeyCount ? kRootNames[root] : ""; }

// Equal without regard to ASCII case. The lengths can be compared first because folding never
// changes them.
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

// ---- keys ----

RegistryStore::Key::~Key() {
    // Detach every level before it is freed, so that no destructor has subkeys to free.
    std::vector<std::unique_ptr<Key>> pending = std::move(subkeys);
    while (!pending.empty()) {
        std::unique_ptr<Key> k = std::move(pending.back());
        pending.pop_back();
        if (!k) continue;  // taken over by another tree
        for (auto& child : k->subkeys) pending.push_back(std::move(child));
        k->subkeys.clear();
    }
}

// The index holds positions in `subkeys`, so any change to that vector other than an append must
// be followed by Reindex. The returned key stays at its address when the vector grows, since the
// vector holds only the owning pointers.
RegistryStore::Key* RegistryStore::Key::Find(std::string_view child) const {
    auto it = childIndex_.find(Folded(child));
    return it == childIndex_.end() ? nullptr : subkeys[it->second].get();
}

// Points into the `values` vector, so the pointer is good only until a value is added or the
// vector is replaced.
RegistryStore::Value* RegistryStore::Key::FindValue(std::string_view valueName) {
    auto it = valueIndex_.find(Folded(valueName));
    return it == valueIndex_.end() ? nullptr : &values[it->second];
}

const RegistryStore::Value* RegistryStore::Key::FindValue(std::string_view valueName) const {
    auto it = valueIndex_.find(Folded(valueName));
    return it == valueIndex_.end() ? nullptr : &values[it->second];
}

// The caller must have checked with Find that the name is free: emplace keeps an existing index
// entry, so a second key of the same name could not be found.
RegistryStore::Key* RegistryStore::Key::AddChild(std::string childName) {
    auto child = std::make_unique<Key>();
    child->name = std::move(childName);
    child->parent = this;
    // The size before the push is the position the child is about to take.
    childIndex_.emplace(Folded(child->name), subkeys.size());
    subkeys.push_back(std::move(child));
    return subkeys.back().get();
}

// Returns true only when a value was added, which is how callers keep the count in Tree. A
// replaced value keeps its place and the spelling of its first name.
bool RegistryStore::Key::PutValue(Value value) {
    if (Value* old = FindValue(value.name)) {
        old->type = value.type;
        old->data = std::move(value.data);
        return false;
    }
    valueIndex_.emplace(Folded(value.name), values.size());
    values.push_back(std::move(value));
    return true;
}

// Rebuilds both indexes and the parent links after TakeTree has replaced the vectors. Only direct
// children need a new parent: a key taken over whole keeps its address, so the links below it
// still hold.
void RegistryStore::Key::Reindex() {
    valueIndex_.clear();
    childIndex_.clear();
    for (std::size_t i = 0; i < values.size(); ++i) valueIndex_.emplace(Folded(values[i].name), i);
    for (std::size_t i = 0; i < subkeys.size(); ++i) {
        subkeys[i]->parent = this;
        childIndex_.emplace(Folded(subkeys[i]->name), i);
    }
}

// ---- the store ----

Status WriteStoreFile(const std::string& path, const std::string& text) {
    if (Status made = MakeFolders(path); !made) return made;
    if (Status st = WriteFileAtomically(path, text, 0600); !st)
        return Status::Fail(path + " : " + st.message());
    return Status::Ok();
}

RegistryStore::RegistryStore() : tree_(std::make_unique<Tree>()) {}
RegistryStore::~RegistryStore() = default;

std::unique_ptr<RegistryStore> RegistryStore::Open(const std::string& path) {
    auto store = std::make_unique<RegistryStore>();
    store->path_ = path;
    store->writer_ = WriteStoreFile;
    Status read = ReadTreeFile(path, *store->tree_);
    if (read) return store;
    // Never write over a file that could not be read: work in memory on an empty store.
    auto empty = std::make_unique<RegistryStore>();
    empty->path_ = path;
    empty->problem_ = read.message();
    return empty;
}

RegistryStore::Key* RegistryStore::FindKey(TRootKey root,
                                           const std::vector<std::string>& parts) const {
    if (root >= kRootKeyCount) return nullptr;
    const Key* key = &tree_->roots[root];
    for (const auto& p : parts) {
        key = key->Find(p);
        if (!key) return nullptr;
    }
    // The keys belong to this store's own tree and are not const objects, so removing the const is
    // allowed.
    return const_cast<Key*>(key);
}

HKey RegistryStore::NewHandle(Key* key) {
    HKey h = nextHandle_++;
    // Zero is skipped when the counter wraps, because OpenKey and CreateKey put 0 in `key` when
    // they fail.
    if (nextHandle_ == 0) nextHandle_ = 1;
    handles_[h] = key;
    return h;
}

std::int32_t RegistryStore::Commit(const Change& change, Key** key) {
    const Value* value = change.setsValue ? &change.value : nullptr;
    if (!Persistent()) {
        // A store in memory only keeps its changes; one over an unreadable file must not
        // write it, and keeps its changes in memory too (the user has been told).
        return ApplyChange(*tree_, change.root, change.parts, value, key);
    }
    StoreLock lock(path_);
    if (!lock.Held()) {
        lastSaveError_ = lock.Error();
        return ERROR_ACCESS_DENIED;
    }
    // What the file holds now, other programs' changes included, plus this change.
    Tree latest;
    if (Status read = ReadTreeFile(path_, latest); !read) {
        lastSaveError_ = read.message();
        return ERROR_ACCESS_DENIED;
    }
    if (std::int32_t r = ApplyChange(latest, change.root, change.parts, value, nullptr); r != 0)
        return r;
    if (Status written = writer_(path_, TreeText(latest.roots)); !written) {
        lastSaveError_ =
            written.message().empty() ? std::string("écriture impossible") : written.message();
        return ERROR_ACCESS_DENIED;
    }
    lastSaveError_.clear();
    TakeTree(latest);
    if (key) *key = FindKey(change.root, change.parts);
    return ERROR_SUCCESS;
}

// Makes this tree equal to `source` without moving any open key. Say A holds B and C with B open,
// and the source's A holds only D: A ends with D and B, and C is freed. `source` is left partly
// emptied and is good only for destruction.
void RegistryStore::TakeTree(Tree& source) {
    // The keys open now, and the keys above them, must stay where they are.
    std::unordered_set<const Key*> pinned;
    // Stops at the first key already pinned, because the keys above it were pinned along with it.
    for (const auto& [h, k] : handles_)
        for (const Key* p = k; p && pinned.insert(p).second; p = p->parent) {
        }
    struct Pair {
        Key* mine;
        Key* theirs;
    };
    std::vector<Pair> stack;
    for (int r = 0; r < kRootKeyCount; ++r) stack.push_back({&tree_->roots[r], &source.roots[r]});
    while (!stack.empty()) {
        const Pair p = stack.back();
        stack.pop_back();
        // Values are replaced as a whole, so those deleted from the file disappear even from an
        // open key.
        p.mine->values = std::move(p.theirs->values);
        // The subkeys in the order of the source: a key of this tree with the same name
        // is kept (and walked), a new one is taken over as it is.
        std::unordered_map<const Key*, std::size_t> position;
        // Positions are noted by pointer because entries are moved out of the vector one by one.
        // Its length does not change meanwhile, so they and the index behind Find stay right until
        // Reindex.
        for (std::size_t i = 0; i < p.mine->subkeys.size(); ++i)
            position.emplace(p.mine->subkeys[i].get(), i);
        std::vector<std::unique_ptr<Key>> next;
        next.reserve(p.theirs->subkeys.size());
        for (auto& theirs : p.theirs->subkeys) {
            Key* mine = p.mine->Find(theirs->name);
            if (mine) {
                // `theirs` stays owned by the source, so this pointer is valid when the pair is
                // walked later. Moving the owner of `mine` does not move the key itself.
                stack.push_back({mine, theirs.get()});
                next.push_back(std::move(p.mine->subkeys[position[mine]]));
            } else {
                next.push_back(std::move(theirs));
            }
        }
        // Keys gone from the source stay only while open (or above an open key).
        for (auto& owned : p.mine->subkeys)
            if (owned && pinned.count(owned.get())) next.push_back(std::move(owned));
        p.mine->subkeys = std::move(next);  // the others are freed here
        p.mine->Reindex();
    }
    // Count what the tree holds now.
    tree_->keys = 0;
    // Counted afresh rather than adjusted, since whole branches were taken over or freed. Each key
    // adds its number of subkeys, which leaves the roots out.
    tree_->values = 0;
    std::vector<const Key*> walk;
    for (const Key& root : tree_->roots) walk.push_back(&root);
    while (!walk.empty()) {
        const Key* k = walk.back();
        walk.pop_back();
        tree_->values += k->values.size();
        tree_->keys += k->subkeys.size();
        for (const auto& child : k->subkeys) walk.push_back(child.get());
    }
}

Status RegistryStore::Refresh() {
    if (!Persistent()) return Status::Ok();
    Tree latest;
    if (Status read = ReadTreeFile(path_, latest); !read) return read;
    TakeTree(latest);
    return Status::Ok();
}

// Looks only in memory, so a key that another program added is not found before a Refresh or a
// commit brings it in. An empty subKey opens the root.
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
    Change change;
    change.root = root;
    change.parts = SplitKeyPath(subKey);
    if (!ValidKeyParts(change.parts)) return ERROR_INVALID_PARAMETER;
    // An existing key gets its handle without the file being locked, read or written.
    Key* k = FindKey(root, change.parts);
    if (!k) {
        if (std::int32_t r = Commit(change, &k); r != ERROR_SUCCESS) return r;
        if (!k) return ERROR_ACCESS_DENIED;
    }
    key = NewHandle(k);
    return ERROR_SUCCESS;
}

// With `size` alone it reports the length, and with neither `size` nor `data` it tests that the
// value exists and gives its type. On ERROR_MORE_DATA nothing is copied, but `size` holds the
// length needed: a value of 10 bytes asked for with room for 4 returns 10 there.
std::int32_t RegistryStore::QueryValue(HKey key, std::string_view name, std::uint32_t* type,
                                       std::uint8_t* data, std::uint32_t* size) const {
    auto it = handles_.find(key);
    if (it == handles_.end()) return ERROR_INVALID_HANDLE;
    if (data && !size) return ERROR_INVALID_PARAMETER;
    const Value* v = static_cast<const Key*>(it->second)->FindValue(name);
    if (!v) return ERROR_FILE_NOT_FOUND;
    if (type) *type = v->type;
    if (!size) return ERROR_SUCCESS;
    // The caller's room is read before the same variable is overwritten with the real length.
    std::uint32_t room = *size;
    *size = static_cast<std::uint32_t>(v->data.size());
    if (!data) return ERROR_SUCCESS;
    if (room < v->data.size()) return ERROR_MORE_DATA;
    // An empty vector may give a null pointer, which memcpy must not receive even for zero bytes.
    if (!v->data.empty()) std::memcpy(data, v->data.data(), v->data.size());
    return ERROR_SUCCESS;
}

std::int32_t RegistryStore::SetValue(HKey key, std::string_view name, std::uint32_t type,
                                     const std::uint8_t* data, std::uint32_t size) {
    auto it = handles_.find(key);
    if (it == handles_.end()) return ERROR_INVALID_HANDLE;
    if (!data && size > 0) return ERROR_INVALID_PARAMETER;
    // Control characters in the name are accepted, unlike in key names, because Quote escapes
    // them.
    if (size > kMaxValueSize || name.size() > kMaxValueNameLength) return ERROR_INVALID_PARAMETER;
    Change change;
    change.setsValue = true;
    change.value = Value{std::string(name), type, std::vector<std::uint8_t>(data, data + size)};
    // The key's path from its root, found through its parents.
    const Key* k = it->second;
    // Collected from the key upwards, hence the reverse below: a handle on HKEY_USERS\a\b gives b,
    // a and then a, b. If another program removed the key from the file meanwhile, ApplyChange
    // creates it again from this path.
    for (; k->parent; k = k->parent) change.parts.push_back(k->name);
    std::reverse(change.parts.begin(), change.parts.end());
    for (int r = 0; r < kRootKeyCount; ++r)
        if (k == &tree_->roots[r]) change.root = static_cast<TRootKey>(r);
    return Commit(change, nullptr);
}

// Only the handle goes; the key stays in the tree. If it was kept only because it was open, the
// next TakeTree frees it.
std::int32_t RegistryStore::CloseKey(HKey key) {
    return handles_.erase(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

std::string RegistryStore::ToText() const { return TreeText(tree_->roots); }

Status RegistryStore::LoadText(std::string_view text) { return LoadTree(*tree_, text); }

}  // namespace zib
