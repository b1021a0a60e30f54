#include <gtest/gtest.h>

#include <sstream>

#include "TempDir.h"
#include "core/upload/UploadProgress.h"

namespace {

using zib::UploadFailure;
using zib::UploadFile;
using zib::UploadPlan;
using zib::UploadProgress;

UploadPlan Plan() {
    UploadPlan plan;
    plan.host = "ftp://127.0.0.1:2199";
    plan.localWav = "/site/sons/";
    plan.localHtml = "/site/html/";
    plan.remove = {"vieux son.wav", "parti.wav"};
    plan.upload = {"a b.wav", "manque.wav", "c.wav"};
    return plan;
}

std::vector<UploadFile> Files() {
    return {{"a b.wav", 1000, false},
            {"manque.wav", 2000, false},
            {"c.wav", 3000, false},
            {"index.html", 400, true},
            {"page.html", 50, true}};
}

void FeedAll(UploadProgress& progress, const std::string& output) {
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) progress.Feed(line);
}

// What lftp printed (standard output and error merged, trace line-buffered) for the
// upload script of the plan above.
const char* const kHead =
    "+ set cmd:fail-exit yes\n"
    "+ set ftp:ssl-allow false\n"
    "+ open --env-password -u zib -p 2199 127.0.0.1\n"
    "+ set cmd:fail-exit no\n"
    "+ mkdir -p -f /sons\n"
    "+ set cmd:fail-exit yes\n"
    "+ cd /sons\n";
const char* const kRemovals =
    "+ set cmd:fail-exit no\n"
    "+ rm -f -- vieux son.wav\n"
    "+ rm -f -- parti.wav\n"
    "+ set cmd:fail-exit yes\n"
    "+ lcd /site/sons/\n";

TEST(UploadProgress, FollowsAWholeUploadToItsEnd) {
    UploadProgress progress(Plan(), Files());
    EXPECT_EQ(progress.filesTotal(), 5);
    EXPECT_EQ(progress.bytesTotal(), 6450);
    FeedAll(progress, kHead);
    FeedAll(progress, kRemovals);
    EXPECT_EQ(progress.removed(), 2);
    progress.Feed("+ put -- a b.wav -o a b.wav");
    EXPECT_EQ(progress.currentFile(), "a b.wav");
    EXPECT_EQ(progress.filesSent(), 0);
    progress.Feed("+ put -- manque.wav -o manque.wav");
    EXPECT_EQ(progress.currentFile(), "manque.wav");
    EXPECT_EQ(progress.filesSent(), 1);
    EXPECT_EQ(progress.bytesSent(), 1000);
    EXPECT_EQ(progress.StatusLine(),
              "Envoi de « manque.wav » : 1 fichier sur 5, 1\u00A0000 octets sur 6,30 ko ; 2 sons "
              "supprimés sur 2");
    FeedAll(progress,
            "+ put -- c.wav -o c.wav\n"
            "+ cd ..\n"
            "+ lcd /site/html/\n"
            "+ mirror -R --only-newer --no-perms --no-symlinks -- images images\n");
    EXPECT_EQ(progress.currentFile(), "images");
    progress.Feed("+ mput -- *.html");
    EXPECT_EQ(progress.filesSent(), 3);
    progress.Finish(true);
    EXPECT_EQ(progress.filesSent(), 5);
    EXPECT_EQ(progress.bytesSent(), 6450);
    EXPECT_EQ(progress.currentFile(), "");
    EXPECT_TRUE(progress.failures().empty());
    EXPECT_EQ(progress.Summary(),
              "Fichiers envoyés : 5 sur 5 (6,30 ko sur 6,30 ko).\n"
              "Sons supprimés du serveur : 2 sur 2.\nAucun échec.");
}

