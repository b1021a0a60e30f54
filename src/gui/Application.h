#pragma once

namespace zib::gui {

// Creates the application and its windows, runs the event loop, returns the exit code.
int RunApplication(int argc, char** argv);

}  // namespace zib::gui
