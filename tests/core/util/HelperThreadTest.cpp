#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/util/HelperThread.h"

namespace {

using zib::HelperThread;

// Every part runs once and what it wrote is seen by the caller, share after share, with
// the helper and without it (where the caller runs every part).
TEST(HelperThread, EveryPartRunsOnceAndItsWritesAreSeen) {
    for (const bool start : {true, false}) {
        HelperThread equipe(start);
        if (!start) {
            EXPECT_FALSE(equipe.Started());
        }
        for (const std::size_t parts : {0u, 1u, 2u, 7u, 64u}) {
            for (int round = 0; round < 50; ++round) {
                // Plain counters: each part writes only its own.
                std::vector<int> runs(parts, 0);
                std::vector<std::size_t> sums(parts, 0);
                equipe.Share(parts, [&](std::size_t k) {
                    ++runs[k];
                    for (std::size_t i = 0; i <= k * 1000; ++i) sums[k] += i;
                });
                for (std::size_t k = 0; k < parts; ++k) {
                    ASSERT_EQ(runs[k], 1)
                        << "part " << k << " of " << parts << ", helper " << start;
                    ASSERT_EQ(sums[k], k * 1000 * (k * 1000 + 1) / 2);
                }
            }
        }
    }
}

// The helper takes its share: two parts that each wait for the other can only end if they
// run at once.
TEST(HelperThread, TheHelperRunsAPartBesideTheCaller) {
    HelperThread equipe;
    if (!equipe.Started()) GTEST_SKIP() << "this process may only run on one processor";
    std::atomic<int> arrived{0};
    std::atomic<bool> together{true};
    equipe.Share(2, [&](std::size_t) {
        arrived.fetch_add(1);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (arrived.load() < 2)
            if (std::chrono::steady_clock::now() > until) {
                together = false;
                return;
            }
    });
    EXPECT_TRUE(together.load());
}

// The helper is started away from its creator's processor, but only to start: once it
// runs it may go anywhere the process may (held to one processor, it could not escape a
// busy one). Helpers made and dropped at once, shared with or not, never hang.
TEST(HelperThread, TheHelperMayRunAnywhereOnceStarted) {
    cpu_set_t all;
    ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
    if (CPU_COUNT(&all) < 2) GTEST_SKIP() << "this process may only run on one processor";
    for (int round = 0; round < 1000; ++round) {
        HelperThread equipe;
        ASSERT_TRUE(equipe.Started());
        if (round % 2) continue;  // dropped without a share
        std::atomic<int> arrived{0};
        cpu_set_t seen[2];
        equipe.Share(2, [&](std::size_t k) {
            ASSERT_EQ(::sched_getaffinity(0, sizeof seen[k], &seen[k]), 0);
            // Both parts at once: one of them is the helper's.
            arrived.fetch_add(1);
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (arrived.load() < 2 && std::chrono::steady_clock::now() < until) {
            }
        });
        ASSERT_EQ(arrived.load(), 2);
        for (const cpu_set_t& set : seen) ASSERT_TRUE(CPU_EQUAL(&set, &all)) << "round " << round;
    }
}

// A process held to one processor gets no helper: the two threads would only take turns,
// and each one's spinning would slow the other.
TEST(HelperThread, NoHelperOnOneProcessor) {
    cpu_set_t before;
    ASSERT_EQ(::sched_getaffinity(0, sizeof before, &before), 0);
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &before)) {
            CPU_SET(cpu, &one);
            break;
        }
    ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
    bool started = true;
    std::vector<int> runs(4, 0);
    {
        HelperThread equipe;
        started = equipe.Started();
        equipe.Share(4, [&](std::size_t k) { ++runs[k]; });
    }
    ASSERT_EQ(::sched_setaffinity(0, sizeof before, &before), 0);
    EXPECT_FALSE(started);
    EXPECT_EQ(runs, std::vector<int>(4, 1));
}

// A part that throws: the others still run, the first exception comes out of Share, and
// the next share works as before. The helper is also left to fall asleep between shares.
TEST(HelperThread, AnExceptionComesOutAfterTheOtherPartsAndTheHelperGoesOn) {
    for (const bool start : {true, false}) {
        HelperThread equipe(start);
        for (int round = 0; round < 3; ++round) {
            std::vector<int> runs(8, 0);
            EXPECT_THROW(equipe.Share(8,
                                      [&](std::size_t k) {
                                          ++runs[k];
                                          if (k == 3) throw std::runtime_error("part 3");
                                      }),
                         std::runtime_error);
            // With the helper every part runs; alone, the caller stops at the first throw.
            const std::vector<int> expected = equipe.Started()
                                                  ? std::vector<int>(8, 1)
                                                  : std::vector<int>{1, 1, 1, 1, 0, 0, 0, 0};
            EXPECT_EQ(runs, expected);
            std::this_thread::sleep_for(std::chrono::milliseconds(round * 10));
            std::vector<int> again(4, 0);
            equipe.Share(4, [&](std::size_t k) { ++again[k]; });
            EXPECT_EQ(again, std::vector<int>(4, 1));
        }
    }
}

}  // namespace
