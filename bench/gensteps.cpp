// gensteps: the time of each step of the generation run, in one warm process.
//
//   gensteps DOSSIER_DB DOSSIER_WAV DOSSIER_HTML [RUNS]
//
// Runs the steps of a generation (publication date 01/06/2002) RUNS times (default 7)
// over the catalogue of DOSSIER_DB and prints, for each step, the best wall time and the
// best CPU time of the process, in milliseconds. Folders end with "/" or not. The site
// is written into DOSSIER_HTML, as `zibulons generate` does.
//
// The reading and the ordering share their work with the helper threads as in a run; the
// writers are called one after the other on this thread (a run writes its files at
// once). The last line is the whole run (GenerationRun::Run) in this warm process, best
// of RUNS, for comparison with the steps added up.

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
#include "core/time/DateTime.h"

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

    struct Step {
        const char* name;
        std::function<void(zib::GenerationRun&, zib::GenerationResult&)> work;
        double wall = std::numeric_limits<double>::max();
        double cpu = std::numeric_limits<double>::max();
    };
    std::vector<Step> steps = {
        {"lecture de Sons.db", [](auto& run, auto&) { run.LireSons(); }},
        {"ordre des listes", [](auto& run, auto&) { run.TrierListes(); }},
        {"sélection", [](auto& run, auto&) { run.SelectionnerSons(); }},
        {"fichier macro", [](auto& run, auto&) { run.GenererMacros(); }},
        {"enregistrement de la publication", [](auto& run, auto& result) { run.WritePublicationRecord(result); }},
        {"pages -old",
         [](auto& run, auto&) {
             for (std::size_t j = 0; j < run.Pages.size(); ++j)
                 run.GenererPage(static_cast<std::int32_t>(j), run.Pages[j], true);
         }},
        {"pages, nouveautés, vieilleries, index",
         [](auto& run, auto&) {
             run.NombreSons = 0;
             run.TailleTotale = 0;
             for (std::size_t j = 0; j < run.Pages.size(); ++j)
                 run.GenererPage(static_cast<std::int32_t>(j), run.Pages[j], false);
             run.GenererNouveautes();
             run.GenererVieilleries();
             run.GenererIndex();
         }},
    };
    const zib::RegionalSettings regional = zib::RegionalSettings::French();
    for (int r = 0; r < runs; ++r) {
        zib::GenerationRun run(catalogue, regional, zib::SiteSettings{});
        zib::GenerationResult result;
        run.DateLimite = *zib::StrToDateTime("01/06/2002", regional);
        run.DateDuJour = run.DateLimite;
        // Authors and pages, as the run reads them first.
        run.Auteurs.clear();
        run.Pages.clear();
        catalogue.AuteurFile->First();
        for (std::int32_t i = 0; i < catalogue.AuteurFile->Count();
             ++i, catalogue.AuteurFile->Next())
            run.Auteurs.push_back(catalogue.AuteurFile->Buffer());
        catalogue.PageFile->First();
        for (std::int32_t j = 0; j < catalogue.PageFile->Count(); ++j, catalogue.PageFile->Next())
            run.Pages.push_back(catalogue.PageFile->Buffer());
        for (Step& s : steps) {
            const double w0 = WallMs(), c0 = CpuMs();
            s.work(run, result);
            s.cpu = std::min(s.cpu, CpuMs() - c0);
            s.wall = std::min(s.wall, WallMs() - w0);
        }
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
        zib::GenerationRun run(catalogue, regional, zib::SiteSettings{});
        const double w0 = WallMs(), c0 = CpuMs();
        const zib::GenerationResult result = run.Run("01/06/2002");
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
