// zibulons site, and the site's settings as generate and upload use them.

#include <gtest/gtest.h>

#include <filesystem>

#include "RunProcess.h"
#include "TempDir.h"
#include "core/catalogue/CatalogueFiles.h"
#include "core/time/DateTime.h"

namespace fs = std::filesystem;
using zibtest::ReadFile;
using zibtest::RunProcess;
using zibtest::TempDir;

namespace {

// Runs the site, generate and upload commands one after the other and checks what they print, how
// they exit and what the settings file then holds. Each test has its own temporary home, and Run
// hands that home to each command, so a value stored by one run is read by the next. The order of
// the runs inside a test therefore matters: several checks depend on what an earlier --set or
// generation left behind. The text of the default settings is the baseline that changed output is
// compared with.
struct SiteCli : ::testing::Test {
    TempDir dir;
    std::string home = dir.file("home");
    // The settings file as it lies under the XDG_CONFIG_HOME of Env; tests read it directly to see
    // what was really stored, apart from what the command prints.
    std::string store = home + "/.config/zibulons/registre.reg";

    // Creates home alone, not .config, so that a test can tell whether a command created the
    // settings folder.
    SiteCli() { fs::create_directories(home); }
    std::map<std::string, std::string> Env() const {
        return {{"HOME", home}, {"XDG_CONFIG_HOME", home + "/.config"}, {"LANG", "C.UTF-8"}};
    }
    zibtest::ProcessResult Run(std::vector<std::string> args,
                               const std::map<std::string, std::string>& more = {}) {
        auto env = Env();
        // insert keeps a key that is already there, so more can add a variable such as
        // LFTP_PASSWORD but can't replace HOME or the others from Env.
        env.insert(more.begin(), more.end());
        return RunProcess(ZIBULONS_EXE, args, env);
    }
};

// Compared with the whole output, so the order of the lines, the spelling of the names and the
// empty Identifiant count as much as the values.
const char* const kDefaults =
    "AdresseWebmestre=webmaster@zibulons.example.org\n"
    "SiteAmi1=http://www.example.net/zibulons/\n"
    "SiteAmi2=http://zibulons.example.com/\n"
    "SiteAmi3=http://www.example.org/~fan/zibulons.html\n"
    "AdressePublique=zibulons.example.org/kiro/\n"
    "DomaineHebergeur=example.org\n"
    "Serveur=ftp://ftp.example.org\n"
    "Identifiant=\n"
    "DossierServeur=/\n"
    "BudgetDisque=9909043\n";

}  // namespace

