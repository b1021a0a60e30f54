/*
 * Turns the words of a command line into an Arguments object, guided by the command's option
 * table, then calls the command's run function with it. The parser fills two maps, one with the
 * last value of each option and one with all the values of list options, and the accessors read
 * them back. A mistake ends the parsing with a message, the help and exit code 2, so a run
 * function sees only options its table declares. CommandFolders completes the folders given with
 * the stored ones, and the help of every command ends with the same paragraph on exit codes.
 */
#include "cli/Command.h"

#include <ostream>

#include "cli/CliSupport.h"

namespace zib::cli {

namespace {

// Value() and Values() return references, so an absent option needs an object that outlives the
// call.
const std::string kEmpty;
const std::vector<std::string> kNone;

// The width of a text in characters (UTF-8).
std::size_t Width(std::string_view text) {
    // Bytes of the form 10xxxxxx continue a character and are not counted: "é" takes two bytes but
    // counts as 1.
    std::size_t n = 0;
    for (char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

// `text` cut into lines of at most `width` characters, at spaces.
std::string Wrap(const std::string& text, std::size_t width) {
    std::string out, line;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(start, end - start);
        // The 1 stands for the space to be added. With a width of 10, "abcde" and "fghi" fit on
        // one line (5 + 1 + 4), but "abcde" and "fghij" do not. A word longer than the width is
        // not cut and gets a line of its own.
        if (!line.empty() && Width(line) + 1 + Width(word) > width) {
            out += line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        start = end + 1;
    }
    if (!line.empty()) out += line + "\n";
    return out;
}

const Option* FindOption(const Command& command, std::string_view name) {
    for (const Option& o : command.options)
        if (name == o.name) return &o;
    return nullptr;
}

// The option a word names, with or without "=VALUE".
const Option* OptionOfWord(const Command& command, std::string_view word) {
    // "--db=/x" is cut to "--db"; without "=", find() returns npos and the whole word is kept.
    return FindOption(command, word.substr(0, word.find('=')));
}

}  // namespace

// List options are found too, because the parser records every option in values_, whatever its
// kind.
bool Arguments::Has(std::string_view name) const { return values_.find(name) != values_.end(); }

const std::string& Arguments::Value(std::string_view name) const {
    auto it = values_.find(name);
    return it == values_.end() ? kEmpty : it->second;
}

const std::vector<std::string>& Arguments::Values(std::string_view name) const {
    auto it = lists_.find(name);
    return it == lists_.end() ? kNone : it->second;
}

// Only the folders whose option the command declares can be missing. For a command with --db
// alone, giving --db is enough and the stored settings are not read.
Result<Folders> Arguments::CommandFolders() const {
    struct Given {
        const char* option;
        std::string Folders::*folder;
    };
    const Given kFolders[] = {
        {"--db", &Folders::BaseDB}, {"--wav", &Folders::BaseWAV}, {"--html", &Folders::BaseHTML}};
    bool allGiven = true;
    for (const Given& g : kFolders)
        if (FindOption(*command_, g.option) && !Has(g.option)) allGiven = false;
    Folders folders;
    if (!allGiven) {
        Result<Folders> stored = StoredFolders();
        if (!stored) return stored.status();
        folders = std::move(stored).value();
    }
    // Applied after the stored folders, so that what was given on the command line wins.
    for (const Given& g : kFolders)
        if (Has(g.option)) folders.*g.folder = Value(g.option);
    return folders;
}

std::string ExitCodesText(const std::string& done, const std::string& failed,
                          const std::string& badInput) {
    return Wrap("Code de retour : 0 " + done + ", 1 " + failed +
                    ", 2 mauvais usage ou entrée illisible (option inconnue ou sans sa valeur, "
                    "dossier refusé, réglages illisibles" +
                    (badInput.empty() ? "" : ", " + badInput) + ").",
                88);
}

std::string CommandHelp(const Command& command) {
    return std::string(command.help) +
           ExitCodesText(command.done, command.failed, command.badInput);
}

void Report(std::ostream& err, const Arguments& args, const std::string& text) {
    err << args.Prefix() << text << "\n";
}

// One pass from left to right. The first mistake ends it, and --help ends it as soon as it is
// reached, so a mistake placed before --help is reported instead.
int RunCommand(const Command& command, const std::vector<std::string>& args, std::ostream& out,
               std::ostream& err) {
    Arguments parsed;
    parsed.command_ = &command;
    parsed.prefix_ = std::string("zibulons ") + command.name + " : ";
    auto usage = [&](const std::string& message) {
        err << parsed.prefix_ << message << "\n\n" << CommandHelp(command);
        return kExitBadInput;
    };

    const Option* lastList = nullptr;  // the list option that takes the words that follow
    bool operandGiven = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        if (word == "--help" || word == "-h") {
            out << CommandHelp(command);
            return kExitDone;
        }
        const Option* option = word.rfind("--", 0) == 0 ? OptionOfWord(command, word) : nullptr;
        if (!option) {
            // A lone "-" is let through as an ordinary word, for a list or the operand.
            if (word.size() > 1 && word[0] == '-')
                return usage("option inconnue « " + word + " ».");
            // An open list comes before the operand: in "--set A=1 B=2", B=2 joins the list.
            if (lastList) {
                parsed.lists_[lastList->name].push_back(word);
                continue;
            }
            if (command.operand && !operandGiven) {
                parsed.operand_ = word;
                operandGiven = true;
                continue;
            }
            return usage("argument inattendu « " + word + " ».");
        }
        // Any option closes the open list; a list option opens it again further down.
        lastList = nullptr;
        const std::string name = option->name;
        if (parsed.Has(name) && option->kind != OptionKind::List)
            return usage("l'option " + name + " est donnée deux fois.");
        const auto equals = word.find('=');
        std::string value;
        if (option->kind == OptionKind::Flag) {
            if (equals != std::string::npos)
                return usage("l'option " + name + " ne prend pas de valeur.");
        } else if (equals != std::string::npos) {
            // Cut at the first "=" only: "--set=A=1" gives the value "A=1".
            value = word.substr(equals + 1);
        } else if (i + 1 < args.size() &&
                   !(args[i + 1].rfind("--", 0) == 0 && OptionOfWord(command, args[i + 1]))) {
            // Takes the next word and skips it in the loop. A word starting with "--" is refused
            // as a value only when it names an option of this command.
            value = args[++i];
        } else {
            return usage("l'option " + name + " attend une valeur.");
        }
        if (option->kind == OptionKind::Folder) {
            Result<std::string> folder = FolderFromArgument(value);
            if (!folder) return usage("option " + name + " : " + folder.message());
            value = std::move(folder).value();
        }
        if (option->kind == OptionKind::List) {
            // Copied here, because the value is moved into values_ just below, where Has() looks
            // for it.
            parsed.lists_[name].push_back(value);
            lastList = option;
        }
        parsed.values_[name] = std::move(value);
    }
    // Checked last, once all the words are read, as options may come in any order.
    for (const Option& o : command.options)
        if (o.required && !parsed.Has(o.name))
            return usage(std::string("l'option ") + o.name + " est obligatoire.");
    return command.run(parsed, out, err);
}

}  // namespace zib::cli
