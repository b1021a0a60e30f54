#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <thread>

#include "FtpServer.h"
#include "RunProcess.h"
#include "SecureServers.h"
#include "SilentServer.h"
#include "TempDir.h"
#include "core/catalogue/CatalogueFiles.h"
#include "core/generation/PublicationRecord.h"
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
        zib::CAuteurFile authors(db + "Auteurs.db");
        EXPECT_TRUE(authors.AddRecord({0, "Quelqu'un"}));
    }

    // Adds a clip (name in UTF-8) with its WAV file (unless told not to).
    void AddClip(const std::string& name, int day, int size, bool withFile = true) {
        zib::CSonFile clips(db + "Sons.db", wav);
        zib::TSonRec r;
        r.Auteur = 0;
        r.Fichier = zib::Cp1252(name);
        r.Description = "Le son " + r.Fichier;
        r.DateAjout = zib::EncodeDateTime(1997, 12, day, 12, 0, 0);
        r.Taille = size;
        ASSERT_TRUE(clips.AddRecord(r));
        if (withFile) WriteFile(wav + name, "RIFF " + name);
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
    WriteFile(server + "/sons/lisez-moi.txt", "pas un son");
    WriteFile(server + "/perso.html", "la page du webmestre");
    auto gen = Generate();
    ASSERT_EQ(gen.exitCode, 0) << gen.err;

    zibtest::FtpServer ftp(server, "zib", "secret", dir.file("ftp.log"));
    ASSERT_NE(ftp.port(), 0) << ftp.startupLog();
    const std::string host = "ftp://127.0.0.1:" + std::to_string(ftp.port());

    // The dry run reads the server and says what would happen; nothing changes there.
    auto dry = Upload({"--host", host, "--dry-run"});
    ASSERT_EQ(dry.exitCode, 0) << dry.out << dry.err;
    EXPECT_NE(dry.out.find("Serveur : " + host +
                           "\nDossier du site sur le serveur : /\n"
                           "À envoyer : 17 fichiers ("),
              std::string::npos)
        << dry.out;
    EXPECT_NE(dry.out.find("  sons/" + kA + "\n  sons/" + kB + "\n  sons/" + kC + "\n"),
              std::string::npos)
        << dry.out;
    EXPECT_NE(dry.out.find("Sons à supprimer du serveur : 1 :\n  sons/autre.wav\n"),
              std::string::npos)
        << dry.out;
    EXPECT_EQ(Names(server + "/sons"), (std::vector<std::string>{"autre.wav", "lisez-moi.txt"}));

    auto first = Upload({"--host", host});
    ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
    EXPECT_NE(first.out.find("Sons supprimés du serveur : 1 ; déjà absents : 0."),
              std::string::npos)
        << first.out;
    // Every clip fits in the budget: all are published; only the other clip left.
    EXPECT_EQ(Names(server + "/sons"), (std::vector<std::string>{kB, kC, kA, "lisez-moi.txt"}));
    for (const auto& page : Names(html)) {
        if (page.size() < 5 || page.substr(page.size() - 5) != ".html") continue;
        EXPECT_EQ(ReadFile(server + "/" + page), ReadFile(html + page)) << page;
    }
    // The feed goes like a page.
    EXPECT_EQ(ReadFile(server + "/nouveautes.xml"), ReadFile(html + "nouveautes.xml"));
    EXPECT_EQ(ReadFile(server + "/perso.html"), "la page du webmestre");
    for (const char* mine : {"macros", ".zibulons-publication", "upload.lftp"})
        EXPECT_FALSE(fs::exists(server + "/" + mine)) << mine;

    // A big new clip pushes the oldest one out of the budget.
    AddClip(kD, 12, 9905000);
    gen = Generate();
    ASSERT_EQ(gen.exitCode, 0) << gen.err;
    auto second = Upload({"--host", host});
    ASSERT_EQ(second.exitCode, 0) << second.out << second.err;
    EXPECT_EQ(Names(server + "/sons"), (std::vector<std::string>{kD, kB, kA, "lisez-moi.txt"}));
    EXPECT_EQ(ReadFile(server + "/sons/" + kA), "RIFF " + kA);
    std::vector<std::string> pages;
    for (const auto& page : Names(html))
        if (page.size() > 5 && page.substr(page.size() - 5) == ".html") pages.push_back(page);
    // The catalogue's three, info.html and encouragements.html.
    EXPECT_EQ(pages.size(), 7u);
    for (const auto& page : pages)
        EXPECT_EQ(ReadFile(server + "/" + page), ReadFile(html + page)) << page;
}

