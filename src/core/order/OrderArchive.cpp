#include "core/order/OrderArchive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "core/catalogue/Rules.h"
#include "core/text/Cp1252.h"
#include "core/text/ShortString.h"
#include "core/text/VisibleControls.h"
#include "core/util/FileInFolder.h"
#include "core/util/Posix.h"

namespace zib {

namespace detail {
namespace {
// Shared by the whole process and called without a lock; null means no call is made.
void (*gAfterSizeHook)(const std::string&) = nullptr;
}
void SetAfterSizeHookForTesting(void (*hook)(const std::string& source)) { gAfterSizeHook = hook; }
}  // namespace detail

namespace {

// Leaves exactly one slash at the end: "/a//" becomes "/a/", while "/" stays as it is and an empty
// path becomes "/".
std::string WithFinalSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (path != "/") path += '/';
    return path;
}

// The value of XDG_DESKTOP_DIR on one line of user-dirs.dirs, read as the XDG tools read
// it: optional blanks, the name, "=", a double-quoted value that starts with "$HOME" or
// "/", backslash escaping the next character. False when the line sets nothing usable.
bool ParseDesktopLine(std::string_view line, std::string_view home, std::string& value) {
    auto skipBlanks = [&] {
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
    };
    skipBlanks();
    constexpr std::string_view kName = "XDG_DESKTOP_DIR";
    if (line.substr(0, kName.size()) != kName) return false;
    line.remove_prefix(kName.size());
    skipBlanks();
    // Also turns away longer names that merely begin with kName, since the character after the
    // name must be "=" once blanks are skipped.
    if (line.empty() || line.front() != '=') return false;
    line.remove_prefix(1);
    skipBlanks();
    if (line.empty() || line.front() != '"') return false;
    line.remove_prefix(1);

    std::string out;
    if (line.substr(0, 5) == "$HOME") {
        line.remove_prefix(5);
        // "$HOME" must be the whole first component: "$HOME/x" and "$HOME" alone pass, "$HOMEX/y"
        // does not.
        if (!line.empty() && line.front() != '/' && line.front() != '"') return false;
        out = std::string(home);
    } else if (line.empty() || line.front() != '/') {
        return false;
    }
    bool closed = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (c == '"') {
            closed = true;
            break;
        }
        // An escaped quote is taken here as text, so it does not end the value. A backslash that
        // is the last character of the line is kept literally.
        if (c == '\\' && i + 1 < line.size()) c = line[++i];
        out += c;
    }
    // `value` is written only on success, so a rejected line leaves the caller's string untouched.
    if (!closed || out.empty()) return false;
    value = out;
    return true;
}

// The first `max` characters of a UTF-8 text (bytes that start no character do not count).
std::string CutCharacters(const std::string& text, std::size_t max) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Continuation bytes (10xxxxxx) are skipped, so the cut falls just before a character's
        // first byte and never splits one. For "éa" (C3 A9 61) with max 1, the count is already 1
        // at index 2 and the two bytes of "é" are returned.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (chars == max) return text.substr(0, i);
        ++chars;
    }
    return text;
}

// A file descriptor closed on every path out.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { Close(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Closes now; false when the system reports an error (a delayed write failing).
    bool Close() {
        if (fd_ < 0) return true;
        int r = ::close(fd_);
        // Forgotten even when close reports an error, so the destructor cannot close a number the
        // system may have given to another file since.
        fd_ = -1;
        return r == 0;
    }

private:
    int fd_;
};

}  // namespace

std::string DesktopFolderFrom(std::string_view home, std::string_view userDirs) {
    std::string homeDir(home);
    while (homeDir.size() > 1 && homeDir.back() == '/') homeDir.pop_back();
    std::string desktop;
    std::size_t start = 0;
    // "<=" gives a last line without a newline its turn; `start` then becomes size + 1, which ends
    // the loop.
    while (start <= userDirs.size()) {
        std::size_t end = userDirs.find('\n', start);
        if (end == std::string_view::npos) end = userDirs.size();
        std::string value;
        // The last entry wins, as when the file is read by a shell.
        if (ParseDesktopLine(userDirs.substr(start, end - start), homeDir, value)) desktop = value;
        start = end + 1;
    }
    // A home of "/" is dropped here to give "/Desktop" rather than "//Desktop".
    if (desktop.empty()) desktop = (homeDir == "/" ? std::string() : homeDir) + "/Desktop";
    return WithFinalSlash(desktop);
}

std::string UserDesktopFolder() {
    std::ifstream in(ConfigFolder() + "/user-dirs.dirs", std::ios::binary);
    std::string text;
    if (in) text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return DesktopFolderFrom(HomeFolder(), text);
}

int DrawOrderNumber() {
    const auto seed = std::chrono::system_clock::now().time_since_epoch().count();
    std::mt19937 gen(static_cast<std::mt19937::result_type>(seed ^ (seed >> 32)));
    return std::uniform_int_distribution<int>(0, 1023)(gen);
}

