#pragma once
// A generated site for the preview's tests, and the checks made over real HTTP requests
// against a preview of it (the server object or `zibulons serve`): every local link of
// every page answers 200 with the file and its type; what is not part of the published
// site, or leads out of its folder, answers 404.

#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "SiteFixture.h"
#include "core/generation/LinkCheck.h"

namespace zibtest {

struct PreviewSiteFixture : SiteFixture {
    zib::ScopedClock clock{zib::EncodeDateTime(2002, 6, 10, 12, 0, 0)};
    // A file outside both folders, that no link may reach.
    std::string secret = dir.folder() + "secret.txt";

    PreviewSiteFixture() {
        WriteFile(secret, "mot de passe");
        Page("p", "Page");
        // A stem the pages' links percent-encode.
        Page("\xC3\xA9t\xC3\xA9 2", "\xC3\x89t\xC3\xA9");
        Auteur(0, "Zorglub");
        Auteur(1, "Gaston");
        Son(0, "a.wav", "Alpha", zib::EncodeDateTime(2002, 6, 3, 14, 0, 0), 30000);
        Son(1, "\xC3\xA9 b.wav", "B\xC3\xA9ta", zib::EncodeDateTime(2002, 6, 2, 9, 0, 0), 30000);
        Son(0, "c.wav", "Charlie", zib::EncodeDate(2002, 6, 1), 30000);
        Son(1, "d.wav", "Delta", zib::EncodeDate(2002, 5, 30), 30000);
        Son(0, "e.wav", "Echo", zib::EncodeDate(2002, 5, 29), 30000);
        // Crosses the budget: it and the clips before it are not published.
        Son(1, "vieux.wav", "Vieux", zib::EncodeDate(2002, 1, 1), 20000000);
        for (const char* clip : {"a.wav", "\xC3\xA9 b.wav", "c.wav", "d.wav", "e.wav", "vieux.wav"})
            WriteFile(wav + clip, std::string("RIFF") + clip);
    }

    void Generate() {
        const zib::GenerationResult r = Run("01/06/2002");
        ASSERT_TRUE(r.AllWritten()) << r.Message();
        ASSERT_TRUE(r.missingFiles.empty()) << r.Message();
    }

    // After Generate: what a careless preview would send. Published clips that are a link
    // out of the sound folder, a pipe and a link to a device; in the HTML folder, a page and
    // a picture that are links out, and files that are no part of the published site.
    void MakeHostile() {
        std::filesystem::remove(wav + "c.wav");
        std::filesystem::create_symlink(secret, wav + "c.wav");
        std::filesystem::remove(wav + "d.wav");
        ASSERT_EQ(::mkfifo((wav + "d.wav").c_str(), 0600), 0);
        std::filesystem::remove(wav + "e.wav");
        std::filesystem::create_symlink("/dev/zero", wav + "e.wav");
        std::filesystem::create_symlink(secret, html + "x.html");
        std::filesystem::create_symlink(secret, html + "images/x.gif");
        std::filesystem::create_symlink("../../secret.txt", html + "images/y.gif");
        WriteFile(html + "notes.txt", "notes");
        WriteFile(html + ".cache.html", "cache");
        std::filesystem::create_directories(html + "sous");
        WriteFile(html + "sous/page.html", "page");
        // A link that stays inside its folder is fine.
        std::filesystem::rename(wav + "a.wav", wav + "a-vrai.wav");
        std::filesystem::create_symlink("a-vrai.wav", wav + "a.wav");
    }
};

// GET `path` (sent as written) from the preview on `port`.
inline httplib::Result Get(int port, const std::string& path) {
    httplib::Client client("127.0.0.1", port);
    client.set_url_encode(false);
    client.set_connection_timeout(5);
    client.set_read_timeout(5);
    return client.Get(path.c_str());
}

// The type the preview gives a file of this name.
inline std::string TypeOf(const std::string& target) {
    if (target.ends_with(".html")) return "text/html; charset=UTF-8";
    if (target.ends_with(".gif")) return "image/gif";
    if (target.ends_with(".wav")) return "audio/wav";
    if (target.ends_with(".xml")) return "application/atom+xml";
    return "?";
}

// Every local link of every page of the site answers 200 with the right type and the
// file's bytes. Returns how many targets were asked for.
inline std::size_t ExpectEveryLinkAnswers(int port, const SiteFixture& site) {
    zib::LinkScanner scanner;
    for (const auto& e : std::filesystem::directory_iterator(site.html)) {
        if (!e.is_regular_file() || e.is_symlink() || e.path().extension() != ".html") continue;
        const std::string name = e.path().filename().string();
        scanner.BeginPage(name);
        scanner.Feed(ReadFile(e.path().string()));
        scanner.EndPage();
    }
    std::set<std::string> asked = {"/"};
    for (const auto& [target, page] : scanner.Targets()) {
        if (!zib::LocalPath(target)) continue;
        // The pages all lie at the site's root: a relative link is one from the root.
        asked.insert("/" + target.substr(0, target.find_first_of("?#")));
    }
    for (const std::string& target : asked) {
        const httplib::Result r = Get(port, target);
        if (!r) {
            ADD_FAILURE() << target << " : " << httplib::to_string(r.error());
            continue;
        }
        EXPECT_EQ(r->status, 200) << target;
        const std::string file = target == "/" ? "/index.html" : target;
        EXPECT_EQ(r->get_header_value("Content-Type"), TypeOf(file)) << target;
        const std::optional<std::string> local = zib::LocalPath(file.substr(1));
        EXPECT_TRUE(local) << target;
        const std::string decoded = local.value_or("");
        const std::string onDisk =
            decoded.starts_with("sons/") ? site.wav + decoded.substr(5) : site.html + decoded;
        EXPECT_EQ(r->body, ReadFile(onDisk)) << target;
    }
    return asked.size();
}

// What is not part of the published site, or leads out of its folders, answers 404
// (MakeHostile made it), and so does an unpublished clip.
inline void ExpectRefusals(int port) {
    const char* const refused[] = {
        // Climbing out, written plainly or percent-encoded; "." segments.
        "/../secret.txt", "/images/../index.html", "/%2e%2e/secret.txt",
        "/sons/..%2F..%2Fsecret.txt", "/./index.html", "/sons/./a.wav",
        // Published clips that are a link out, a pipe, a link to a device; an unpublished
        // clip whose file is there; a clip that is not in the catalogue.
        "/sons/c.wav", "/sons/d.wav", "/sons/e.wav", "/sons/vieux.wav", "/sons/inconnu.wav",
        // Links out in the HTML folder; its files that the upload does not send.
        "/x.html", "/images/x.gif", "/images/y.gif", "/upload.lftp", "/macros", "/notes.txt",
        "/.cache.html", "/sous/page.html", "/images/", "/images", "/sons/", "/sons/a.wav/",
        "/sons/sous/a.wav", "/index.html%00.gif", "/%0Aindex.html"};
    for (const char* path : refused) {
        const httplib::Result r = Get(port, path);
        ASSERT_TRUE(r) << path << " : " << httplib::to_string(r.error());
        EXPECT_EQ(r->status, 404) << path;
        EXPECT_EQ(r->body.find("mot de passe"), std::string::npos) << path;
    }
    // A published clip that is a link inside the sound folder is sent.
    const httplib::Result inside = Get(port, "/sons/a.wav");
    ASSERT_TRUE(inside);
    EXPECT_EQ(inside->status, 200);
    EXPECT_EQ(inside->body, "RIFFa.wav");
}

}  // namespace zibtest
