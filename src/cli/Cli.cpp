/*
 * Decides from the argument words whether the program runs headless or opens its window, and
 * carries out the headless side. WantsCommandLine sorts the words: a command, a help or version
 * word, or one the window does not know leads to Main, and anything else is left to the window.
 * HasGraphicalSession then tells whether that window could be shown. Main finds the command in
 * kCommands and hands it the remaining words; the usage text is built from the same table, so the
 * help and the lookup stay in step.
 */
#include "cli/Cli.h"

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>

#ifndef ZIB_VERSION
#define ZIB_VERSION "?"
#endif

namespace zib::cli {

namespace {

// The order here is the order of the help. The addresses are kept for the whole run, so each
// function must return an object that lives as long.
const Command* const kCommands[] = {
    &GenerateCommand(), &OrderCommand(),  &ServeCommand(),   &UploadCommand(),
    &SiteCommand(),     &ImportCommand(), &RestoreCommand(),
};

const Command* FindCommand(const std::string& word) {
    for (const Command* c : kCommands)
        if (word == c->name) return c;
    return nullptr;
}

void PrintUsage(std::ostream& out) {
    out << "Usage : zibulons [COMMANDE [OPTIONS]]\n"
           "        zibulons --help | --version\n"
           "\n"
           "Sans commande, ouvre la fenêtre principale du générateur.\n"
           "\n"
           "Commandes :\n";
    // Pads the names to a column of 10, so a name of 6 letters gets 4 blanks. A name must not
    // exceed 10 letters: the subtraction is unsigned and would wrap to a huge count.
    for (const Command* c : kCommands)
        out << "  " << c->name << std::string(10 - std::strlen(c->name), ' ') << c->summary << "\n";
    out << "\n"
           "« zibulons COMMANDE --help » décrit les options d'une commande.\n"
           "\n"
        << ExitCodesText("terminé", "échec", "");
}

// The toolkit's own options, which the window takes: those that take a value (as the next
// word or after "="), then those that do not. One or two leading dashes.
const char* const kWindowOptionsWithValue[] = {"platform",
                                               "platformpluginpath",
                                               "platformtheme",
                                               "plugin",
                                               "qwindowgeometry",
                                               "qwindowicon",
                                               "qwindowtitle",
                                               "session",
                                               "style",
                                               "stylesheet",
                                               "qmljsdebugger",
                                               "display",
                                               "geometry",
                                               "title",
                                               "name",
                                               "visual",
                                               "ncols",
                                               "cmap",
                                               "im",
                                               "inputstyle"};
const char* const kWindowFlags[] = {"reverse", "widgetcount", "testability",
                                    "nograb",  "dograb",      "sync"};

// For a word that is one of the window's options, whether it takes the next word as its
// value; nothing when it is not one.
std::optional<bool> WindowOption(const std::string& word) {
    // A lone "-" is no option; the size test also makes reading word[1] below valid.
    if (word.size() < 2 || word[0] != '-') return std::nullopt;
    std::string name = word.substr(word[1] == '-' ? 2 : 1);
    // "--style=fusion" gives the name "style" and false, as the value is already inside the word;
    // "-style" gives true, so the caller skips the next word.
    const bool hasEquals = name.find('=') != std::string::npos;
    name = name.substr(0, name.find('='));
    for (const char* o : kWindowOptionsWithValue)
        if (name == o) return !hasEquals;
    // A flag written with "=", such as "-sync=1", is not recognised and counts as a foreign word.
    for (const char* o : kWindowFlags)
        if (name == o && !hasEquals) return false;
    return std::nullopt;
}

// The first word that neither the window nor its options account for, or nothing.
std::optional<std::string> FirstForeignWord(const std::vector<std::string>& args) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::optional<bool> option = WindowOption(args[i]);
        if (!option) return args[i];
        // The value is skipped unread, so in "-title help" the word "help" is not foreign. When
        // the value is missing at the end, the index passes the size and the loop simply stops.
        if (*option) ++i;  // its value
    }
    return std::nullopt;
}

bool IsTopLevelWord(const std::string& word) {
    return word == "--help" || word == "-h" || word == "help" || word == "--version" ||
           FindCommand(word) != nullptr;
}

// Platforms that show nothing on a screen and need no display.
bool IsDisplaylessPlatform(std::string name) {
    name = name.substr(0, name.find(':'));  // "offscreen:option=value"
    for (const char* p :
         {"offscreen", "minimal", "minimalegl", "vnc", "linuxfb", "eglfs", "vkkhrdisplay"})
        if (name == p) return true;
    return false;
}

}  // namespace

bool WantsCommandLine(int argc, char** argv) {
    if (argc < 2) return false;
    const std::vector<std::string> args(argv + 1, argv + argc);
    return IsTopLevelWord(args[0]) || FirstForeignWord(args).has_value();
}

// A platform option among the words is looked at first, then QT_QPA_PLATFORM, then the display
// variables. A platform that draws on a screen, such as "-platform xcb", settles nothing by
// itself: the call is repeated without words, which skips this loop and leaves the answer to the
// environment.
bool HasGraphicalSession(const std::vector<std::string>& args, const EnvLookup& env) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        for (const char* prefix : {"-platform", "--platform"}) {
            const std::string p(prefix);
            // A platform option that is the last word has no value and is passed over.
            if (a == p && i + 1 < args.size())
                return IsDisplaylessPlatform(args[i + 1]) || HasGraphicalSession({}, env);
            if (a.rfind(p + "=", 0) == 0)
                return IsDisplaylessPlatform(a.substr(p.size() + 1)) ||
                       HasGraphicalSession({}, env);
        }
    }
    if (const char* platform = env("QT_QPA_PLATFORM"); platform && *platform) {
        // A list such as "wayland;xcb" is tried in order: its first entry decides.
        std::string first(platform);
        first = first.substr(0, first.find(';'));
        if (IsDisplaylessPlatform(first)) return true;
    }
    // One variable is enough, and an empty one counts as unset. No connection to the display is
    // tried.
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"})
        if (const char* value = env(variable); value && *value) return true;
    return false;
}

void PrintNoGraphicalSession(std::ostream& err) {
    err << "zibulons : la fenêtre principale a besoin d'une session graphique, et aucun\n"
           "affichage n'est disponible (ni DISPLAY ni WAYLAND_DISPLAY). Les commandes qui\n"
           "travaillent sans fenêtre sont décrites par « zibulons --help ».\n";
}

int Main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // No words at all also prints the help and succeeds; main relies on this when built without a
    // window, passing a count of 1.
    if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        PrintUsage(std::cout);
        return kExitDone;
    }
    if (args[0] == "--version") {
        std::cout << "zibulons " << ZIB_VERSION << "\n";
        return kExitDone;
    }
    if (const Command* c = FindCommand(args[0]))
        return RunCommand(*c, {args.begin() + 1, args.end()}, std::cout, std::cerr);
    // The first word may be a valid window option: for "-style fusion foo" the message must name
    // "foo", not "-style".
    const std::string word = FirstForeignWord(args).value_or(args[0]);
    // A lone "-" is reported as an unknown command, not as an option.
    if (word.size() > 1 && word[0] == '-')
        std::cerr << "zibulons : option inconnue « " << word << " ».\n\n";
    else
        std::cerr << "zibulons : commande inconnue « " << word << " ».\n\n";
    PrintUsage(std::cerr);
    return kExitBadInput;
}

}  // namespace zib::cli
