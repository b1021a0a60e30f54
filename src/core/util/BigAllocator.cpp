#include "core/util/BigAllocator.h"

#include <map>
#include <mutex>
#include <unordered_map>

namespace zib {

namespace {

struct Kept {
    std::mutex mutex;
    int keepers = 0;
    // The blocks given back, by size; and the size of every block handed out again, which
    // may be larger than what its user asked for.
    std::multimap<std::size_t, void*> free;
    std::unordered_map<void*, std::size_t> lent;
};

Kept& TheKept() {
    static Kept kept;
    return kept;
}

}  // namespace

void* detail::MapBig(std::size_t bytes, bool huge) {
    const std::size_t keep = RoundUp(bytes, kHugePage);
    Kept& kept = TheKept();
    {
        std::lock_guard lock(kept.mutex);
        if (const auto it = kept.free.lower_bound(keep); it != kept.free.end()) {
            void* p = it->second;
            const std::size_t size = it->first;
            kept.free.erase(it);
            if (size != keep) kept.lent[p] = size;
#if defined(MADV_HUGEPAGE) && defined(MADV_NOHUGEPAGE)
            // The pages not yet touched come as this user wants them.
            ::madvise(p, size, huge ? MADV_HUGEPAGE : MADV_NOHUGEPAGE);
#endif
            return p;
        }
    }
    return MapNew(bytes, huge);
}

void detail::UnmapBig(void* p, std::size_t bytes) {
    std::size_t size = RoundUp(bytes, kHugePage);
    Kept& kept = TheKept();
    {
        std::lock_guard lock(kept.mutex);
        if (const auto it = kept.lent.find(p); it != kept.lent.end()) {
            size = it->second;
            kept.lent.erase(it);
        }
        if (kept.keepers > 0) {
            kept.free.emplace(size, p);
            return;
        }
    }
    ::munmap(p, size);
}

KeepBigBlocks::KeepBigBlocks() {
    Kept& kept = TheKept();
    std::lock_guard lock(kept.mutex);
    ++kept.keepers;
}

KeepBigBlocks::~KeepBigBlocks() {
    Kept& kept = TheKept();
    std::multimap<std::size_t, void*> blocks;
    {
        std::lock_guard lock(kept.mutex);
        if (--kept.keepers > 0) return;
        blocks.swap(kept.free);
    }
    for (const auto& [size, p] : blocks) ::munmap(p, size);
}

}  // namespace zib
