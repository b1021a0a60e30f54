/*
 * Runs the generate command of the built program on a small catalogue and judges it from outside:
 * exit code, standard output and error, and the files left in the HTML folder. The fixture writes
 * the catalogue with the program's own file classes before each test, Run starts the command on
 * it, and HtmlFiles and ReadFile look at the result. Tests change a date, a file, a lock or an
 * option, then check the message and, for a refusal, that no page was written.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "RunProcess.h"
#include "StoredFolders.h"
#include "TempDir.h"
#include "core/catalogue/CatalogueFiles.h"
#include "core/generation/OutputFile.h"
#include "core/settings/RegFiles.h"
#include "core/settings/RegistryStore.h"
#include "core/settings/StartupSettings.h"
#include "core/text/Cp1252.h"
#include "core/time/DateTime.h"

namespace fs = std::filesystem;
using zibtest::ReadFile;
using zibtest::RunProcess;
using zibtest::TempDir;

namespace {

// A catalogue of one page, one author and two clips (the newer published, the older not)
// in db/, with a home folder of its own for the settings.
struct GenerateCli : ::testing::Test {
    TempDir dir;
    std::string home = dir.file("home");
    std::string db = dir.folder() + "db/";
    std::string html = dir.folder() + "html/";

    GenerateCli() {
        fs::create_directories(db);
        fs::create_directories(html);
        fs::create_directories(home);
        // Checked with EXPECT because a fatal assertion returns from its function and cannot stand
        // in a constructor. The three file objects are destroyed when the constructor ends, before
        // a command opens the files.
        zib::CPageFile pages(db + "Pages.db");
        EXPECT_TRUE(pages.AddRecord({"page", "La page"}));
        zib::CAuteurFile authors(db + "Auteurs.db");
        EXPECT_TRUE(authors.AddRecord({0, "Quelqu'un"}));
        zib::CSonFile clips(db + "Sons.db", dir.folder());
        // The older clip stays unpublished because of its size: 20,000,000 bytes exceed the whole
        // budget of 9,909,043 that the summary line shows, while the newer one's 1,000 fit.
        for (auto [fileName, jour, size] :
             {std::tuple{"neuf.wav", 10, 1000}, {"vieux.wav", 2, 20000000}}) {
            zib::TSonRec r;
            r.Fichier = fileName;
            r.Description = fileName;
            r.DateAjout = zib::EncodeDate(1997, 12, jour);
            // The size counted is the catalogue's, not the file's: neuf.wav is written empty, yet
            // the summary counts 1,000 bytes for it.
            r.Taille = size;
            EXPECT_TRUE(clips.AddRecord(r));
        }
        // The published clip's file, which its link names.
        zibtest::WriteFile(dir.folder() + "neuf.wav", "");
    }

    std::map<std::string, std::string> Env() const {
        // Dates and numbers are expected in their French forms although the locale is C.UTF-8; the
        // emptied variables keep the tester's own locale out.
        return {{"HOME", home},      {"XDG_CONFIG_HOME", home + "/.config"},
                {"LANG", "C.UTF-8"}, {"LC_ALL", ""},
                {"LC_TIME", ""},     {"LC_NUMERIC", ""}};
    }
    zibtest::ProcessResult Run(std::vector<std::string> args, bool withFolders = true) {
        args.insert(args.begin(), "generate");
        // Added after the test's own options. A test that gives one of these three itself must
        // pass false, since an option given twice is refused.
        if (withFolders)
            args.insert(args.end(), {"--db", db, "--wav", dir.folder(), "--html", html});
        return RunProcess(ZIBULONS_EXE, args, Env());
    }
    // Sorted because the order of a directory listing is unspecified and the tests compare whole
    // lists. Sub-folders appear by name, without their contents.
    std::vector<std::string> HtmlFiles() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(html))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
};

// In the byte order HtmlFiles sorts by, so a new file must be entered at its sorted place:
// page-old.html precedes page.html because '-' (2D) is below '.' (2E).
const std::vector<std::string> kAllFiles = {".zibulons-publication",
                                            "encouragements.html",
                                            "images",
                                            "index.html",
                                            "info.html",
                                            "macros",
                                            "nouveautes.html",
                                            "nouveautes.xml",
                                            "page-old.html",
                                            "page.html",
                                            "vieilleries.html"};

}  // namespace

TEST_F(GenerateCli, WritesTheSiteAndShowsProgressOnStandardError) {
    const std::string sonsBefore = ReadFile(db + "Sons.db");
    auto r = Run({"--date", "05/12/1997"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out,
              "Sons publiés : 1 (1\u00A0000 octets sur un budget de 9\u00A0909\u00A0043 octets) ; "
              "sons non publiés : 1\n");
    // The whole text is compared, so an added or reordered progress line fails here. There is no
    // "Date de publication" line, as the date was given; the test of blank dates expects one.
    EXPECT_EQ(r.err,
              "Recherche des premiers et derniers sons pour chaque auteur\n"
              "Sélection des sons à publier en fonction de l'espace disque\n"
              "Génération du fichier macro NcFtp\n"
              "Génération des nouveautés\n"
              "Génération des vieilleries\n"
              "Génération de l'index\n"
              "Génération terminée\n"
              "Attention : les pages montrent encore des adresses d'exemple (Adresse "
              "électronique du webmestre, Premier autre site, Deuxième autre site, Troisième "
              "autre site, Adresse publique du site, Domaine de l'hébergeur, Serveur). Indiquez "
              "les vôtres dans « Réglages du site » ou avec « zibulons site --set ».\n");
    EXPECT_EQ(HtmlFiles(), kAllFiles);
    // The macro file has CRLF line ends and a removal line for the clip that is not published.
    EXPECT_NE(ReadFile(html + "macros").find("\r\n   rm vieux.wav\r\n"), std::string::npos);
    EXPECT_NE(ReadFile(html + "page.html").find("<a href=\"sons/neuf.wav\">"), std::string::npos);
    EXPECT_NE(
        ReadFile(html + "nouveautes.html").find(zib::Cp1252("&#224; compter du 05/12/1997 <img")),
        std::string::npos);
    EXPECT_EQ(ReadFile(db + "Sons.db"), sonsBefore);
    // Never written back: no settings store appears.
    EXPECT_FALSE(fs::exists(home + "/.config"));
}

TEST_F(GenerateCli, MissingFilesAreAWarningUnlessStrict) {
    // Removes the clip that page.html links to. The file of vieux.wav does not exist either, but
    // it brings no warning, as that clip is not published.
    fs::remove(dir.folder() + "neuf.wav");
    const std::string warning =
        "Génération terminée\n\nAttention, ce fichier cité par les pages manque au site :\n"
        "sons/neuf.wav (cité par page.html)\n";
    auto r = Run({"--date", "05/12/1997"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find(warning), std::string::npos) << r.err;
    // --strict turns the exit code from 0 to 1; the warning stays the same.
    r = Run({"--date", "05/12/1997", "--strict"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find(warning), std::string::npos) << r.err;
    // With the file back, --strict has nothing to refuse.
    zibtest::WriteFile(dir.folder() + "neuf.wav", "");
    EXPECT_EQ(Run({"--date", "05/12/1997", "--strict"}).exitCode, 0);
}

TEST_F(GenerateCli, BlankOrAbsentDateIsToday) {
    for (std::vector<std::string> args :
         {std::vector<std::string>{}, {"--date", "  "}, {"--date="}}) {
        // Taken again for each run, so that a midnight passing between two runs does not matter.
        const std::string today =
            zib::FormatShortDate(zib::Today(), zib::RegionalSettings::French());
        auto r = Run(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.err.find("Date de publication : " + today + "\n"), std::string::npos) << r.err;
        EXPECT_NE(
            ReadFile(html + "index.html").find(zib::Cp1252("&#224; compter du " + today + "</a>")),
            std::string::npos);
    }
}

TEST_F(GenerateCli, UnreadableDateStopsBeforeAnythingAndGivesTheExpectedForms) {
    // A day that February lacks, in both forms, an hour above 23, and an ISO day of one digit. The
    // text is quoted back as typed and, unlike after the parser's errors, no help follows.
    for (const char* date : {"31/02/1997", "1997-02-31", "1997-12-05 25:00", "1997-12-5"}) {
        auto r = Run({"--date", date});
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.err, "zibulons generate : '" + std::string(date) +
                             "' n'est pas une date et heure correcte (formes attendues : "
                             "jj/mm/aaaa ou aaaa-mm-jj, suivie ou non de hh:mm ou hh:mm:ss)\n");
        EXPECT_TRUE(HtmlFiles().empty());
    }
}

TEST_F(GenerateCli, IsoDateMeansTheSameDate) {
    // Blanks around the date are dropped, and a time of midnight means the same as none.
    for (const char* date : {"1997-12-05", " 1997-12-05 00:00 ", "1997-12-05 00:00:00"}) {
        auto r = Run({"--date", date});
        EXPECT_EQ(r.exitCode, 0) << date << ": " << r.err;
        EXPECT_NE(ReadFile(html + "nouveautes.html").find("&#224; compter du 05/12/1997 <img"),
                  std::string::npos)
            << date;
    }
    // With a time: a clip added on the 10th at midnight is new for a date a minute before,
    // not for one half a minute after.
    auto before = Run({"--date=1997-12-09 23:59"});
    ASSERT_EQ(before.exitCode, 0) << before.err;
    EXPECT_NE(ReadFile(html + "nouveautes.html").find("neuf.wav"), std::string::npos);
    // The letter T may separate date and time, as a space does.
    auto after = Run({"--date=1997-12-10T00:00:30"});
    ASSERT_EQ(after.exitCode, 0) << after.err;
    EXPECT_EQ(ReadFile(html + "nouveautes.html").find("neuf.wav"), std::string::npos);
}

TEST_F(GenerateCli, FileNotWrittenIsNamedAndStatusIsOne) {
    // A folder of that name cannot be overwritten by a file, so the write fails even for a user
    // whom permissions do not stop, such as root.
    fs::create_directory(html + "page.html");
    auto r = Run({"--date", "05/12/1997"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("Génération terminée, mais ce fichier n'a pas pu être écrit :\n" + html +
                         "page.html : "),
              std::string::npos)
        << r.err;
    // One page that fails does not stop the others from being written.
    EXPECT_TRUE(fs::is_regular_file(html + "index.html"));
    EXPECT_TRUE(fs::is_regular_file(html + "page-old.html"));
}

// Both refusals come before the first page is written: the HTML folder stays empty. The first run
// is spelt out in full because Run would add a second --db.
TEST_F(GenerateCli, RefusedCatalogues) {
    // Missing catalogue folder.
    auto r = RunProcess(
        ZIBULONS_EXE,
        {"generate", "--db", dir.folder() + "absent", "--wav", dir.folder(), "--html", html},
        Env());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("Sons.db"), std::string::npos) << r.err;
    EXPECT_TRUE(HtmlFiles().empty());
    // More authors than the generation can place.
    {
        zib::CAuteurFile authors(db + "Auteurs.db");
        // With the fixture's own author this makes 122, one above the 121 that the message gives
        // as the limit.
        for (int i = 0; i < 121; ++i) ASSERT_TRUE(authors.AddRecord({0, "x"}));
    }
    r = Run({"--date", "05/12/1997"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err,
              "zibulons generate : Constantes mal dimensionnées : le catalogue compte 122 "
              "auteurs, la génération n'en accepte que 121.\n");
    EXPECT_TRUE(HtmlFiles().empty());
}

// A catalogue file that is a named pipe (nobody writes to it) is refused at once; the
// command used to wait for ever on it. `timeout` ends a command that would still wait.
TEST_F(GenerateCli, NamedPipeAsCatalogueFileIsRefusedWithoutWaiting) {
    fs::remove(db + "Sons.db");
    ASSERT_EQ(::mkfifo((db + "Sons.db").c_str(), 0644), 0);
    auto r = RunProcess("/usr/bin/timeout",
                        {"60", ZIBULONS_EXE, "generate", "--date", "05/12/1997", "--db", db,
                         "--wav", dir.folder(), "--html", html},
                        Env());
    // A command ended by `timeout` gives 124, so 1 shows that the program refused the pipe by
    // itself.
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("Sons.db"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("un tube nommé, pas un fichier ordinaire"), std::string::npos) << r.err;
    EXPECT_TRUE(HtmlFiles().empty());
}

// While a generation (here this test, as the window would) holds the HTML folder, the
// command is refused and the site stays as it was.
TEST_F(GenerateCli, FolderHeldByAnotherGenerationIsRefused) {
    // The lock is a flock on a file inside the HTML folder, under the name the generation uses. It
    // belongs to this open descriptor, so the command, which opens the file for itself, finds it
    // taken.
    const int lock = ::open((html + zib::kGenerationLockName).c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
    auto r = Run({"--date", "05/12/1997"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "zibulons generate : Une autre génération écrit déjà dans le dossier « " +
                         html +
                         " » : rien n'a été écrit. Attendez qu'elle se termine, puis relancez "
                         "la génération.\n");
    EXPECT_EQ(HtmlFiles(), std::vector<std::string>{zib::kGenerationLockName});
    ::close(lock);
    // The test has not removed the lock file, but closing the descriptor released the lock: a file
    // left behind does not block a generation.
    r = Run({"--date", "05/12/1997"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(HtmlFiles(), kAllFiles);
}

TEST_F(GenerateCli, BadUsage) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"--vite"}, "zibulons generate : option inconnue « --vite »."},
        {{"--date"}, "zibulons generate : l'option --date attend une valeur."},
        {{"--html", "/tmp/\xE6\x97\xA5"}, "zibulons generate : option --html : "},
        {{"--db", ""}, "zibulons generate : option --db : un dossier vide n'est pas un dossier."},
    };
    for (const Case& c : cases) {
        auto r = Run(c.args, false);
        EXPECT_EQ(r.exitCode, 2) << r.err;
        // Compared from the start only: the help follows the message, and the row for --html
        // leaves out the reason.
        EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
    }
    EXPECT_TRUE(HtmlFiles().empty());
}

TEST_F(GenerateCli, HelpInFrench) {
    auto r = Run({"--help"}, false);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out.rfind("Usage : zibulons generate [--date TEXTE] [--db DOSSIER] [--wav DOSSIER] "
                          "[--html DOSSIER]",
                          0),
              0u);
    EXPECT_NE(r.out.find("Code de retour : 0 tout a été écrit"), std::string::npos);
    auto top = RunProcess(ZIBULONS_EXE, {"--help"}, Env());
    EXPECT_EQ(top.exitCode, 0);
    EXPECT_NE(top.out.find("generate"), std::string::npos);
}

TEST_F(GenerateCli, FoldersComeFromTheStoredSettingsAndAreNotWritten) {
    // Store the folders as the desktop program does, in this test's own settings store.
    const std::string config = home + "/.config";
    // Wrapped because a fatal failure inside the helper would end the helper alone and let this
    // test go on.
    ASSERT_NO_FATAL_FAILURE(zibtest::StoreFolders(config, {db, dir.folder(), html}));
    const std::string storePath = config + "/zibulons/registre.reg";
    const std::string stored = ReadFile(storePath);
    // An empty text here would make the comparison at the end prove nothing.
    ASSERT_FALSE(stored.empty());

    // The HTML folder given on the command line wins over the stored one, with any number
    // of final slashes.
    const std::string other = dir.folder() + "autre";
    fs::create_directories(other);
    // One option replaces one setting: the catalogue and clip folders still come from the store.
    auto r = Run({"--date", "05/12/1997", "--html", other + "///"}, false);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(fs::is_regular_file(other + "/index.html"));
    EXPECT_TRUE(HtmlFiles().empty());

    r = Run({"--date", "05/12/1997"}, false);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(HtmlFiles(), kAllFiles);
    // The same bytes after two runs, the first with another --html: the option is not remembered.
    EXPECT_EQ(ReadFile(storePath), stored);
}
