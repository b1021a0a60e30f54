#pragma once
// The preview of the site on 127.0.0.1, for `zibulons serve` and the window's "Aperçu": the
// last generated site as visitors will see it (see PreviewSite.h), served from threads of
// its own until the object is destroyed.
//
// Usage:
//
//     Result<std::unique_ptr<PreviewServer>> preview =
//         PreviewServer::Start(folders.BaseHTML, folders.BaseWAV, 0);
//     if (!preview) /* preview.message() */;
//     /* open (*preview)->Address() in the browser */
//
// The server lives in a module loaded the first time a preview starts (PreviewModule.h).

#include <memory>
#include <string>

#include "core/preview/PreviewModule.h"
#include "core/util/Status.h"

namespace zib {

class PreviewServer {
public:
    // Folder values (Windows-1252, ending with "/"); `port` 0: a free port. On failure,
    // `*badInput` tells whether the input was at fault (a folder missing, a site never
    // generated) rather than the port or the machine.
    static Result<std::unique_ptr<PreviewServer>> Start(const std::string& htmlFolder,
                                                        const std::string& wavFolder, int port,
                                                        bool* badInput = nullptr);
    ~PreviewServer();
    PreviewServer(const PreviewServer&) = delete;
    PreviewServer& operator=(const PreviewServer&) = delete;

    int Port() const { return port_; }
    // "http://127.0.0.1:PORT/".
    std::string Address() const;
    // The folders it serves, as given.
    const std::string& HtmlFolder() const { return htmlFolder_; }
    const std::string& WavFolder() const { return wavFolder_; }

private:
    PreviewServer() = default;
    ZibPreviewServer* server_ = nullptr;
    ZibPreviewStop stop_ = nullptr;
    int port_ = 0;
    std::string htmlFolder_, wavFolder_;
};

// Where the module is, for programs that are neither the installed program nor beside the
// module in the build tree (the tests). Set before the first preview.
void SetPreviewModulePath(std::string path);

}  // namespace zib
