#pragma once
// The command line: `zibulons COMMAND ...` runs headless, without a display.

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "cli/Command.h"

namespace zib::cli {

// True when the arguments ask for the command line rather than the main window: a command
// word, --help, --version, or any word that is not one of the toolkit's own options
// (-platform, -style...), which go to the window.
bool WantsCommandLine(int argc, char** argv);

// Runs the command line and returns the exit status.
int Main(int argc, char** argv);

// Reads an environment variable; nullptr when unset.
using EnvLookup = std::function<const char*(const char*)>;

// True when the window can be shown: a display (DISPLAY or WAYLAND_DISPLAY) or a platform
// that needs none (offscreen...), chosen by QT_QPA_PLATFORM or -platform among `args`.
bool HasGraphicalSession(const std::vector<std::string>& args, const EnvLookup& env);

// Said instead of opening the window when there is no graphical session (exit code 2).
void PrintNoGraphicalSession(std::ostream& err);

// The commands.
const Command& GenerateCommand();
const Command& OrderCommand();
const Command& UploadCommand();
const Command& SiteCommand();
const Command& ImportCommand();
const Command& RestoreCommand();
const Command& ServeCommand();

}  // namespace zib::cli
