#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <stdexcept>
#include <thread>
#include <vector>

#include "OneProcessor.h"
#include "core/util/HelperThread.h"

namespace {

using zib::HelperThread;

// Every part runs once and what it wrote is seen by the caller, share after share, with
// the helper and without it (where the caller runs every part).
TEST(HelperThread, EveryPartRunsOnceAndItsWritesAreSeen) {
    for (const bool start : {true, false}) {
        HelperThread team(start);
        if (!start) {
            EXPECT_FALSE(team.Started());
        }
        for (const std::size_t parts : {0u, 1u, 2u, 7u, 64u}) {
            for (int round = 0; round < 50; ++round) {
                // Plain counters: each part writes only its own.
                std::vector<int> runs(parts, 0);
                std::vector<std::size_t> sums(parts, 0);
                team.Share(parts, [&](std::size_t k) {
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

// A part that arrives, then waits (10 s at most) until `count` parts have arrived; false
// into `together` when they never did.
void ArriveAndWait(std::atomic<int>& arrived, int count, std::atomic<bool>& together) {
    arrived.fetch_add(1);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (arrived.load() < count)
        if (std::chrono::steady_clock::now() > until) {
            together = false;
            return;
        }
}

// The helper takes its share: two parts that each wait for the other can only end if they
// run at once.
TEST(HelperThread, TheHelperRunsAPartBesideTheCaller) {
    HelperThread team;
    if (!team.Started()) GTEST_SKIP() << "this process may only run on one processor";
    std::atomic<int> arrived{0};
    std::atomic<bool> together{true};
    team.Share(2, [&](std::size_t) { ArriveAndWait(arrived, 2, together); });
    EXPECT_TRUE(together.load());
}

// Several helpers take parts at once: parts that each wait for all the others can only end
// if every thread runs one.
TEST(HelperThread, SeveralHelpersRunPartsBesideTheCaller) {
    HelperThread team(true, 3);
    if (team.Helpers() < 3) GTEST_SKIP() << "fewer than four processors here";
    for (const bool inOrder : {false, true}) {
        std::atomic<int> arrived{0};
        std::atomic<bool> together{true};
        auto part = [&](std::size_t) { ArriveAndWait(arrived, 4, together); };
        if (inOrder)
            team.ShareInOrder(4, part);
        else
            team.Share(4, part);
        EXPECT_TRUE(together.load()) << "in order: " << inOrder;
    }
}

// In order, the first parts to start are the first ones, whichever thread is free, so a
// part may wait for the parts before it; in a plain share the helpers start from the last.
TEST(HelperThread, InOrderTheFirstPartsStartFirst) {
    for (const std::size_t helpers : {std::size_t{0}, std::size_t{1}, std::size_t{3}}) {
        HelperThread team(helpers > 0, helpers);
        const std::size_t threads = team.Helpers() + 1;
        constexpr std::size_t kParts = 12;
        for (int round = 0; round < 20; ++round) {
            // Each of the first `threads` parts to start waits until that many have started:
            // all the threads are then busy with them.
            std::atomic<std::size_t> started{0};
            std::vector<std::size_t> first(threads, kParts);
            std::vector<int> runs(kParts, 0);
            team.ShareInOrder(kParts, [&](std::size_t k) {
                ++runs[k];
                const std::size_t rank = started.fetch_add(1);
                if (rank >= threads) return;
                first[rank] = k;
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                while (started.load() < threads && std::chrono::steady_clock::now() < until) {
                }
            });
            std::sort(first.begin(), first.end());
            for (std::size_t k = 0; k < threads; ++k)
                ASSERT_EQ(first[k], k) << threads << " threads, round " << round;
            ASSERT_EQ(runs, std::vector<int>(kParts, 1));
        }
    }
}

// The helper is started away from its creator's processor, but only to start: once it
// runs it may go anywhere the process may (held to one processor, it could not escape a
// busy one). Helpers made and dropped at once, shared with or not, never hang.
TEST(HelperThread, TheHelperMayRunAnywhereOnceStarted) {
    cpu_set_t all;
    ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
    if (CPU_COUNT(&all) < 2) GTEST_SKIP() << "this process may only run on one processor";
    for (int round = 0; round < 1000; ++round) {
        HelperThread team;
        ASSERT_TRUE(team.Started());
        if (round % 2) continue;  // dropped without a share
        std::atomic<int> arrived{0};
        cpu_set_t seen[2];
        team.Share(2, [&](std::size_t k) {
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
    bool started = true;
    std::vector<int> runs(4, 0);
    {
        const zibtest::OneProcessor one;
        HelperThread team;
        started = team.Started();
        team.Share(4, [&](std::size_t k) { ++runs[k]; });
    }
    EXPECT_FALSE(started);
    EXPECT_EQ(runs, std::vector<int>(4, 1));
}

// A part that throws: the others still run, the first exception comes out of Share, and
// the next share works as before. The helper is also left to fall asleep between shares.
TEST(HelperThread, AnExceptionComesOutAfterTheOtherPartsAndTheHelperGoesOn) {
    for (const bool start : {true, false}) {
        HelperThread team(start);
        for (int round = 0; round < 3; ++round) {
            std::vector<int> runs(8, 0);
            EXPECT_THROW(team.Share(8,
                                    [&](std::size_t k) {
                                        ++runs[k];
                                        if (k == 3) throw std::runtime_error("part 3");
                                    }),
                         std::runtime_error);
            // With the helper every part runs; alone, the caller stops at the first throw.
            const std::vector<int> expected =
                team.Started() ? std::vector<int>(8, 1) : std::vector<int>{1, 1, 1, 1, 0, 0, 0, 0};
            EXPECT_EQ(runs, expected);
            std::this_thread::sleep_for(std::chrono::milliseconds(round * 10));
            std::vector<int> again(4, 0);
            team.Share(4, [&](std::size_t k) { ++again[k]; });
            EXPECT_EQ(again, std::vector<int>(4, 1));
        }
    }
}

}  // namespace
