// The check of every local link of the pages written.

#include "core/generation/SiteFiles.h"

#include <unordered_set>

namespace zib {

std::vector<MissingLink> CheckLinks(const SiteModel& model, const LinkScanner& links) {
    // The published clips: those of the current window, which the upload sends.
    std::unordered_set<std::string_view> published;
    bool made = false;
    auto isPublished = [&](std::string_view name) {
        if (!made) {
            model.ForEachSent([&](const SonEntry& clip) { published.insert(model.Fichier(clip)); });
            made = true;
        }
        return published.count(name) > 0;
    };
    return MissingTargets(links, model.BaseHTML, model.BaseWAV, isPublished);
}

}  // namespace zib
