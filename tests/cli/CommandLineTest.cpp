// What every command shares: the parser's messages, the exit codes, the top-level words,
// and the refusal to open the window for a word it does not know.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>

#include "RunProcess.h"
#include "TempDir.h"

namespace fs = std::filesystem;
using zibtest::ReadFile;
using zibtest::RunProcess;
using zibtest::TempDir;
using zibtest::WriteFile;

namespace {

// Runs the real program with a temporary home folder, so that neither the user's settings nor a
// display can change a result.
struct CommandLine : ::testing::Test {
    TempDir dir;
    // Built from `dir`, which must stay declared above it: members are initialised in the order of
    // declaration.
    std::string home = dir.file("home");

    CommandLine() { fs::create_directories(home); }

    // No display at all: a word that reached the window would say so instead of usage.
    std::map<std::string, std::string> Env() const {
        // The settings are looked for under XDG_CONFIG_HOME; an empty LC_ALL counts as unset and
        // does not override LANG.
        return {{"HOME", home},         {"XDG_CONFIG_HOME", home + "/.config"},
                {"LANG", "C.UTF-8"},    {"LC_ALL", ""},
                {"DISPLAY", ""},        {"WAYLAND_DISPLAY", ""},
                {"QT_QPA_PLATFORM", ""}};
    }
    zibtest::ProcessResult Run(const std::vector<std::string>& args) {
        return RunProcess(ZIBULONS_EXE, args, Env());
    }
    // The first line of a text.
    static std::string FirstLine(const std::string& text) {
        // Without a line break find gives npos, and substr then returns the whole text.
        return text.substr(0, text.find('\n'));
    }
};

}  // namespace

// The options differ from one command to the next, the wording of a mistake does not. An option
// that lacks its value is caught even when another follows it: in `--html --db FOLDER`, the word
// --db is not taken as the value of --html.
TEST_F(CommandLine, EveryCommandSaysTheSameForTheSameMistake) {
    struct Case {
        std::vector<std::string> args;  // after the command word
        std::string message;            // after "zibulons COMMAND : "
    };
    // A real folder, so that the repeated --db is the one mistake of its row. A value given apart
    // and a value after `=` are two spellings of the same option, hence "given twice".
    const std::string folder = dir.folder();
    const std::map<std::string, std::vector<Case>> commands = {
        {"generate",
         {
             {{"--vite"}, "option inconnue « --vite »."},
             {{"plus"}, "argument inattendu « plus »."},
             {{"--date"}, "l'option --date attend une valeur."},
             {{"--html", "--db", folder}, "l'option --html attend une valeur."},
             {{"--db", folder, "--db=" + folder}, "l'option --db est donnée deux fois."},
             {{"--db", ""}, "option --db : un dossier vide n'est pas un dossier."},
             {{"--wav=/tmp/\xE6\x97\xA5"},
              "option --wav : Le caractère « \xE6\x97\xA5 » (U+65E5) ne peut pas être "
              "enregistré : le jeu de caractères Windows-1252 ne le contient pas."},
         }},
        {"order",
         {
             {{"--vite"}, "option inconnue « --vite »."},
             {{}, "l'option --descriptions est obligatoire."},
             {{"--descriptions"}, "l'option --descriptions attend une valeur."},
             {{"--copy=oui", "--descriptions", "x"}, "l'option --copy ne prend pas de valeur."},
             {{"--descriptions", "x", "--copy", "--copy"}, "l'option --copy est donnée deux fois."},
             {{"--descriptions", "x", "--wav="},
              "option --wav : un dossier vide n'est pas un dossier."},
         }},
        {"upload",
         {
             {{"-x"}, "option inconnue « -x »."},
             {{"--host"}, "l'option --host attend une valeur."},
             {{"--dry-run=1"}, "l'option --dry-run ne prend pas de valeur."},
             {{"--html", std::string(300, 'h')},
              "option --html : le chemin « " + std::string(300, 'h') +
                  " » dépasse 255 caractères."},
         }},
    };
    for (const auto& [command, cases] : commands) {
        for (const Case& c : cases) {
            std::vector<std::string> args{command};
            args.insert(args.end(), c.args.begin(), c.args.end());
            auto r = Run(args);
            EXPECT_EQ(r.exitCode, 2) << command << " " << c.message;
            // This line is compared exactly; the rest is the help, checked by its beginning below.
            EXPECT_EQ(FirstLine(r.err), "zibulons " + command + " : " + c.message) << r.err;
            // The command's help follows the message.
            EXPECT_NE(r.err.find("\n\nUsage : zibulons " + command), std::string::npos) << r.err;
            // Nothing on standard output, so a script reading it does not take a usage text for a
            // result.
            EXPECT_TRUE(r.out.empty()) << r.out;
        }
    }
}

