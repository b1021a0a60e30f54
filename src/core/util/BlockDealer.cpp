/*
 * Deals block numbers from both ends of one range under a mutex, so no number is given twice.
 */
#include "core/util/BlockDealer.h"

#include <atomic>

namespace zib {

namespace {

std::atomic<void (*)(bool)> gHook{nullptr};

}  // namespace

void detail::SetBlockDealerHookForTesting(void (*hook)(bool fromEnd)) { gHook = hook; }

std::int32_t BlockDealer::Take(bool fromEnd) {
    // Called before locking, so a hook that delays one reader does not hold up the other.
    if (const auto hook = gHook.load(std::memory_order_relaxed)) hook(fromEnd);
    std::lock_guard lock(mutex_);
    if (front_ >= back_) return -1;
    return fromEnd ? --back_ : front_++;
}

}  // namespace zib
