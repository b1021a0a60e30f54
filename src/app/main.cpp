// The program's entry: a command word runs the command line, headless; without one the
// desktop program opens its main window.

#include <iostream>

#include "cli/Cli.h"
#ifdef ZIB_WITH_GUI
#include "gui/Application.h"
#endif

int main(int argc, char** argv) {
    if (zib::cli::WantsCommandLine(argc, argv)) return zib::cli::Main(argc, argv);
#ifdef ZIB_WITH_GUI
    return zib::gui::RunApplication(argc, argv);
#else
    std::cerr << "zibulons : ce programme a été construit sans interface graphique.\n";
    return zib::cli::Main(1, argv);
#endif
}
