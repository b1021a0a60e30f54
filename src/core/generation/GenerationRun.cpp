#include "core/generation/GenerationRun.h"

#include <sys/stat.h>

#include <cerrno>
#include <memory>

#include "core/catalogue/Rules.h"
#include "core/generation/ClipTable.h"
#include "core/generation/FilePlan.h"
#include "core/generation/NewsFeed.h"
#include "core/generation/OldBlocks.h"
#include "core/generation/PageWriters.h"
#include "core/generation/Selection.h"
#include "core/generation/SiteFiles.h"
#include "core/generation/SiteImages.h"
#include "core/generation/SiteModel.h"
#include "core/settings/SiteConfig.h"
#include "core/text/Cp1252.h"
#include "core/text/FrenchNumbers.h"
#include "core/text/ShortString.h"
#include "core/text/VisibleControls.h"
#include "core/util/Errors.h"
#include "core/util/HelperThread.h"
#include "core/util/Posix.h"

namespace zib {

namespace {

// The most helper threads a run takes (fewer where the process has fewer processors):
// about what its widest step, the files written at once, keeps busy.
constexpr std::size_t kMostHelpers = 7;

// The authors and pages as the run reads them first; an author that breaks the rules is
// shown as it is, and reported.
void ReadAuthorsAndPages(Catalogue& catalogue, SiteModel& model,
                         std::vector<std::string>& problems) {
    CAuteurFile& authors = *catalogue.AuteurFile;
    authors.First();
    for (std::int32_t i = 0; i < authors.Count(); ++i) {
        model.Auteurs.push_back(authors.Buffer());
        if (zib::Status st = CheckAuthor(model.Auteurs.back()); !st)
            problems.push_back("Auteur n° " + std::to_string(i + 1) + " (« " +
                               VisibleControls(Cp1252ToUtf8(model.Auteurs.back().Description)) +
                               " ») : " + st.message());
        authors.Next();
    }
    CPageFile& pages = *catalogue.PageFile;
    pages.First();
    for (std::int32_t j = 0; j < pages.Count(); ++j) {
        model.Pages.push_back(pages.Buffer());
        pages.Next();
    }
}

// The files of the site, in the order one thread would write them (the order of the
// reports), and how they are written. The first stage writes everything but the index at
// once: the old pages first (the archive page waits for them, as it copies their blocks),
// then the archive page, the news page and its feed and the macro file, the longest, and the
// current pages; the second the index, which shows the sizes of the others and the current
// pages' totals, and the files the folder lacks; the last the record of the publication,
// which lists them all as they then are and takes its name after every other file.
void PlanSiteFiles(FilePlan& plan, const SiteModel& model, OldBlocks& oldBlocks,
                   const std::vector<std::string>& leftOutClips,
                   const std::shared_ptr<std::vector<std::string>>& recordProblems) {
    using Kind = FilePlan::Kind;
    const std::string& html = model.BaseHTML;
    enum Start { kOldPages, kArchive, kNews, kMacros, kCurrentPages };
    plan.Stage({"Génération du fichier macro NcFtp", "Génération des nouveautés",
                "Génération des vieilleries"});

    plan.Add({.folder = html,
              .name = "macros",
              .kind = Kind::Plain,
              .write = [&](TextWriter& out, ClipTally&) { GenererMacros(model, out); },
              .start = kMacros});

    std::vector<std::size_t> oldPages, currentPages;
    for (const bool Vieilleries : {true, false})
        for (std::size_t j = 0; j < model.Pages.size(); ++j) {
            if (!model.PageWritten(j)) continue;
            const auto page = static_cast<std::int32_t>(j);
            // An old page with authors keeps where their blocks went, and its file stays
            // open for the archive page (only those: a run has at most MaxAuteurs of them,
            // whatever its pages).
            std::shared_ptr<std::vector<OldBlockSpan>> blocks;
            if (Vieilleries && std::any_of(model.Auteurs.begin(), model.Auteurs.end(),
                                           [&](const TAuteurRec& a) { return a.Page == page; }))
                blocks = std::make_shared<std::vector<OldBlockSpan>>();
            FilePlan::File f{
                .folder = html,
                .name = model.Pages[j].Emplacement + (Vieilleries ? "-old.html" : ".html"),
                .write =
                    [&model, page, Vieilleries, blocks](TextWriter& out, ClipTally& tally) {
                        GenererPage(model, page, Vieilleries, out, tally, blocks.get());
                    },
                .start = Vieilleries ? kOldPages : kCurrentPages};
            if (blocks)
                f.readBack = [&oldBlocks, j, blocks](int fd) { oldBlocks.AddPage(j, fd, *blocks); };
            (Vieilleries ? oldPages : currentPages).push_back(plan.Add(std::move(f)));
        }

    plan.Add({.folder = html,
              .name = "nouveautes.html",
              .write = [&](TextWriter& out, ClipTally&) { GenererNouveautes(model, out); },
              .start = kNews});
    // The news page's feed: its own character references, and no link of the site's to
    // check (its links are the public addresses).
    plan.Add({.folder = html,
              .name = kNewsFeedName,
              .kind = Kind::Plain,
              .write = [&](TextWriter& out, ClipTally&) { WriteNewsFeed(model, out); },
              .start = kNews});
    plan.Add(
        {.folder = html,
         .name = "vieilleries.html",
         .write = [&](TextWriter& out, ClipTally&) { GenererVieilleries(model, out, &oldBlocks); },
         .start = kArchive,
         .after = oldPages});

    plan.Stage({"Génération de l'index"});
    plan.Add({.folder = html,
              .name = "index.html",
              .write = [&model, &plan, currentPages](TextWriter& out, ClipTally&) {
                  // The current pages' totals, added up in page order (the real
                  // durations are not whole numbers).
                  IndexTotals totals;
                  for (const std::size_t k : currentPages) {
                      const ClipTally& t = plan.Tally(k);
                      totals.NombreSons += t.clips;
                      totals.TailleTotale += t.bytes;
                      totals.realClips += t.realClips;
                      totals.realBytes += t.realBytes;
                      for (const double d : t.realDurations) totals.realSeconds += d;
                  }
                  GenererIndex(model, out, totals);
              }});
    // The pictures of "images/", info.html and encouragements.html, each only where the
    // HTML folder has no file of that name.
    const std::string images = html + "images/";
    if (::mkdir(ToFsPath(images).c_str(), 0777) != 0 && errno != EEXIST) {
        plan.Add({.folder = html,
                  .name = "images/",
                  .refusal = "impossible de créer le dossier : " + FrenchReason(errno)});
    } else {
        for (const EmbeddedFile& image : SiteImages())
            plan.Add(
                {.folder = images,
                 .name = std::string(image.name),
                 .kind = Kind::Plain,
                 .write =
                     [&image](TextWriter& out, ClipTally&) {
                         out.Put(std::string_view(reinterpret_cast<const char*>(image.bytes.data()),
                                                  image.bytes.size()));
                     },
                 .onlyIfAbsent = true});
    }
    plan.Add({.folder = html,
              .name = "info.html",
              .write = [&](TextWriter& out, ClipTally&) { WriteInfoPage(model, out); },
              .onlyIfAbsent = true});
    plan.Add({.folder = html,
              .name = "encouragements.html",
              .write = [&](TextWriter& out, ClipTally&) { WriteEncouragementsPage(model, out); },
              .onlyIfAbsent = true});

    plan.Stage({});
    plan.Add(PublicationRecordFile(model, leftOutClips, plan, recordProblems));
}

}  // namespace

SiteModel BuildSiteModel(Catalogue& catalogue, const RegionalSettings& regional,
                         const SiteSettings& site, TDateTime DateLimite, HelperThread& workers,
                         const std::function<void(const std::string&)>& progress,
                         std::vector<std::string>& problems,
                         std::vector<std::string>& leftOutClips) {
    SiteModel model;
    model.BaseHTML = catalogue.folders.BaseHTML;
    model.BaseWAV = catalogue.folders.BaseWAV;
    model.BaseDB = catalogue.folders.BaseDB;
    model.site = site;
    model.regional = regional;
    model.DateLimite = DateLimite;
    model.TodaysDate = Today();
    model.soundFileCount = catalogue.SonFile->Count();

    if (progress) progress("Recherche des premiers et derniers sons pour chaque auteur");
    ReadAuthorsAndPages(catalogue, model, problems);
    ClipReading reading = ReadClips(*catalogue.SonFile, workers, catalogue.AuteurFile->Count());
    model.dates = reading.dates;
    problems.insert(problems.end(), reading.leftOut.begin(), reading.leftOut.end());
    leftOutClips = std::move(reading.leftOut);
    model.pagesWritten = ChoosePages(model.Pages, problems);

    if (progress) progress("Sélection des sons à publier en fonction de l'espace disque");
    model.clips = OrderClips(std::move(reading.clips), workers);
    const DiskSelection selection = SelectClips(model.clips, site.diskBudget);
    model.DateCoupure = selection.DateCoupure;
    model.published = selection.published;
    model.soundFolderHasEntries = HasEntries(ToFsPath(model.BaseWAV));
    model.realDurations = FindRealDurations(model, workers);
    return model;
}

GenerationRun::GenerationRun(Progress progress)
    : progress_(std::move(progress)),
      helpers_(std::make_unique<HelperThread>(true, kMostHelpers)) {}

GenerationRun::~GenerationRun() = default;

GenerationResult GenerationRun::Run(Catalogue& catalogue, const RegionalSettings& regional,
                                    const SiteSettings& site, std::string_view dateText) {
    // The run's large arrays are made and given back step after step: those given back
    // are kept for the next ones until the run ends.
    const KeepBigBlocks keep;
    // The threads started with the object go with its first run; a later run starts its
    // own where it needs them.
    std::unique_ptr<HelperThread> helpers = std::move(helpers_);
    GenerationResult result;
    result.dateText = std::string(dateText);

    // The publication date comes first: a text that is not a date stops the run before
    // anything is read or written.
    if (Trim(dateText).empty()) {
        result.dateText = FormatShortDate(Today(), regional);
        result.dateTextFilled = true;
    }
    const std::optional<TDateTime> limit = StrToDateTime(result.dateText, regional);
    if (!limit) {
        result.outcome = GenerationResult::Outcome::BadDate;
        result.error = DateConversionError(result.dateText);
        return result;
    }

    // A catalogue that could not be read would give an empty site over the real one.
    if (!catalogue.IsOpen() || !catalogue.AuteurFile || !catalogue.PageFile ||
        catalogue.SonFile->Count() < 0 || catalogue.AuteurFile->Count() < 0 ||
        catalogue.PageFile->Count() < 0) {
        result.outcome = GenerationResult::Outcome::CatalogueUnavailable;
        for (const std::string& line : catalogue.OpenErrors())
            result.error += (result.error.empty() ? "" : "\n") + line;
        if (result.error.empty()) result.error = "Le catalogue n'est pas ouvert.";
        return result;
    }
    if (catalogue.RestoreUnfinished()) {
        result.outcome = GenerationResult::Outcome::CatalogueUnavailable;
        result.error = catalogue.RestoreNotice();
        return result;
    }
    // Authors beyond the per-author tables would have no first and last dates.
    if (catalogue.TooManyAuthors()) {
        result.outcome = GenerationResult::Outcome::TooManyAuthors;
        result.error = TooManyAuthorsMessage(catalogue.AuteurFile->Count());
        return result;
    }

    // One generation at a time per HTML folder: two at once would leave a mix of two
    // catalogues. The lock file can be missing only where nothing can be written either
    // (no folder, no rights); then every file fails on its own and is listed.
    const std::string& html = catalogue.folders.BaseHTML;
    FolderLock lock(html);
    if (lock.state() == FolderLock::State::Busy) {
        result.outcome = GenerationResult::Outcome::FolderBusy;
        result.error = "Une autre génération écrit déjà dans le dossier « " + Cp1252ToUtf8(html) +
                       " » : rien n'a été écrit. Attendez qu'elle se termine, puis relancez la "
                       "génération.";
        return result;
    }
    if (lock.state() == FolderLock::State::Held) RemoveLeftoverTemporaries(html);
    // Declared after the lock: every old copy is gone before the folder is let go.
    OldCopyRemover oldCopies;

    DateLimite = *limit;
    if (catalogue.SonFile->Count() < kSharedFrom)
        helpers.reset();
    else if (!helpers)
        helpers = std::make_unique<HelperThread>(true, kMostHelpers);
    // A small catalogue is read and written by this thread alone: a few milliseconds of
    // work is not worth waking threads.
    HelperThread alone(false);
    HelperThread& workers = helpers ? *helpers : alone;
    std::vector<std::string> leftOutClips;
    const SiteModel model = BuildSiteModel(catalogue, regional, site, DateLimite, workers,
                                           progress_, result.problems, leftOutClips);
    DateCoupure = model.DateCoupure;
    model.ForEachPublished([&](const SonEntry& clip) {
        ++result.clipsPublished;
        result.bytesPublished += clip.Taille;
    });
    result.clipsUnpublished = static_cast<std::int32_t>(model.UnpublishedCount());

    {
        OldBlocks oldBlocks(model.Pages.size());
        FilePlan plan(&oldCopies);
        auto recordProblems = std::make_shared<std::vector<std::string>>();
        PlanSiteFiles(plan, model, oldBlocks, leftOutClips, recordProblems);
        plan.Run(workers, progress_);
        oldBlocks.Close();
        result.missingFiles = CheckLinks(model, plan.Links());
        result.problems.insert(result.problems.end(), recordProblems->begin(),
                               recordProblems->end());
        for (std::string& text : FindClipsNeverSent(model, workers))
            result.problems.push_back(std::move(text));
        // Last: the record lists the files above.
        plan.RenameLast();
        result.failures = plan.Failures();
    }
    result.exampleAddresses = ExampleAddresses(site);
    return result;
}

}  // namespace zib