// Sons.db from elsewhere: names that leave the sound folder or carry a line break are left
// out of the script, named by the generation and by the dry run, and never reach the server.
TEST_F(UploadCli, HostileNamesAreLeftOutAndReported) {
    AddClip("bon.wav", 10, 1000);
    AddClip("../secret.wav", 9, 1000);  // the file lies beside the sound folder
    AddClip("x.wav\nrm -f *.wav", 8, 1000, false);
    AddClip("../home/.netrc", 7, 1000, false);  // the password file of the test's home
    auto gen = Generate();
    EXPECT_EQ(gen.exitCode, 1) << gen.err;
    EXPECT_NE(gen.err.find("Ces 3 éléments du catalogue ont été écartés :\nSon n° 2 "
                           "(« ../secret.wav ») : Le nom de fichier ne doit pas contenir de « / »"),
              std::string::npos)
        << gen.err;
    EXPECT_NE(gen.err.find("Son n° 3 (« x.wav^Jrm -f *.wav ») : Le nom de fichier "
                           "contient un caractère de contrôle (code 10)"),
              std::string::npos)
        << gen.err;

    zibtest::FtpServer ftp(server, "zib", "secret", dir.file("ftp.log"));
    ASSERT_NE(ftp.port(), 0) << ftp.startupLog();
    const std::string host = "ftp://127.0.0.1:" + std::to_string(ftp.port());
    auto dry = Upload({"--dry-run", "--host", host});
    ASSERT_EQ(dry.exitCode, 0) << dry.err;
    EXPECT_NE(dry.out.find(":\n  sons/bon.wav\n  images/"), std::string::npos) << dry.out;
    EXPECT_NE(dry.out.find("Sons écartés par la génération, leur fiche n'est pas valable (3) :\n"
                           "  Son n° 2 (« ../secret.wav ») : "),
              std::string::npos)
        << dry.out;

    auto up = Upload({"--host", host});
    ASSERT_EQ(up.exitCode, 0) << up.out << up.err;
    EXPECT_EQ(Names(server + "/sons"), std::vector<std::string>{"bon.wav"});
    std::vector<std::string> top;
    for (const auto& e : fs::recursive_directory_iterator(server))
        top.push_back(fs::relative(e.path(), server).string());
    for (const auto& name : top) {
        EXPECT_EQ(name.find("secret"), std::string::npos) << name;
        EXPECT_EQ(name.find("netrc"), std::string::npos) << name;
    }
}

TEST_F(UploadCli, ClearMessagesWhenSomethingIsMissing) {
    auto noRecord = Upload({"--dry-run"});
    EXPECT_EQ(noRecord.exitCode, 2);
    EXPECT_NE(noRecord.err.find("le site n'a pas encore été généré dans « " + html + " »"),
              std::string::npos)
        << noRecord.err;
    EXPECT_NE(noRecord.err.find("Relancez la génération (« zibulons generate »"), std::string::npos)
        << noRecord.err;
    // Present but not readable: the reason, in French.
    fs::create_directory(html + ".zibulons-publication");
    auto unreadable = Upload({"--dry-run"});
    EXPECT_EQ(unreadable.exitCode, 2);
    EXPECT_EQ(unreadable.err.rfind("zibulons upload : impossible de lire « " + html +
                                       ".zibulons-publication » : Est un dossier. Relancez",
                                   0),
              0u)
        << unreadable.err;
    fs::remove(html + ".zibulons-publication");

    AddClip(kA, 10, 1000);
    ASSERT_EQ(Generate().exitCode, 0);
    auto noLftp = Upload({"--host", "127.0.0.1:1"}, {{"PATH", dir.file("vide")}});
    EXPECT_EQ(noLftp.exitCode, 1);
    EXPECT_NE(noLftp.err.find("« lftp »"), std::string::npos) << noLftp.err;

    auto badHost = Upload({"--dry-run", "--host", "x\"; !rm -rf ~"});
    EXPECT_EQ(badHost.exitCode, 2);
    EXPECT_NE(badHost.err.find("n'est pas valable"), std::string::npos) << badHost.err;
}

