#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "core/util/BlockDealer.h"

using namespace zib;

TEST(BlockDealer, EveryBlockGoesToOneReaderFromItsEnd) {
    for (const int blocks : {0, 1, 2, 3, 200}) {
        SCOPED_TRACE(blocks);
        for (int round = 0; round < 50; ++round) {
            BlockDealer dealer(blocks);
            std::vector<int> front, back;
            std::thread other([&] {
                for (int b; (b = dealer.Take(true)) >= 0;) back.push_back(b);
            });
            for (int b; (b = dealer.Take(false)) >= 0;) front.push_back(b);
            other.join();
            // The reader from the start has 0, 1, ...; the one from the end has the last
            // blocks, last first; together, every block once.
            for (std::size_t k = 0; k < front.size(); ++k) EXPECT_EQ(front[k], static_cast<int>(k));
            for (std::size_t k = 0; k < back.size(); ++k)
                EXPECT_EQ(back[k], blocks - 1 - static_cast<int>(k));
            EXPECT_EQ(static_cast<int>(front.size() + back.size()), blocks);
            EXPECT_EQ(dealer.Take(false), -1);
            EXPECT_EQ(dealer.Take(true), -1);
        }
    }
}
