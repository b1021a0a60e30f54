#pragma once
// The generation run: from the catalogue to the whole site in the HTML folder.
//
// A run is a pipeline. It reads Sons.db into a table of clips (ClipTable.h), orders them
// for the files, makes the disk selection (Selection.h), and builds from these, the authors,
// the pages and the settings one read-only model of the site (SiteModel.h). The file plan
// (FilePlan.h) then writes every file from the model with the writers of PageWriters.h, in
// this order: the macro file "macros", every page's "-old.html" file, every page's ".html"
// file, nouveautes.html, its feed nouveautes.xml and vieilleries.html, then index.html (which
// shows their sizes), the pictures and starter pages the folder lacks, and, last, the record
// of what it published (PublicationRecord.h), which the upload builds its plan from: a run
// stopped half-way never leaves a new record beside the old pages. The local links of the
// pages are checked at the end. Progress texts go out through a callback.
//
// While it writes, the run holds its HTML folder (FolderLock): a second generation into the
// same folder is refused, and the temporary files a stopped run left there are removed.
//
// Usage (main window or command line):
//
//     GenerationRun run([](const std::string& text) { /* show the status text */ });
//     /* read the settings, open the catalogue */
//     GenerationResult result = run.Run(catalogue, regional, site, dateFieldText);
//     if (result.dateTextFilled) /* put result.dateText back into the field */;
//     /* result.outcome, result.Message() */
//
// A large catalogue is read, ordered and written by helper threads beside the caller's. A
// new thread can take milliseconds to start running, so the run starts them when it is
// made: a caller with other work before the run makes the run first.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/catalogue/Catalogue.h"
#include "core/generation/GenerationResult.h"
#include "core/settings/SiteSettings.h"
#include "core/time/DateTime.h"

namespace zib {

class HelperThread;
struct SiteModel;

// The pipeline of a run up to its files: the authors and pages, Sons.db read and ordered,
// the disk selection and the real durations, as one model. The catalogue's files are open
// and its author count within MaxAuteurs; the progress texts of these steps go to
// `progress`. What of the catalogue is left out goes to `problems` (authors, clips, pages,
// in this order) and, for the clips, to `leftOutClips` too.
SiteModel BuildSiteModel(Catalogue& catalogue, const RegionalSettings& regional,
                         const SiteSettings& site, TDateTime DateLimite, HelperThread& workers,
                         const std::function<void(const std::string&)>& progress,
                         std::vector<std::string>& problems,
                         std::vector<std::string>& leftOutClips);

class GenerationRun {
public:
    using Progress = std::function<void(const std::string& utf8Text)>;

    static constexpr std::int32_t MaxAuteurs = kMaxAuteurs;

    explicit GenerationRun(Progress progress = {});
    ~GenerationRun();
    GenerationRun(const GenerationRun&) = delete;
    GenerationRun& operator=(const GenerationRun&) = delete;

    // The whole run over `catalogue` (its three files open). `dateText` is the publication
    // date field's text (UTF-8).
    GenerationResult Run(Catalogue& catalogue, const RegionalSettings& regional,
                         const SiteSettings& site, std::string_view dateText);

    // The run's dates, kept from one run to the next: the publication date of the last
    // run that could read it, and the last cut date.
    TDateTime DateLimite = 0.0;
    TDateTime DateCoupure = DateMaxValue();

private:
    Progress progress_;
    // The helper threads, from the run's making to the end of its first run.
    std::unique_ptr<HelperThread> helpers_;
};

}  // namespace zib