// A generation given relative folders writes them absolute into the script, so that the
// upload sends the right files whatever the working folder it is started from.
TEST_F(UploadCli, RelativeFoldersOfTheGenerationWorkFromAnyWorkingFolder) {
    AddClip(kA, 10, 1000);
    auto gen = RunProcess("/usr/bin/env",
                          {"-C", dir.path().string(), ZIBULONS_EXE, "generate", "--date",
                           "01/12/1997", "--db", "db", "--wav", "./sons/", "--html", "html"},
                          Env());
    ASSERT_EQ(gen.exitCode, 0) << gen.err;
    zib::Result<zib::PublicationRecord> record = zib::ReadPublicationRecord(html);
    ASSERT_TRUE(record) << record.message();
    EXPECT_EQ(record->wavFolder, dir.folder() + "./sons/");
    EXPECT_EQ(record->htmlFolder, html);

    zibtest::FtpServer ftp(server, "zib", "secret", dir.file("ftp.log"));
    ASSERT_NE(ftp.port(), 0) << ftp.startupLog();
    std::vector<std::string> args{
        "-C",     "/",  ZIBULONS_EXE, "upload",
        "--html", html, "--host",     "ftp://127.0.0.1:" + std::to_string(ftp.port())};
    auto up = RunProcess("/usr/bin/env", args, Env());
    ASSERT_EQ(up.exitCode, 0) << up.out << up.err;
    EXPECT_EQ(ReadFile(server + "/sons/" + kA), "RIFF " + kA);
    EXPECT_EQ(ReadFile(server + "/index.html"), ReadFile(html + "index.html"));
}

// A server that refuses the connection ends the upload with a French message (a silent one
// is tested with short time limits in the core's tests).
TEST_F(UploadCli, UnreachableServerEndsTheUpload) {
    AddClip(kA, 10, 1000);
    ASSERT_EQ(Generate().exitCode, 0);
    for (const std::string& host : {std::string("127.0.0.1:1")}) {
        auto r = Upload({"--host", host});
        EXPECT_EQ(r.exitCode, 1) << host << ": " << r.err;
        EXPECT_NE(r.err.find("zibulons upload : l'envoi a échoué (lftp s'est arrêté avec le code "),
                  std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find("Le serveur " + host + " est peut-être injoignable ou muet"),
                  std::string::npos)
            << r.err;
    }
}

// Stopped while lftp waits for the server, the upload stops lftp, removes its temporary
// script and ends as a stopped program does.
TEST_F(UploadCli, StopSignalsRemoveTheTemporaryScript) {
    AddClip(kA, 10, 1000);
    ASSERT_EQ(Generate().exitCode, 0);
    zibtest::SilentServer silent;
    ASSERT_NE(silent.port(), 0);
    const std::string tmp = dir.file("tmp");
    fs::create_directories(tmp);
    for (int signal : {SIGTERM, SIGINT}) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            for (const auto& [k, v] : Env()) ::setenv(k.c_str(), v.c_str(), 1);
            ::setenv("TMPDIR", tmp.c_str(), 1);
            const std::string log = dir.file("upload.log");
            FILE* quiet = std::fopen(log.c_str(), "w");
            if (quiet) {
                ::dup2(fileno(quiet), 1);
                ::dup2(fileno(quiet), 2);
            }
            const std::string host = silent.host();
            ::execl(ZIBULONS_EXE, "zibulons", "upload", "--html", html.c_str(), "--host",
                    host.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ASSERT_GT(pid, 0);
        // Wait for the temporary script, then for lftp to be on its way.
        std::string script;
        for (int i = 0; i < 200 && script.empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            for (const auto& e : fs::directory_iterator(tmp))
                if (e.path().filename().string().rfind("zibulons-upload-", 0) == 0)
                    script = e.path().string();
        }
        ASSERT_FALSE(script.empty());
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        // The script run bounds its waits before anything else.
        EXPECT_EQ(ReadFile(script).rfind("set net:max-retries 2\nset net:timeout 15\n", 0), 0u)
            << ReadFile(script);
        ::kill(pid, signal);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
        EXPECT_TRUE(fs::is_empty(tmp)) << "left: " << script;
    }
}

