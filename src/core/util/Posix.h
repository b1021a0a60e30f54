#pragma once
// Small POSIX helpers shared by the core: error texts and durable writes.

#include <string>

namespace zib {

// The French reason for an errno value, whatever the locale (FrenchReason).
std::string ErrnoText(int err);

// Flushes a folder's entry table so that a rename or creation inside it survives a crash.
bool SyncDirectory(const std::string& dirPath);

// Writes `data` to `path` atomically: a temporary file in the same folder, flushed,
// renamed over the old file, then the folder flushed. `mode` is used for a new file.
// On failure the old file is untouched and `error` receives the reason.
bool WriteFileAtomically(const std::string& path, const std::string& data, unsigned mode,
                         std::string& error);

}  // namespace zib
