#pragma once
// How the two readers of a large Sons.db share its blocks (BlockDealer): as they come, or
// one of them slowed down so that the other reads nearly every block.

#include <chrono>
#include <thread>

#include "core/util/BlockDealer.h"

namespace zibtest {

enum class Readers { AsTheyCome, FrontSlowed, BackSlowed };
inline constexpr Readers kReaders[] = {Readers::AsTheyCome, Readers::FrontSlowed,
                                       Readers::BackSlowed};

inline const char* ReadersName(Readers readers) {
    switch (readers) {
        case Readers::AsTheyCome:
            return "readers as they come";
        case Readers::FrontSlowed:
            return "reader from the start slowed";
        case Readers::BackSlowed:
            return "reader from the end slowed";
    }
    return "";
}

// For its lifetime, the chosen reader waits a millisecond before each block it takes.
class SlowedReader {
public:
    explicit SlowedReader(Readers readers) {
        if (readers == Readers::FrontSlowed)
            zib::detail::SetBlockDealerHookForTesting([](bool fromEnd) {
                if (!fromEnd) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            });
        if (readers == Readers::BackSlowed)
            zib::detail::SetBlockDealerHookForTesting([](bool fromEnd) {
                if (fromEnd) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            });
    }
    ~SlowedReader() { zib::detail::SetBlockDealerHookForTesting(nullptr); }
    SlowedReader(const SlowedReader&) = delete;
    SlowedReader& operator=(const SlowedReader&) = delete;
};

}  // namespace zibtest