namespace {

// The password of the servers below: it must never be found in a file.
const std::string kPassword = "mdp-Zq81-jamais-ecrit";

// Every file under `folder` whose bytes hold `text`.
std::vector<std::string> FilesHolding(const std::string& folder, const std::string& text) {
    std::vector<std::string> found;
    for (const auto& e :
         fs::recursive_directory_iterator(folder, fs::directory_options::skip_permission_denied))
        if (e.is_regular_file() && !e.is_symlink() &&
            ReadFile(e.path().string()).find(text) != std::string::npos)
            found.push_back(e.path().string());
    return found;
}

// Publishing a site to an empty server and again after a clip left the budget, on a
// server given by its address; the site's root on the server is `siteRoot` (a folder of
// the test), which the server's folder `remoteFolder` names.
struct Publishing : UploadCli {
    std::string tmp = dir.file("tmp");
    // The servers' folder: the site's folder on the server, and another one.
    std::string top = dir.folder() + "serveurs/";
    std::string root = top + "distant/";
    std::string other = top + "ailleurs/";

    Publishing() {
        fs::remove(home + "/.netrc");
        fs::create_directories(tmp);
    }
    zibtest::ProcessResult Site(const std::vector<std::string>& sets) {
        std::vector<std::string> args{"site"};
        for (const auto& s : sets) args.insert(args.end(), {"--set", s});
        return RunProcess(ZIBULONS_EXE, args, Env());
    }
    // The upload, in a locale that knows nothing beyond ASCII, the password in lftp's
    // variable.
    zibtest::ProcessResult Publish(const std::string& host, std::vector<std::string> extra,
                                   std::map<std::string, std::string> env = {}) {
        extra.insert(extra.begin(), {"--host", host});
        env.insert({{"LC_ALL", "C"}, {"LANG", "C"}, {"LFTP_PASSWORD", kPassword}, {"TMPDIR", tmp}});
        return Upload(extra, env);
    }
    std::vector<std::string> Pages() const {
        std::vector<std::string> pages;
        for (const auto& page : Names(html))
            if (page.size() > 5 && page.substr(page.size() - 5) == ".html") pages.push_back(page);
        return pages;
    }
    // The server holds what the site's folder holds.
    void ExpectSameSite(const std::string& when) {
        for (const auto& page : Pages())
            EXPECT_EQ(ReadFile(root + page), ReadFile(html + page)) << when << ": " << page;
        EXPECT_EQ(Names(root + "images"), Names(html + "images")) << when;
        EXPECT_EQ(Names(html + "images").size(), 6u);
        for (const auto& picture : Names(html + "images"))
            EXPECT_EQ(ReadFile(root + "images/" + picture), ReadFile(html + "images/" + picture));
    }
    // Both uploads, then the accented clip through the page's own link over HTTP.
    void PublishTwice(const std::string& host, const std::vector<std::string>& extra,
                      const std::map<std::string, std::string>& env = {}) {
        AddClip(kA, 10, 1000);
        AddClip(kB, 8, 2000);
        AddClip(kC, 1, 3000);
        auto gen = Generate();
        ASSERT_EQ(gen.exitCode, 0) << gen.err;

        auto first = Publish(host, extra, env);
        ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
        EXPECT_EQ(Names(root + "sons"), (std::vector<std::string>{kB, kC, kA}));
        EXPECT_EQ(ReadFile(root + "sons/" + kA), "RIFF " + kA);
        EXPECT_EQ(Pages().size(), 7u);
        ExpectSameSite("first upload");

        // The page's link to the clip with accents, percent-encoded, reaches it.
        const std::string index = ReadFile(html + "page.html");
        const auto at = index.find("href=\"sons/l%27%C3%A9t%C3%A9");
        ASSERT_NE(at, std::string::npos) << index;
        const std::string link = index.substr(at + 6, index.find('"', at + 6) - at - 6);
        zibtest::HttpServer http(root, dir.file("http.log"));
        ASSERT_NE(http.port(), 0);
        const std::string answer = zibtest::HttpGet(http.port(), "/" + link);
        EXPECT_EQ(answer.rfind("HTTP/1.0 200", 0), 0u) << link << "\n" << answer;
        EXPECT_EQ(answer.substr(answer.size() - kA.size() - 5), "RIFF " + kA);

        // A big new clip pushes the oldest out of the budget: it leaves the server.
        AddClip(kD, 12, 9905000);
        gen = Generate();
        ASSERT_EQ(gen.exitCode, 0) << gen.err;
        auto second = Publish(host, {}, env);
        ASSERT_EQ(second.exitCode, 0) << second.out << second.err;
        EXPECT_EQ(Names(root + "sons"), (std::vector<std::string>{kD, kB, kA}));
        ExpectSameSite("second upload");

        for (const auto* r : {&first, &second}) {
            EXPECT_EQ(r->out.find(kPassword), std::string::npos);
            EXPECT_EQ(r->err.find(kPassword), std::string::npos);
        }
        EXPECT_TRUE(fs::is_empty(tmp));
        EXPECT_EQ(FilesHolding(dir.folder(), kPassword), std::vector<std::string>{});
    }

