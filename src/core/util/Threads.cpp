/*
 * Steers a new thread away from its creator's processor by narrowing its affinity mask, then
 * restores the mask recorded at construction.
 */
#include "core/util/Threads.h"

#include <pthread.h>

namespace zib::detail {

Aside::Aside() {
    CPU_ZERO(&all);
    known = ::sched_getaffinity(0, sizeof all, &all) == 0;
}

void Aside::MoveAway(std::thread::native_handle_type thread) const {
    const int here = ::sched_getcpu();
    // With a single processor, removing it would leave an empty mask.
    if (!known || CPU_COUNT(&all) < 2 || here < 0 || !CPU_ISSET(here, &all)) return;
    cpu_set_t others = all;
    CPU_CLR(here, &others);
    ::pthread_setaffinity_np(thread, sizeof others, &others);
}

void Aside::Widen() const {
    if (known) ::sched_setaffinity(0, sizeof all, &all);
}

}  // namespace zib::detail
