#include "core/settings/StartupSettings.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "core/settings/RegFiles.h"
#include "core/settings/RegistryStore.h"
#include "core/text/Cp1252.h"
#include "core/text/ShortString.h"

namespace zib {

namespace {

// A home folder as a Windows-1252 text without its final "/"; false when it is unusable
// (unset, not absolute, or holding a character Windows-1252 cannot hold).
bool HomeAsCp1252(const char* utf8, std::string& home) {
    if (!utf8 || utf8[0] != '/') return false;
    Result<std::string> converted = Utf8ToCp1252(utf8);
    if (!converted) return false;
    home = std::move(converted).value();
    while (!home.empty() && home.back() == '/') home.pop_back();
    return true;
}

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
    std::string home;
    if (!HomeAsCp1252(std::getenv("HOME"), home)) {
        const passwd* pw = ::getpwuid(::getuid());
        if (!HomeAsCp1252(pw ? pw->pw_dir : nullptr, home)) {
            // No home folder a folder value can name: fall back on a folder every system
            // has, so that start-up goes on; the user can choose others afterwards.
            home = "/tmp";
        }
    }
    Folders f;
    f.BaseHTML = home + "/kiro/";
    f.BaseDB = home + "/kiro/generateur/";
    f.BaseWAV = home + "/sons/";
    return f;
}

std::string UserSettingsStorePath() {
    std::string config;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') {
        config = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || home[0] != '/') {
            const passwd* pw = ::getpwuid(::getuid());
            home = pw && pw->pw_dir ? pw->pw_dir : "/tmp";
        }
        config = home;
        while (!config.empty() && config.back() == '/') config.pop_back();
        config += "/.config";
    }
    while (config.size() > 1 && config.back() == '/') config.pop_back();
    return config + "/zibulons/registre.reg";
}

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