    // Every file under `folder` with its size, modification time and inode: a file the
    // server stored again is another.
    static std::map<std::string, std::string> Stored(const std::string& folder) {
        std::map<std::string, std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(folder)) {
            struct stat st {};
            ::lstat(e.path().c_str(), &st);
            out[fs::relative(e.path(), folder).string()] =
                std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
                std::to_string(st.st_mtim.tv_nsec) + " " + std::to_string(st.st_ino);
        }
        return out;
    }
    // The files the server stored, from its log: the FTP servers log each STOR command, the
    // SFTP server each file opened for writing.
    static int Stores(const std::string& log) {
        int n = 0;
        const std::string text = ReadFile(log);
        for (const std::string command : {" STOR ", "\" flags WRITE"})
            for (auto at = text.find(command); at != std::string::npos;
                 at = text.find(command, at + 1))
                ++n;
        return n;
    }

    // After PublishTwice: a publish with nothing changed sends nothing; a clip deleted from
    // the catalogue leaves the server once the site is generated again (and the upload
    // refuses a stale site); a new folder setting sends to that folder only; files that are
    // no regular file of their folder are never sent, and do not stop the upload.
    // `otherSetting` names the folder `other` on this server; `log` is the server's log.
    void PublishChanges(const std::string& host, const std::string& otherSetting,
                        const std::map<std::string, std::string>& env, const std::string& log) {
        const auto before = Stored(root);
        const int stores = Stores(log);
        EXPECT_GT(stores, 0) << "the server's log names no stored file: " << log << "\n"
                             << ReadFile(log);
        auto same = Publish(host, {}, env);
        ASSERT_EQ(same.exitCode, 0) << same.out << same.err;
        EXPECT_NE(same.out.find("Fichiers envoyés : 0 sur 0 (0 octet) ; inchangés sur le serveur : "
                                "17.\nSons supprimés du serveur : 0 ; déjà absents : 0.\n"),
                  std::string::npos)
            << same.out;
        EXPECT_EQ(Stored(root), before);
        EXPECT_EQ(Stores(log), stores);

        // kB, the second clip of the catalogue, is deleted: kC fits in the budget again.
        {
            zib::CSonFile clips(db + "Sons.db", wav);
            clips.GoToRecord(1);
            ASSERT_TRUE(clips.DeleteRecord());
        }
        auto stale = Publish(host, {}, env);
        EXPECT_EQ(stale.exitCode, 1);
        EXPECT_NE(stale.err.find("le site généré n'est plus à jour : le catalogue (Sons.db) a "
                                 "changé depuis la dernière génération. Relancez la génération"),
                  std::string::npos)
            << stale.err;
        EXPECT_EQ(Stored(root), before);
        ASSERT_EQ(Generate().exitCode, 0);
        auto removed = Publish(host, {}, env);
        ASSERT_EQ(removed.exitCode, 0) << removed.out << removed.err;
        EXPECT_EQ(Names(root + "sons"), (std::vector<std::string>{kD, kC, kA}));
        EXPECT_NE(removed.out.find("Sons supprimés du serveur : 1 ; déjà absents : 0."),
                  std::string::npos)
            << removed.out;

        // Another folder on the server, set without generating: the site goes there only.
        const auto old = Stored(root);
        ASSERT_EQ(Site({"DossierServeur=" + otherSetting}).exitCode, 0);
        auto moved = Publish(host, {}, env);
        ASSERT_EQ(moved.exitCode, 0) << moved.out << moved.err;
        EXPECT_EQ(Stored(root), old);
        EXPECT_EQ(Names(other + "sons"), (std::vector<std::string>{kD, kC, kA}));
        EXPECT_EQ(ReadFile(other + "index.html"), ReadFile(html + "index.html"));
        // A first publish to an empty folder removes nothing: no refusal is counted.
        EXPECT_NE(moved.out.find("Sons supprimés du serveur : 0 ; déjà absents : 0."),
                  std::string::npos)
            << moved.out;

        // A page that leads to a secret, a clip linked to a file outside, one linked to
        // /dev/zero, a pipe.
        const std::string secret = dir.file("secret");
        WriteFile(secret, "machine h login l password " + kPassword + "\n");
        fs::create_symlink(secret, html + "x.html");
        AddClip("lien.wav", 13, 100, false);
        fs::create_symlink(secret, wav + "lien.wav");
        AddClip("zero.wav", 14, 100, false);
        fs::create_symlink("/dev/zero", wav + "zero.wav");
        AddClip("tube.wav", 15, 100, false);
        ASSERT_EQ(::mkfifo((wav + "tube.wav").c_str(), 0600), 0);
        auto gen = Generate();
        EXPECT_EQ(gen.exitCode, 1);
        for (const char* clip : {"lien.wav", "zero.wav", "tube.wav"})
            EXPECT_NE(gen.err.find("Son « " + std::string(clip) + " » : le fichier "),
                      std::string::npos)
                << gen.err;
        EXPECT_NE(gen.err.find("Le fichier « x.html » du dossier du site est un lien symbolique"),
                  std::string::npos)
            << gen.err;
        const auto start = std::chrono::steady_clock::now();
        auto hostile = Publish(host, {}, env);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
        ASSERT_EQ(hostile.exitCode, 0) << hostile.out << hostile.err;
        EXPECT_NE(hostile.out.find("Laissés de côté, jamais envoyés (4) :\n"
                                   "  sons/tube.wav : le fichier n'est pas un fichier ordinaire : "
                                   "c'est un tube nommé\n"
                                   "  sons/zero.wav : le fichier est un lien symbolique qui mène "
                                   "hors du dossier (vers « /dev/zero »)\n"
                                   "  sons/lien.wav : le fichier est un lien symbolique qui mène "
                                   "hors du dossier (vers « " +
                                   secret +
                                   " »)\n"
                                   "  x.html : le fichier est un lien symbolique qui mène hors du "
                                   "dossier (vers « " +
                                   secret + " »)\n"),
                  std::string::npos)
            << hostile.out;
        // The three new clips take kC's room in the budget: it leaves the server.
        EXPECT_EQ(Names(other + "sons"), (std::vector<std::string>{kD, kA}));
        EXPECT_FALSE(fs::exists(other + "x.html"));
        EXPECT_EQ(FilesHolding(top, kPassword), std::vector<std::string>{});
    }
};

}  // namespace

