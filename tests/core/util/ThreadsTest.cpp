#include <gtest/gtest.h>
#include <sched.h>

#include <memory>
#include <thread>

#include "core/util/Threads.h"

namespace {

// The thread is only started aside: its body runs once, with every processor of the
// process allowed again (held to the others, it could not leave them when they are busy).
// Threads that start at once on a free processor must not be held either.
TEST(StartThreadAside, TheBodyRunsOnceAndMayRunAnywhere) {
    cpu_set_t all;
    ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
    for (int round = 0; round < 1000; ++round) {
        auto runs = std::make_unique<int>(0);  // a body that can only be moved
        cpu_set_t seen;
        CPU_ZERO(&seen);
        std::thread thread = zib::StartThreadAside([&seen, runs = std::move(runs)]() mutable {
            ++*runs;
            ASSERT_EQ(*runs, 1);
            ASSERT_EQ(::sched_getaffinity(0, sizeof seen, &seen), 0);
        });
        thread.join();
        ASSERT_TRUE(CPU_EQUAL(&seen, &all)) << "round " << round;
    }
}

}  // namespace