// A settings file that cannot be parsed gives 2, like bad usage, not the 1 of a failed run, and
// the message names the file.
TEST_F(CommandLine, UnreadableSettingsExitWithTwoInEveryCommand) {
    fs::create_directories(home + "/.config/zibulons");
    WriteFile(home + "/.config/zibulons/registre.reg", "ceci n'est pas un registre\n[\n");
    // The descriptions exist, which leaves the settings as the reason for `order` to stop.
    WriteFile(dir.file("commande.txt"), "Un son\n");
    const std::vector<std::string> commands[] = {
        {"generate"},
        {"order", "--descriptions", dir.file("commande.txt")},
        {"upload", "--dry-run"},
    };
    for (const auto& args : commands) {
        auto r = Run(args);
        EXPECT_EQ(r.exitCode, 2) << args[0] << ": " << r.err;
        // rfind with position 0 looks at the very start and nowhere else: a prefix test.
        EXPECT_EQ(r.err.rfind("zibulons " + args[0] + " : ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find("registre.reg"), std::string::npos) << r.err;
    }
}

TEST_F(CommandLine, HelpVersionAndUnknownWords) {
    auto version = Run({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    // regex_match must cover the whole output, so a second line or a missing final line break
    // fails.
    EXPECT_TRUE(std::regex_match(version.out, std::regex("zibulons [0-9]+\\.[0-9]+\\.[0-9]+\n")))
        << version.out;

    auto help = Run({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    // A command counts as listed when it opens a line of the help, two spaces in.
    for (const char* command : {"generate", "order", "upload"})
        EXPECT_NE(help.out.find(std::string("\n  ") + command), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("Code de retour : 0 terminé, 1 échec, 2 mauvais usage"),
              std::string::npos)
        << help.out;

    // Never the window: the usage on standard error and 2, whatever else is on the line.
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"generer"}, "zibulons : commande inconnue « generer »."},
        {{"--bogus"}, "zibulons : option inconnue « --bogus »."},
        {{"-platform", "offscreen", "--bogus"}, "zibulons : option inconnue « --bogus »."},
        {{"-style=fusion", "fichier.db"}, "zibulons : commande inconnue « fichier.db »."},
    };
    // Toolkit options are passed over before a word is judged: `-platform offscreen --bogus` is
    // reported for --bogus, and `-style=fusion fichier.db` for fichier.db.
    for (const Case& c : cases) {
        auto r = Run(c.args);
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_EQ(FirstLine(r.err), c.message) << r.err;
        EXPECT_NE(r.err.find("Usage : zibulons [COMMANDE [OPTIONS]]"), std::string::npos);
        EXPECT_TRUE(r.out.empty());
    }
}

#ifdef ZIB_WITH_GUI
// Env() gives no display, and asking for xcb by option does not make up for it: both runs must end
// with the program's own message and 2.
TEST_F(CommandLine, WithoutADisplayTheWindowIsNotTriedAndTheCommandsAreNamed) {
    // The first element spells out its type; bare braces alone would leave the loop nothing to
    // deduce it from.
    for (std::vector<std::string> args : {std::vector<std::string>{}, {"-platform", "xcb"}}) {
        auto r = Run(args);
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_NE(r.err.find("session graphique"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("« zibulons --help »"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("qt.qpa"), std::string::npos) << r.err;  // not the toolkit's abort
    }
}
#endif

TEST_F(CommandLine, DocumentationHoldsEveryHelpAsPrinted) {
    const std::string doc = ReadFile(ZIB_CLI_DOC);
    ASSERT_FALSE(doc.empty()) << ZIB_CLI_DOC;
    for (std::vector<std::string> args : {std::vector<std::string>{"--help"},
                                          {"generate", "--help"},
                                          {"order", "--help"},
                                          {"serve", "--help"},
                                          {"upload", "--help"},
                                          {"site", "--help"},
                                          {"import", "--help"},
                                          {"restore", "--help"}}) {
        auto r = Run(args);
        ASSERT_EQ(r.exitCode, 0);
        // The help must stand in a fenced block of its own, byte for byte, with the closing fence
        // right after the output's last line break. A change to one of these help texts therefore
        // needs the same change in the document.
        EXPECT_NE(doc.find("```\n" + r.out + "```\n"), std::string::npos)
            << "docs/cli.md lacks the help of « zibulons " << args[0] << " »:\n"
            << r.out;
    }
}
