#pragma once
// The program's folder settings: the defaults written on the very first run, reading the
// three folders at start-up and writing them back at shutdown. Used by the main window
// and by the command line.

#include <memory>
#include <string>

#include "core/settings/Folders.h"
#include "core/util/Status.h"

namespace zib {

class TRegFile;
class RegistryStore;

// The key of the program's settings under the current user, as a Windows-1252 text:
// "Software\Brunzel\GénérateurKiro".
std::string SettingsKey();

// The default folders under the user's home folder: ~/kiro/, ~/kiro/generateur/, ~/sons/
// (Windows-1252 texts ending with "/").
Folders DefaultFolders();

// The file of this user's settings store: $XDG_CONFIG_HOME/zibulons/registre.reg, or
// ~/.config/zibulons/registre.reg when XDG_CONFIG_HOME is unset, empty or relative.
std::string UserSettingsStorePath();

// Opens the settings store of this user ($XDG_CONFIG_HOME, default ~/.config).
// When the store exists but cannot be read, its Problem() is a French text naming the
// file and the line; the store then works on the defaults in memory and never writes
// the file, and the caller must tell the user.
std::unique_ptr<RegistryStore> OpenUserSettingsStore();

// Start-up: when "Init" reads as null, writes "BaseHTML", "BaseDB", "BaseWAV" with their
// defaults, then "Init" as true, and creates the default folders that do not exist yet.
// Then reads the three folders (each cut to 255 characters); a value that is absent
// reads as its default. The first failure of the store stops it, with TRegFile's text.
Result<Folders> ReadStartupFolders(TRegFile& reg);

// Shutdown: writes the three folders back ("BaseHTML", "BaseDB", "BaseWAV"); the first
// failure stops it, with TRegFile's text.
Status WriteFolders(TRegFile& reg, const Folders& folders);

}  // namespace zib