TEST_F(SiteCli, PrintsTheDefaultsWithoutWritingAnything) {
    auto r = Run({"site"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, kDefaults);
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(fs::exists(home + "/.config"));
}

TEST_F(SiteCli, SetChangesTheNamedSettingsOnly) {
    // Covers three ways of writing at once: several pairs after one --set, a name in lower case,
    // and the --set=NAME=VALUE form. The name is printed back as BudgetDisque however it was
    // typed.
    auto r = Run({"site", "--set", "Serveur=sftp://sftp.free.fr:2222", "budgetdisque=5000",
                  "--set=Identifiant=moi@free.fr"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto shown = Run({"site"});
    // Starts from the defaults and replaces three lines, so a change to any other setting would
    // also make the comparison fail.
    std::string expected = kDefaults;
    for (auto [from, to] :
         {std::pair{"Serveur=ftp://ftp.example.org", "Serveur=sftp://sftp.free.fr:2222"},
          {"Identifiant=\n", "Identifiant=moi@free.fr\n"},
          {"BudgetDisque=9909043", "BudgetDisque=5000"}})
        expected.replace(expected.find(from), std::string(from).size(), to);
    EXPECT_EQ(shown.out, expected);
    // The run that sets values prints the full resulting list, the same text a later plain run
    // shows.
    EXPECT_EQ(r.out, expected);
    const std::string text = ReadFile(store);
    EXPECT_NE(text.find("\"Serveur\"=\"sftp://sftp.free.fr:2222\"\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("AdresseWebmestre"), std::string::npos)
        << "unchanged values are not written";
}

// The budget in the forms a webmaster writes it and a server without its scheme: stored as
// bytes and as ftps://, and what was understood said on the error output.
TEST_F(SiteCli, SetTakesSizesAndBareHostsAndSaysWhatItUnderstood) {
    // A Mo counts as 1024 × 1024 bytes here, so 10 Mo is stored as 10 × 1048576 = 10485760.
    auto r = Run({"site", "--set", "BudgetDisque=10 Mo", "Serveur=ftp.mon-hebergeur.fr"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("\nServeur=ftps://ftp.mon-hebergeur.fr\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nBudgetDisque=10485760\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.err,
              "Budget disque : 10\u00A0485\u00A0760 octets (10,00 Mo).\n"
              "Serveur : « ftp.mon-hebergeur.fr » se lit « ftps://ftp.mon-hebergeur.fr ».\n");
    const std::string text = ReadFile(store);
    EXPECT_NE(text.find("\"BudgetDisque\"=\"10485760\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"Serveur\"=\"ftps://ftp.mon-hebergeur.fr\"\n"), std::string::npos)
        << text;
    // The three forms must give the same number: 9,45 × 1048576 is 9909043.2, kept as 9909043
    // whole bytes.
    for (const char* typed :
         {"BudgetDisque=9,45 Mo", "BudgetDisque=9 909 043", "BudgetDisque=9909043"}) {
        // The budget is first set to 1 in the same command, and the later --set wins. Without that
        // step, 9909043 could simply be the default showing through, and the test would prove
        // nothing about the typed value.
        auto again = Run({"site", "--set", "BudgetDisque=1", "--set", typed});
        EXPECT_EQ(again.exitCode, 0) << typed;
        EXPECT_NE(again.out.find("\nBudgetDisque=9909043\n"), std::string::npos) << typed;
    }
}

TEST_F(SiteCli, BadValueExitsTwoAndWritesNothing) {
    // Stores a value first so that there is a file to compare with; the cases below must leave it
    // byte for byte the same.
    ASSERT_EQ(Run({"site", "--set", "DossierServeur=/www/"}).exitCode, 0);
    const std::string before = ReadFile(store);
    struct Case {
        std::vector<std::string> args;
        // Text the error output must contain, so that the message points at the setting or
        // argument that was refused.
        const char* named;
    } cases[] = {
        {{"site", "--set", "AdresseWebmestre=moi@free.fr", "Serveur=http://x.fr"}, "Serveur"},
        {{"site", "--set", "BudgetDisque=0"}, "Budget disque"},
        {{"site", "--set", "BudgetDisque=9,45 Mi"}, "Budget disque"},
        {{"site", "--set", "Inconnu=1"}, "Inconnu"},
        {{"site", "--set", "SansEgal"}, "SansEgal"},
        {{"site", "--set"}, "--set"},
        {{"site", "--autre"}, "--autre"},
    };
    for (const Case& c : cases) {
        auto r = Run(c.args);
        EXPECT_EQ(r.exitCode, 2) << c.named;
        EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
        // The first case puts a valid AdresseWebmestre before a refused Serveur, so an unchanged
        // file shows that one bad value keeps the good ones of the same command from being stored.
        EXPECT_EQ(ReadFile(store), before) << c.named;
    }
}

// generate reads the settings: the budget and the addresses, and says so while they are
// the example ones; upload refuses the example server and a site older than the settings.
TEST_F(SiteCli, GenerateAndUploadFollowTheSettings) {
    // The trailing slash is needed, as file names are appended directly to these paths.
    const std::string db = dir.folder() + "db/", html = dir.folder() + "html/";
    fs::create_directories(db);
    fs::create_directories(html);
    {
        // The inner block destroys the three file objects before generate, another process, reads
        // the same files.
        zib::CPageFile pages(db + "Pages.db");
        EXPECT_TRUE(pages.AddRecord({"page", "La page"}));
        zib::CAuteurFile authors(db + "Auteurs.db");
        EXPECT_TRUE(authors.AddRecord({0, "Quelqu'un"}));
        zib::CSonFile clips(db + "Sons.db", dir.folder());
        zib::TSonRec r;
        r.Fichier = "a.wav";
        r.Description = "a";
        r.DateAjout = zib::EncodeDate(1997, 12, 10);
        // One byte more than the budget of 999 set further down, so the clip can't fit and the
        // second generation counts it as not published.
        r.Taille = 1000;
        EXPECT_TRUE(clips.AddRecord(r));
    }
    const std::vector<std::string> generate = {"generate", "--date",     "01/12/1997", "--db", db,
                                               "--wav",    dir.folder(), "--html",     html};
    auto first = Run(generate);
    // The example addresses only bring a warning: the generation still succeeds, whereas the
    // upload that follows is refused with code 2.
    ASSERT_EQ(first.exitCode, 0) << first.err;
    EXPECT_NE(first.err.find("adresses d'exemple"), std::string::npos) << first.err;
    auto refused = Run({"upload", "--html", html});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.err.find("« ftp://ftp.example.org » est celui de l'exemple"),
              std::string::npos)
        << refused.err;

    // Replaces every example address, since the next generation must no longer warn about them.
    // The server is a port of this machine where no answer is expected, so an upload that gets as
    // far as connecting fails without reaching a real host.
    ASSERT_EQ(Run({"site", "--set", "AdresseWebmestre=moi@free.fr", "SiteAmi1=http://un.fr/",
                   "SiteAmi2=http://deux.fr/", "SiteAmi3=http://trois.fr/",
                   "AdressePublique=zibulons.free.fr/", "DomaineHebergeur=free.fr",
                   "Serveur=ftp://127.0.0.1:1", "DossierServeur=/site", "BudgetDisque=999"})
                  .exitCode,
              0);
    // Generates again after the change, so that the pages match the settings; the checks for a
    // stale site below start from this state.
    auto second = Run(generate);
    ASSERT_EQ(second.exitCode, 0) << second.err;
    EXPECT_EQ(second.err.find("adresses d'exemple"), std::string::npos) << second.err;
    EXPECT_EQ(second.out,
              "Sons publiés : 0 (0 octet sur un budget de 999 octets) ; sons non publiés : 1\n");
    EXPECT_NE(ReadFile(html + "index.html").find("mailto:moi@free.fr"), std::string::npos);
    // A setting the pages show, changed after the generation: the upload refuses the stale
    // site before it connects, unless told to send it as it is.
    ASSERT_EQ(Run({"site", "--set", "AdresseWebmestre=autre@free.fr"}).exitCode, 0);
    auto stale = Run({"upload", "--html", html});
    EXPECT_EQ(stale.exitCode, 1);
    EXPECT_EQ(stale.err,
              "zibulons upload : le site généré n'est plus à jour : les réglages du site que "
              "montrent les pages (adresses, budget disque) ont changé depuis la dernière "
              "génération. Relancez la génération (« zibulons generate »), puis l'envoi ; ou "
              "donnez --sans-generer pour envoyer le site tel qu'il est.\n");
    // Told to, it sends the site as it is: it goes on to the server (none listens there).
    auto asItIs = Run({"upload", "--html", html, "--sans-generer"}, {{"LFTP_PASSWORD", "x"}});
    EXPECT_EQ(asItIs.exitCode, 1);
    EXPECT_EQ(asItIs.err.find("n'est plus à jour"), std::string::npos) << asItIs.err;
    EXPECT_NE(asItIs.err.find("est peut-être injoignable"), std::string::npos) << asItIs.err;
    // The server, login and folder are taken the day of the upload: no stale site for them.
    ASSERT_EQ(Run({"site", "--set", "AdresseWebmestre=moi@free.fr", "DossierServeur=/www",
                   "Identifiant=quelqu.un"})
                  .exitCode,
              0);
    // Then the login has no password, and no terminal can ask for one.
    auto noPassword = Run({"upload", "--html", html});
    EXPECT_EQ(noPassword.exitCode, 2);
    EXPECT_NE(noPassword.err.find("zibulons upload : aucun mot de passe pour quelqu.un@127.0.0.1:1 "
                                  "et pas de terminal pour le demander."),
              std::string::npos)
        << noPassword.err;
}
