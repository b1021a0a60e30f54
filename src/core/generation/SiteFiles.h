#pragma once
// What a run works out around the files it writes: the real durations of the published
// clips (read from their WAV files before the pages are written), the check of the pages'
// links once they are, and the upload script's file.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/generation/FilePlan.h"
#include "core/generation/LinkCheck.h"
#include "core/generation/SiteModel.h"

namespace zib {

class HelperThread;

// The durations the clip rows show for the clips of the current pages whose WAV files are
// readable and not of the site's own format (11 025 bytes per second): frames / sample rate,
// by position in Sons.db. None for a file missing, unreadable, of the site's format, or a
// name that would leave the sound folder (those rows show the figure their sizes give);
// nothing is read when the sound folder is missing or empty. Each file is read once.
std::unordered_map<std::uint32_t, double> FindRealDurations(const SiteModel& model,
                                                            HelperThread& workers);

// The local links of the pages written whose file the site lacks: the links in `links`
// resolved against the HTML folder and the clips of the current pages.
std::vector<MissingLink> VerifierLiens(const SiteModel& model, const LinkScanner& links);

// The lftp upload script (upload.lftp), renamed last: it removes the clips that are not
// published, uploads those of the current pages, then the pages. The local folders in it
// are absolute, so that the script works from any working folder. When it cannot be
// written, the old one is removed: it belongs to another site. `leftOut` are the clips the
// run left out (its comments).
FilePlan::File UploadScriptFile(const SiteModel& model, const std::vector<std::string>& leftOut);

}  // namespace zib
