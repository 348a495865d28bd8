/*
 * Checks a table that gives each new fixed-length key the next number from zero and returns the
 * same number when the key comes again. One test uses a few signed keys, the other thousands of
 * byte keys.
 */
#include "brisel/support/key_numbers.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace brisel {
namespace {

TEST(KeyNumbers, NumbersKeysInTheOrderFirstMetAndFindsThemAgain) {
    // The argument is the key's length. Keys are passed as bare pointers, so each must point to
    // that many elements.
    KeyNumbers<std::int32_t> numbers(3);
    const std::array<std::int32_t, 3> a{1, 2, 3}, b{1, 2, 4}, c{-1, 2, 3};
    EXPECT_EQ(numbers.number(a.data()), 0u);
    EXPECT_EQ(numbers.number(b.data()), 1u);
    EXPECT_EQ(numbers.number(a.data()), 0u);
    EXPECT_EQ(numbers.number(c.data()), 2u);
    EXPECT_EQ(numbers.size(), 3u);
    EXPECT_EQ(numbers.find(b.data()), 1u);
    const std::array<std::int32_t, 3> absent{3, 2, 1};
    // The same elements as the first key in another order make a different key, and find does not
    // add it.
    EXPECT_FALSE(numbers.find(absent.data()));
    EXPECT_EQ(numbers.key(2)[0], -1);
}

TEST(KeyNumbers, KeepsEveryNumberAsTheTableGrows) {
    KeyNumbers<std::uint8_t> numbers(2);
    EXPECT_FALSE(numbers.find(std::array<std::uint8_t, 2>{0, 0}.data()));
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 256 * 40; ++i) {
            // Each i gives its own pair, such as 257 giving {1, 1}. The second round must return
            // the numbers of the first.
            const std::array<std::uint8_t, 2> key{static_cast<std::uint8_t>(i % 256), static_cast<std::uint8_t>(i / 256)};
            ASSERT_EQ(numbers.number(key.data()), static_cast<std::uint32_t>(i));
        }
    }
    EXPECT_EQ(numbers.size(), 256u * 40u);
    const std::array<std::uint8_t, 2> last{255, 39};
    EXPECT_EQ(numbers.find(last.data()), 256u * 40u - 1u);
    EXPECT_EQ(numbers.key(256u * 40u - 1u)[1], 39);
}

}  // namespace
}  // namespace brisel
