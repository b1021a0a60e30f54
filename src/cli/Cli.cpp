#include "cli/Cli.h"

#include <cstring>
#include <iostream>

namespace zib::cli {

namespace {

struct Command {
    const char* name;
    int (*run)(const std::vector<std::string>&, std::ostream&, std::ostream&);
    const char* summary;
};

const Command kCommands[] = {
    {"generate", RunGenerate, "génère le site dans le dossier HTML"},
    {"order", RunOrder, "trouve les fichiers d'une commande et les copie"},
    {"upload", RunUpload, "envoie le site généré sur le serveur FTP (lftp)"},
    {"import", RunImport, "ajoute au catalogue les fichiers WAV non catalogués"},
    {"restore", RunRestore, "liste les sauvegardes du catalogue ou en remet une"},
};

void PrintUsage(std::ostream& out) {
    out << "Usage : zibulons [COMMANDE [OPTIONS]]\n"
           "\n"
           "Sans commande, ouvre la fenêtre principale du générateur.\n"
           "\n"
           "Commandes :\n";
    for (const Command& c : kCommands)
        out << "  " << c.name << std::string(10 - std::strlen(c.name), ' ') << c.summary << "\n";
    out << "\n"
           "« zibulons COMMANDE --help » décrit les options d'une commande.\n";
}

}  // namespace

bool WantsCommandLine(int argc, char** argv) {
    if (argc < 2) return false;
    // Qt's own options (-platform, -style...) go to the window; anything else is ours.
    const std::string first = argv[1];
    if (first == "--help" || first == "-h" || first == "help") return true;
    for (const Command& c : kCommands)
        if (first == c.name) return true;
    return first.rfind("-", 0) != 0;
}

int Main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        PrintUsage(std::cout);
        return 0;
    }
    for (const Command& c : kCommands) {
        if (args[0] == c.name) return c.run({args.begin() + 1, args.end()}, std::cout, std::cerr);
    }
    std::cerr << "zibulons : commande inconnue « " << args[0] << " ».\n\n";
    PrintUsage(std::cerr);
    return 2;
}

}  // namespace zib::cli
