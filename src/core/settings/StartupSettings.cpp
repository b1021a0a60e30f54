#include "core/settings/StartupSettings.h"

#include <filesystem>
#include <tuple>
#include <utility>

#include "core/settings/RegFiles.h"
#include "core/settings/RegistryStore.h"
#include "core/text/Cp1252.h"
#include "core/text/ShortString.h"
#include "core/util/Posix.h"

namespace zib {

namespace {

// The folder value read for `name`: the stored text, or `fallback` when the value is
// absent or is not a text (a number is never a folder).
Result<std::string> ReadFolder(TRegFile& reg, const char* name, const std::string& fallback) {
    Result<TRegValue> v = reg.ReadValue(name);
    if (!v) return v.status();
    if (v->kind() != TRegValue::Text) return CutShort(fallback);
    return CutShort(v->AsText());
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

std::unique_ptr<RegistryStore> OpenUserSettingsStore() {
    return RegistryStore::Open(UserSettingsStorePath());
}

Result<Folders> ReadStartupFolders(TRegFile& reg) {
    const Folders defaults = DefaultFolders();
    Result<TRegValue> init = reg.ReadValue("Init");
    if (!init) return init.status();
    if (init->IsNull()) {
        if (Status st = WriteFolders(reg, defaults); !st) return st;
        if (Status st = reg.WriteValue("Init", TRegValue::FromBoolean(true)); !st) return st;
        // A new user's catalogue folder must exist for the catalogue files to be created.
        for (const std::string* dir : {&defaults.BaseHTML, &defaults.BaseDB, &defaults.BaseWAV}) {
            std::error_code ec;
            std::filesystem::create_directories(ToFsPath(*dir), ec);
        }
    }
    Folders f;
    for (auto [name, folder, fallback] : {std::tuple{"BaseHTML", &f.BaseHTML, &defaults.BaseHTML},
                                          std::tuple{"BaseDB", &f.BaseDB, &defaults.BaseDB},
                                          std::tuple{"BaseWAV", &f.BaseWAV, &defaults.BaseWAV}}) {
        Result<std::string> read = ReadFolder(reg, name, *fallback);
        if (!read) return read.status();
        *folder = std::move(*read);
    }
    return f;
}

Status WriteFolders(TRegFile& reg, const Folders& folders) {
    for (auto [name, folder] :
         {std::pair{"BaseHTML", &folders.BaseHTML}, std::pair{"BaseDB", &folders.BaseDB},
          std::pair{"BaseWAV", &folders.BaseWAV}})
        if (Status st = reg.WriteValue(name, TRegValue::FromText(*folder)); !st) return st;
    return Status::Ok();
}

}  // namespace zib
