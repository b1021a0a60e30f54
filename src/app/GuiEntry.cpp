// The entry of the windows module, loaded by zibulons when no command word is given.

#include "gui/Application.h"

extern "C" __attribute__((visibility("default"))) int zibulons_run_gui(int argc, char** argv) {
    return zib::gui::RunApplication(argc, argv);
}
