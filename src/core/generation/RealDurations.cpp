// The real durations of the published clips whose WAV files are not of the site's format.

#include <dirent.h>

#include <algorithm>

#include "core/audio/WavInfo.h"
#include "core/catalogue/Rules.h"
#include "core/generation/SiteFiles.h"
#include "core/text/Cp1252.h"
#include "core/util/HelperThread.h"

namespace zib {

namespace {

// A name that stays inside the sound folder: not empty, no "/", not "." or "..", no
// control character.
bool InTheFolder(std::string_view fichier) {
    if (fichier.empty() || fichier == "." || fichier == "..") return false;
    for (unsigned char c : fichier)
        if (c == '/' || c < 32 || c == 127) return false;
    return true;
}

// True when the folder has at least one entry besides "." and "..": a sound folder that is
// missing or empty (a catalogue kept without its clips) costs no attempt per clip.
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

// The fewest clips worth a part of their own.
constexpr std::size_t kPerPart = 64;

}  // namespace

std::unordered_map<std::uint32_t, double> FindRealDurations(const SiteModel& model,
                                                            HelperThread& workers) {
    std::unordered_map<std::uint32_t, double> durations;
    std::vector<const SonEntry*> clips;
    model.ForEachPublished([&](const SonEntry& son) {
        if (model.Sent(son) && InTheFolder(model.Fichier(son))) clips.push_back(&son);
    });
    if (clips.empty() || !HasEntries(ToFsPath(model.BaseWAV))) return durations;
    const std::size_t parts =
        std::clamp<std::size_t>(clips.size() / kPerPart, 1, workers.Helpers() + 1);
    std::vector<std::vector<std::pair<std::uint32_t, double>>> found(parts);
    workers.Share(parts, [&](std::size_t h) {
        for (std::size_t k = h; k < clips.size(); k += parts) {
            const SonEntry& son = *clips[k];
            WavFacts facts;
            if (ReadWavFacts(ToFsPath(WavPath(model.BaseWAV, model.Fichier(son))), facts) &&
                !facts.IsSiteFormat())
                found[h].emplace_back(son.rang, facts.Duration());
        }
    });
    for (const auto& part : found) durations.insert(part.begin(), part.end());
    return durations;
}

}  // namespace zib
