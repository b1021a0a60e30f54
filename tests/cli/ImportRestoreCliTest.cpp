/*
 * Runs the built executable's `import` and `restore` commands as child processes and checks exit
 * codes, exact French output and the bytes left in the catalogue folder. The fixture builds a
 * small catalogue and a sound folder inside a temporary directory, and the tests add their own
 * special files before launching a command. Results are then read back through a read-only
 * `CSonFile` or as raw file contents, so a check doesn't rest on what the command says about
 * itself. Import and restore are covered together because an import makes the backup that a
 * restore puts back. Some tests open a `Catalogue` in the test process itself, to see how a
 * command behaves while another program holds the files.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <filesystem>

#include "RunProcess.h"
#include "TempDir.h"
#include "WavFiles.h"
#include "core/catalogue/Catalogue.h"
#include "core/text/Cp1252.h"

namespace fs = std::filesystem;
using zibtest::ReadFile;
using zibtest::RunProcess;
using zibtest::TempDir;
using zibtest::WriteFile;

namespace {

// A catalogue of two authors and one clip, and a sound folder holding that clip, two new
// clips, a file that is not a WAV file and names the catalogue cannot take.
struct ImportCli : ::testing::Test {
    // Must stay the first member: the initializers of the three paths below call it, and members
    // are initialized in order of declaration.
    TempDir dir;
    // Ends with a slash, like `wav`, because the tests append file names to it directly.
    std::string db = dir.folder() + "db/";
    std::string wav = dir.folder() + "wav/";
    std::string home = dir.file("home");

    // Checks here use EXPECT, since the ASSERT macros return from the function and so can't be
    // used in a constructor.
    ImportCli() {
        fs::create_directories(db);
        fs::create_directories(wav);
        fs::create_directories(home);
        {
            // The inner block closes this catalogue before a test launches a command. Were it
            // still open, an import that writes would be refused, as the test with the window
            // shows.
            zib::Catalogue c;
            c.folders = {db, wav, dir.folder()};
            c.Open();
            EXPECT_TRUE(c.AuteurFile->AddRecord({0, "Zorglub"}));
            EXPECT_TRUE(c.AuteurFile->AddRecord({0, zib::Cp1252("Gaston Lagaffe")}));
            zib::TSonRec r;
            // Records count authors from 0 while the command line counts from 1, so this clip
            // belongs to Zorglub, listed as number 1.
            r.Auteur = 0;
            r.Fichier = "ancien.wav";
            r.Description = "Ancien";
            EXPECT_TRUE(c.SonFile->AddRecord(r));
        }
        zibtest::WriteWav(wav + "ancien.wav", 11025, 8, 1, 0.5);
        // 11025 bytes a second for 3 seconds make 33075 bytes of samples; with the 44-byte header
        // that is the 33119 of the listing. In the same way cd.wav has 44100 x 2 channels x 2
        // bytes + 44 = 176444.
        zibtest::WriteWav(wav + "Bonjour_les_amis.wav", 11025, 8, 1, 3.0);
        zibtest::WriteWav(wav + "cd.wav", 44100, 16, 2, 1.0);
        // Has the right extension but no WAV header, so it is listed as unreadable with its 10
        // bytes and is not added.
        WriteFile(wav + "faux.wav", "pas un son");
        // ESC ]0; up to BEL is the sequence that sets a terminal's title. The listing must show it
        // as ^[ and ^G rather than send it to the terminal.
        WriteFile(wav + "esc\x1b]0;x\x07.wav", "x");
        WriteFile(wav + " espace.wav", "x");
        // Absent from the expected listing: a file without the .wav extension is neither offered
        // nor refused.
        WriteFile(wav + "notes.txt", "x");
    }
    // Puts the command and the catalogue folder before the caller's arguments. The home and
    // configuration folders point into the temporary directory, so the settings of whoever runs
    // the tests stay out of play, and the empty LC_ALL lets LANG choose the locale.
    zibtest::ProcessResult Run(const std::string& command, std::vector<std::string> args) {
        args.insert(args.begin(), {command, "--db", db});
        if (command == "import") args.insert(args.end(), {"--wav", wav});
        return RunProcess(ZIBULONS_EXE, args,
                          {{"HOME", home},
                           {"XDG_CONFIG_HOME", home + "/.config"},
                           {"LANG", "C.UTF-8"},
                           {"LC_ALL", ""}});
    }
    // Sons.db is counted by its size, at 532 bytes a record: 1596 bytes make 3 clips. The division
    // drops any incomplete record at the end.
    std::int32_t Clips() { return static_cast<std::int32_t>(fs::file_size(db + "Sons.db") / 532); }
};

// Both groups are in byte order of the names: "B" comes before "c", and the leading space before
// "e". ancien.wav is missing because the catalogue already has it.
const char* const kListing =
    "Fichiers WAV non catalogués dans {wav} :\n"
    "  Bonjour_les_amis.wav : 33 119 octets, 3,00 s, 11 025 Hz, 8 bits, mono\n"
    "  cd.wav : 176 444 octets, 1,00 s, 44 100 Hz, 16 bits, stéréo\n"
    "  faux.wav : 10 octets, illisible (format de fichier non reconnu)\n"
    "Noms refusés :\n"
    "   espace.wav : le nom commence ou finit par une espace\n"
    "  esc^[]0;x^G.wav : le nom contient un caractère de contrôle\n";

// Fills in the temporary sound folder, whose path changes from run to run. The 5 is the length of
// the "{wav}" mark, which must be present in the text: `replace` throws if `find` returns npos.
std::string Listing(const std::string& wav) {
    std::string s = kListing;
    s.replace(s.find("{wav}"), 5, wav);
    return s;
}

// Without an author the listing ends with the numbered authors to choose from; once `--auteur` is
// given, that part is left out. Neither form may touch Sons.db or make a backup folder.
TEST_F(ImportCli, ListsTheNewFilesAndTheRefusedNamesWithoutAddingAnything) {
    const std::string before = ReadFile(db + "Sons.db");
    auto r = Run("import", {"--dry-run"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, Listing(wav) + "Auteurs :\n  1 Zorglub\n  2 Gaston Lagaffe\n");
    EXPECT_EQ(ReadFile(db + "Sons.db"), before);

    auto s = Run("import", {"--dry-run", "--auteur", "2"});
    ASSERT_EQ(s.exitCode, 0) << s.err;
    EXPECT_EQ(s.out, Listing(wav));
    EXPECT_EQ(ReadFile(db + "Sons.db"), before);
    EXPECT_FALSE(fs::exists(db + "sauvegardes"));
}

TEST_F(ImportCli, AddsTheReadableFilesToTheAuthor) {
    auto r = Run("import", {"--auteur", "2"});
    // A file that can't be read doesn't fail the import: faux.wav is reported on standard error,
    // the other two are added and the exit code stays 0.
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, Listing(wav) +
                         "Ajouté : Bonjour_les_amis.wav\nAjouté : cd.wav\n"
                         "2 sons ajoutés à l'auteur « Gaston Lagaffe ».\n");
    EXPECT_EQ(r.err,
              "zibulons import : non ajouté : faux.wav : en-tête WAV illisible (format de fichier "
              "non reconnu).\n");
    // Stops the test here if the clips are missing, since the reads below need record 1 to exist.
    ASSERT_EQ(Clips(), 3);
    zib::CSonFile clips(db + "Sons.db", wav, zib::Access::ReadOnly);
    // Records count from 0, and ancien.wav is record 0, so the first imported clip is record 1.
    clips.GoToRecord(1);
    // Number 2 on the command line is stored as 1.
    EXPECT_EQ(clips.Buffer().Auteur, 1);
    EXPECT_EQ(clips.Buffer().Fichier, "Bonjour_les_amis.wav");
    // The description comes from the file name, without its extension and with underscores turned
    // into spaces.
    EXPECT_EQ(clips.Buffer().Description, "Bonjour les amis");
    EXPECT_EQ(clips.Buffer().Taille, 33119);

    // Those files are catalogued now: a second import finds nothing new to add.
    auto again = Run("import", {"--auteur", "2"});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    // faux.wav was never catalogued, so it is still listed as a new file, whereas cd.wav has gone
    // from the output.
    EXPECT_NE(again.out.find("  faux.wav : 10 octets"), std::string::npos);
    EXPECT_EQ(again.out.find("cd.wav"), std::string::npos);
    EXPECT_NE(again.out.find("0 son ajouté"), std::string::npos);
    EXPECT_EQ(Clips(), 3);
}

// --date-fichier: each clip dated by its file's modification time, in local time.
TEST_F(ImportCli, DatesTheClipsByTheirFilesWhenAsked) {
    const std::time_t t = 1055687405;  // 15/06/2003 14:30:05 UTC
    // The first entry is the access time and the second the modification time, which is the one
    // the import reads.
    const timespec times[2] = {{t, 0}, {t, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (wav + "Bonjour_les_amis.wav").c_str(), times, 0), 0);
    const timespec later[2] = {{t + 86400 + 60, 0}, {t + 86400 + 60, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (wav + "cd.wav").c_str(), later, 0), 0);
    // Launched directly rather than through `Run`, which has no way to set TZ. The rule given is
    // one hour ahead of UTC in winter and two in summer, so the result doesn't depend on the
    // machine's time zone.
    auto r = RunProcess(ZIBULONS_EXE,
                        {"import", "--db", db, "--wav", wav, "--auteur", "1", "--date-fichier"},
                        {{"HOME", home},
                         {"XDG_CONFIG_HOME", home + "/.config"},
                         {"LANG", "C.UTF-8"},
                         {"TZ", "CET-1CEST,M3.5.0,M10.5.0/3"}});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("2 sons ajoutés à l'auteur « Zorglub »."), std::string::npos) << r.out;
    zib::CSonFile clips(db + "Sons.db", wav, zib::Access::ReadOnly);
    ASSERT_EQ(clips.Count(), 3);
    clips.GoToRecord(1);
    EXPECT_EQ(clips.Buffer().Fichier, "Bonjour_les_amis.wav");
    // In June the zone is two hours ahead: 14:30:05 UTC becomes 16:30:05.
    EXPECT_EQ(clips.Buffer().DateAjout, zib::EncodeDateTime(2003, 6, 15, 16, 30, 5));
    clips.GoToRecord(2);
    // One day and 60 seconds after the other file: 14:31:05 UTC on the 16th, so 16:31:05 local
    // time.
    EXPECT_EQ(clips.Buffer().DateAjout, zib::EncodeDateTime(2003, 6, 16, 16, 31, 5));
}

// A WAV file of 3 GiB (sparse, with a real header): listed with its size, never imported,
// since a record's size holds 2 GiB at most (it would be stored as -1, unknown).
TEST_F(ImportCli, AFileTooLargeForTheRecordIsRefused) {
    zibtest::WriteWav(wav + "gros.wav", 11025, 8, 1, 1.0);
    // Growing the file leaves its header alone, which is why the listing still says 1,00 s. The
    // shift is done in 64 bits because 3 << 30, or 3221225472, doesn't fit an int.
    fs::resize_file(wav + "gros.wav", std::uint64_t{3} << 30);
    auto r = Run("import", {"--auteur", "1"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("  gros.wav : 3 221 225 472 octets, 1,00 s"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("zibulons import : non ajouté : gros.wav : il fait 3,00 Go "
                         "(3\u00A0221\u00A0225\u00A0472 octets) : un son du catalogue ne peut "
                         "pas dépasser 2\u00A0147\u00A0483\u00A0647 octets.\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.out.find("Ajouté : gros.wav"), std::string::npos);
    zib::CSonFile clips(db + "Sons.db", wav, zib::Access::ReadOnly);
    // The end is tested after the body so that the last record is checked too. This needs at least
    // one record, which ancien.wav provides.
    for (clips.First();; clips.Next()) {
        EXPECT_NE(clips.Buffer().Fichier, "gros.wav");
        EXPECT_GE(clips.Buffer().Taille, 0) << clips.Buffer().Fichier;
        if (clips.IsLast()) break;
    }
}

// A file name is made text in the description: the pages, which show descriptions as the
// HTML they are, show the name and never run it.
TEST_F(ImportCli, AFileNameNeverBecomesMarkupOfThePages) {
    const std::string name = "<img src=x onerror=alert(document.cookie)>.wav";
    zibtest::WriteWav(wav + name, 11025, 8, 1, 1.0);
    auto r = Run("import", {"--auteur", "1"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The message shows the name as it is; escaping for HTML applies to the stored description.
    EXPECT_NE(r.out.find("Ajouté : " + name + "\n"), std::string::npos) << r.out;
    zib::CSonFile clips(db + "Sons.db", wav, zib::Access::ReadOnly);
    clips.GoToRecord(1);  // by name: "<" sorts before the letters
    EXPECT_EQ(clips.Buffer().Fichier, name);
    EXPECT_EQ(clips.Buffer().Description, "&lt;img src=x onerror=alert(document.cookie)&gt;");
}

// Tells two kinds of refusal apart: exit code 1 when the catalogue is held by another program, 2
// when the author argument is wrong. Sons.db is compared at the end, after both.
TEST_F(ImportCli, RefusesWhileTheWindowHoldsTheCatalogueAndBadAuthors) {
    const std::string before = ReadFile(db + "Sons.db");
    {
        // Plays the part of the window: an open `Catalogue` holds the files for writing until the
        // block ends.
        zib::Catalogue window;
        window.folders = {db, wav, dir.folder()};
        window.Open();
        auto r = Run("import", {"--auteur", "1"});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find("déjà ouvert en écriture par un autre programme"), std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find("fermez-la avant d'importer"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        // Listing only reads: it works meanwhile.
        EXPECT_EQ(Run("import", {"--dry-run"}).exitCode, 0);
    }
    // With two authors the valid numbers are 1 and 2, so 0 and 3 are the nearest values outside.
    // The others are not a number, a negative one and an empty argument.
    for (const char* bad : {"0", "3", "x", "-1", ""}) {
        auto r = Run("import", {"--auteur", bad});
        EXPECT_EQ(r.exitCode, 2) << bad;
        EXPECT_NE(r.err.find("auteur"), std::string::npos) << r.err;
    }
    EXPECT_EQ(ReadFile(db + "Sons.db"), before);
}

// A refused import leaves the catalogue folder as it was: no file created empty, even
// when the author's number is checked against a file that does not exist.
TEST_F(ImportCli, ARefusedImportCreatesNothing) {
    const std::string empty = dir.folder() + "vide/";
    fs::create_directories(empty);
    // Launched directly because `Run` would pass the fixture's own catalogue folder.
    auto r =
        RunProcess(ZIBULONS_EXE, {"import", "--db", empty, "--wav", wav, "--auteur", "1"},
                   {{"HOME", home}, {"XDG_CONFIG_HOME", home + "/.config"}, {"LANG", "C.UTF-8"}});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("Auteurs.db"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("rien n'a été ajouté"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_empty(empty));
    // Only Sons.db: the author's number is refused, and nothing is added to the folder.
    fs::copy_file(db + "Sons.db", empty + "Sons.db");
    // With the authors' file present, number 3 can be compared with a count of 2. It is then a
    // wrong argument, with exit code 2, where the missing file gave 1.
    fs::copy_file(db + "Auteurs.db", empty + "Auteurs.db");
    r = RunProcess(ZIBULONS_EXE, {"import", "--db", empty, "--wav", wav, "--auteur", "3"},
                   {{"HOME", home}, {"XDG_CONFIG_HOME", home + "/.config"}, {"LANG", "C.UTF-8"}});
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find("il n'y a pas d'auteur numéro 3 (le catalogue en a 2)"), std::string::npos)
        << r.err;
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(empty)) left.push_back(e.path().filename());
    // A directory iterator gives entries in no fixed order.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"Auteurs.db", "Sons.db"}));
}

// Every name the import lists goes through the one escape of control characters: the C1
// ones (U+0080 to U+009F, U+009B a terminal's escape) too, whether the catalogue can take
// the name (U+0081 is a byte of Windows-1252) or not.
TEST_F(ImportCli, TheListingShowsC1ControlsEscaped) {
    zibtest::WriteWav(wav + "un\xC2\x81.wav", 11025, 8, 1, 1.0);
    // The literal is cut in two because a hexadecimal escape takes every hex digit that follows:
    // "\x9B2" would be read as one number.
    WriteFile(wav +
                  "csi\xC2\x9B"
                  "2J.wav",
              "x");
    auto r = Run("import", {"--auteur", "1"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const std::string& text : {r.out, r.err}) {
        EXPECT_EQ(text.find("\xC2\x81"), std::string::npos) << text;
        EXPECT_EQ(text.find("\xC2\x9B"), std::string::npos) << text;
    }
    // The escape is M- followed by the caret form of the byte less 0x80: 0x81 gives 0x01, shown as
    // ^A, and 0x9B gives 0x1B, shown as ^[.
    EXPECT_NE(r.out.find("  unM-^A.wav : "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  csiM-^[2J.wav : le nom contient"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Ajouté : unM-^A.wav\n"), std::string::npos) << r.out;
}

// Follows one backup through its life: none at first, one made by the import, a refused restore,
// then a successful one. Without a name, `restore` lists; with one, it restores.
TEST_F(ImportCli, RestoreListsTheBackupsAndPutsOneBack) {
    auto none = Run("restore", {});
    ASSERT_EQ(none.exitCode, 0) << none.err;
    EXPECT_EQ(none.out, "Aucune sauvegarde dans " + db + "sauvegardes/\n");

    const std::string before = ReadFile(db + "Sons.db");
    ASSERT_EQ(Run("import", {"--auteur", "1"}).exitCode, 0);  // the import's backup
    const std::string after = ReadFile(db + "Sons.db");
    // If the import had changed nothing, the comparisons with `before` and `after` below would
    // prove nothing.
    ASSERT_NE(after, before);

    auto list = Run("restore", {});
    ASSERT_EQ(list.exitCode, 0) << list.err;
    const std::string head = "Sauvegardes du catalogue, la plus récente d'abord :\n  ";
    ASSERT_EQ(list.out.rfind(head, 0), 0u) << list.out;
    // What remains after the heading, less the final newline. It is a single name only if there is
    // one backup.
    const std::string name = list.out.substr(head.size(), list.out.size() - head.size() - 1);
    // The length of a name such as 2001-01-01_00-00-00; a second line in the list would make it
    // longer.
    ASSERT_EQ(name.size(), 19u) << name;
    EXPECT_EQ(ReadFile(db + "sauvegardes/" + name + "/Sons.db"), before);

    {  // refused while the window holds the catalogue
        zib::Catalogue window;
        window.folders = {db, wav, dir.folder()};
        window.Open();
        auto held = Run("restore", {name});
        EXPECT_EQ(held.exitCode, 1);
        EXPECT_NE(held.err.find("ouvert par un autre programme"), std::string::npos) << held.err;
        EXPECT_EQ(ReadFile(db + "Sons.db"), after);
    }

    auto r = Run("restore", {name});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.rfind("La sauvegarde « " + name + " » a été remise en place", 0), 0u) << r.out;
    EXPECT_EQ(ReadFile(db + "Sons.db"), before);

    auto unknown = Run("restore", {"2001-01-01_00-00-00"});
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_EQ(unknown.err,
              "zibulons restore : La sauvegarde « 2001-01-01_00-00-00 » n'existe pas.\n");
}

// Twenty backups whose names a clock once ahead put in the future: the import's backup
// survives them, and a restore names truthfully where the replaced files went.
TEST_F(ImportCli, BackupsNamedInTheFutureNeverPushOutTheNewOnes) {
    const std::string root = db + "sauvegardes/";
    // Makes 2030-01-10 to 2030-01-29, names that sort after one made from an earlier clock.
    for (int k = 0; k < 20; ++k) {
        const std::string b = root + "2030-01-" + std::to_string(10 + k) + "_00-00-00/";
        fs::create_directories(b);
        for (const char* f : {"Pages.db", "Auteurs.db", "Sons.db"}) WriteFile(b + f, "");
    }
    const std::string before = ReadFile(db + "Sons.db");
    ASSERT_EQ(Run("import", {"--auteur", "1"}).exitCode, 0);
    auto list = Run("restore", {});
    ASSERT_EQ(list.exitCode, 0) << list.err;
    const std::string head = "Sauvegardes du catalogue, la plus récente d'abord :\n  ";
    ASSERT_EQ(list.out.rfind(head, 0), 0u) << list.out;
    // The first name listed, up to its newline. It must be the import's backup, although the
    // twenty others carry later dates.
    const std::string made =
        list.out.substr(head.size(), list.out.find('\n', head.size()) - head.size());
    EXPECT_NE(made.rfind("2030-", 0), 0u) << list.out;
    EXPECT_EQ(ReadFile(root + made + "/Sons.db"), before);
    // Twenty backups plus the import's would make 21 names, so one of the older folders was
    // dropped.
    EXPECT_EQ(std::count(list.out.begin(), list.out.end(), '\n'), 21);  // title and 20 names

    const std::string imported = ReadFile(db + "Sons.db");
    auto r = Run("restore", {"2030-01-15_00-00-00"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string says = "les fichiers remplacés sont dans la sauvegarde « ";
    const std::size_t at = r.out.find(says);
    ASSERT_NE(at, std::string::npos) << r.out;
    const std::size_t from = at + says.size();
    const std::string replaced = r.out.substr(from, r.out.find(" »", from) - from);
    // The restore saved the imported catalogue before replacing it, and the folder it names must
    // hold those very bytes.
    EXPECT_EQ(ReadFile(root + replaced + "/Sons.db"), imported);
    EXPECT_TRUE(fs::exists(root + made));
    EXPECT_TRUE(fs::exists(root + "2030-01-15_00-00-00"));
    // The made-up backups hold empty files, so the restored Sons.db is empty too.
    EXPECT_EQ(ReadFile(db + "Sons.db"), "");
}

// A restore killed at each of its renames (the backup of the files it replaces, then the
// three files): the next command finishes it or undoes it, and says which.
TEST_F(ImportCli, ARestoreKilledHalfWayIsFinishedOrUndoneByTheNextCommand) {
    const std::string strace = "/usr/bin/strace";
    if (!fs::exists(strace)) GTEST_SKIP() << "strace is not installed";
    const std::string backup = "2020-05-05_10-00-00";
    const std::string b = db + "sauvegardes/" + backup + "/";
    fs::create_directories(b);
    // A different letter fills each file, so a mix of old and new files, or two files exchanged,
    // shows up in the comparison.
    WriteFile(b + "Pages.db", std::string(512, 'p'));
    WriteFile(b + "Auteurs.db", std::string(260, 'a'));
    WriteFile(b + "Sons.db", std::string(532 * 2, 's'));
    const std::string restored =
        ReadFile(b + "Pages.db") + ReadFile(b + "Auteurs.db") + ReadFile(b + "Sons.db");
    const std::string files[] = {"Pages.db", "Auteurs.db", "Sons.db"};
    std::string current;
    // Joined in the order of `files`, the same order as `restored`, so that one string comparison
    // covers the three files.
    for (const std::string& f : files) current += ReadFile(db + f);
    const std::string html = dir.folder() + "html/";
    fs::create_directories(html);

    for (int rename = 1; rename <= 4; ++rename) {
        std::string now;
        for (const std::string& f : files) {
            // Puts back the starting catalogue, which the previous round may have replaced. Each
            // file takes the slice that begins where the last one ended. Sons.db comes last
            // because a restore leaves it longer, at 1064 bytes, and `substr` stops at the end of
            // the text.
            WriteFile(db + f, current.substr(now.size(), fs::file_size(db + f)));
            now += ReadFile(db + f);
        }
        ASSERT_EQ(now, current);
        // strace follows the child processes, throws its trace away and sends SIGKILL at the
        // rename call with the given number. Leak detection is turned off because LeakSanitizer
        // doesn't work under a tracer.
        auto killed = RunProcess(
            strace,
            {"-f", "-o", "/dev/null", "-e",
             "inject=rename,renameat,renameat2:signal=SIGKILL:when=" + std::to_string(rename),
             ZIBULONS_EXE, "restore", backup, "--db", db},
            {{"HOME", home},
             {"XDG_CONFIG_HOME", home + "/.config"},
             {"LANG", "C.UTF-8"},
             {"ASAN_OPTIONS", "detect_leaks=0"}});
        ASSERT_NE(killed.exitCode, 0) << rename << killed.out << killed.err;
        // The mark of a restore in progress must outlive the kill: it is what remains to tell the
        // next command that work was cut short.
        ASSERT_TRUE(fs::exists(db + "restauration-en-cours")) << rename;

        auto next = RunProcess(
            ZIBULONS_EXE,
            {"generate", "--date", "05/12/1997", "--db", db, "--wav", wav, "--html", html},
            {{"HOME", home},
             {"XDG_CONFIG_HOME", home + "/.config"},
             {"LANG", "C.UTF-8"},
             {"LC_ALL", ""}});
        // The repair comes on top of the command's own work, which must still be done.
        EXPECT_NE(next.out.find("Sons publiés"), std::string::npos) << rename << next.err;
        std::string after;
        for (const std::string& f : files) after += ReadFile(db + f);
        if (rename == 1) {  // stopped before any copy was complete: nothing was replaced
            EXPECT_NE(next.err.find("zibulons generate : Une restauration du catalogue (sauvegarde "
                                    "« " +
                                    backup +
                                    " ») avait été interrompue avant de remplacer "
                                    "les fichiers : elle a été annulée"),
                      std::string::npos)
                << next.err;
            EXPECT_EQ(after, current);
        } else {
            // From the second rename on, the restore is carried through to the end rather than
            // undone, so the three files must be those of the backup.
            EXPECT_NE(next.err.find("zibulons generate : Une restauration du catalogue avait été "
                                    "interrompue : elle a été terminée. Le catalogue est celui de "
                                    "la sauvegarde « " +
                                    backup + " »"),
                      std::string::npos)
                << rename << next.err;
            EXPECT_EQ(after, restored) << rename;
        }
        // A temporary file or the progress mark left behind would fail here, as files must end in
        // .db and folders have no extension.
        for (const auto& e : fs::directory_iterator(db))
            EXPECT_EQ(e.path().extension(), e.is_directory() ? "" : ".db") << e.path();
        // Told once: the command after says nothing of it.
        auto again = Run("restore", {});
        EXPECT_EQ(again.err, "") << rename;
    }
}

}  // namespace
