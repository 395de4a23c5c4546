#include <gtest/gtest.h>

#include <cstdint>

#include "zandrel/ScratchArray.h"

namespace zandrel {
namespace {

// Every element holds what was written, at either side of the size from which
// the array is mapped; only the large ones are mapped.
TEST(ScratchArray, HoldsEveryElementAtEverySize) {
    constexpr std::size_t kMapFrom = ScratchArray<std::int16_t>::kMapFromBytes / sizeof(std::int16_t);
    struct Case {
        std::size_t count;
        bool mapped;
    };
    for (const Case& c : {Case{0, false}, Case{1, false}, Case{kMapFrom - 1, false}, Case{kMapFrom, true},
                          Case{10'000'001, true}}) {
        SCOPED_TRACE(c.count);
        ScratchArray<std::int16_t> array(c.count);
        EXPECT_EQ(array.Mapped(), c.mapped);
        for (std::size_t i = 0; i < c.count; ++i) array[i] = static_cast<std::int16_t>(i * 7);
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < c.count; ++i) wrong += array[i] != static_cast<std::int16_t>(i * 7);
        EXPECT_EQ(wrong, 0u);
    }
}

TEST(ScratchArray, MoreThanTheAddressSpaceIsBadAlloc) {
    EXPECT_THROW(ScratchArray<std::int16_t>(std::size_t{1} << 62), std::bad_alloc);
    EXPECT_THROW(ScratchArray<std::int64_t>(static_cast<std::size_t>(-1) / 4), std::bad_alloc);
}

}  // namespace
}  // namespace zandrel