std::string OrderFolderPath(const std::string& parent, int n) {
    return parent + "commande zibulons " + std::to_string(n) + "/";
}

Status CreateOrderFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0777) != 0)
        return Status::Fail("Impossible de créer le répertoire " + path);
    return Status::Ok();
}

Status CopierFichier(const std::string& source, const std::string& destination) {
    const Status cannotOpen = Status::Fail("Ne peut ouvrir le fichier " + source);
    const Status cannotCreate = Status::Fail("Ne peut créer le fichier " + destination);

    // Non-blocking opens, so that a pipe named by mistake cannot hang the program; only
    // plain files are copied.
    Fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat inStat {};
    if (!in.valid() || ::fstat(in.get(), &inStat) != 0 || !S_ISREG(inStat.st_mode))
        return cannotOpen;

    // Opened without truncation first: the destination must not be the source itself
    // (a name with ".." could lead back to it), which emptying would destroy.
    Fd out(::open(destination.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666));
    struct stat outStat {};
    if (!out.valid() || ::fstat(out.get(), &outStat) != 0 || !S_ISREG(outStat.st_mode) ||
        (outStat.st_dev == inStat.st_dev && outStat.st_ino == inStat.st_ino))
        return cannotCreate;
    if (::ftruncate(out.get(), 0) != 0) {
        out.Close();
        ::unlink(destination.c_str());
        return cannotCreate;
    }

    auto fail = [&](const char* message) {
        out.Close();
        ::unlink(destination.c_str());
        return Status::Fail(message);
    };

    std::int64_t left = inStat.st_size;
    if (detail::gAfterSizeHook) detail::gAfterSizeHook(source);
    std::vector<char> buffer(kCopyBufferSize);
    while (left > 0) {
        const std::size_t chunk = left < static_cast<std::int64_t>(buffer.size())
                                      ? static_cast<std::size_t>(left)
                                      : buffer.size();
        if (ReadFull(in.get(), buffer.data(), chunk) != chunk)
            return fail("Erreur de lecture du flux");
        if (WriteFull(out.get(), buffer.data(), chunk) != 0)
            return fail("Erreur d'écriture dans le flux");
        left -= static_cast<std::int64_t>(chunk);
    }
    if (!out.Close()) return fail("Erreur d'écriture dans le flux");
    return Status::Ok();
}

std::vector<CopyFailure> CopyOrderFileList(const std::string& baseWav, const std::string& folder,
                                           const std::vector<std::string>& namesUtf8,
                                           std::vector<std::string>* setAside) {
    std::vector<CopyFailure> failures;
    for (const std::string& line : namesUtf8) {
        Result<std::string> converted = Utf8ToCp1252(line);
        if (!converted) {
            std::string error = converted.message();
            if (!error.empty() && error.back() == '.') error.pop_back();
            failures.push_back(
                {line, "Nom de fichier « " + VisibleControls(line) + " » : " + error});
            continue;
        }
        const std::string name = CutShort(*converted);
        const std::string source = WavPath(baseWav, name);
        if (!name.empty()) {
            if (Status st = CheckFile(name); !st) {
                if (setAside)
                    setAside->push_back("« " + VisibleControls(Cp1252ToUtf8(name)) +
                                        " » : " + st.message());
                continue;
            }
            // Only a regular file of the sound folder is copied: a link that leads out of it
            // (to ~/.netrc, to /dev/zero), a pipe, a device is left out and never opened. The
            // file checked is the one the copy opens, its path cut as the copy cuts it.
            const std::string inFolder =
                source.size() > baseWav.size() ? source.substr(baseWav.size()) : std::string();
            const FileInFolder file = CheckFileInFolder(ToFsPath(baseWav), Cp1252ToUtf8(inFolder));
            if (file.state == FileInFolder::State::Refused) {
                if (setAside)
                    setAside->push_back("« " + VisibleControls(Cp1252ToUtf8(name)) +
                                        " » : le fichier " + file.reason);
                continue;
            }
        }
        const std::string destination = CutCharacters(folder + Cp1252ToUtf8(name), kShortStringMax);
        if (Status st = CopierFichier(ToFsPath(source), destination); !st)
            failures.push_back({line, st.message()});
    }
    return failures;
}

Status CopyOrderFiles(const std::string& baseWav, const std::string& folder,
                      const std::vector<std::string>& namesUtf8,
                      std::vector<std::string>* setAside) {
    const std::vector<CopyFailure> failures =
        CopyOrderFileList(baseWav, folder, namesUtf8, setAside);
    if (failures.empty()) return Status::Ok();
    if (failures.size() == 1) return Status::Fail(failures.front().reason);
    std::string message =
        "Ces " + std::to_string(failures.size()) + " fichiers n'ont pas pu être copiés :";
    for (const CopyFailure& e : failures) message += "\n" + e.reason;
    return Status::Fail(message);
}

}  // namespace zib
