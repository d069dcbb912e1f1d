// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <vector>

namespace velmora {

// Room for objects of one size, in blocks mapped from the system apart from the allocator's
// heap, each unmapped as soon as it holds no object (all but one: a lone connection coming and
// going then maps nothing). Made for the server's sessions. Asio keeps, for good, a small state
// (176 bytes) for every socket the server ever held at once, pooled for reuse, and makes each
// one on accepting, just before the session: in the allocator's heap the two alternated, so
// after a crowd those states were left two or three to a page with the sessions' free room
// around them, and no trim could give the pages back (about 1.9 MB after 1,150 sockets at once,
// half again the idle server). With the sessions here the states lie closer together, about
// eight to a page. Touched only on one thread.
class SlotBlocks {
  public:
    // `objectSize` bytes per slot, aligned for any type; blocks of `blockBytes` (rounded up to
    // hold one slot at least).
    explicit SlotBlocks(std::size_t objectSize, std::size_t blockBytes = 64 * 1024);
    ~SlotBlocks();
    SlotBlocks(const SlotBlocks&) = delete;
    SlotBlocks& operator=(const SlotBlocks&) = delete;

    // A slot nobody holds; throws std::bad_alloc when the system maps no block.
    void* take();
    // Gives back a slot from take() once its object is destroyed.
    void give(void* slot);
    // Blocks mapped now.
    std::size_t blockCount() const { return blocks_.size(); }
    std::size_t slotsPerBlock() const { return slotsPerBlock_; }

  private:
    struct Block;
    static std::size_t slotsStart();
    Block* blockWithRoom();
    Block* mapBlock();
    void unmap(Block* block);

    std::size_t slotBytes_;
    std::size_t blockBytes_;
    std::size_t slotsPerBlock_;
    // In the order they were mapped: the oldest with room is filled first, so the objects that
    // stay gather in few blocks and the others can go.
    std::vector<Block*> blocks_;
};

} // namespace velmora
