#include "core/generation/Selection.h"

#include <algorithm>
#include <cmath>

namespace zib {

DiskSelection SelectClips(const ClipTable& clips, std::int64_t budget) {
    const auto all = clips.TousLesSons();
    const ClipEntries& entries = clips.Entries();
    DiskSelection s;
    s.DateCoupure = DateMaxValue();
    std::size_t taken = 0;
    while (taken < all.size() && s.TailleTotale <= budget) {
        const SonEntry& e = entries[all[taken]];
        s.TailleTotale += e.Taille;
        s.DateCoupure = e.DateAjout;
        ++taken;
    }
    if (!all.empty() && taken == all.size() && s.TailleTotale <= budget) {
        // Every clip fits: all are published, the oldest clip's day included.
        s.DateCoupure = std::trunc(s.DateCoupure);
    } else {
        // The clip that crossed the budget, and every clip of its day, are not published.
        s.DateCoupure = std::trunc(s.DateCoupure + 1);
    }
    // TousLesSons is newest first: the clips from DateCoupure on come first.
    const auto end = std::partition_point(all.begin(), all.end(), [&](std::uint32_t k) {
        return entries[k].DateAjout >= s.DateCoupure;
    });
    s.published = static_cast<std::size_t>(end - all.begin());
    return s;
}

}  // namespace zib
