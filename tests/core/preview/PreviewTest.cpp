// The preview of the site, over real HTTP requests on 127.0.0.1 against the server object.

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <chrono>
#include <thread>

#include "PreviewFixture.h"
#include "core/preview/PreviewServer.h"
#include "core/preview/PreviewSite.h"

using namespace zib;
using zibtest::Get;
using zibtest::PreviewSiteFixture;
using zibtest::SiteFixture;

namespace {

// SetUp runs before each test body, so the module path is set before Start asks for a server.
// Start returns null after a recorded failure, which is why callers assert the pointer before they
// use it. The default port 0 lets the system pick a free one, so a test does not depend on a fixed
// port number.
struct Preview : ::testing::Test {
    void SetUp() override { SetPreviewModulePath(ZIB_PREVIEW_MODULE); }
    std::unique_ptr<PreviewServer> Start(const SiteFixture& site, int port = 0) {
        // Set to the opposite of what is expected: the check below passes only if
        // PreviewServer::Start itself writes false on success.
        bool badInput = true;
        Result<std::unique_ptr<PreviewServer>> r =
            PreviewServer::Start(site.html, site.wav, port, &badInput);
        EXPECT_TRUE(r) << r.message();
        EXPECT_FALSE(badInput);
        return r ? std::move(*r) : nullptr;
    }
};

// Whether something listens on 127.0.0.1:port.
bool Listening(int port) {
    // Probes by connecting: on the loopback address a port that nobody listens on refuses at once,
    // so a failed connection means the server is gone. The port and address must be in network
    // byte order, hence htons and htonl.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

}  // namespace

TEST_F(Preview, EveryLinkOfEveryPageAnswersAndNothingOutsideThePublishedSite) {
    PreviewSiteFixture site;
    site.Generate();
    auto preview = Start(site);
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->Address(), "http://127.0.0.1:" + std::to_string(preview->Port()) + "/");
    // The pages, their old pages, the news and archive pages, the starter pages, the
    // pictures, the feed and the published clips: some twenty targets.
    EXPECT_GT(zibtest::ExpectEveryLinkAnswers(preview->Port(), site), 20u);
    // Must come after the link check: it replaces c.wav, d.wav and e.wav, which the pages link to,
    // with files the preview has to refuse. The same running server then answers for the changed
    // folders.
    site.MakeHostile();
    zibtest::ExpectRefusals(preview->Port());
}

// The fixture writes "RIFF" followed by the clip's name, so a.wav holds 4 + 5 = 9 bytes. HEAD must
// announce those 9 bytes and send none, and a range from byte 4 to the end must give status 206
// and the last five, "a.wav".
TEST_F(Preview, ClipsAnswerHeadAndRangeRequestsAsBrowsersAsk) {
    PreviewSiteFixture site;
    site.Generate();
    auto preview = Start(site);
    ASSERT_TRUE(preview);
    httplib::Client client("127.0.0.1", preview->Port());
    const httplib::Result head = client.Head("/sons/a.wav");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);
    EXPECT_EQ(head->get_header_value("Content-Length"), "9");
    EXPECT_EQ(head->body, "");
    const httplib::Result range = client.Get("/sons/a.wav", {{"Range", "bytes=4-"}});
    ASSERT_TRUE(range);
    EXPECT_EQ(range->status, 206);
    EXPECT_EQ(range->body, "a.wav");
    EXPECT_EQ(range->get_header_value("Content-Type"), "audio/wav");
}

TEST_F(Preview, AGenerationMadeWhileItRunsShowsWithoutARestart) {
    PreviewSiteFixture site;
    site.Generate();
    auto preview = Start(site);
    ASSERT_TRUE(preview);
    // Asked before the clip exists, so that the 200 further down can only come from the second
    // generation.
    ASSERT_EQ(Get(preview->Port(), "/sons/f.wav")->status, 404);
    site.Son(0, "f.wav", "Fox", EncodeDateTime(2002, 6, 4, 8, 0, 0), 30000);
    zibtest::WriteFile(site.wav + "f.wav", "RIFFf");
    site.Generate();
    // The wait exceeds PreviewSite::kRefresh by 200 ms, so the next request falls after the
    // refresh period. Without it the answer could still reflect the earlier generation.
    std::this_thread::sleep_for(PreviewSite::kRefresh + std::chrono::milliseconds(200));
    EXPECT_EQ(Get(preview->Port(), "/sons/f.wav")->status, 200);
    // A site whose record of published clips is gone publishes none.
    std::filesystem::remove(site.html + kPublishedClipsFile);
    std::this_thread::sleep_for(PreviewSite::kRefresh + std::chrono::milliseconds(200));
    EXPECT_EQ(Get(preview->Port(), "/sons/f.wav")->status, 404);
    // Losing the record withdraws the clips only: f.wav is still on disk but answers 404, while
    // the pages go on being served.
    EXPECT_EQ(Get(preview->Port(), "/index.html")->status, 200);
}

