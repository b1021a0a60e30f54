/*
 * Checks that a Result carries either a value or a failure message, through one helper returning a
 * plain int and another returning a move-only pointer.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/util/Status.h"

using zib::Result;
using zib::Status;

namespace {

Result<int> Half(int n) {
    if (n % 2 != 0) return Result<int>::Fail(std::to_string(n) + " est impair.");
    return n / 2;
}

Result<std::unique_ptr<int>> Boxed(bool ok) {
    // The failed Status converts to the Result by itself, so the value type is not repeated here.
    if (!ok) return Status::Fail("pas de boîte");
    return std::make_unique<int>(7);
}

}  // namespace

TEST(Result, CarriesEitherTheValueOrTheReason) {
    Result<int> good = Half(8);
    ASSERT_TRUE(good);
    EXPECT_EQ(*good, 4);
    EXPECT_TRUE(good.message().empty());
    EXPECT_TRUE(good.status().ok());

    Result<int> bad = Half(3);
    EXPECT_FALSE(bad);
    EXPECT_EQ(bad.message(), "3 est impair.");
    EXPECT_FALSE(bad.status().ok());
    // 3 is odd, so there is no value and the fallback comes back.
    EXPECT_EQ(bad.value_or(-1), -1);

    // A value that can only be moved, taken out of the result.
    std::unique_ptr<int> box = Boxed(true).value();
    ASSERT_TRUE(box);
    EXPECT_EQ(*box, 7);
    EXPECT_EQ(Boxed(false).message(), "pas de boîte");
}