// Plain FTP, chosen explicitly: it works, and the upload says that the password travels
// in clear.
TEST_F(Publishing, PlainFtpToAnEmptyServer) {
    ASSERT_EQ(Site({"Identifiant=zib", "DossierServeur=/distant"}).exitCode, 0);
    fs::create_directories(root);
    zibtest::FtpServer ftp(top, "zib", kPassword, dir.file("ftp.log"));
    ASSERT_NE(ftp.port(), 0) << ftp.startupLog();
    const std::string host = "ftp://127.0.0.1:" + std::to_string(ftp.port());
    PublishTwice(host, {});
    auto again = Publish(host, {});
    EXPECT_NE(again.err.find("le mot de passe circule en clair"), std::string::npos) << again.err;
    PublishChanges(host, "/ailleurs", {}, dir.file("ftp.log"));

    // Without a terminal and without a password, the upload says how to give one.
    auto none = Upload({"--host", host}, {{"LFTP_PASSWORD", ""}});
    EXPECT_EQ(none.exitCode, 2);
    EXPECT_NE(none.err.find("aucun mot de passe pour zib@127.0.0.1:" + std::to_string(ftp.port()) +
                            " et pas de terminal pour le demander. Donnez-le dans la variable "
                            "d'environnement LFTP_PASSWORD, ou dans ~/.netrc"),
              std::string::npos)
        << none.err;
}

