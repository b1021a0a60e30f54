#pragma once
// The entries of the preview's HTTP server module, "zibulons-preview.so". The server and
// the HTTP library it uses (with OpenSSL, zlib and brotli behind it) live in that module,
// loaded only when a preview starts: no other start of the program loads them. The program
// links the C++ runtime in and the module uses the shared one, so only C types cross
// between the two: texts as C strings, the server as an opaque handle.

#include <cstddef>

extern "C" {

// The server of one preview, owned by the module.
struct ZibPreviewServer;

// Serves the site of `htmlFolder` and `wavFolder` (folder values: Windows-1252, ending with
// "/") on 127.0.0.1 at `port` (0: a free port the system chooses), from threads of its own.
// Null when it cannot, with the French reason (UTF-8) in `error` (at most `errorSize`
// bytes, ending with a zero byte) and in `*badInput` whether the folders were at fault
// rather than the port or the machine.
using ZibPreviewStart = ZibPreviewServer* (*)(const char* htmlFolder, const char* wavFolder,
                                              int port, char* error, std::size_t errorSize,
                                              int* badInput);
// The port it listens on.
using ZibPreviewPort = int (*)(const ZibPreviewServer* server);
// Stops it (the requests under way end first) and frees it.
using ZibPreviewStop = void (*)(ZibPreviewServer* server);
}

namespace zib {

inline constexpr const char* kPreviewModuleName = "zibulons-preview.so";
inline constexpr const char* kPreviewStartEntry = "zib_preview_start";
inline constexpr const char* kPreviewPortEntry = "zib_preview_port";
inline constexpr const char* kPreviewStopEntry = "zib_preview_stop";

}  // namespace zib
