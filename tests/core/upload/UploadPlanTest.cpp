// The plan of an upload from the record of a generation, the server's listings and what
// the server confirmed receiving: what travels, what stays, what goes, what is left out.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>

#include "SilentServer.h"
#include "TempDir.h"
#include "core/upload/UploadPlan.h"
#include "core/upload/UploadRun.h"
#include "core/util/Digest.h"

namespace zib {

namespace {

namespace fs = std::filesystem;

// A generated site: two pages, a picture, three clips (one a link to a secret outside,
// one a pipe, one missing) beside two regular ones.
struct Site {
    zibtest::TempDir dir;
    PublicationRecord record;
    Site() {
        record.htmlFolder = dir.folder() + "html/";
        record.wavFolder = dir.folder() + "sons/";
        fs::create_directories(record.htmlFolder + "images");
        fs::create_directories(record.wavFolder);
        zibtest::WriteFile(record.htmlFolder + "index.html", "index");
        zibtest::WriteFile(record.htmlFolder + "page.html", "page du 15/03");
        zibtest::WriteFile(record.htmlFolder + "images/new.gif", "GIF");
        zibtest::WriteFile(record.wavFolder + "a.wav", "aaaa");
        zibtest::WriteFile(record.wavFolder + "l'été b.wav", "bb");
        zibtest::WriteFile(dir.file("netrc"), "password secret");
        fs::create_symlink(dir.file("netrc"), record.wavFolder + "lien.wav");
        ::mkfifo((record.wavFolder + "tube.wav").c_str(), 0600);
        record.siteFiles = {"images/new.gif", "index.html", "page.html"};
        record.clips = {
            {"a.wav", 4}, {"l'été b.wav", 2}, {"lien.wav", 15}, {"tube.wav", 1}, {"manque.wav", 9}};
        record.leftOut = {"Son n° 9 (« ../x ») : refusé"};
    }
    std::string Digest(const std::string& name) const {
        return *FileDigest(record.htmlFolder + name);
    }
};

std::vector<std::string> Remotes(const std::vector<PlannedFile>& files) {
    std::vector<std::string> out;
    for (const PlannedFile& f : files) out.push_back(f.remote);
    return out;
}

RemoteFolder Listed(std::map<std::string, std::int64_t> entries) { return {true, entries}; }

}  // namespace

TEST(UploadPlan, FirstUploadToAnEmptyServerSendsEveryRegularFileByName) {
    Site s;
    const LocalSite local = ReadLocalSite(s.record);
    const UploadPlan plan = MakePlan(
        s.record, local, {{"", Listed({})}, {"images/", Listed({})}, {"sons/", Listed({})}}, {});
    // The clips first, newest first, then the pictures, the pages, the index last.
    EXPECT_EQ(Remotes(plan.send),
              (std::vector<std::string>{"sons/a.wav", "sons/l'été b.wav", "images/new.gif",
                                        "page.html", "index.html"}));
    EXPECT_EQ(plan.send[1].local, s.record.wavFolder + "l'été b.wav");
    EXPECT_EQ(plan.send[1].size, 2);
    EXPECT_EQ(plan.send[4].digest, s.Digest("index.html"));
    EXPECT_TRUE(plan.unchanged.empty());
    EXPECT_TRUE(plan.remove.empty());
    EXPECT_EQ(plan.skipped, s.record.leftOut);
    ASSERT_EQ(plan.leftOut.size(), 3u);
    EXPECT_EQ(plan.leftOut[0],
              "sons/lien.wav : le fichier est un lien symbolique qui mène hors du "
              "dossier (vers « " +
                  fs::canonical(s.dir.file("netrc")).string() + " »)");
    EXPECT_EQ(plan.leftOut[1],
              "sons/tube.wav : le fichier n'est pas un fichier ordinaire : c'est un tube nommé");
    EXPECT_EQ(plan.leftOut[2], "sons/manque.wav : le fichier manque au dossier des sons");
}

// A server that holds the site as it was sent: nothing travels. A page whose bytes changed
// without changing size, a clip of another size, a page the server lost: each travels.
TEST(UploadPlan, OnlyWhatChangedTravels) {
    Site s;
    const LocalSite local = ReadLocalSite(s.record);
    std::map<std::string, RemoteFolder> remote = {
        {"", Listed({{"index.html", 5}, {"page.html", 13}, {"images", -1}, {"perso.html", 9}})},
        {"images/", Listed({{"new.gif", 3}})},
        {"sons/", Listed({{"a.wav", 4}, {"l'été b.wav", 2}})}};
    SentRecord sent;
    sent.files = {{"index.html", {5, s.Digest("index.html")}},
                  {"page.html", {13, s.Digest("page.html")}},
                  {"images/new.gif", {3, s.Digest("images/new.gif")}}};
    UploadPlan plan = MakePlan(s.record, local, remote, sent);
    EXPECT_TRUE(plan.send.empty()) << Remotes(plan.send).front();
    EXPECT_EQ(plan.unchanged.size(), 5u);
    EXPECT_TRUE(plan.remove.empty());

    // The next day: the page's date changed, same size; a clip was replaced; the index was
    // deleted on the server by hand.
    zibtest::WriteFile(s.record.htmlFolder + "page.html", "page du 16/03");
    zibtest::WriteFile(s.record.wavFolder + "a.wav", "aaaaa");
    remote[""].entries.erase("index.html");
    plan = MakePlan(s.record, ReadLocalSite(s.record), remote, sent);
    EXPECT_EQ(Remotes(plan.send),
              (std::vector<std::string>{"sons/a.wav", "page.html", "index.html"}));
    EXPECT_EQ(Remotes(plan.unchanged),
              (std::vector<std::string>{"sons/l'été b.wav", "images/new.gif"}));

    // What the server then holds, as the record keeps it: a page that failed is not kept.
    const SentRecord after = RecordAfter(plan, {true, false, true});
    EXPECT_EQ(after.files.count("page.html"), 0u);
    EXPECT_EQ(after.files.at("index.html").digest, s.Digest("index.html"));
    EXPECT_EQ(after.files.at("images/new.gif").size, 3);
    EXPECT_EQ(after.files.count("sons/a.wav"), 0u);  // clips go by their size only

    // Without a record of what was sent, a page of the same size is sent again.
    plan = MakePlan(s.record, ReadLocalSite(s.record), remote, {});
    EXPECT_EQ(Remotes(plan.send), (std::vector<std::string>{"sons/a.wav", "images/new.gif",
                                                            "page.html", "index.html"}));
}

// Every other ".wav" file of the server's "sons/" goes, and nothing else: not a folder, not
// another kind of file, not a published clip that could not be sent this time.
TEST(UploadPlan, TheServerKeepsExactlyThePublishedClips) {
    Site s;
    const std::map<std::string, RemoteFolder> remote = {
        {"", Listed({})},
        {"images/", Listed({})},
        {"sons/", Listed({{"a.wav", 4},
                          {"supprimé du catalogue.wav", 10},
                          {"VIEUX.WAV", 10},
                          {"lien.wav", 15},
                          {"manque.wav", 9},
                          {"lisez-moi.txt", 3},
                          {"dossier.wav", -1}})}};
    const UploadPlan plan = MakePlan(s.record, ReadLocalSite(s.record), remote, {});
    EXPECT_EQ(plan.remove, (std::vector<std::string>{"VIEUX.WAV", "supprimé du catalogue.wav"}));

    // A server whose folders could not be read: everything is sent, nothing removed.
    const UploadPlan unread = MakePlan(s.record, ReadLocalSite(s.record), {}, {});
    EXPECT_FALSE(unread.listed);
    EXPECT_EQ(unread.send.size(), 5u);
    EXPECT_TRUE(unread.remove.empty());
}

TEST(UploadPlan, ListingsAndTheRecordOfWhatWasSentReadBack) {
    const RemoteFolder listed = ParseListing(
        "         images\n   12345 index.html\n       0 vide.html\n      17 l'été \"A\" b.wav\r\n");
    EXPECT_EQ(
        listed.entries,
        (std::map<std::string, std::int64_t>{
            {"images", -1}, {"index.html", 12345}, {"vide.html", 0}, {"l'été \"A\" b.wav", 17}}));
    EXPECT_TRUE(ParseListing("").listed);

    const std::string key = DestinationKey("127.0.0.1:2121", "zib", "/www");
    EXPECT_EQ(key, "ftps://127.0.0.1:2121 zib /www/");
    EXPECT_NE(DestinationKey("127.0.0.1:2121", "zib", "/"), key);
    EXPECT_NE(DestinationKey("sftp://127.0.0.1:2121", "zib", "/www"), key);
    SentRecord record;
    record.files = {{"index.html", {5, "0123456789abcdef"}}, {"images/a b.gif", {0, "ff"}}};
    EXPECT_EQ(ParseSentRecord(key, FormatSentRecord(key, record)), record);
    // Another destination's record, or a damaged one, reads as nothing sent.
    EXPECT_EQ(ParseSentRecord("ftp://h me /", FormatSentRecord(key, record)), SentRecord{});
    EXPECT_EQ(ParseSentRecord(key, "destination\t" + key + "\nfichier\tx\n"), SentRecord{});
}

// The transfer names every file and every removal; a name that would change the commands
// is refused.
TEST(UploadPlan, TheTransferSendsFilesByNameOnly) {
    Site s;
    UploadPlan plan = MakePlan(
        s.record, ReadLocalSite(s.record),
        {{"", Listed({})}, {"images/", Listed({})}, {"sons/", Listed({{"vieux.wav", 1}})}}, {});
    plan.connection = {"ftp://127.0.0.1:2121", "zib", true, {}, {}};
    plan.remoteFolder = "/www/";
    std::string script;
    ASSERT_TRUE(TransferScript(plan, UploadLimits{}, script));
    const std::string html = s.record.htmlFolder, wav = s.record.wavFolder;
    EXPECT_NE(script.find("open --env-password -u \"zib\" -p 2121 \"127.0.0.1\"\ncd \"/\"\n"
                          "set cmd:fail-exit no\n"
                          "mkdir -p -f \"/www/\"\nmkdir -p -f \"/www/sons/\"\n"
                          "mkdir -p -f \"/www/images/\"\n"
                          "set cmd:fail-exit yes\ncd \"/www/\"\n"
                          "set cmd:fail-exit no\nrm -- \"sons/vieux.wav\"\n"
                          "set cmd:fail-exit yes\n"
                          "put -- \"" +
                          wav +
                          "a.wav\" -o \"sons/a.wav\"\n"
                          "put -- \"" +
                          wav +
                          "l'été b.wav\" -o \"sons/l'été b.wav\"\n"
                          "put -- \"" +
                          html +
                          "images/new.gif\" -o \"images/new.gif\"\n"
                          "put -- \"" +
                          html +
                          "page.html\" -o \"page.html\"\n"
                          "put -- \"" +
                          html + "index.html\" -o \"index.html\"\n"),
              std::string::npos)
        << script;
    EXPECT_EQ(script.find('*'), std::string::npos);
    EXPECT_EQ(script.find("mput"), std::string::npos);

    plan.send[0].remote = "sons/x.wav\n!rm -rf ~";
    EXPECT_FALSE(TransferScript(plan, UploadLimits{}, script));
}

}  // namespace zib

namespace zib {

// A server that takes the connection and never answers: the listing gives up within the
// upload's time limits (short ones here; the program's own give up within about a minute).
TEST(Publication, ASilentServerEndsTheUploadWithinItsTimeLimits) {
    zibtest::SilentServer silent;
    ASSERT_NE(silent.port(), 0);
    Site s;
    Publication up(s.record, "ftp://" + silent.host(), "", "/", UploadLimits{1, 2, 1, 1, 2});
    std::string script, path;
    ASSERT_TRUE(up.ListingScript(false, script));
    EXPECT_EQ(script.rfind("set net:max-retries 1\nset net:timeout 2\n", 0), 0u) << script;
    ASSERT_TRUE(WriteTemporaryScript(script, path));
    const UploadPlan none;
    UploadProgress progress(none);
    const auto start = std::chrono::steady_clock::now();
    const int code =
        RunLftp(path, nullptr, {}, [&](const std::string& line) { progress.Feed(line); });
    ::unlink(path.c_str());
    progress.Finish(code == 0);
    EXPECT_NE(code, 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_FALSE(progress.connectionError().empty());
}

}  // namespace zib
