#pragma once
// The command line: `zibulons COMMAND ...` runs headless, without a display.

#include <iosfwd>
#include <string>
#include <vector>

namespace zib::cli {

// True when the arguments ask for the command line rather than the main window.
bool WantsCommandLine(int argc, char** argv);

// Runs the command line and returns the exit status.
int Main(int argc, char** argv);

// The commands. `args` holds the words after the command word.
int RunGenerate(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int RunOrder(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int RunUpload(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int RunImport(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int RunRestore(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace zib::cli
