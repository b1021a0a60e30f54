// The real durations of the published clips whose WAV files are not of the site's format,
// and the published clips whose files are no regular file of the sound folder.

#include <dirent.h>

#include <algorithm>

#include "core/audio/WavInfo.h"
#include "core/catalogue/Rules.h"
#include "core/generation/SiteFiles.h"
#include "core/text/Cp1252.h"
#include "core/util/FileInFolder.h"
#include "core/util/HelperThread.h"

namespace zib {

namespace {

// A name that stays inside the sound folder: not empty, no "/", not "." or "..", no
// control character.
bool InTheFolder(std::string_view fileName) {
    if (fileName.empty() || fileName == "." || fileName == "..") return false;
    for (unsigned char c : fileName)
        if (c == '/' || c < 32 || c == 127) return false;
    return true;
}

}  // namespace

bool HasEntries(const std::string& fsPath) {
    DIR* d = ::opendir(fsPath.c_str());
    if (!d) return false;
    bool any = false;
    while (const dirent* e = ::readdir(d)) {
        const std::string_view n(e->d_name);
        if (n != "." && n != "..") {
            any = true;
            break;
        }
    }
    ::closedir(d);
    return any;
}

namespace {

// The fewest clips worth a part of their own.
constexpr std::size_t kPerPart = 64;

}  // namespace

std::unordered_map<std::uint32_t, double> FindRealDurations(const SiteModel& model,
                                                            HelperThread& workers) {
    std::unordered_map<std::uint32_t, double> durations;
    std::vector<const SonEntry*> clips;
    model.ForEachSent([&](const SonEntry& clip) {
        if (InTheFolder(model.Fichier(clip))) clips.push_back(&clip);
    });
    if (clips.empty() || !model.soundFolderHasEntries) return durations;
    const std::size_t parts =
        std::clamp<std::size_t>(clips.size() / kPerPart, 1, workers.Helpers() + 1);
    std::vector<std::vector<std::pair<std::uint32_t, double>>> found(parts);
    workers.Share(parts, [&](std::size_t h) {
        for (std::size_t k = h; k < clips.size(); k += parts) {
            const SonEntry& clip = *clips[k];
            WavFacts facts;
            if (ReadWavFacts(ToFsPath(WavPath(model.BaseWAV, model.Fichier(clip))), facts) &&
                !facts.IsSiteFormat())
                found[h].emplace_back(clip.position, facts.Duration());
        }
    });
    for (const auto& part : found) durations.insert(part.begin(), part.end());
    return durations;
}

std::vector<std::string> FindClipsNeverSent(const SiteModel& model, HelperThread& workers) {
    std::vector<const SonEntry*> clips;
    model.ForEachSent([&](const SonEntry& clip) { clips.push_back(&clip); });
    // In a folder without entries every clip is missing, which the check of the links
    // reports.
    if (clips.empty() || !model.soundFolderHasEntries) return {};
    const std::string folder = ToFsPath(model.BaseWAV);
    const std::size_t parts =
        std::clamp<std::size_t>(clips.size() / kPerPart, 1, workers.Helpers() + 1);
    // Each part takes a slice of the clips, so that the texts come in the clips' order.
    std::vector<std::vector<std::string>> found(parts);
    workers.Share(parts, [&](std::size_t h) {
        const std::size_t from = clips.size() * h / parts, to = clips.size() * (h + 1) / parts;
        for (std::size_t k = from; k < to; ++k) {
            const std::string name = Cp1252ToUtf8(model.Fichier(*clips[k]));
            const FileInFolder f = CheckFileInFolder(folder, name);
            if (f.state == FileInFolder::State::Refused)
                found[h].push_back("Son « " + name + " » : le fichier " + f.reason +
                                   " : il n'est jamais envoyé.");
        }
    });
    std::vector<std::string> out;
    for (auto& part : found)
        for (std::string& text : part) out.push_back(std::move(text));
    return out;
}

}  // namespace zib
