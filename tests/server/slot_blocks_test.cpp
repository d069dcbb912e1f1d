// SPDX-License-Identifier: MIT
#include "slot_blocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace velmora {
namespace {

constexpr std::size_t objectSize = 100;

enum class Order { taken, reversed, oddFirst };

struct LeavingCase {
    const char* name;
    // Objects taken, in blocks' worth.
    double blocksTaken;
    Order order;
    // Which of them stay, by the block they were put in: the first object of each.
    std::vector<std::size_t> stayingBlocks;
    std::size_t blocksLeft;
};

std::ostream& operator<<(std::ostream& out, const LeavingCase& c) {
    return out << c.name;
}

std::vector<std::size_t> leavingOrder(std::size_t count, Order order) {
    std::vector<std::size_t> indices;
    for (std::size_t i = 0; i < count; ++i)
        indices.push_back(i);
    if (order == Order::reversed)
        std::reverse(indices.begin(), indices.end());
    if (order == Order::oddFirst)
        std::stable_partition(indices.begin(), indices.end(), [](std::size_t i) { return i % 2; });
    return indices;
}

// Each object filled with its own number, so one slot overlapping another, or a slot's
// bookkeeping written over an object, shows.
void fill(void* object, std::size_t number) {
    std::memset(object, static_cast<int>(number % 251), objectSize);
}

bool holds(const void* object, std::size_t number) {
    const auto* bytes = static_cast<const unsigned char*>(object);
    return std::all_of(bytes, bytes + objectSize,
                       [number](unsigned char byte) { return byte == number % 251; });
}

class SlotBlocksLeaving : public ::testing::TestWithParam<LeavingCase> {};

// A block goes back to the system once its last object does, whatever the order they leave in,
// and a block where one object stays is kept; of blocks left empty, one is kept for the next.
TEST_P(SlotBlocksLeaving, KeepsOnlyTheBlocksSomeoneStaysIn) {
    const LeavingCase& c = GetParam();
    SlotBlocks blocks(objectSize, 4096);
    const auto count = static_cast<std::size_t>(c.blocksTaken * blocks.slotsPerBlock());
    std::vector<void*> objects;
    for (std::size_t i = 0; i < count; ++i) {
        objects.push_back(blocks.take());
        ASSERT_EQ(reinterpret_cast<std::uintptr_t>(objects.back()) % alignof(std::max_align_t), 0u);
        fill(objects.back(), i);
    }
    std::set<std::size_t> staying;
    for (std::size_t block : c.stayingBlocks)
        staying.insert(block * blocks.slotsPerBlock());
    for (std::size_t i : leavingOrder(count, c.order)) {
        ASSERT_TRUE(holds(objects[i], i)) << "object " << i;
        if (!staying.contains(i))
            blocks.give(objects[i]);
    }
    EXPECT_EQ(blocks.blockCount(), c.blocksLeft);
    for (std::size_t i : staying)
        EXPECT_TRUE(holds(objects[i], i)) << "staying object " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Crowds, SlotBlocksLeaving,
    ::testing::Values(LeavingCase{"AllLeaveAsTheyCame", 3.5, Order::taken, {}, 1},
                      LeavingCase{"AllLeaveLastFirst", 3.5, Order::reversed, {}, 1},
                      LeavingCase{"AllLeaveOddFirst", 3.5, Order::oddFirst, {}, 1},
                      LeavingCase{"OneStaysInTheLastBlock", 3.5, Order::taken, {3}, 1},
                      LeavingCase{"OneStaysInTheFirstBlock", 3.5, Order::reversed, {0}, 1},
                      LeavingCase{"OneStaysInEachOfTwoBlocks", 4, Order::oddFirst, {0, 2}, 2},
                      LeavingCase{"FewerThanABlock", 0.5, Order::taken, {}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Newcomers after a crowd fill the room beside the objects that stayed before a block is mapped,
// and get no slot still held.
TEST(SlotBlocks, NewcomersFillTheBlocksThatStayed) {
    SlotBlocks blocks(objectSize, 4096);
    const std::size_t perBlock = blocks.slotsPerBlock();
    std::vector<void*> objects;
    for (std::size_t i = 0; i < 3 * perBlock; ++i)
        objects.push_back(blocks.take());
    for (std::size_t i = 1; i < objects.size(); ++i)
        if (i != perBlock + 1)
            blocks.give(objects[i]);
    ASSERT_EQ(blocks.blockCount(), 2u);
    const std::set<void*> stayed{objects[0], objects[perBlock + 1]};
    for (std::size_t i = 0; i < 2 * perBlock - 2; ++i)
        EXPECT_FALSE(stayed.contains(blocks.take())) << "newcomer " << i;
    EXPECT_EQ(blocks.blockCount(), 2u);
    blocks.take();
    EXPECT_EQ(blocks.blockCount(), 3u);
}

TEST(SlotBlocks, AnObjectLargerThanTheBlockGetsABlockOfItsOwn) {
    SlotBlocks blocks(10000, 4096);
    EXPECT_EQ(blocks.slotsPerBlock(), 1u);
    std::memset(blocks.take(), 1, 10000);
    std::memset(blocks.take(), 2, 10000);
    EXPECT_EQ(blocks.blockCount(), 2u);
}

} // namespace
} // namespace velmora
