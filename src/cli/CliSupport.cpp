/*
 * Turns what a command receives from outside (folder words, stored settings, input files) into
 * checked values. Failures come back as French reasons in a Result, or are written to the error
 * stream through Report where the command can go on or only needs to know that it must stop. The
 * settings are reached through the user's store, whose Problem() is tested before anything is read
 * from it.
 */
#include "cli/CliSupport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "core/catalogue/Backups.h"
#include "core/settings/RegistryStore.h"
#include "core/settings/SiteConfig.h"
#include "core/settings/StartupSettings.h"
#include "core/text/Cp1252.h"
#include "core/text/FrenchNumbers.h"
#include "core/text/ShortString.h"
#include "core/util/Errors.h"
#include "core/util/Posix.h"

namespace zib::cli {

Result<std::string> FolderFromArgument(std::string utf8) {
    if (utf8.empty()) return Result<std::string>::Fail("un dossier vide n'est pas un dossier.");
    while (utf8.size() > 1 && utf8.back() == '/' && utf8[utf8.size() - 2] == '/') utf8.pop_back();
    // Converted before the length is measured, since the limit applies to the Windows-1252 text:
    // "é" takes two bytes in UTF-8 but one here.
    Result<std::string> text = Utf8ToCp1252(utf8);
    if (!text) return text;
    // The final slash counts in the length, so a path of 254 characters typed without one just
    // fits in 255.
    if (text->back() != '/') text->push_back('/');
    if (text->size() > kShortStringMax)
        return Result<std::string>::Fail("le chemin « " + utf8 + " » dépasse 255 caractères.");
    return text;
}

Result<Folders> StoredFolders() {
    // Starts from the defaults; each value read successfully replaces its own field, so a partly
    // filled key gives a mix of both.
    Folders folders = DefaultFolders();
    std::unique_ptr<RegistryStore> store = OpenUserSettingsStore();
    if (!store->Problem().empty()) return Status::Fail(store->Problem());
    HKey key = 0;
    if (store->OpenKey(hkCurrentUser, SettingsKey(), key) != ERROR_SUCCESS)
        return folders;  // first run
    // Leaves the field as it was when the value is absent, is not text or has no bytes. The first
    // query only asks for the size, the second fills a buffer of that size.
    auto read = [&](const char* name, std::string& into) {
        std::uint32_t type = 0, size = 0;
        if (store->QueryValue(key, name, &type, nullptr, &size) != ERROR_SUCCESS ||
            type != REG_SZ || size == 0)
            return;
        std::vector<std::uint8_t> data(size);
        if (store->QueryValue(key, name, &type, data.data(), &size) != ERROR_SUCCESS) return;
        std::string text(data.begin(), data.begin() + size);
        // The stored bytes may include a terminating zero, which would otherwise become part of
        // the folder's name.
        if (auto zero = text.find('\0'); zero != std::string::npos) text.resize(zero);
        into = CutShort(text);
    };
    read("BaseHTML", folders.BaseHTML);
    read("BaseDB", folders.BaseDB);
    read("BaseWAV", folders.BaseWAV);
    store->CloseKey(key);
    return folders;
}

std::unique_ptr<RegistryStore> OpenSiteSettings(const Arguments& args, std::ostream& err,
                                                SiteSettings& site) {
    std::unique_ptr<RegistryStore> store = OpenUserSettingsStore();
    if (!store->Problem().empty()) {
        Report(err, args, store->Problem());
        return nullptr;
    }
    std::vector<std::string> problems;
    site = ReadSiteSettings(*store, &problems);
    // A refused value is only reported: the store is still returned and the command can go on.
    for (const std::string& p : problems) Report(err, args, p);
    return store;
}

Result<std::string> ReadInput(const std::string& path, std::size_t limit) {
    const bool standardInput = path == "-";
    // Not blocked by a FIFO without a writer: the open returns at once, and the file is
    // refused below as no plain file.
    const int fd =
        standardInput ? 0 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return Status::Fail(FrenchReason(errno));
    // Closes the file on each return path below, but leaves standard input open, as it was not
    // opened here.
    struct Closer {
        int fd;
        bool own;
        ~Closer() {
            if (own) ::close(fd);
        }
    } closer{fd, !standardInput};
    struct stat st {};
    // Asks about the open descriptor, not the path, so the file examined is the one that is read
    // even if the path is replaced meanwhile.
    if (::fstat(fd, &st) != 0) return Status::Fail(FrenchReason(errno));
    if (!standardInput && !S_ISREG(st.st_mode))
        return Status::Fail(std::string("c'est ") + KindOfFile(st.st_mode) +
                            ", pas un fichier ordinaire");
    // Now known to be a plain file, it goes back to blocking reads. F_SETFL replaces the flags, so
    // the current ones are fetched first and only O_NONBLOCK is removed.
    if (!standardInput) {
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
            return Status::Fail(FrenchReason(errno));
    }
    const auto tooLarge = [limit] {
        return Status::Fail("il dépasse " + ReadableSize(static_cast<std::int64_t>(limit)) + " (" +
                            ExactSize(static_cast<std::int64_t>(limit)) +
                            "), la taille la plus grande que la commande lit");
    };
    std::string text;
    if (S_ISREG(st.st_mode)) {
        // Tested before the reserve, so an oversized file costs no memory.
        if (static_cast<std::uint64_t>(st.st_size) > limit) return tooLarge();
        // One piece, the size of the file (and one byte to see that it ends there).
        text.reserve(static_cast<std::size_t>(st.st_size) + 1);
    }
    const int failure = ReadToEnd(fd, text, limit);
    if (failure != 0) return Status::Fail(FrenchReason(failure));
    // Catches what the size could not tell beforehand: a pipe on standard input, or a file that
    // grew while being read.
    if (text.size() > limit) return tooLarge();
    return text;
}

// An empty text means there was nothing to finish, and nothing is said. A failure is reported but
// not returned, so the caller carries on either way.
void FinishRestoreIfAny(const Arguments& args, std::ostream& err, const std::string& baseDB) {
    if (Result<std::string> restore = FinishInterruptedRestore(baseDB); !restore)
        Report(err, args, restore.message());
    else if (!restore->empty())
        Report(err, args, *restore);
}

}  // namespace zib::cli
