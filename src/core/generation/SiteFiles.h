#pragma once
// What a run works out around the files it writes: the real durations of the published
// clips (read from their WAV files before the pages are written), the check of the pages'
// links once they are, and the record of the publication's file.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/generation/FilePlan.h"
#include "core/generation/LinkCheck.h"
#include "core/generation/SiteModel.h"

namespace zib {

class HelperThread;

// True when the folder (on disk) has at least one entry besides "." and "..".
bool HasEntries(const std::string& fsPath);

// The durations the clip rows show for the clips of the current pages whose WAV files are
// readable and not of the site's own format (11 025 bytes per second): frames / sample rate,
// by position in Sons.db. None for a file missing, unreadable, of the site's format, or a
// name that would leave the sound folder (those rows show the figure their sizes give);
// nothing is read when the sound folder is missing or empty. Each file is read once.
std::unordered_map<std::uint32_t, double> FindRealDurations(const SiteModel& model,
                                                            HelperThread& workers);

// The clips of the current pages whose files are no regular file of the sound folder (a link
// that leads out of it, a pipe, a device), each named in one text (UTF-8) in the clips'
// order, newest first: the upload never sends them, an order never copies them. Nothing is
// looked at when the sound folder is missing or empty.
std::vector<std::string> FindClipsNeverSent(const SiteModel& model, HelperThread& workers);

// The local links of the pages written whose file the site lacks: the links in `links`
// resolved against the HTML folder and the clips of the current pages.
std::vector<MissingLink> CheckLinks(const SiteModel& model, const LinkScanner& links);

// The record of the publication (PublicationRecord.h), in a stage of its own after every
// other file of `plan` and renamed last: the files of the HTML folder that `plan` writes or
// keeps (the macro file aside), wherever they are regular files of the folder, the clips of
// the current pages with their sizes, and `leftOut`, the clips the run left out. A file of the
// site that is no regular file of the folder (a link that leads out of it, a pipe, a device)
// is named in `problems`, read once the plan has run: the upload never sends it (the clips
// are looked at by FindClipsNeverSent).
// The upload script older versions wrote goes. When the record cannot be written, the old
// one is removed: it would describe another site.
FilePlan::File PublicationRecordFile(const SiteModel& model,
                                     const std::vector<std::string>& leftOut, const FilePlan& plan,
                                     std::shared_ptr<std::vector<std::string>> problems);

}  // namespace zib
