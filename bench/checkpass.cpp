// checkpass: the time of the checking pass over a catalogue made by mkcatalogue.
//
//   checkpass DB WAV [FICHIERS [RUNS]]
//
// Writes FICHIERS small WAV files (default 0) into WAV for the first clips of Sons.db (half
// in the site's format, half at 22 050 Hz, 16 bits, so that both paths of the check are
// taken), then runs the pass RUNS times (default 5) in one warm process and prints the best
// wall time and CPU time, the clips checked and the faults found.

#include "core/catalogue/CheckPass.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "WavFiles.h"
#include "core/catalogue/CatalogueFiles.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "Usage : checkpass DB WAV [FICHIERS [RUNS]]\n");
        return 2;
    }
    const std::string db = std::string(argv[1]) + "/", wav = std::string(argv[2]) + "/";
    const long fileNames = argc > 3 ? std::strtol(argv[3], nullptr, 10) : 0;
    const int runs = argc > 4 ? std::atoi(argv[4]) : 5;

    zib::CSonFile clips(db + "Sons.db", wav, zib::Access::ReadOnly);
    if (clips.Count() < 0) {
        std::fprintf(stderr, "checkpass : %s\n", clips.OpenError().c_str());
        return 1;
    }
    const std::int32_t authors = zib::CAuteurFile(db + "Auteurs.db", zib::Access::ReadOnly).Count();
    const std::string site = zibtest::WavBytes(11025, 8, 1, 200),
                      other = zibtest::WavBytes(22050, 16, 1, 100);
    long written = 0;
    clips.ForEachSon([&](std::int32_t index, const zib::CSonFile::SonFields& f) {
        if (index >= fileNames) return;
        std::ofstream(wav + std::string(f.Fichier), std::ios::binary) << (index % 2 ? other : site);
        ++written;
    });

    auto cpu = [] {
        rusage u{};
        ::getrusage(RUSAGE_SELF, &u);
        return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
               (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
    };
    double best = 1e30, bestCpu = 1e30;
    zib::CheckReport r;
    for (int k = 0; k < runs; ++k) {
        const double c0 = cpu();
        const auto t0 = std::chrono::steady_clock::now();
        r = zib::CheckClips(clips, authors, zib::RegionalSettings::French(),
                            [](std::int32_t, std::int32_t) { return true; });
        const auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double, std::milli>(t1 - t0).count());
        bestCpu = std::min(bestCpu, cpu() - c0);
    }
    std::printf(
        "%d clips, %ld WAV files: best %.0f ms wall, %.0f ms CPU (%d runs), %zu faults, %zu "
        "uncatalogued\n",
        r.clipCount, written, best, bestCpu, runs, r.faults.size(),
        r.nonCatalogues.fileNames.size());
    return 0;
}
