// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "conversion_arena.h"

namespace velmora {
namespace {

bool allZero(const void* block, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(block);
    for (std::size_t i = 0; i < size; ++i)
        if (bytes[i] != 0)
            return false;
    return true;
}

// Memory given out again after forgetAll held the last conversion's bytes; calloc's promise of
// zeroes must hold all the same.
TEST(ConversionArena, ZeroesReusedMemory) {
    ConversionArena arena;
    std::memset(arena.allocateZeroed(1, 4096), 0xAB, 4096);
    arena.forgetAll();
    const void* block = arena.allocateZeroed(64, 64);
    EXPECT_TRUE(allZero(block, 4096));
}

// A growing buffer keeps its bytes whether it grows where it is or moves to a new chunk, and
// blocks taken in between stay as they were.
TEST(ConversionArena, GrowingKeepsTheBytes) {
    ConversionArena arena;
    auto* text = static_cast<char*>(arena.reallocate(nullptr, 8));
    std::memcpy(text, "0123456", 8);
    text = static_cast<char*>(arena.reallocate(text, 100));
    EXPECT_STREQ(text, "0123456");
    auto* other = static_cast<char*>(arena.allocateZeroed(1, 16));
    std::memcpy(other, "other", 6);
    text = static_cast<char*>(arena.reallocate(text, 4 << 20)); // past the first chunk
    EXPECT_STREQ(text, "0123456");
    EXPECT_STREQ(other, "other");
    text[(4 << 20) - 1] = 'x';
    text = static_cast<char*>(arena.reallocate(text, 3)); // shrinking keeps the start
    EXPECT_EQ(std::string(text, 3), "012");
}

TEST(ConversionArena, BlocksAreAlignedAndApart) {
    ConversionArena arena;
    char* first = static_cast<char*>(arena.allocateZeroed(1, 3));
    char* second = static_cast<char*>(arena.allocateZeroed(3, 5));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(first) % 16, 0u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(second) % 16, 0u);
    EXPECT_GE(second - first, 3);
}

} // namespace
} // namespace velmora
