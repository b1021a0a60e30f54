/*
 * Loads the preview's HTTP server module at run time and wraps the server it starts in an object
 * whose lifetime is the server's. Start gets the module's three entry points from LoadModule,
 * calls the start entry with C types only, and keeps the returned handle with the stop entry,
 * which the destructor calls. The loaded entries are shared by every preview of the process and
 * guarded by a mutex.
 */
#include "core/preview/PreviewServer.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <vector>

#include "core/util/Errors.h"
#include "core/util/Posix.h"

namespace zib {

namespace {

std::string& ModulePath() {
    static std::string path;
    return path;
}

// A non-null `start` stands for the whole set: LoadModule caches the three pointers together or
// not at all.
struct Entries {
    ZibPreviewStart start = nullptr;
    ZibPreviewPort port = nullptr;
    ZibPreviewStop stop = nullptr;
};

// Loads the module once: beside this code (the build tree, and the windows' module once
// installed), or in the program's library folder (the installed program).
Result<Entries> LoadModule() {
    static std::mutex mutex;
    static Entries entries;
    std::lock_guard lock(mutex);
    // Only a success is remembered, so after a failure the next preview searches again.
    if (entries.start) return entries;
    std::vector<std::string> candidates;
    if (!ModulePath().empty()) {
        candidates.push_back(ModulePath());
    } else {
        // The names are appended without a separator, so the folder has to end with "/".
        const std::string folder = CodeFolder();
        candidates.push_back(folder + kPreviewModuleName);
#ifdef ZIB_PREVIEW_MODULE_INSTALLED
        candidates.push_back(folder + ZIB_PREVIEW_MODULE_INSTALLED);
#endif
    }
    std::string why;
    for (const std::string& candidate : candidates) {
        // A file that is not there is said in French; the loader's own words are kept for a
        // file it could not load (a missing library, another architecture).
        if (::access(candidate.c_str(), F_OK) != 0) {
            why += std::string(why.empty() ? "" : " ; ") + candidate + " : " + FrenchReason(errno);
            continue;
        }
        // RTLD_NOW makes a missing function fail here, with a reason to report, rather than at its
        // first call; RTLD_LOCAL keeps the module's symbols out of the lookups of other libraries.
        void* module = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            why += std::string(why.empty() ? "" : " ; ") + ::dlerror();
            continue;
        }
        Entries found;
        found.start = reinterpret_cast<ZibPreviewStart>(::dlsym(module, kPreviewStartEntry));
        found.port = reinterpret_cast<ZibPreviewPort>(::dlsym(module, kPreviewPortEntry));
        found.stop = reinterpret_cast<ZibPreviewStop>(::dlsym(module, kPreviewStopEntry));
        if (found.start && found.port && found.stop) return entries = found;
        why += std::string(why.empty() ? "" : " ; ") + candidate +
               " : il ne contient pas le serveur de l'aperçu";
    }
    return Result<Entries>::Fail("le module de l'aperçu « " + std::string(kPreviewModuleName) +
                                 " » n'a pas pu être chargé (" + why + ").");
}

}  // namespace

void SetPreviewModulePath(std::string path) { ModulePath() = std::move(path); }

Result<std::unique_ptr<PreviewServer>> PreviewServer::Start(const std::string& htmlFolder,
                                                            const std::string& wavFolder, int port,
                                                            bool* badInput) {
    // Cleared before the module is loaded, so a module that cannot be loaded is not blamed on the
    // folders.
    if (badInput) *badInput = false;
    Result<Entries> entries = LoadModule();
    if (!entries) return entries.status();
    // Zeroed so that `error[0]` tells below whether the module wrote a reason.
    char error[2048] = {};
    int folderAtFault = 0;
    ZibPreviewServer* server = entries->start(htmlFolder.c_str(), wavFolder.c_str(), port, error,
                                              sizeof error, &folderAtFault);
    if (!server) {
        if (badInput) *badInput = folderAtFault != 0;
        return Result<std::unique_ptr<PreviewServer>>::Fail(error[0] ? error
                                                                     : "l'aperçu n'a pas démarré.");
    }
    std::unique_ptr<PreviewServer> preview(new PreviewServer());
    // The handle and its stop entry are set before the strings are copied: if a copy throws, the
    // destructor still stops the server.
    preview->server_ = server;
    preview->stop_ = entries->stop;
    // Asked of the server, since a request for port 0 ends on a port known only once it is bound.
    preview->port_ = entries->port(server);
    preview->htmlFolder_ = htmlFolder;
    preview->wavFolder_ = wavFolder;
    return preview;
}

PreviewServer::~PreviewServer() {
    if (server_) stop_(server_);
}

std::string PreviewServer::Address() const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/";
}

}  // namespace zib
