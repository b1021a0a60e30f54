#include "cli/CliSupport.h"

#include "core/settings/RegistryStore.h"
#include "core/settings/StartupSettings.h"
#include "core/text/Cp1252.h"
#include "core/text/ShortString.h"

namespace zib::cli {

bool FolderFromArgument(const std::string& utf8, std::string& folder, std::string& error) {
    if (utf8.empty()) {
        error = "un dossier vide n'est pas un dossier.";
        return false;
    }
    std::string text;
    if (!Utf8ToCp1252(utf8, text, error)) return false;
    if (text.back() != '/') text.push_back('/');
    if (text.size() > kShortStringMax) {
        error = "le chemin « " + utf8 + " » dépasse 255 caractères.";
        return false;
    }
    folder = text;
    return true;
}

bool StoredFolders(Folders& folders, std::string& error) {
    folders = DefaultFolders();
    std::string problem;
    std::unique_ptr<RegistryStore> store = OpenUserSettingsStore(problem);
    if (!problem.empty()) {
        error = problem;
        return false;
    }
    HKey key = 0;
    if (store->OpenKey(hkCurrentUser, SettingsKey(), key) != ERROR_SUCCESS)
        return true;  // first run
    auto read = [&](const char* name, std::string& into) {
        std::uint32_t type = 0, size = 0;
        if (store->QueryValue(key, name, &type, nullptr, &size) != ERROR_SUCCESS ||
            type != REG_SZ || size == 0)
            return;
        std::vector<std::uint8_t> data(size);
        if (store->QueryValue(key, name, &type, data.data(), &size) != ERROR_SUCCESS) return;
        std::string text(data.begin(), data.begin() + size);
        if (auto zero = text.find('\0'); zero != std::string::npos) text.resize(zero);
        into = CutShort(text);
    };
    read("BaseHTML", folders.BaseHTML);
    read("BaseDB", folders.BaseDB);
    read("BaseWAV", folders.BaseWAV);
    store->CloseKey(key);
    return true;
}

}  // namespace zib::cli
