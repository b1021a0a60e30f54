/*
 * Calls the program's command-line helpers directly, without starting a process: the choice
 * between window and command line, the search for a graphical session, and the conversion of a
 * folder argument. The tests walk tables of inputs and expected results, so a new case is one more
 * row.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "cli/Cli.h"
#include "cli/CliSupport.h"

using namespace zib::cli;

namespace {

// Builds the argument vector that main would receive: the program's name first, then the words,
// then a null pointer that the count leaves out. The pointers lead into `words`, so the name must
// be inserted before they are taken; a later insertion would move the strings.
bool Wants(std::vector<std::string> words) {
    words.insert(words.begin(), "zibulons");
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    return WantsCommandLine(static_cast<int>(words.size()), argv.data());
}

}  // namespace

TEST(CliChoice, ToolkitOptionsGoToTheWindowEverythingElseToTheCommandLine) {
    struct Case {
        std::vector<std::string> words;
        bool commandLine;
    } cases[] = {
        {{}, false},
        {{"-platform", "offscreen"}, false},
        {{"--platform", "xcb", "-reverse"}, false},
        {{"-style=fusion", "-stylesheet", "a.qss", "-widgetcount"}, false},
        {{"-platform", "offscreen", "-session", "1234"}, false},
        {{"generate"}, true},
        {{"--version"}, true},
        {{"--help"}, true},
        {{"help"}, true},
        {{"inconnu"}, true},
        {{"--bogus"}, true},
        {{"-platform", "offscreen", "--bogus"}, true},
        {{"-reverse=1"}, true},  // a flag takes no value
        {{"-platformx"}, true},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const auto& w : c.words) shown += w + " ";
        EXPECT_EQ(Wants(c.words), c.commandLine) << shown;
    }
}

TEST(CliChoice, GraphicalSession) {
    struct Case {
        std::map<std::string, std::string> env;
        std::vector<std::string> args;
        bool has;
    } cases[] = {
        {{}, {}, false},
        {{{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}, {}, false},
        {{{"DISPLAY", ":0"}}, {}, true},
        {{{"WAYLAND_DISPLAY", "wayland-0"}}, {}, true},
        {{{"QT_QPA_PLATFORM", "offscreen"}}, {}, true},
        {{{"QT_QPA_PLATFORM", "minimal:enable_fonts"}}, {}, true},
        {{{"QT_QPA_PLATFORM", "xcb"}}, {}, false},
        {{{"QT_QPA_PLATFORM", "wayland;xcb"}}, {}, false},
        {{}, {"-platform", "offscreen"}, true},
        {{}, {"--platform=vnc"}, true},
        {{}, {"-platform", "xcb"}, false},
        {{{"DISPLAY", ":1"}}, {"-platform", "xcb"}, true},
    };
    for (const Case& c : cases) {
        // An absent variable gives null, one set to nothing gives an empty text; the first two
        // rows expect no session in either case.
        auto env = [&](const char* name) -> const char* {
            auto it = c.env.find(name);
            return it == c.env.end() ? nullptr : it->second.c_str();
        };
        std::string shown;
        for (const auto& [k, v] : c.env) shown += k + "=" + v + " ";
        for (const auto& a : c.args) shown += a + " ";
        EXPECT_EQ(HasGraphicalSession(c.args, env), c.has) << shown;
    }
}

TEST(CliSupport, FolderArguments) {
    struct Case {
        std::string utf8;
        std::string folder;  // empty: refused
    } cases[] = {
        {"/a/b", "/a/b/"},
        {"/a/b///", "/a/b/"},
        {"/", "/"},
        {"rel/\xC3\xA9t\xC3\xA9", "rel/\xE9t\xE9/"},
        {"", ""},
        {"/\xE6\x97\xA5", ""},
        {std::string(255, 'a'), ""},  // 256 with its final slash
    };
    for (const Case& c : cases) {
        // The argument is UTF-8 and the result Windows-1252 with one final slash: the bytes C3 A9
        // become E9. The limit of 255 counts that slash, so 255 letters are refused.
        zib::Result<std::string> r = FolderFromArgument(c.utf8);
        if (c.folder.empty()) {
            EXPECT_FALSE(r) << c.utf8;
            EXPECT_FALSE(r.message().empty());
        } else {
            ASSERT_TRUE(r) << c.utf8 << ": " << r.message();
            EXPECT_EQ(*r, c.folder);
        }
    }
}
