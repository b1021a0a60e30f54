#pragma once
// The disk selection: which clips stay published on the server under the disk budget.
//
// The clips are taken newest first while the running total of their sizes is within the
// budget; the clip that crosses it is still taken, and the walk ends after it. The cut date
// is then midnight after the last clip taken, whose day is thus not published, unless every
// clip fit: then the oldest clip's day is published too.

#include <cstddef>
#include <cstdint>

#include "core/generation/ClipTable.h"
#include "core/time/DateTime.h"

namespace zib {

struct DiskSelection {
    // Clips dated from DateCoupure on are published, the others not (DateMax + 1 for an
    // empty catalogue).
    TDateTime DateCoupure = 0.0;
    // The running total of the walk: the sizes of the clips taken.
    std::int64_t TailleTotale = 0;
    // How many clips of TousLesSons are dated from DateCoupure on: the first ones.
    std::size_t published = 0;
};

DiskSelection SelectClips(const ClipTable& clips, std::int64_t budget);

}  // namespace zib