// FTP with TLS: the self-signed certificate is refused until it is trusted by its
// fingerprint; once trusted it stays so, and another certificate is still refused.
TEST_F(Publishing, FtpsTrustsASelfSignedCertificateOnceByItsFingerprint) {
    ASSERT_EQ(Site({"Identifiant=zib", "DossierServeur=/distant"}).exitCode, 0);
    fs::create_directories(root);
    const std::string certs = dir.file("certificat");
    auto ftps =
        std::make_unique<zibtest::FtpServer>(top, "zib", kPassword, dir.file("ftps.log"), certs);
    ASSERT_NE(ftps->port(), 0) << ftps->startupLog();
    const std::string host = "127.0.0.1:" + std::to_string(ftps->port());  // TLS by default
    const std::string fingerprint = ReadFile(certs + "/fingerprint");

    AddClip("x.wav", 1, 10);
    ASSERT_EQ(Generate().exitCode, 0);
    // The refusal in French, with the fingerprint and the command to run; no English text
    // of lftp's.
    auto refused = Publish(host, {});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("zibulons upload : le certificat du serveur " + host +
                               " n'est pas reconnu (il est peut-être signé par le serveur "
                               "lui-même). Son empreinte SHA-1 est " +
                               fingerprint + ". "),
              std::string::npos)
        << refused.err;
    EXPECT_NE(refused.err.find(" --host " + host + " --trust-fingerprint " + fingerprint +
                               " Rien n'a été envoyé.\n"),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(refused.err.find("NOT trusted"), std::string::npos) << refused.err;
    EXPECT_FALSE(fs::exists(root + "sons/x.wav"));
    auto bad = Publish(host, {"--trust-fingerprint", "pas une empreinte"});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_NE(bad.err.find("n'est pas valable"), std::string::npos) << bad.err;

    // Given in lower case, as some tools show it.
    std::string lower = fingerprint;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto trusted = Publish(host, {"--trust-fingerprint", lower});
    ASSERT_EQ(trusted.exitCode, 0) << trusted.out << trusted.err;
    EXPECT_EQ(ReadFile(root + "sons/x.wav"), "RIFF x.wav");
    EXPECT_EQ(trusted.err.find("en clair"), std::string::npos) << trusted.err;
    fs::remove_all(root);
    fs::create_directories(root);
    fs::remove(wav + "x.wav");
    fs::remove(db + "Sons.db");
    PublishTwice(host, {});
    PublishChanges(host, "/ailleurs", {}, dir.file("ftps.log"));

    // A new certificate on the same server is not the one trusted.
    ftps.reset();
    ftps = std::make_unique<zibtest::FtpServer>(top, "zib", kPassword, dir.file("ftps2.log"),
                                                dir.file("certificat2"));
    ASSERT_NE(ftps->port(), 0) << ftps->startupLog();
    auto renewed = Publish("ftps://127.0.0.1:" + std::to_string(ftps->port()), {});
    EXPECT_EQ(renewed.exitCode, 1) << renewed.err;
}

