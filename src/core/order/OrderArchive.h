#pragma once
// The order tool's second command: a new folder on the desktop ("commande zibulons N")
// receiving copies of the listed WAV files.
//
// Paths here are file system paths (bytes as the system takes them, UTF-8 in practice)
// unless a parameter says Windows-1252; messages are UTF-8.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/Status.h"

namespace zib {

// The copy buffer: files are copied this many bytes at a time, never held whole.
inline constexpr std::size_t kCopyBufferSize = 61440;

// The desktop folder, ending with "/", from the home folder and the text of the user's
// user-dirs.dirs file (empty when there is none): its XDG_DESKTOP_DIR entry ("$HOME/..."
// or an absolute path), or home + "Desktop/" when there is no usable entry.
std::string DesktopFolderFrom(std::string_view home, std::string_view userDirs);

// The same for this user: $HOME (else the password database), and user-dirs.dirs in
// $XDG_CONFIG_HOME (when absolute, else ~/.config).
std::string UserDesktopFolder();

// Draws the number of an archive folder: 0 to 1023.
using OrderNumberDraw = std::function<int()>;
// The program's generator: a fresh one seeded from the time of day at every call.
int DrawOrderNumber();

// parent + "commande zibulons " + n + "/" (parent ends with "/").
std::string OrderFolderPath(const std::string& parent, int n);

// Creates the last level of `path` only (its parent must exist, and the folder must not).
// Error: "Impossible de créer le répertoire " followed by the path.
Status CreateOrderFolder(const std::string& path);

// Copies the content of Source into Destination (created, or emptied when it exists),
// kCopyBufferSize bytes at a time. Errors: "Ne peut ouvrir le fichier %s", "Ne peut
// créer le fichier %s", "Erreur de lecture du flux", "Erreur d'écriture dans le flux".
// A copy that fails after Destination was created removes Destination, so that no
// truncated file is left looking whole.
Status CopierFichier(const std::string& source, const std::string& destination);

// A listed file that could not be copied.
struct CopyFailure {
    std::string name;    // the line as listed (UTF-8)
    std::string reason;  // CopierFichier's message, or why the name cannot be a file name
    bool operator==(const CopyFailure&) const = default;
};

// Copies every listed name, in order, from the sound folder `baseWav` (Windows-1252,
// ending with "/") into `folder` (a file system path ending with "/"); each name is
// a line of the file-name box (UTF-8), used as it is (not trimmed). Source and
// destination paths are cut to 255 characters. A file that cannot be copied does not stop
// the others; every failure is returned, in order. A name listed twice is copied twice.
// A name that is no plain file name of the sound folder ("/", "." or "..", a control
// character: the catalogue's rule) is neither read nor written: it is left out and added
// to `setAside` (when given), as one text naming it and the reason (UTF-8, control
// characters made visible); so is a file that is no regular file of the sound folder (a
// symbolic link leading out of it, a pipe, a device, a socket), which is never opened. An
// empty line gives the error of a file that cannot be opened.
std::vector<CopyFailure> CopyOrderFileList(const std::string& baseWav, const std::string& folder,
                                           const std::vector<std::string>& namesUtf8,
                                           std::vector<std::string>* setAside = nullptr);

// The same, as one outcome: success when every file was copied; otherwise the failure's
// message when there is one, or "Ces N fichiers n'ont pas pu être copiés :" followed by
// each message on a line of its own.
Status CopyOrderFiles(const std::string& baseWav, const std::string& folder,
                      const std::vector<std::string>& namesUtf8,
                      std::vector<std::string>* setAside = nullptr);

namespace detail {
// Test seam: called by CopierFichier once the size of Source has been taken.
void SetAfterSizeHookForTesting(void (*hook)(const std::string& source));
}  // namespace detail

}  // namespace zib