// lftp names the failed file by its path and stops the script there.
TEST(UploadProgress, AFailedFileIsNamedWithLftpsReasonAndNotCounted) {
    UploadProgress progress(Plan(), Files());
    FeedAll(progress, kHead);
    FeedAll(progress, kRemovals);
    FeedAll(progress,
            "+ put -- a b.wav -o a b.wav\n"
            "+ put -- manque.wav -o manque.wav\n"
            "put: /site/sons/manque.wav: No such file or directory\n");
    progress.Finish(false);
    EXPECT_EQ(progress.filesSent(), 1);
    EXPECT_EQ(progress.bytesSent(), 1000);
    ASSERT_EQ(progress.failures(),
              (std::vector<UploadFailure>{{"manque.wav", "No such file or directory"}}));
    EXPECT_FALSE(progress.loginRefused());
    EXPECT_NE(progress.Summary().find("Échecs (1) :\n  manque.wav : No such file or directory"),
              std::string::npos)
        << progress.Summary();
}

TEST(UploadProgress, ConnectionFailuresTellTheirCause) {
    struct Case {
        const char* line;
        bool login;
        const char* fingerprint;
        bool hostKey;
    } cases[] = {
        {"cd: Login failed: 530 Authentication failed.", true, "", false},
        {"cd: Fatal error: Certificate verification: The certificate is NOT trusted. The "
         "certificate issuer is unknown.  (E4:C0:28:29:74:99:FD:F3:6A:59:0F:6F:0C:4D:4A:A8:8F:53:"
         "2C:F6)",
         false, "E4:C0:28:29:74:99:FD:F3:6A:59:0F:6F:0C:4D:4A:A8:8F:53:2C:F6", false},
        {"cd: Fatal error: Host key verification failed.", false, "", true},
        {"cd: Fatal error: max-retries exceeded (Connection refused)", false, "", false},
        // A parenthesis that is no fingerprint is not taken for one.
        {"cd: Certificate verification: NOT trusted (pas une empreinte)", false, "", false},
    };
    for (const Case& c : cases) {
        UploadProgress progress(Plan(), Files());
        FeedAll(progress, kHead);
        progress.Feed(c.line);
        progress.Finish(false);
        EXPECT_EQ(progress.loginRefused(), c.login) << c.line;
        EXPECT_EQ(progress.untrustedCertificate(), c.fingerprint) << c.line;
        EXPECT_EQ(progress.unknownHostKey(), c.hostKey) << c.line;
        ASSERT_EQ(progress.failures().size(), 1u) << c.line;
        EXPECT_EQ(progress.failures()[0].what, "") << c.line;
        EXPECT_EQ(progress.failures()[0].reason, std::string(c.line).substr(4)) << c.line;
        EXPECT_EQ(progress.filesSent(), 0);
        EXPECT_EQ(progress.removed(), 0);
    }
}

// Stopped in the middle of a file (Cancel): that file is not counted as sent.
TEST(UploadProgress, AStoppedUploadCountsOnlyWhatFinished) {
    UploadProgress progress(Plan(), Files());
    FeedAll(progress, kHead);
    FeedAll(progress, kRemovals);
    FeedAll(progress, "+ put -- a b.wav -o a b.wav\n+ put -- manque.wav -o manque.wav\n");
    progress.Finish(false);
    EXPECT_EQ(progress.filesSent(), 1);
    ASSERT_EQ(progress.failures().size(), 1u);
    EXPECT_EQ(progress.failures()[0].what, "manque.wav");
}

TEST(UploadProgress, FilesToSendAreTheClipsThenThePagesWithTheirSizes) {
    zibtest::TempDir dir;
    std::filesystem::create_directories(dir.file("sons"));
    std::filesystem::create_directories(dir.file("html/images"));
    zibtest::WriteFile(dir.file("sons/a.wav"), "1234");
    zibtest::WriteFile(dir.file("html/z.html"), "12");
    zibtest::WriteFile(dir.file("html/index.html"), "123");
    zibtest::WriteFile(dir.file("html/upload.lftp"), "pas une page");
    UploadPlan plan;
    plan.localWav = dir.file("sons");  // without its final '/'
    plan.localHtml = dir.folder() + "html/";
    plan.upload = {"a.wav", "absent.wav"};
    EXPECT_EQ(zib::FilesToSend(plan), (std::vector<UploadFile>{{"a.wav", 4, false},
                                                               {"absent.wav", 0, false},
                                                               {"index.html", 3, true},
                                                               {"z.html", 2, true}}));
}

}  // namespace
