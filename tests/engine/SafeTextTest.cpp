#include <gtest/gtest.h>

#include <string>

#include "engine/SafeText.h"

namespace zandrel::engine {
namespace {

TEST(SafeText, ShortenedQuotesAHugeTextByItsStart) {
    EXPECT_EQ(Shortened("abc"), "abc");
    EXPECT_EQ(Shortened(std::string(100'000, 'x'), 5), "xxxxx… (100000 bytes)");
    // The cut never splits a character: "ü" is two bytes.
    EXPECT_EQ(Shortened("aü" + std::string(10, 'b'), 2), "a… (13 bytes)");
}

}  // namespace
}  // namespace zandrel::engine
