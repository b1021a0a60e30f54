// The site generated from the benchmarks' synthetic catalogue (bench/mkcatalogue), kept
// byte for byte: any change to the generation's speed must leave every file as it was.
// Also: a run killed at any moment over an existing site leaves each file old or complete.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "RunProcess.h"
#include "SiteChecksum.h"
#include "TempDir.h"
#include "core/generation/OutputFile.h"

namespace fs = std::filesystem;
using zibtest::RunProcess;
using zibtest::TempDir;

namespace {

std::map<std::string, std::string> Snapshot(const std::string& root) {
    return zibbench::SiteFiles(root);
}

// Compares each file of `site` with the digest list tests/data/sites/NAME.txt and names
// every file that differs, is new or is missing. With ZIB_RECORD_SITES=1 in the
// environment, the list is written again instead (for a change that means to alter the
// output: say so in the commit).
void ExpectRecordedSite(const std::map<std::string, std::string>& site, const std::string& scratch,
                        const std::string& name) {
    const std::string listPath = std::string(ZIB_SITES_DIR) + "/" + name + ".txt";
    const auto digests = zibbench::SiteDigests(site, scratch);
    if (const char* record = std::getenv("ZIB_RECORD_SITES"); record && *record == '1') {
        std::ofstream(listPath, std::ios::binary) << zibbench::DigestList(digests);
        GTEST_SKIP() << "liste enregistrée : " << listPath;
    }
    std::ifstream in(listPath, std::ios::binary);
    ASSERT_TRUE(in) << listPath << " manque";
    const auto recorded =
        zibbench::ParseDigestList(std::string(std::istreambuf_iterator<char>(in), {}));
    for (const auto& [path, digest] : recorded) {
        const auto now = digests.find(path);
        if (now == digests.end())
            ADD_FAILURE() << path << " is no longer written (" << listPath << ")";
        else
            EXPECT_EQ(now->second, digest) << path << " changed (" << listPath << ")";
    }
    for (const auto& [path, digest] : digests)
        EXPECT_TRUE(recorded.count(path)) << path << " is new (" << listPath << ")";
}

struct SyntheticSite : ::testing::Test {
    TempDir dir;
    std::string db = dir.folder() + "db";
    std::string wav = dir.folder() + "wav";
    std::string home = dir.folder() + "home";