// Each case damages a fresh site in one way and expects both a reason and badInput set to true. A
// taken port is a failure of another sort: it gives a reason too, but badInput must come back
// false.
TEST_F(Preview, RefusesToStartWithoutAGeneratedSiteOrOnAPortTaken) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas in the table capture nothing;
        // each receives the site it is to damage.
        void (*spoil)(PreviewSiteFixture&);
        const char* reason;  // the start of the French reason
    };
    const Case cases[] = {
        {"no HTML folder", [](PreviewSiteFixture& s) { std::filesystem::remove_all(s.html); },
         "le dossier du site « "},
        {"no sound folder", [](PreviewSiteFixture& s) { std::filesystem::remove_all(s.wav); },
         "le dossier des sons « "},
        {"never generated", [](PreviewSiteFixture&) {}, "le site de « "},
        {"no list of published clips",
         [](PreviewSiteFixture& s) {
             // Generated first, so that the list of published clips is the one thing lacking and
             // the refusal cannot come from an absent site.
             s.Generate();
             std::filesystem::remove(s.html + kPublishedClipsFile);
         },
         "le site de « "},
    };
    for (const Case& c : cases) {
        PreviewSiteFixture site;
        c.spoil(site);
        // Starts at false here, so that the check for true proves that Start has set it.
        bool badInput = false;
        const Result<std::unique_ptr<PreviewServer>> r =
            PreviewServer::Start(site.html, site.wav, 0, &badInput);
        ASSERT_FALSE(r) << c.what;
        EXPECT_TRUE(r.message().starts_with(c.reason)) << c.what << " : " << r.message();
        EXPECT_TRUE(badInput) << c.what;
    }
    PreviewSiteFixture site;
    site.Generate();
    // Kept alive until the end of the test: its port must still be held when the second server
    // asks for it.
    auto first = Start(site);
    ASSERT_TRUE(first);
    bool badInput = true;
    const Result<std::unique_ptr<PreviewServer>> second =
        PreviewServer::Start(site.html, site.wav, first->Port(), &badInput);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.message(), "le port " + std::to_string(first->Port()) +
                                    " de 127.0.0.1 est déjà pris ou refusé : choisissez-en un "
                                    "autre (--port N, ou --port 0 pour un port libre "
                                    "quelconque).");
    EXPECT_FALSE(badInput);
}

TEST_F(Preview, TheServerIsGoneOnceDestroyedEvenWithAConnectionLeftOpen) {
    PreviewSiteFixture site;
    site.Generate();
    auto preview = Start(site);
    ASSERT_TRUE(preview);
    // Read now because the server object no longer exists when the port is probed at the end.
    const int port = preview->Port();
    // A browser keeps its connection open after a page.
    httplib::Client browser("127.0.0.1", port);
    browser.set_keep_alive(true);
    ASSERT_EQ(browser.Get("/")->status, 200);
    const auto before = std::chrono::steady_clock::now();
    // Destroys the server while the client still holds its keep-alive connection. The destructor
    // must not wait for the client to hang up, so the limit of 4 seconds catches a shutdown that
    // blocks on an idle connection.
    preview.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(4));
    EXPECT_FALSE(Listening(port));
}

// The type follows the extension, whatever its case. A name without a dot has no extension, so
// "gif" alone gets the general binary type, as does "lisezmoi".
TEST(PreviewContentType, PagesClipsFeedAndPicturesByTheirKind) {
    const std::pair<const char*, const char*> cases[] = {
        {"index.html", "text/html; charset=UTF-8"},
        {"A.HTML", "text/html; charset=UTF-8"},
        {"x.wav", "audio/wav"},
        {"X.WAV", "audio/wav"},
        {"nouveautes.xml", "application/atom+xml"},
        {"new.gif", "image/gif"},
        {"photo.JPG", "image/jpeg"},
        {"photo.jpeg", "image/jpeg"},
        {"logo.png", "image/png"},
        {"logo.svg", "image/svg+xml"},
        {"lisezmoi", "application/octet-stream"},
        {"gif", "application/octet-stream"},
    };
    for (const auto& [name, type] : cases) EXPECT_EQ(PreviewContentType(name), type) << name;
}
