#include "core/settings/StartupSettings.h"

#include <filesystem>

#include "core/settings/RegFiles.h"
#include "core/settings/RegistryStore.h"
#include "core/text/Cp1252.h"
#include "core/text/ShortString.h"
#include "core/util/Posix.h"

namespace zib {

namespace {

// The folder value read for `name`: the stored text, or `fallback` when the value is
// absent or is not a text (a number is never a folder).
std::string ReadFolder(TRegFile& reg, const char* name, const std::string& fallback) {
    TRegValue v = reg.ReadValue(name);
    if (v.kind() != TRegValue::Text) return CutShort(fallback);
    return CutShort(v.AsText());
}

}  // namespace

std::string SettingsKey() { return "Software\\Brunzel\\G\xE9n\xE9rateurKiro"; }

Folders DefaultFolders() {
    // A home folder Windows-1252 cannot hold gives way to a folder every system has, so
    // that start-up goes on; the user can choose others afterwards.
    Result<std::string> home = Utf8ToCp1252(HomeFolder());
    const std::string base = home ? *home : std::string("/tmp");
    Folders f;
    f.BaseHTML = base + "/kiro/";
    f.BaseDB = base + "/kiro/generateur/";
    f.BaseWAV = base + "/sons/";
    return f;
}

std::string UserSettingsStorePath() { return ConfigFolder() + "/zibulons/registre.reg"; }

std::unique_ptr<RegistryStore> OpenUserSettingsStore(std::string& problem) {
    return RegistryStore::Open(UserSettingsStorePath(), problem);
}

Folders ReadStartupFolders(TRegFile& reg) {
    const Folders defaults = DefaultFolders();
    if (reg.ReadValue("Init").IsNull()) {
        reg.WriteValue("BaseHTML", TRegValue::FromText(defaults.BaseHTML));
        reg.WriteValue("BaseDB", TRegValue::FromText(defaults.BaseDB));
        reg.WriteValue("BaseWAV", TRegValue::FromText(defaults.BaseWAV));
        reg.WriteValue("Init", TRegValue::FromBoolean(true));
        // A new user's catalogue folder must exist for the catalogue files to be created.
        for (const std::string* dir : {&defaults.BaseHTML, &defaults.BaseDB, &defaults.BaseWAV}) {
            std::error_code ec;
            std::filesystem::create_directories(ToFsPath(*dir), ec);
        }
    }
    Folders f;
    f.BaseHTML = ReadFolder(reg, "BaseHTML", defaults.BaseHTML);
    f.BaseDB = ReadFolder(reg, "BaseDB", defaults.BaseDB);
    f.BaseWAV = ReadFolder(reg, "BaseWAV", defaults.BaseWAV);
    return f;
}

void WriteFolders(TRegFile& reg, const Folders& folders) {
    reg.WriteValue("BaseHTML", TRegValue::FromText(folders.BaseHTML));
    reg.WriteValue("BaseDB", TRegValue::FromText(folders.BaseDB));
    reg.WriteValue("BaseWAV", TRegValue::FromText(folders.BaseWAV));
}

}  // namespace zib
