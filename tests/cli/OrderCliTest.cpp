#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "RunProcess.h"
#include "TempDir.h"
#include "core/catalogue/CatalogueFiles.h"

namespace fs = std::filesystem;
using zibtest::ReadFile;
using zibtest::RunProcess;
using zibtest::TempDir;
using zibtest::WriteFile;

namespace {

// A catalogue of four clips, their WAV files (c.wav missing) and a home folder with a
// desktop, for `zibulons order`.
struct OrderCli : ::testing::Test {
    TempDir dir;
    std::string home = dir.file("home");
    std::string desktop = home + "/Desktop/";

    OrderCli() {
        fs::create_directories(dir.path() / "db");
        fs::create_directories(dir.path() / "wav");
        fs::create_directories(desktop);
        zib::CSonFile clips(dir.file("db/Sons.db"), dir.folder() + "wav/");
        const std::pair<const char*, const char*> recs[] = {{"roi.wav", "Le <i>Roi</i>"},
                                                            {"a.wav", "Pareil"},
                                                            {"b.wav", "Pareil"},
                                                            {"c.wav", "Perdu"}};
        for (const auto& [fileName, description] : recs) {
            zib::TSonRec r;
            r.Fichier = fileName;
            r.Description = description;
            r.Taille = 1;
            EXPECT_TRUE(clips.AddRecord(r));
        }
        for (const char* n : {"roi.wav", "a.wav", "b.wav"}) WriteFile(dir.folder() + "wav/" + n, n);
    }

    zibtest::ProcessResult Run(std::vector<std::string> args, const std::string& input = {}) {
        args.insert(args.begin(),
                    {"order", "--db", dir.folder() + "db", "--wav", dir.folder() + "wav"});
        return RunProcess(
            ZIBULONS_EXE, args,
            {{"HOME", home}, {"XDG_CONFIG_HOME", home + "/.config"}, {"LANG", "C.UTF-8"}}, input);
    }
    std::string Descriptions(const std::string& text) {
        WriteFile(dir.file("commande.txt"), text);
        return dir.file("commande.txt");
    }
    std::vector<std::string> Desktop() {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(desktop))
            out.push_back(e.path().filename().string());
        return out;
    }
};

