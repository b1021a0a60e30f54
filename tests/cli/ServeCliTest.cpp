// zibulons serve: the preview of the generated site over real HTTP requests on 127.0.0.1,
// until a signal ends it.

#include <gtest/gtest.h>
#include <signal.h>

#include <map>
#include <regex>
#include <string>

#include "PreviewFixture.h"
#include "RunProcess.h"
#include "StoredFolders.h"
#include "core/settings/RegFiles.h"
#include "core/settings/RegistryStore.h"
#include "core/settings/StartupSettings.h"

using zibtest::ChildProcess;
using zibtest::PreviewSiteFixture;
using zibtest::RunProcess;

namespace {

// Runs the serve command as a child process over a site made in a temporary folder, and checks its
// address line, its HTTP answers, its messages and its exit codes. A test that needs a live server
// generates the site, starts the child on port 0, and reads its first line to learn the port,
// since no request can be made before that. It then sends a signal and waits for the rest of the
// output. Refused runs end by themselves, so they go through RunProcess instead.
struct ServeCli : ::testing::Test {
    PreviewSiteFixture site;
    // Must stay declared after site: members are initialised in declaration order and this path is
    // built from site.dir.
    std::string home = site.dir.folder() + "home";

    void SetUp() override { std::filesystem::create_directories(home); }
    // Both variables point into the temporary folder, so that stored settings are looked up there
    // and not in the home of whoever runs the tests.
    std::map<std::string, std::string> Env() const {
        return {{"HOME", home}, {"XDG_CONFIG_HOME", home + "/.config"}, {"LANG", "C.UTF-8"}};
    }
    // Port 0 asks for any free port, so runs don't compete for a fixed number; only the test of a
    // port already taken passes a real one.
    std::vector<std::string> Args(const std::string& port = "0") const {
        return {"serve", "--port", port, "--html", site.html, "--wav", site.wav};
    }
    // The port of the address the command prints, or 0.
    static int PortOf(const std::string& line) {
        std::smatch m;
        static const std::regex address(
            R"(^Aperçu du site sur http://127\.0\.0\.1:([0-9]+)/ \(Ctrl\+C pour l'arrêter\)\.$)");
        return std::regex_match(line, m, address) ? std::stoi(m[1]) : 0;
    }
};

}  // namespace

