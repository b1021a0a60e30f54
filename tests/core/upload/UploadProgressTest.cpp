/*
 * Feeds made-up lftp output, line by line, to an UploadProgress built from an UploadPlan, and
 * checks the counters, failures and French texts that come out. A trace line starting with "+ "
 * names the command now running; an error line after it belongs to that command, and a command
 * followed by the next one without an error counts as done. Finish then settles the last command,
 * which no later trace line closes, so each test calls it before reading its final results. No
 * process is started and no network is used.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "core/upload/UploadProgress.h"

namespace {

using zib::PlannedFile;
using zib::UploadFailure;
using zib::UploadPlan;
using zib::UploadProgress;

UploadPlan Plan() {
    UploadPlan plan;
    // Names with a space check that a path is not cut at the first blank when it is read back from
    // a trace line.
    plan.remove = {"vieux son.wav", "parti.wav"};
    // The order matters: sentOk() is compared position by position with this list, and the trace
    // lines in the tests put the files in the same order. The sizes differ, so a byte total shows
    // which files were counted.
    plan.send = {{"sons/a b.wav", "/site/sons/a b.wav", 1000, "", true},
                 {"sons/manque.wav", "/site/sons/manque.wav", 2000, "", true},
                 {"page.html", "/site/html/page.html", 50, "d1", false},
                 {"index.html", "/site/html/index.html", 400, "d2", false}};
    // Left out of the totals to send: 1000 + 2000 + 50 + 400 = 3450 bytes in 4 files, without
    // these 3000. It only appears in the summary's count of unchanged files.
    plan.unchanged = {{"sons/c.wav", "/site/sons/c.wav", 3000, "", true}};
    return plan;
}

// Feed takes one line without its newline, which getline removes. A final newline in the output
// gives no extra empty line.
void FeedAll(UploadProgress& progress, const std::string& output) {
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) progress.Feed(line);
}

// What lftp printed (standard output and error merged, trace line-buffered) for the
// transfer of the plan above.
const char* const kHead =
    "+ set cmd:fail-exit yes\n"
    "+ set ftp:ssl-allow false\n"
    "+ open --env-password -u zib -p 2199 127.0.0.1\n"
    "+ cd /\n"
    "+ set cmd:fail-exit no\n"
    "+ mkdir -p -f /\n"
    "+ mkdir -p -f /sons/\n"
    "+ set cmd:fail-exit yes\n"
    "+ cd /\n";

// The summary counts what the server's replies say: a removal it answered "No such file"
// is a clip already absent, not one removed.
TEST(UploadProgress, CountsFromTheServersReplies) {
    const UploadPlan plan = Plan();
    UploadProgress progress(plan);
    EXPECT_EQ(progress.filesTotal(), 4);
    EXPECT_EQ(progress.bytesTotal(), 3450);
    FeedAll(progress, kHead);
    FeedAll(progress,
            "+ set cmd:fail-exit no\n"
            "+ rm -- sons/vieux son.wav\n"
            "+ rm -- sons/parti.wav\n"
            "rm: Access failed: 550 No such file or directory. (sons/parti.wav)\n"
            "+ set cmd:fail-exit yes\n"
            "+ put -- /site/sons/a b.wav -o sons/a b.wav\n");
    EXPECT_EQ(progress.removed(), 1);
    EXPECT_EQ(progress.alreadyAbsent(), 1);
    EXPECT_EQ(progress.currentFile(), "sons/a b.wav");
    // This second put is what proves the first one finished: filesSent() goes to 1 and the bytes
    // to 1000, while the new file becomes the current one.
    progress.Feed("+ put -- /site/sons/manque.wav -o sons/manque.wav");
    EXPECT_EQ(progress.filesSent(), 1);
    // The removals shown as done are the one removed plus the one already absent, 1 + 1 = 2 of 2.
    // Thousands are split by a no-break space (U+00A0), so an ordinary space in the expected text
    // would not match.
    EXPECT_EQ(progress.StatusLine(),
              "Envoi de « sons/manque.wav » : 1 fichier sur 4, 1\u00a0000 sur 3\u00a0450 octets ; "
              "2 sons retirés sur 2");
    FeedAll(progress,
            "+ put -- /site/html/page.html -o page.html\n"
            "+ put -- /site/html/index.html -o index.html\n");
    // Nothing follows the put of index.html, so only the successful finish can count it as the
    // fourth file sent.
    progress.Finish(true);
    EXPECT_EQ(progress.filesSent(), 4);
    EXPECT_EQ(progress.sentOk(), (std::vector<bool>{true, true, true, true}));
    EXPECT_TRUE(progress.failures().empty());
    EXPECT_EQ(progress.Summary(),
              "Fichiers envoyés : 4 sur 4 (3\u00a0450 octets) ; inchangés sur le serveur : 1.\n"
              "Sons supprimés du serveur : 1 ; déjà absents : 1.\nAucun échec.");
}

// A refused removal is a failure; a failed file is named with lftp's reason, and the files
// after it (lftp stops there) are said not sent.
TEST(UploadProgress, FailuresAreNamedWithLftpsReason) {
    UploadPlan plan = Plan();
    plan.leftOut = {"sons/lien.wav : le fichier est un lien symbolique qui mène hors du dossier"};
    UploadProgress progress(plan);
    FeedAll(progress, kHead);
    FeedAll(progress,
            "+ rm -- sons/vieux son.wav\n"
            "rm: Access failed: 550 Permission denied. (sons/vieux son.wav)\n"
            "+ rm -- sons/parti.wav\n"
            "+ put -- /site/sons/a b.wav -o sons/a b.wav\n"
            "+ put -- /site/sons/manque.wav -o sons/manque.wav\n"
            "put: /site/sons/manque.wav: No such file or directory\n");
    // The four files end up as one sent, one failed and two never started: the put of
    // sons/manque.wav has its own error line, and page.html and index.html have no trace line. The
    // summary therefore says 2 not sent, apart from the failures.
    progress.Finish(false);
    EXPECT_EQ(progress.filesSent(), 1);
    EXPECT_EQ(progress.bytesSent(), 1000);
    EXPECT_EQ(progress.sentOk(), (std::vector<bool>{true, false, false, false}));
    // The refused removal does not count, but sons/parti.wav does, since the next command came
    // without an error.
    EXPECT_EQ(progress.removed(), 1);
    EXPECT_EQ(
        progress.failures(),
        (std::vector<UploadFailure>{
            {"sons/vieux son.wav", "Access failed: 550 Permission denied. (sons/vieux son.wav)"},
            {"sons/manque.wav", "No such file or directory"}}));
    const std::string summary = progress.Summary();
    EXPECT_NE(summary.find("Laissés de côté, jamais envoyés (1) :\n  sons/lien.wav : "),
              std::string::npos)
        << summary;
    EXPECT_NE(summary.find("Non envoyés, l'envoi s'est arrêté avant eux : 2.\n"), std::string::npos)
        << summary;
    EXPECT_NE(summary.find("Échecs (2) :\n  sons/vieux son.wav : Access failed"), std::string::npos)
        << summary;
    EXPECT_FALSE(progress.loginRefused());
}

TEST(UploadProgress, ConnectionFailuresTellTheirCause) {
    // One error line and what it must set: a refused login, the fingerprint of a certificate not
    // trusted (empty when there is none), or an unknown host key. A refused connection sets none
    // of them.
    struct Case {
        const char* line;
        bool login;
        const char* fingerprint;
        bool hostKey;
    } cases[] = {
        {"cd: Login failed: 530 Authentication failed.", true, "", false},
        {"cd: Fatal error: max-retries exceeded (root@127.0.0.1: Permission denied (publickey).)",
         true, "", false},
        {"cd: Fatal error: Certificate verification: Not trusted (E4:C0:28:29:74:99:FD:F3:6A:59:"
         "0F:6F:0C:4D:4A:A8:8F:53:2C:F6)",
         false, "E4:C0:28:29:74:99:FD:F3:6A:59:0F:6F:0C:4D:4A:A8:8F:53:2C:F6", false},
        {"cd: Fatal error: Host key verification failed.", false, "", true},
        {"cd: Fatal error: max-retries exceeded (Connection refused)", false, "", false},
        // A parenthesis that is no fingerprint is not taken for one.
        {"cd: Certificate verification: NOT trusted (pas une empreinte)", false, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const UploadPlan plan = Plan();
        UploadProgress progress(plan);
        FeedAll(progress, "+ open -u zib 127.0.0.1\n+ cd /\n");
        progress.Feed(c.line);
        progress.Finish(false);
        EXPECT_EQ(progress.loginRefused(), c.login);
        EXPECT_EQ(progress.untrustedCertificate(), c.fingerprint);
        EXPECT_EQ(progress.unknownHostKey(), c.hostKey);
        // The failure names no file because none was being sent. Its reason is the line without
        // the 4 characters of "cd: ", and connectionError() gives the same text.
        EXPECT_EQ(progress.failures(),
                  (std::vector<UploadFailure>{{"", std::string(c.line).substr(4)}}));
        EXPECT_EQ(progress.connectionError(), std::string(c.line).substr(4));
        EXPECT_EQ(progress.filesSent(), 0);
    }
}

// A folder the server lacks is no failure of a listing; stopped in the middle of a file
// (Cancel), that file is not counted as sent.
TEST(UploadProgress, ListingsAndStoppedTransfers) {
    // An empty plan is enough for a listing, which sends and removes nothing.
    const UploadPlan none;
    UploadProgress listing(none);
    FeedAll(listing,
            "+ cd /\n+ cls -1sB --filesize --block-size=1 -- /sons/\n"
            "Access failed: 550 No such file or directory.\n");
    listing.Finish(true);
    EXPECT_TRUE(listing.failures().empty());
    EXPECT_EQ(listing.connectionError(), "");

    const UploadPlan plan = Plan();
    UploadProgress progress(plan);
    FeedAll(progress,
            "+ put -- /site/sons/a b.wav -o sons/a b.wav\n"
            "+ put -- /site/sons/manque.wav -o sons/manque.wav\n");
    // The first put was closed by the second, so it counts. The second is still open when the run
    // ends badly, so it becomes a failure even though lftp printed no error for it.
    progress.Finish(false);
    EXPECT_EQ(progress.filesSent(), 1);
    // ASSERT rather than EXPECT, as the next line reads element 0 and must not run on an empty
    // list.
    ASSERT_EQ(progress.failures().size(), 1u);
    EXPECT_EQ(progress.failures()[0].what, "sons/manque.wav");
}

}  // namespace