TEST_F(OrderCli, ListsMatchedFilesThenUnmatchedLines) {
    auto r = Run({"--descriptions", Descriptions("  Le Roi  \n\nInconnu\r\nPareil\nle roi\n")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "roi.wav\na.wav\n");
    EXPECT_EQ(r.err,
              "Lignes sans son correspondant :\n"
              "  Inconnu\n"
              "  le roi\n"
              "Lignes trouvées : 2 ; lignes non trouvées : 2\n");
    EXPECT_TRUE(Desktop().empty());  // nothing is copied without --copy

    // The same from standard input; every line found: no heading.
    auto s = Run({"--descriptions", "-"}, "Pareil\nPareil\n");
    EXPECT_EQ(s.exitCode, 0) << s.err;
    EXPECT_EQ(s.out, "a.wav\nb.wav\n");
    EXPECT_EQ(s.err, "Lignes trouvées : 2 ; lignes non trouvées : 0\n");
}

// The window's second pass: lines that differ by case, accents, italic tags or spaces are
// listed under their own heading, and taken (listed on standard output, copied) only with
// --approx.
TEST_F(OrderCli, ApproximateMatchesAreListedApartAndTakenOnlyWithApprox) {
    const std::string order = Descriptions("pareil\nle  ROI\nInconnu\nPareil\n");
    auto r = Run({"--descriptions", order, "--copy"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, r.out.find("La commande")), "a.wav\n");
    EXPECT_EQ(r.err,
              "Lignes trouvées à peu près (casse, accents ou espaces), non prises sans --approx :\n"
              "  le  ROI → Le Roi (roi.wav)\n"
              "  pareil → Pareil (b.wav)\n"
              "Lignes sans son correspondant :\n"
              "  Inconnu\n"
              "Lignes trouvées : 1 ; à peu près : 2 ; lignes non trouvées : 1\n");
    ASSERT_EQ(Desktop().size(), 1u);
    std::vector<std::string> copied;
    for (const auto& e : fs::directory_iterator(desktop + Desktop()[0]))
        copied.push_back(e.path().filename());
    EXPECT_EQ(copied, std::vector<std::string>{"a.wav"});
    fs::remove_all(desktop + Desktop()[0]);

    auto a = Run({"--descriptions", order, "--approx", "--copy"});
    ASSERT_EQ(a.exitCode, 0) << a.err;
    EXPECT_EQ(a.out.substr(0, a.out.find("La commande")), "a.wav\nroi.wav\nb.wav\n");
    EXPECT_EQ(a.err.substr(0, a.err.find('\n')),
              "Lignes trouvées à peu près (casse, accents ou espaces), prises avec --approx :");
    EXPECT_NE(a.err.find("Lignes trouvées : 1 ; à peu près : 2 ; lignes non trouvées : 1\n"),
              std::string::npos)
        << a.err;
    ASSERT_EQ(Desktop().size(), 1u);
    copied.clear();
    for (const auto& e : fs::directory_iterator(desktop + Desktop()[0]))
        copied.push_back(e.path().filename());
    std::sort(copied.begin(), copied.end());
    EXPECT_EQ(copied, (std::vector<std::string>{"a.wav", "b.wav", "roi.wav"}));
}

TEST_F(OrderCli, EscapeSequencesOfAnOrderNeverReachTheTerminal) {
    // Clear the screen, set the window title, and the one-byte CSI of U+009B.
    auto r =
        Run({"--descriptions", Descriptions("Pareil\nvu\x1B[2J\x1B]0;pirate\x07 ici\nCSI \xC2\x9B"
                                            "31m rouge\n")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "a.wav\n");
    EXPECT_EQ(r.err,
              "Lignes sans son correspondant :\n"
              "  vu^[[2J^[]0;pirate^G ici\n"
              "  CSI M-^[31m rouge\n"
              "Lignes trouvées : 1 ; lignes non trouvées : 2\n");
}

TEST_F(OrderCli, CopyMakesTheArchiveFolderOnTheDesktop) {
    auto r = Run({"--descriptions", Descriptions("Pareil\nLe Roi\n"), "--copy"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string head = "roi.wav\na.wav\nLa commande a été générée dans le dossier\n" +
                             desktop + "commande zibulons ";
    ASSERT_EQ(r.out.substr(0, head.size()), head);
    ASSERT_EQ(Desktop().size(), 1u);
    const std::string folder = desktop + Desktop()[0] + "/";
    EXPECT_EQ(r.out, "roi.wav\na.wav\nLa commande a été générée dans le dossier\n" + folder + "\n");
    const int n = std::stoi(Desktop()[0].substr(std::string("commande zibulons ").size()));
    EXPECT_TRUE(n >= 0 && n <= 1023);
    EXPECT_EQ(ReadFile(folder + "roi.wav"), "roi.wav");
    EXPECT_EQ(ReadFile(folder + "a.wav"), "a.wav");
}

TEST_F(OrderCli, CopyFailuresExitWithOne) {
    // A missing WAV file stops the copy after the files before it.
    auto r = Run({"--descriptions", Descriptions("Perdu\nPareil\nLe Roi\n"), "--copy"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "roi.wav\na.wav\nc.wav\n");
    EXPECT_NE(r.err.find("Ne peut ouvrir le fichier " + dir.folder() + "wav/c.wav.\n"),
              std::string::npos)
        << r.err;
    ASSERT_EQ(Desktop().size(), 1u);
    std::vector<std::string> copied;
    for (const auto& e : fs::directory_iterator(desktop + Desktop()[0]))
        copied.push_back(e.path().filename());
    std::sort(copied.begin(), copied.end());
    EXPECT_EQ(copied, (std::vector<std::string>{"a.wav", "roi.wav"}));

    // No desktop folder: only the last level is created.
    fs::remove_all(desktop);
    auto d = Run({"--descriptions", Descriptions("Pareil\n"), "--copy"});
    EXPECT_EQ(d.exitCode, 1);
    EXPECT_NE(d.err.find("Impossible de créer le répertoire " + desktop + "commande zibulons "),
              std::string::npos)
        << d.err;
    EXPECT_FALSE(fs::exists(desktop));
}

// A clip of Sons.db whose name leaves the sound folder is named on standard error and is
// neither listed nor copied; the file it points to stays where it is.
TEST_F(OrderCli, HostileNameIsReportedNotCopied) {
    {
        zib::CSonFile clips(dir.file("db/Sons.db"), dir.folder() + "wav/");
        zib::TSonRec r;
        r.Fichier = "../secret.wav";
        r.Description = "Dehors";
        r.Taille = 1;
        ASSERT_TRUE(clips.AddRecord(r));
    }
    WriteFile(dir.file("secret.wav"), "secret");
    auto r = Run({"--descriptions", Descriptions("Dehors\nPareil\n"), "--copy"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, 7), "a.wav\nL");
    EXPECT_NE(r.err.find("son écarté, son nom de fichier n'est pas valable : « ../secret.wav » : "
                         "Le nom de fichier ne doit pas contenir de « / »"),
              std::string::npos)
        << r.err;
    ASSERT_EQ(Desktop().size(), 1u);
    std::vector<std::string> copied;
    for (const auto& e : fs::directory_iterator(desktop + Desktop()[0]))
        copied.push_back(e.path().filename());
    EXPECT_EQ(copied, std::vector<std::string>{"a.wav"});
    EXPECT_EQ(ReadFile(dir.file("secret.wav")), "secret");
}

// An order is a small text: what is no plain file is refused at once (a FIFO without a
// writer would block, /dev/zero never ends), and so is any content over the limit, from a
// file or from standard input, without reading it whole.
TEST_F(OrderCli, WhatIsNoSmallPlainFileIsRefusedWithItsReason) {
    const std::string fifo = dir.file("tube");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const std::string big = dir.file("grosse.txt");
    WriteFile(big, "Pareil\n");
    fs::resize_file(big, (std::uint64_t{8} << 20) + 1);
    const std::string limit =
        "il dépasse 8,00 Mo (8\u00A0388\u00A0608 octets), la taille la plus grande que la "
        "commande lit.\n";
    const std::pair<std::string, std::string> cases[] = {
        {"/dev/zero", "c'est un périphérique, pas un fichier ordinaire.\n"},
        {fifo, "c'est un tube nommé, pas un fichier ordinaire.\n"},
        {dir.folder() + "db", "c'est un dossier, pas un fichier ordinaire.\n"},
        {big, limit},
    };
    for (const auto& [path, reason] : cases) {
        SCOPED_TRACE(path);
        auto r = Run({"--descriptions", path});
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.err, "zibulons order : impossible de lire le fichier de descriptions « " +
                             path + " » : " + reason);
        EXPECT_TRUE(r.out.empty());
    }
    // Standard input may be anything, but is read up to the limit only.
    auto zero =
        RunProcess("/bin/sh",
                   {"-c", "exec \"$0\" \"$@\" < /dev/zero", ZIBULONS_EXE, "order", "--db",
                    dir.folder() + "db", "--wav", dir.folder() + "wav", "--descriptions", "-"},
                   {{"HOME", home}, {"LANG", "C.UTF-8"}});
    EXPECT_EQ(zero.exitCode, 2);
    EXPECT_EQ(zero.err,
              "zibulons order : impossible de lire le fichier de descriptions « entrée "
              "standard » : " +
                  limit);
    // A plain file within the limit is read as before.
    auto ok = Run({"--descriptions", Descriptions("Pareil\n")});
    EXPECT_EQ(ok.exitCode, 0) << ok.err;
    EXPECT_EQ(ok.out, "a.wav\n");
}

TEST_F(OrderCli, UsageAndUnreadableInputs) {
    struct Case {
        std::vector<std::string> args;
        int exit;
    } cases[] = {
        {{}, 2},                                          // --descriptions is required
        {{"--descriptions"}, 2},                          // without its value
        {{"--descriptions", dir.file("absent.txt")}, 2},  // unreadable
        {{"--descriptions", Descriptions("x"), "--vite"}, 2},
    };
    for (const Case& c : cases) {
        auto r = Run(c.args);
        EXPECT_EQ(r.exitCode, c.exit) << r.err;
        EXPECT_FALSE(r.err.empty());
        EXPECT_TRUE(r.out.empty());
    }
    // The reason is French whatever the locale.
    auto absent = Run({"--descriptions", dir.file("absent.txt")});
    EXPECT_EQ(absent.err, "zibulons order : impossible de lire le fichier de descriptions « " +
                              dir.file("absent.txt") +
                              " » : Aucun fichier ou dossier de ce type.\n");

    // A file that is not UTF-8 (here Windows-1252) is refused, not matched against nothing.
    auto latin = Run({"--descriptions", Descriptions("Pareil\nL'\xE9t\xE9\n")});
    EXPECT_EQ(latin.exitCode, 2);
    EXPECT_EQ(latin.err, "zibulons order : le fichier de descriptions « " +
                             dir.file("commande.txt") +
                             " » n'est pas un texte UTF-8 valide (ligne 2) : enregistrez-le en "
                             "UTF-8.\n");
    EXPECT_TRUE(latin.out.empty());
    auto latinInput = Run({"--descriptions", "-", "--copy"}, "\xE9t\xE9\n");
    EXPECT_EQ(latinInput.exitCode, 2);
    EXPECT_TRUE(Desktop().empty());
    auto help = RunProcess(ZIBULONS_EXE, {"order", "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("Usage : zibulons order --descriptions FICHIER"), std::string::npos);

    // A catalogue folder without Sons.db: nothing to match against.
    fs::remove(dir.path() / "db/Sons.db");
    auto m = Run({"--descriptions", Descriptions("Pareil\n")});
    EXPECT_EQ(m.exitCode, 1);
    EXPECT_TRUE(m.out.empty());
}

}  // namespace
