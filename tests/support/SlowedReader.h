#pragma once
// How the readers of a large Sons.db share its blocks: as they come, or some of them
// slowed down so that the others read nearly every block.

#include <chrono>
#include <cstddef>
#include <thread>

#include "core/generation/ClipTable.h"

namespace zibtest {

enum class Readers { AsTheyCome, RunsThreadSlowed, HelpersSlowed };
inline constexpr Readers kReaders[] = {Readers::AsTheyCome, Readers::RunsThreadSlowed,
                                       Readers::HelpersSlowed};

inline const char* ReadersName(Readers readers) {
    switch (readers) {
        case Readers::AsTheyCome:
            return "readers as they come";
        case Readers::RunsThreadSlowed:
            return "the run's own reader slowed";
        case Readers::HelpersSlowed:
            return "the helpers' readers slowed";
    }
    return "";
}

// For its lifetime, the chosen readers wait a millisecond before each block they take.
class SlowedReader {
public:
    explicit SlowedReader(Readers readers) {
        if (readers == Readers::RunsThreadSlowed)
            zib::detail::SetClipReaderHookForTesting([](std::size_t reader) {
                if (reader == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            });
        if (readers == Readers::HelpersSlowed)
            zib::detail::SetClipReaderHookForTesting([](std::size_t reader) {
                if (reader != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            });
    }
    ~SlowedReader() { zib::detail::SetClipReaderHookForTesting(nullptr); }
    SlowedReader(const SlowedReader&) = delete;
    SlowedReader& operator=(const SlowedReader&) = delete;
};

}  // namespace zibtest