    // The number of clips of the catalogue.
    virtual const char* Clips() const { return "20000"; }
    void SetUp() override {
        fs::create_directories(wav);
        fs::create_directories(home);
        auto r = RunProcess(MKCATALOGUE_EXE, {db, "20", "121", Clips()});
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    std::vector<std::string> Args(const std::string& date, const std::string& html) const {
        return {ZIBULONS_EXE, "generate", "--date", date, "--db", db, "--wav", wav, "--html", html};
    }
    std::map<std::string, std::string> Env() const {
        // The news feed's times carry the offset of the time zone.
        return {{"HOME", home},
                {"XDG_CONFIG_HOME", home + "/.config"},
                {"LANG", "C.UTF-8"},
                {"TZ", "UTC0"}};
    }
    void Generate(const std::string& date, const std::string& html) {
        fs::create_directories(html);
        auto args = Args(date, html);
        auto r = RunProcess(args[0], {args.begin() + 1, args.end()}, Env());
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
};

// The size of the benchmarks' site.
struct LargeSyntheticSite : SyntheticSite {
    const char* Clips() const override { return "100000"; }
};

// Each file as recorded from the program before its generation was made faster (the day
// of the run and the scratch folder left out); recorded again when the site gained its news
// feed (nouveautes.xml, and its address in the starter info.html).
TEST_F(SyntheticSite, TwentyThousandClipsGiveTheRecordedSite) {
    const std::string html = dir.folder() + "html";
    Generate("01/06/2002", html);
    const auto site = Snapshot(html);
    EXPECT_GT(site.size(), 20u);
    ExpectRecordedSite(site, dir.folder(), "synthetic-20000");
    // Over its own site, the run writes the same bytes again.
    Generate("01/06/2002", html);
    EXPECT_EQ(Snapshot(html), site);
}

// The site of 100 000 clips that bench/generate.sh times, as bench/sitesum recorded it
// (docs/performance.md): work on the generation's speed must leave it as it is.
TEST_F(LargeSyntheticSite, HundredThousandClipsGiveTheRecordedSite) {
    const std::string html = dir.folder() + "html";
    Generate("01/06/2002", html);
    ExpectRecordedSite(Snapshot(html), dir.folder(), "synthetic-100000");
}

// The site of the committed fixture catalogue (tests/data: accented names, an italic tag,
// a clip without an author and of size -1, a 255-character file name). That clip is left
// out of every file and named, so the run ends as one that left something out.
TEST(FixtureSite, CommittedCatalogueGivesTheRecordedSite) {
    TempDir dir;
    const std::string db = dir.folder() + "db", wav = dir.folder() + "wav",
                      html = dir.folder() + "html", home = dir.folder() + "home";
    for (const char* f : {"db", "wav", "html", "home"}) fs::create_directories(dir.folder() + f);
    for (const char* f : {"Pages.db", "Auteurs.db", "Sons.db"})
        fs::copy_file(std::string(ZIB_FIXTURES_DIR) + "/" + f, db + "/" + f);
    auto r =
        RunProcess(ZIBULONS_EXE,
                   {"generate", "--date", "01/01/2000", "--db", db, "--wav", wav, "--html", html},
                   {{"HOME", home},
                    {"XDG_CONFIG_HOME", home + "/.config"},
                    {"LANG", "C.UTF-8"},
                    {"TZ", "UTC0"}});
    ASSERT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("Son n° 2 (« ça.wav ») : Il n'a pas d'auteur (valeur enregistrée : -1). "
                         "Il n'est sur aucune page : il n'est pas publié."),
              std::string::npos)
        << r.err;
    ExpectRecordedSite(Snapshot(html), dir.folder(), "fixture-catalogue");
}

// A child run killed at random moments over an existing site: each file the site had is
// either its old bytes or the bytes of a complete run, and nothing else is left but the
// run's own temporary files.
TEST_F(SyntheticSite, KilledRunLeavesEveryFileOldOrComplete) {
    // Both sites are made in the folder the killed runs write to, as the upload script
    // names it.
    const std::string html = dir.folder() + "html", saved = dir.folder() + "saved";
    Generate("15/09/2001", html);
    const auto after = Snapshot(html);
    fs::remove_all(html);
    // How long a whole run takes here, to spread the kills over it.
    timespec t0{}, t1{};
    ::clock_gettime(CLOCK_MONOTONIC, &t0);
    Generate("01/06/2002", html);
    ::clock_gettime(CLOCK_MONOTONIC, &t1);
    const long runUs = (t1.tv_sec - t0.tv_sec) * 1000000L + (t1.tv_nsec - t0.tv_nsec) / 1000;
    const auto before = Snapshot(html);
    ASSERT_NE(before, after);
    fs::copy(html, saved, fs::copy_options::recursive);

    std::mt19937 random(20020601);
    for (int round = 0; round < 12; ++round) {
        fs::remove_all(html);
        fs::copy(saved, html, fs::copy_options::recursive);
        const auto args = Args("15/09/2001", html);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            std::freopen("/dev/null", "w", stdout);
            std::freopen("/dev/null", "w", stderr);
            ::setenv("HOME", home.c_str(), 1);
            ::setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
            std::vector<char*> argv;
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        const long delayUs =
            std::uniform_int_distribution<long>(0, std::max(runUs * 12 / 10, 1000L))(random);
        ::usleep(static_cast<useconds_t>(delayUs));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);

        for (const auto& [path, bytes] : Snapshot(html)) {
            const std::string name = fs::path(path).filename().string();
            if (zib::IsOutputTemporaryName(name) || name == zib::kGenerationLockName) continue;
            const auto o = before.find(path), n = after.find(path);
            const bool isOld = o != before.end() && o->second == bytes;
            const bool isNew = n != after.end() && n->second == bytes;
            EXPECT_TRUE(isOld || isNew) << path << " after a kill at " << delayUs << " us";
        }
        for (const auto& [path, bytes] : before)
            EXPECT_TRUE(fs::exists(html + "/" + path)) << path << " vanished";
    }
}

}  // namespace
