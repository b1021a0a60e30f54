#pragma once
// Small POSIX helpers shared by the core: whole reads and writes, durable writes, and the
// user's home and configuration folders.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/util/Errors.h"  // FrenchReason, for the errno values returned here
#include "core/util/Status.h"

namespace zib {

// Writes all `size` bytes, going on after interruptions and partial writes. Returns 0, or
// the errno value of the failure (ENOSPC when the system writes nothing without saying why).
int WriteFull(int fd, const void* data, std::size_t size);
// The same at `offset` (pwrite), leaving the file position alone.
int WriteFullAt(int fd, const void* data, std::size_t size, off_t offset);

// Reads up to `size` bytes, stopping early only at the end of the file or on a failure.
// Returns the number of bytes read; `error` (when given) receives the errno value of a
// failure, or 0.
std::size_t ReadFull(int fd, void* data, std::size_t size, int* error = nullptr);
// The same at `offset` (pread), leaving the file position alone.
std::size_t ReadFullAt(int fd, void* data, std::size_t size, off_t offset, int* error = nullptr);

// Appends everything up to the end of the file to `out`, or stops as soon as `out` holds
// more than `limit` bytes. Returns 0, or the errno value of a failure.
int ReadToEnd(int fd, std::string& out, std::size_t limit = SIZE_MAX);

// What a path that is not a regular file names, in French with its article, for messages:
// "un dossier", "un tube nommé", "un périphérique", "une prise réseau (socket)", "un lien
// symbolique" (a mode from lstat), or "un objet spécial". `mode` is a st_mode value.
const char* KindOfFile(mode_t mode);

// Flushes a folder's entry table so that a rename or creation inside it survives a crash.
bool SyncDirectory(const std::string& dirPath);

// The folder (ending with "/") of the file that holds this library's code as it runs: the
// program itself, or the module (the windows', say) it is linked into. Empty when the
// system cannot tell. Hidden from the dynamic linker, so that each program or module asks
// about its own copy.
[[gnu::visibility("hidden")]] std::string CodeFolder();

// Writes `data` to `path` atomically: a temporary file in the same folder, flushed,
// renamed over the old file, then the folder flushed. `mode` is used for a new file.
// On failure the old file is untouched and the status holds the French reason.
Status WriteFileAtomically(const std::string& path, const std::string& data, unsigned mode);

// This user's home folder (a UTF-8 path without a final '/'; the root folder gives an
// empty text): $HOME when it names an absolute folder, else the password database's,
// else "/tmp" so that callers always have a folder to work in.
std::string HomeFolder();

// This user's configuration folder (UTF-8, without a final '/', like HomeFolder()):
// $XDG_CONFIG_HOME when it
// is absolute, else HomeFolder() + "/.config".
std::string ConfigFolder();

}  // namespace zib
