#pragma once
// What every command shares: its table of options, one parser for all of them, the same
// messages for the same mistakes and the same exit codes.
//
// Adding a command: describe it in a Command (name, help, options, the meaning of its
// exit codes, its run function) and list it in Cli.cpp.

#include <iosfwd>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/catalogue/Catalogue.h"
#include "core/util/Status.h"

namespace zib::cli {

// The exit codes of every command.
enum ExitCode : int {
    kExitDone = 0,      // done
    kExitFailed = 1,    // failed
    kExitBadInput = 2,  // bad usage or unreadable input (options, settings, a file given)
};

enum class OptionKind {
    Flag,    // --copy
    Text,    // --date TEXTE or --date=TEXTE
    Folder,  // a folder: --db DOSSIER, read as a folder value (Windows-1252, final "/")
    List,    // one value or more: --set A=1 B=2, --set A=1 --set B=2, --set=A=1
};

struct Option {
    const char* name;  // with its dashes: "--db"
    OptionKind kind;
    bool required = false;
};

class Arguments;

struct Command {
    const char* name;     // the command word: "generate"
    const char* summary;  // its line in `zibulons --help`
    const char* help;     // usage, description and options, ending with an empty line
    // What 0 and 1 mean for this command, and what else than bad usage, unreadable settings
    // or a refused folder gives 2 (may be empty).
    const char* done;
    const char* failed;
    const char* badInput;
    std::vector<Option> options;
    // The name of the one word that may follow the options without an option before it
    // ("NOM" in `zibulons restore [NOM]`); nullptr: none may.
    const char* operand;
    int (*run)(const Arguments& args, std::ostream& out, std::ostream& err);
};

// The options given to a command, after parsing.
class Arguments {
public:
    bool Has(std::string_view name) const;
    // The text given (UTF-8); for a folder, the folder value (Windows-1252, final "/").
    // Empty when absent.
    const std::string& Value(std::string_view name) const;
    // Every value given to a list option, in order.
    const std::vector<std::string>& Values(std::string_view name) const;
    // The word given without an option (see Command::operand); empty when absent.
    const std::string& Operand() const { return operand_; }

    // "zibulons NAME : ", the start of every message of the command.
    const std::string& Prefix() const { return prefix_; }

    // The folders of the command: those given as --db, --wav and --html, the others as the
    // desktop program stored them (the settings are read only when one is missing). Fails
    // with a French reason when the settings cannot be read (exit code 2).
    Result<Folders> CommandFolders() const;

private:
    friend int RunCommand(const Command&, const std::vector<std::string>&, std::ostream&,
                          std::ostream&);
    const Command* command_ = nullptr;
    std::string prefix_;
    std::map<std::string, std::string, std::less<>> values_;
    std::map<std::string, std::vector<std::string>, std::less<>> lists_;
    std::string operand_;
};

// Parses `args` (the words after the command word) against the command's table and runs
// it. --help and -h print the help (exit 0); a mistake prints one message and the help on
// standard error (exit 2).
int RunCommand(const Command& command, const std::vector<std::string>& args, std::ostream& out,
               std::ostream& err);

// The whole help of a command: its text followed by the meaning of its exit codes.
std::string CommandHelp(const Command& command);

// The paragraph on exit codes shared by every help, with a command's own meanings.
std::string ExitCodesText(const std::string& done, const std::string& failed,
                          const std::string& badInput);

// Writes a message of the command: "zibulons NAME : text" and a line break.
void Report(std::ostream& err, const Arguments& args, const std::string& text);

}  // namespace zib::cli