// SFTP: the host key is checked against the program's own known_hosts; trusted once by
// its fingerprint, after ssh-keyscan showed the keys, and only when one matches.
TEST_F(Publishing, SftpChecksTheHostKeyTrustedOnceByItsFingerprint) {
    zibtest::SshServer ssh(dir.file("ssh"));
    ASSERT_NE(ssh.port(), 0) << ssh.log();
    const char* user = std::getenv("USER");
    std::string login = user && *user ? user : "";
    if (login.empty()) login = RunProcess("/usr/bin/id", {"-un"}).out;
    while (!login.empty() && login.back() == '\n') login.pop_back();
    // The site's folder on the server is a folder of the test, absent until the upload.
    ASSERT_EQ(Site({"Identifiant=" + login, "DossierServeur=" + root}).exitCode, 0);
    const std::string host = "sftp://127.0.0.1:" + std::to_string(ssh.port());
    const std::map<std::string, std::string> agent{{"SSH_AUTH_SOCK", ssh.agentSocket()}};

    AddClip("x.wav", 1, 10);
    ASSERT_EQ(Generate().exitCode, 0);
    // The unknown host key in French, with its fingerprint and the command to run. With the
    // key in the agent, no password is needed: none is given here.
    auto unknown = Publish(host, {}, {{"SSH_AUTH_SOCK", ssh.agentSocket()}, {"LFTP_PASSWORD", ""}});
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_NE(
        unknown.err.find("la clé d'hôte du serveur 127.0.0.1:" + std::to_string(ssh.port()) +
                         " est inconnue. Son empreinte est " + ssh.hostKeyFingerprint() + "."),
        std::string::npos)
        << unknown.err;
    EXPECT_NE(unknown.err.find(" --host " + host + " --trust-fingerprint " +
                               ssh.hostKeyFingerprint() + "\n"),
              std::string::npos)
        << unknown.err;
    EXPECT_EQ(unknown.err.find("Host key verification failed"), std::string::npos) << unknown.err;
    EXPECT_FALSE(fs::exists(root));
    auto wrong = Publish(
        host, {"--trust-fingerprint", "SHA256:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"}, agent);
    EXPECT_EQ(wrong.exitCode, 1);
    EXPECT_NE(wrong.err.find(ssh.hostKeyFingerprint()), std::string::npos) << wrong.err;

    const std::map<std::string, std::string> keysOnly{{"SSH_AUTH_SOCK", ssh.agentSocket()},
                                                      {"LFTP_PASSWORD", ""}};
    auto trusted = Publish(host, {"--trust-fingerprint", ssh.hostKeyFingerprint()}, keysOnly);
    ASSERT_EQ(trusted.exitCode, 0) << trusted.out << trusted.err;
    EXPECT_EQ(ReadFile(root + "sons/x.wav"), "RIFF x.wav");
    fs::remove_all(root);
    fs::remove(wav + "x.wav");
    fs::remove(db + "Sons.db");
    PublishTwice(host, {}, agent);
    PublishChanges(host, other, keysOnly, ssh.sftpLogPath());
}
