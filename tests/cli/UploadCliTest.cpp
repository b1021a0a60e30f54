#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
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
#include "TempDir.h"
#include "core/catalogue/CatalogueFiles.h"
#include "core/text/Cp1252.h"
#include "core/time/DateTime.h"
#include "core/upload/LftpScript.h"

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

    // Adds a clip (name in UTF-8) with its WAV file (unless told not to).
    void AddClip(const std::string& name, int day, int taille, bool withFile = true) {
        zib::CSonFile sons(db + "Sons.db", wav);
        zib::TSonRec r;
        r.Auteur = 0;
        r.Fichier = zib::Cp1252(name);
        r.Description = "Le son " + r.Fichier;
        r.DateAjout = zib::EncodeDateTime(1997, 12, day, 12, 0, 0);
        r.Taille = taille;
        ASSERT_TRUE(sons.AddRecord(r));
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
    auto gen = Generate();
    ASSERT_EQ(gen.exitCode, 0) << gen.err;

    zibtest::FtpServer ftp(server, "zib", "secret", dir.file("ftp.log"));
    ASSERT_NE(ftp.port(), 0) << ftp.startupLog();
    const std::string host = "ftp://127.0.0.1:" + std::to_string(ftp.port());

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

    auto dry = Upload({"--dry-run"});
    ASSERT_EQ(dry.exitCode, 0) << dry.err;
    EXPECT_NE(dry.out.find("Sons à envoyer depuis " + wav + " (1) :\n  bon.wav\n"),
              std::string::npos)
        << dry.out;
    EXPECT_NE(dry.out.find("Sons écartés, leur fiche n'est pas valable (3) :\n  Son n° 2 "
                           "(« ../secret.wav ») : "),
              std::string::npos)
        << dry.out;

    zibtest::FtpServer ftp(server, "zib", "secret", dir.file("ftp.log"));
    ASSERT_NE(ftp.port(), 0) << ftp.startupLog();
    auto up = Upload({"--host", "ftp://127.0.0.1:" + std::to_string(ftp.port())});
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
    auto noScript = Upload({"--dry-run"});
    EXPECT_EQ(noScript.exitCode, 2);
    EXPECT_NE(noScript.err.find("Relancez la génération (« zibulons generate »"), std::string::npos)
        << noScript.err;
    // Present but not readable: the reason, in French.
    fs::create_directory(html + "upload.lftp");
    auto unreadable = Upload({"--dry-run"});
    EXPECT_EQ(unreadable.exitCode, 2);
    EXPECT_EQ(unreadable.err, "zibulons upload : impossible de lire le script d'envoi « " + html +
                                  "upload.lftp » : Est un dossier.\n");
    fs::remove(html + "upload.lftp");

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
    zib::UploadPlan plan;
    ASSERT_TRUE(zib::ParseLftpScript(ReadFile(html + "upload.lftp"), plan));
    EXPECT_EQ(plan.localWav, dir.folder() + "./sons/");
    EXPECT_EQ(plan.localHtml, html);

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

namespace {

// A server on 127.0.0.1 that takes connections and never says a word: the system accepts
// them into the queue of a socket that is never read.
class SilentServer {
public:
    SilentServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), size) == 0 && ::listen(fd_, 16) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &size) == 0)
            port_ = ntohs(a.sin_port);
    }
    ~SilentServer() { ::close(fd_); }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;
    std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

}  // namespace

// An unreachable or silent server ends the upload with a French message instead of a
// hang (lftp gives up after some 30 seconds of silence; the test's time limit is 120 s).
TEST_F(UploadCli, UnreachableOrSilentServerEndsTheUpload) {
    AddClip(kA, 10, 1000);
    ASSERT_EQ(Generate().exitCode, 0);
    SilentServer silent;
    ASSERT_NE(silent.port(), 0);
    for (const std::string& host : {std::string("127.0.0.1:1"), silent.host()}) {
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
    SilentServer silent;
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
            for (const auto& e : fs::directory_iterator(tmp)) script = e.path().string();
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
    std::string root = dir.folder() + "distant/";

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
};

}  // namespace

// Plain FTP, chosen explicitly: it works, and the upload says that the password travels
// in clear.
TEST_F(Publishing, PlainFtpToAnEmptyServer) {
    ASSERT_EQ(Site({"Identifiant=zib"}).exitCode, 0);
    fs::create_directories(root);
    zibtest::FtpServer ftp(root, "zib", kPassword, dir.file("ftp.log"));
    ASSERT_NE(ftp.port(), 0) << ftp.startupLog();
    const std::string host = "ftp://127.0.0.1:" + std::to_string(ftp.port());
    PublishTwice(host, {});
    auto again = Publish(host, {});
    EXPECT_NE(again.err.find("le mot de passe circule en clair"), std::string::npos) << again.err;
}

// FTP with TLS: the self-signed certificate is refused until it is trusted by its
// fingerprint; once trusted it stays so, and another certificate is still refused.
TEST_F(Publishing, FtpsTrustsASelfSignedCertificateOnceByItsFingerprint) {
    ASSERT_EQ(Site({"Identifiant=zib"}).exitCode, 0);
    fs::create_directories(root);
    const std::string certs = dir.file("certificat");
    auto ftps =
        std::make_unique<zibtest::FtpServer>(root, "zib", kPassword, dir.file("ftps.log"), certs);
    ASSERT_NE(ftps->port(), 0) << ftps->startupLog();
    const std::string host = "127.0.0.1:" + std::to_string(ftps->port());  // TLS by default
    const std::string fingerprint = ReadFile(certs + "/fingerprint");

    AddClip("x.wav", 1, 10);
    ASSERT_EQ(Generate().exitCode, 0);
    auto refused = Publish(host, {});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("--trust-fingerprint"), std::string::npos) << refused.err;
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

    // A new certificate on the same server is not the one trusted.
    ftps.reset();
    ftps = std::make_unique<zibtest::FtpServer>(root, "zib", kPassword, dir.file("ftps2.log"),
                                                dir.file("certificat2"));
    ASSERT_NE(ftps->port(), 0) << ftps->startupLog();
    auto other = Publish("ftps://127.0.0.1:" + std::to_string(ftps->port()), {});
    EXPECT_EQ(other.exitCode, 1) << other.err;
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
    auto unknown = Publish(host, {}, agent);
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_NE(unknown.err.find("--trust-fingerprint SHA256:"), std::string::npos) << unknown.err;
    EXPECT_FALSE(fs::exists(root));
    auto wrong = Publish(
        host, {"--trust-fingerprint", "SHA256:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"}, agent);
    EXPECT_EQ(wrong.exitCode, 1);
    EXPECT_NE(wrong.err.find(ssh.hostKeyFingerprint()), std::string::npos) << wrong.err;

    auto trusted = Publish(host, {"--trust-fingerprint", ssh.hostKeyFingerprint()}, agent);
    ASSERT_EQ(trusted.exitCode, 0) << trusted.out << trusted.err;
    EXPECT_EQ(ReadFile(root + "sons/x.wav"), "RIFF x.wav");
    fs::remove_all(root);
    fs::remove(wav + "x.wav");
    fs::remove(db + "Sons.db");
    PublishTwice(host, {}, agent);
}
