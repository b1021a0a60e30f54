#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "FtpServer.h"
#include "RunProcess.h"
#include "TempDir.h"
#include "core/catalogue/CatalogueFiles.h"
#include "core/text/Cp1252.h"
#include "core/time/DateTime.h"

namespace fs = std::filesystem;
using zibtest::ReadFile;
using zibtest::RunProcess;
using zibtest::TempDir;
using zibtest::WriteFile;

namespace {

// A site with one page, one author and clips whose names need quoting; the WAV files are
// small, their stored sizes decide what the disk budget publishes.
struct UploadCli : ::testing::Test {
    TempDir dir;
    std::string home = dir.file("home");
    std::string db = dir.folder() + "db/";
    std::string wav = dir.folder() + "sons/";
    std::string html = dir.folder() + "html/";
    std::string server = dir.file("serveur");

    UploadCli() {
        for (const auto& d : {home, db, wav, html, server + "/sons"}) fs::create_directories(d);
        WriteFile(home + "/.netrc", "machine 127.0.0.1 login zib password secret\n");
        fs::permissions(home + "/.netrc", fs::perms::owner_read | fs::perms::owner_write);
        zib::CPageFile pages(db + "Pages.db");
        EXPECT_TRUE(pages.AddRecord({"page", "La page"}));
        zib::CAuteurFile auteurs(db + "Auteurs.db");
        EXPECT_TRUE(auteurs.AddRecord({0, "Quelqu'un"}));
    }

    // Adds a clip (name in UTF-8) with its WAV file.
    void AddClip(const std::string& name, int day, int taille) {
        zib::CSonFile sons(db + "Sons.db", wav);
        zib::TSonRec r;
        r.Auteur = 0;
        r.Fichier = zib::Cp1252(name);
        r.Description = "Le son " + r.Fichier;
        r.DateAjout = zib::EncodeDateTime(1997, 12, day, 12, 0, 0);
        r.Taille = taille;
        ASSERT_TRUE(sons.AddRecord(r));
        WriteFile(wav + name, "RIFF " + name);
    }

    std::map<std::string, std::string> Env() const {
        return {{"HOME", home},
                {"XDG_CONFIG_HOME", home + "/.config"},
                {"LANG", "C.UTF-8"},
                {"LC_ALL", ""}};
    }
    zibtest::ProcessResult Generate() {
        return RunProcess(
            ZIBULONS_EXE,
            {"generate", "--date", "01/12/1997", "--db", db, "--wav", wav, "--html", html}, Env());
    }
    zibtest::ProcessResult Upload(std::vector<std::string> extra,
                                  std::map<std::string, std::string> env = {}) {
        std::vector<std::string> args{"upload", "--html", html};
        args.insert(args.end(), extra.begin(), extra.end());
        auto e = Env();
        for (auto& [k, v] : env) e[k] = v;
        return RunProcess(ZIBULONS_EXE, args, e);
    }
    static std::vector<std::string> Names(const std::string& folder) {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(folder))
            if (e.is_regular_file()) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
};

const std::string kA = "l'été \"A\".wav";
const std::string kB = "b; rm -f *.wav";
const std::string kC = "c $HOME \\ c.wav";
const std::string kD = "-d.wav";

}  // namespace

TEST_F(UploadCli, UploadsPublishedClipsAndPagesThenRemovesWhatIsNoLongerPublished) {
    AddClip(kA, 10, 1000);
    AddClip(kB, 8, 2000);
    AddClip(kC, 1, 3000);
    WriteFile(server + "/sons/autre.wav", "pas au catalogue");
    auto gen = Generate();
    ASSERT_EQ(gen.exitCode, 0) << gen.err;

    zibtest::FtpServer ftp(server, "zib", "secret", dir.file("ftp.log"));
    ASSERT_NE(ftp.port(), 0) << ftp.startupLog();
    const std::string host = "127.0.0.1:" + std::to_string(ftp.port());

    auto first = Upload({"--host", host});
    ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
    // Every clip fits in the budget: all are published.
    EXPECT_EQ(Names(server + "/sons"), (std::vector<std::string>{"autre.wav", kB, kC, kA}));
    for (const auto& page : Names(html)) {
        if (page.size() < 5 || page.substr(page.size() - 5) != ".html") continue;
        EXPECT_EQ(ReadFile(server + "/" + page), ReadFile(html + page)) << page;
    }
    EXPECT_FALSE(fs::exists(server + "/macros"));
    EXPECT_FALSE(fs::exists(server + "/upload.lftp"));

    // A big new clip pushes the oldest one out of the budget.
    AddClip(kD, 12, 9905000);
    gen = Generate();
    ASSERT_EQ(gen.exitCode, 0) << gen.err;
    auto second = Upload({"--host", host});
    ASSERT_EQ(second.exitCode, 0) << second.out << second.err;
    EXPECT_EQ(Names(server + "/sons"), (std::vector<std::string>{kD, "autre.wav", kB, kA}));
    EXPECT_EQ(ReadFile(server + "/sons/" + kA), "RIFF " + kA);
    std::vector<std::string> pages;
    for (const auto& page : Names(html))
        if (page.size() > 5 && page.substr(page.size() - 5) == ".html") pages.push_back(page);
    // The catalogue's three, info.html and encouragements.html.
    EXPECT_EQ(pages.size(), 7u);
    for (const auto& page : pages)
        EXPECT_EQ(ReadFile(server + "/" + page), ReadFile(html + page)) << page;
}

TEST_F(UploadCli, DryRunSaysWhatWouldHappenWithoutConnecting) {
    AddClip(kA, 12, 9905000);
    AddClip(kB, 10, 1000);
    AddClip(kC, 1, 9000);
    ASSERT_EQ(Generate().exitCode, 0);
    // Nothing listens on port 1 of the loopback: a connection would fail.
    auto r = Upload({"--dry-run", "--host", "127.0.0.1:1"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("Serveur : 127.0.0.1:1\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Sons à supprimer du serveur (1) :\n  " + kC + "\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Sons à envoyer depuis " + wav + " (2) :\n  " + kA + "\n  " + kB + "\n"),
              std::string::npos)
        << r.out;
}

TEST_F(UploadCli, ClearMessagesWhenSomethingIsMissing) {
    auto noScript = Upload({"--dry-run"});
    EXPECT_EQ(noScript.exitCode, 2);
    EXPECT_NE(noScript.err.find("zibulons generate"), std::string::npos) << noScript.err;

    AddClip(kA, 10, 1000);
    ASSERT_EQ(Generate().exitCode, 0);
    auto noLftp = Upload({}, {{"PATH", dir.file("vide")}});
    EXPECT_EQ(noLftp.exitCode, 1);
    EXPECT_NE(noLftp.err.find("« lftp »"), std::string::npos) << noLftp.err;

    auto badHost = Upload({"--dry-run", "--host", "x\"; !rm -rf ~"});
    EXPECT_EQ(badHost.exitCode, 2);
    EXPECT_NE(badHost.err.find("n'est pas valable"), std::string::npos) << badHost.err;
}
