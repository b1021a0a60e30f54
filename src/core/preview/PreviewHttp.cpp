// The module "zibulons-preview.so": the preview's HTTP server, through cpp-httplib, over
// what PreviewSite answers. Built on its own (see PreviewModule.h): its entries are the
// only symbols it exports.

#include <httplib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "core/preview/PreviewModule.h"
#include "core/preview/PreviewSite.h"

struct ZibPreviewServer {
    std::unique_ptr<zib::PreviewSite> site;
    httplib::Server http;
    std::thread thread;
    std::atomic<bool> ended{false};  // the server's thread has left its loop
    int port = 0;

    // Until the server runs or its thread ended. The server can be stopped only once it
    // runs (before, stopping does nothing, and the loop would then start for good).
    void WaitUntilRunning() {
        while (!http.is_running() && !ended)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
};

namespace {

void Copy(const std::string& text, char* error, std::size_t errorSize) {
    if (!error || errorSize == 0) return;
    const std::size_t n = std::min(text.size(), errorSize - 1);
    std::memcpy(error, text.data(), n);
    error[n] = '\0';
}

const char* const kNotFound =
    "<html><head><title>Introuvable</title></head><body><p>Cette adresse ne fait pas partie "
    "du site publi&eacute;.</p></body></html>\r\n";

// Sends `file` as the response, read from its descriptor as the client takes it (a range
// when the client asks for one).
void Send(zib::PreviewFile file, httplib::Response& res) {
    const int fd = file.Release();
    res.set_content_provider(
        static_cast<std::size_t>(file.size()), file.contentType(),
        [fd](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            char block[64 * 1024];
            const ssize_t n =
                ::pread(fd, block, std::min(length, sizeof block), static_cast<off_t>(offset));
            // A file shortened since it was opened ends the response early.
            if (n <= 0) return false;
            return sink.write(block, static_cast<std::size_t>(n));
        },
        [fd](bool) { ::close(fd); });
}

}  // namespace

extern "C" __attribute__((visibility("default"))) ZibPreviewServer* zib_preview_start(
    const char* htmlFolder, const char* wavFolder, int port, char* error, std::size_t errorSize,
    int* badInput) {
    if (badInput) *badInput = 0;
    auto server = std::make_unique<ZibPreviewServer>();
    zib::Result<std::unique_ptr<zib::PreviewSite>> site =
        zib::PreviewSite::Open(htmlFolder, wavFolder);
    if (!site) {
        Copy(site.message(), error, errorSize);
        if (badInput) *badInput = 1;
        return nullptr;
    }
    server->site = std::move(*site);
    zib::PreviewSite& answers = *server->site;
    server->http.Get(R"(/.*)", [&answers](const httplib::Request& req, httplib::Response& res) {
        zib::PreviewFile file = answers.Answer(req.path);
        if (!file.found()) {
            res.status = 404;
            res.set_content(kNotFound, "text/html; charset=UTF-8");
            return;
        }
        Send(std::move(file), res);
    });
    // The port is this server's alone: the library's default would let another program
    // (or another preview) listen on it too and take its requests.
    server->http.set_socket_options([](socket_t sock) {
        const int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    // A connection left open by the browser is closed soon, so that stopping does not wait.
    server->http.set_keep_alive_timeout(1);
    server->http.set_read_timeout(2);
    server->http.set_write_timeout(5);
    if (port == 0) {
        server->port = server->http.bind_to_any_port("127.0.0.1");
    } else if (server->http.bind_to_port("127.0.0.1", port)) {
        server->port = port;
    } else {
        server->port = -1;
    }
    if (server->port <= 0) {
        Copy(port == 0 ? std::string("aucun port de 127.0.0.1 n'a pu être ouvert pour l'aperçu.")
                       : "le port " + std::to_string(port) +
                             " de 127.0.0.1 est déjà pris ou refusé : choisissez-en un autre "
                             "(--port N, ou --port 0 pour un port libre quelconque).",
             error, errorSize);
        return nullptr;
    }
    ZibPreviewServer& own = *server;
    server->thread = std::thread([&own] {
        own.http.listen_after_bind();
        own.ended = true;
    });
    server->WaitUntilRunning();
    if (server->ended) {
        server->thread.join();
        Copy("le serveur de l'aperçu n'a pas démarré.", error, errorSize);
        return nullptr;
    }
    return server.release();
}

extern "C" __attribute__((visibility("default"))) int zib_preview_port(
    const ZibPreviewServer* server) {
    return server ? server->port : 0;
}

extern "C" __attribute__((visibility("default"))) void zib_preview_stop(ZibPreviewServer* server) {
    if (!server) return;
    server->WaitUntilRunning();
    if (!server->ended) server->http.stop();  // once: a second stop is an error of the library
    server->thread.join();
    delete server;
}
