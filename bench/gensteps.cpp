// gensteps: the time of each step of the generation run, in one warm process.
//
//   gensteps DOSSIER_DB DOSSIER_WAV DOSSIER_HTML [RUNS]
//
// Runs the steps of a generation (publication date 01/06/2002) RUNS times (default 7)
// over the catalogue of DOSSIER_DB and prints, for each step, the best wall time and the
// best CPU time of the process, in milliseconds. Folders end with "/" or not. The site
// is written into DOSSIER_HTML, as `zibulons generate` does.
//
// The steps are those of the run (BuildSiteModel's reading, ordering and selection, then
// the writers of PageWriters.h), each file written on this thread one after the other
// (a run writes them at once). The last line is the whole run (GenerationRun::Run) in
// this warm process, best of RUNS, for comparison with the steps added up.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/catalogue/Catalogue.h"
#include "core/generation/GenerationRun.h"
#include "core/generation/PageWriters.h"
#include "core/generation/Selection.h"
#include "core/time/DateTime.h"
#include "core/util/BigAllocator.h"
#include "core/util/HelperThread.h"

namespace {

double CpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double WallMs() {
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string Folder(std::string s) { return s.empty() || s.back() == '/' ? s : s + "/"; }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage : gensteps DOSSIER_DB DOSSIER_WAV DOSSIER_HTML [RUNS]\n");
        return 2;
    }
    const int runs = argc > 4 ? std::max(1, std::atoi(argv[4])) : 7;
    zib::Catalogue catalogue(zib::Access::ReadOnly);
    catalogue.folders = {Folder(argv[1]), Folder(argv[2]), Folder(argv[3])};
    catalogue.Open();
    if (!catalogue.OpenErrors().empty()) {
        std::fprintf(stderr, "gensteps : %s\n", catalogue.OpenErrors().front().c_str());
        return 1;
    }

    const zib::RegionalSettings regional = zib::RegionalSettings::French();
    const zib::SiteSettings site;
    const zib::TDateTime limit = *zib::StrToDateTime("01/06/2002", regional);
    struct Step {
        const char* name;
        double wall = std::numeric_limits<double>::max();
        double cpu = std::numeric_limits<double>::max();
    };
    std::vector<Step> steps = {{"lecture de Sons.db"}, {"ordre des listes"},
                               {"sélection"},          {"fichier macro"},
                               {"pages -old"},         {"pages, nouveautés, vieilleries, index"}};
    auto timed = [&](std::size_t k, auto&& work) {
        const double w0 = WallMs(), c0 = CpuMs();
        work();
        steps[k].cpu = std::min(steps[k].cpu, CpuMs() - c0);
        steps[k].wall = std::min(steps[k].wall, WallMs() - w0);
    };
    // One file of the HTML folder, written as the run writes it.
    auto write = [&](const std::string& name, bool page, auto&& writer) {
        zib::OutputFile out(catalogue.folders.BaseHTML, name);
        out.UseCharacterReferences(page);
        writer(static_cast<zib::TextWriter&>(out));
        if (const zib::Status st = out.Commit(); !st)
            std::fprintf(stderr, "gensteps : %s\n", st.message().c_str());
    };
    for (int r = 0; r < runs; ++r) {
        const zib::KeepBigBlocks keep;
        zib::HelperThread workers(true, 7);
        zib::SiteModel model;
        model.BaseHTML = catalogue.folders.BaseHTML;
        model.BaseWAV = catalogue.folders.BaseWAV;
        model.DateLimite = model.TodaysDate = limit;
        model.regional = regional;
        model.soundFileCount = catalogue.SonFile->Count();
        catalogue.AuteurFile->First();
        for (std::int32_t i = 0; i < catalogue.AuteurFile->Count();
             ++i, catalogue.AuteurFile->Next())
            model.Auteurs.push_back(catalogue.AuteurFile->Buffer());
        catalogue.PageFile->First();
        for (std::int32_t j = 0; j < catalogue.PageFile->Count(); ++j, catalogue.PageFile->Next())
            model.Pages.push_back(catalogue.PageFile->Buffer());
        zib::ClipReading reading;
        timed(0, [&] {
            reading = zib::ReadClips(*catalogue.SonFile, workers, catalogue.AuteurFile->Count());
        });
        model.dates = reading.dates;
        timed(1, [&] { model.clips = zib::OrderClips(std::move(reading.clips), workers); });
        timed(2, [&] {
            const zib::DiskSelection s = zib::SelectClips(model.clips, site.diskBudget);
            model.DateCoupure = s.DateCoupure;
            model.published = s.published;
        });
        timed(3,
              [&] { write("macros", false, [&](auto& out) { zib::GenererMacros(model, out); }); });
        timed(4, [&] {
            for (std::size_t j = 0; j < model.Pages.size(); ++j)
                write(model.Pages[j].Emplacement + "-old.html", true, [&](auto& out) {
                    zib::ClipTally tally;
                    zib::GenererPage(model, static_cast<std::int32_t>(j), true, out, tally);
                });
        });
        timed(5, [&] {
            zib::IndexTotals totals;
            for (std::size_t j = 0; j < model.Pages.size(); ++j)
                write(model.Pages[j].Emplacement + ".html", true, [&](auto& out) {
                    zib::ClipTally tally;
                    zib::GenererPage(model, static_cast<std::int32_t>(j), false, out, tally);
                    totals.NombreSons += tally.clips;
                    totals.TailleTotale += tally.bytes;
                });
            write("nouveautes.html", true, [&](auto& out) { zib::GenererNouveautes(model, out); });
            write("vieilleries.html", true,
                  [&](auto& out) { zib::GenererVieilleries(model, out, nullptr); });
            write("index.html", true, [&](auto& out) { zib::GenererIndex(model, out, totals); });
        });
    }
    double wall = 0, cpu = 0;
    for (const Step& s : steps) {
        std::printf("%-40s %8.2f ms %8.2f ms CPU\n", s.name, s.wall, s.cpu);
        wall += s.wall;
        cpu += s.cpu;
    }
    std::printf("%-40s %8.2f ms %8.2f ms CPU\n", "total", wall, cpu);
    double runWall = std::numeric_limits<double>::max(), runCpu = runWall;
    for (int r = 0; r < runs; ++r) {
        zib::GenerationRun run;
        const double w0 = WallMs(), c0 = CpuMs();
        const zib::GenerationResult result = run.Run(catalogue, regional, site, "01/06/2002");
        runCpu = std::min(runCpu, CpuMs() - c0);
        runWall = std::min(runWall, WallMs() - w0);
        if (result.outcome != zib::GenerationResult::Outcome::Completed) {
            std::fprintf(stderr, "gensteps : %s\n", result.Message().c_str());
            return 1;
        }
    }
    std::printf("%-40s %8.2f ms %8.2f ms CPU\n", "la génération entière (Run)", runWall, runCpu);
    return 0;
}