TEST_F(ServeCli, ServesEveryLinkOfTheSiteAndNothingElseUntilCtrlC) {
    site.Generate();
    ChildProcess serve(ZIBULONS_EXE, Args(), Env());
    const std::string line = serve.ReadLine();
    const int port = PortOf(line);
    ASSERT_GT(port, 0) << line;
    // The minimum count keeps the test from passing on a site where hardly a link was found.
    EXPECT_GT(zibtest::ExpectEveryLinkAnswers(port, site), 20u);
    // Comes after the check of the links and while the same server is running, so the refusals are
    // asked of a process that has already served the site.
    site.MakeHostile();
    zibtest::ExpectRefusals(port);
    serve.Signal(SIGINT);
    const zibtest::ProcessResult r = serve.Wait();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The address line is not expected here because ReadLine has already taken it; only what was
    // printed after it is left.
    EXPECT_EQ(r.out, "Aperçu arrêté.\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(ServeCli, EndsCleanlyOnTheSignalsOfTheEndOfASession) {
    site.Generate();
    for (const int signal : {SIGTERM, SIGHUP}) {
        ChildProcess serve(ZIBULONS_EXE, Args(), Env());
        const int port = PortOf(serve.ReadLine());
        ASSERT_GT(port, 0);
        ASSERT_EQ(zibtest::Get(port, "/")->status, 200);
        serve.Signal(signal);
        const zibtest::ProcessResult r = serve.Wait();
        EXPECT_EQ(r.exitCode, 0) << signal << r.err;
        EXPECT_EQ(r.out, "Aperçu arrêté.\n");
        // Asked after Wait, when the process has ended: an empty result means that nothing answers
        // on its port any more.
        EXPECT_FALSE(zibtest::Get(port, "/")) << "still served after signal " << signal;
    }
}

// Without --html and --wav, the folders the program registered, as for the other commands.
TEST_F(ServeCli, FoldersComeFromTheStoredSettings) {
    site.Generate();
    const std::string config = home + "/.config";
    // A fatal failure inside a helper only returns from the helper; the macro makes it end this
    // test too. The folder is the XDG_CONFIG_HOME given by Env, otherwise the child would not find
    // what is stored here.
    ASSERT_NO_FATAL_FAILURE(zibtest::StoreFolders(config, {site.db, site.wav, site.html}));
    ChildProcess serve(ZIBULONS_EXE, {"serve", "--port", "0"}, Env());
    const int port = PortOf(serve.ReadLine());
    ASSERT_GT(port, 0);
    // The two requests check one folder each: the home page must come from the stored html folder,
    // and the clip under /sons/ from the stored wav folder.
    EXPECT_EQ(zibtest::Get(port, "/")->body, zibtest::ReadFile(site.html + "index.html"));
    EXPECT_EQ(zibtest::Get(port, "/sons/c.wav")->body, "RIFFc.wav");
    serve.Signal(SIGINT);
    EXPECT_EQ(serve.Wait().exitCode, 0);
}

TEST_F(ServeCli, RefusalsSayWhyWithTheirExitCodes) {
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string err;
    };
    const std::string html = site.html, wav = site.wav;
    // These run before the site is generated, which the third case needs. The first two therefore
    // also show that a bad port is reported ahead of the missing index.html: 70000 is above 65535,
    // and "8o" ends in a letter.
    std::vector<Case> cases = {
        {{"serve", "--port", "70000", "--html", html, "--wav", wav},
         2,
         "zibulons serve : le port « 70000 » n'est pas un nombre de 0 à 65535.\n"},
        {{"serve", "--port", "8o", "--html", html, "--wav", wav},
         2,
         "zibulons serve : le port « 8o » n'est pas un nombre de 0 à 65535.\n"},
        {{"serve", "--port", "0", "--html", html, "--wav", wav},
         2,
         "zibulons serve : le site de « " + html +
             " » n'a pas été généré (index.html manque). Lancez d'abord la génération "
             "(« zibulons generate » ou le bouton « Générer »).\n"},
    };
    for (const Case& c : cases) {
        const zibtest::ProcessResult r = RunProcess(ZIBULONS_EXE, c.args, Env());
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args[2];
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
    // A port another preview holds: the machine, not the input.
    site.Generate();
    // Has to stay alive while the second command runs, since it is what holds the port.
    ChildProcess first(ZIBULONS_EXE, Args(), Env());
    const int port = PortOf(first.ReadLine());
    ASSERT_GT(port, 0);
    const zibtest::ProcessResult second =
        RunProcess(ZIBULONS_EXE, Args(std::to_string(port)), Env());
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_EQ(second.err, "zibulons serve : le port " + std::to_string(port) +
                              " de 127.0.0.1 est déjà pris ou refusé : choisissez-en un autre "
                              "(--port N, ou --port 0 pour un port libre quelconque).\n");
}

// A program without its server module (a broken installation) says so, as a failure of the
// machine rather than of the input.
TEST_F(ServeCli, AMissingServerModuleIsSaid) {
    site.Generate();
    // Only the executable is copied to this folder, so zibulons-preview.so is not beside it.
    const std::string alone = site.dir.folder() + "seul/zibulons";
    std::filesystem::create_directories(site.dir.folder() + "seul");
    std::filesystem::copy_file(ZIBULONS_EXE, alone);
    std::filesystem::permissions(alone, std::filesystem::perms::owner_all);
    const zibtest::ProcessResult r = RunProcess(alone, Args(), Env());
    EXPECT_EQ(r.exitCode, 1);
    // Only the start is compared, because the reason in the parenthesis is not fixed here; the
    // next check just rules out one English wording.
    EXPECT_TRUE(
        r.err.starts_with("zibulons serve : le module de l'aperçu « zibulons-preview.so "
                          "» n'a pas pu être chargé ("))
        << r.err;
    // The loader's English is not what the user reads for a file that is not there.
    EXPECT_EQ(r.err.find("cannot open"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
}
