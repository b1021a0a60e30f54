// The program's entry: a command word runs the command line, headless; without one the
// desktop program opens its main window, from the windows module beside the program.

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <iostream>
#include <string>

#include "cli/Cli.h"

namespace {

#ifdef ZIB_WITH_GUI
// The folder of the running program.
std::string ProgramFolder() {
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    std::string path(buf, static_cast<size_t>(n));
    return path.substr(0, path.rfind('/'));
}

int RunWindows(int argc, char** argv) {
    const std::string folder = ProgramFolder();
    // Beside the program in the build tree; under lib/ once installed.
    std::string error;
    for (const std::string& candidate :
         {folder + "/zibulons-gui.so", folder + "/" + ZIB_GUI_MODULE_INSTALLED}) {
        void* module = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            error += std::string("\n  ") + ::dlerror();
            continue;
        }
        using Entry = int (*)(int, char**);
        auto entry = reinterpret_cast<Entry>(::dlsym(module, "zibulons_run_gui"));
        if (!entry) {
            error += "\n  " + candidate + " : point d'entrée absent";
            continue;
        }
        return entry(argc, argv);
    }
    std::cerr << "zibulons : impossible de charger l'interface graphique :" << error << "\n";
    return 1;
}
#endif

}  // namespace

int main(int argc, char** argv) {
    if (zib::cli::WantsCommandLine(argc, argv)) return zib::cli::Main(argc, argv);
#ifdef ZIB_WITH_GUI
    // Without a display the toolkit would abort with a message in English.
    if (!zib::cli::HasGraphicalSession({argv + 1, argv + argc}, ::getenv)) {
        zib::cli::PrintNoGraphicalSession(std::cerr);
        return zib::cli::kExitBadInput;
    }
    return RunWindows(argc, argv);
#else
    std::cerr << "zibulons : ce programme a été construit sans interface graphique.\n";
    return zib::cli::Main(1, argv);
#endif
}
