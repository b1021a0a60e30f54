// freshmem [MIO [FOIS]]: what fresh memory costs on this machine.
//
// Maps MIO MiB (default 64) of anonymous memory in huge pages, as the generation's large
// arrays are (BigAllocator), and times, FOIS times (default 3) in one process:
//   premier contact  writing one byte per 4 KiB page: the system finds, zeroes and maps
//                    the pages (and a virtual machine's host may have to back them first);
//   écriture         writing every byte again (memset): the memory's own speed;
//   libération       munmap.
// The first round takes memory the process never had; the later ones take back the pages
// it has just given up. Running the tool twice in a row, or after a pause of a few seconds,
// shows how much of a run's first-contact time depends on what ran just before it.
#include <sys/mman.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

double Ms(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 64;
    const int fois = argc > 2 ? std::atoi(argv[2]) : 3;
    if (mib == 0 || fois <= 0) {
        std::fprintf(stderr, "usage : freshmem [MIO [FOIS]]\n");
        return 2;
    }
    constexpr std::size_t kHuge = std::size_t{2} << 20;
    const std::size_t len = mib << 20;
    std::printf("%zu Mio en pages de 2 Mio ; temps en ms\n", mib);
    for (int f = 0; f < fois; ++f) {
        using Clock = std::chrono::steady_clock;
        const auto t0 = Clock::now();
        void* map = ::mmap(nullptr, len + kHuge, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (map == MAP_FAILED) return std::perror("mmap"), 1;
        auto* p = reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(map) + kHuge - 1) &
                                          ~(std::uintptr_t{kHuge} - 1));
#ifdef MADV_HUGEPAGE
        ::madvise(p, len, MADV_HUGEPAGE);
#endif
        for (std::size_t k = 0; k < len; k += 4096) p[k] = 1;
        const auto t1 = Clock::now();
        std::memset(p, 2, len);
        const auto t2 = Clock::now();
        ::munmap(map, len + kHuge);
        const auto t3 = Clock::now();
        std::printf("tour %d : premier contact %8.2f  écriture %6.2f  libération %6.2f\n", f + 1,
                    Ms(t0, t1), Ms(t1, t2), Ms(t2, t3));
    }
    return 0;
}
