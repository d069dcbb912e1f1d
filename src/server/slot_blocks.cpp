// SPDX-License-Identifier: MIT
#include "slot_blocks.h"

#include <algorithm>
#include <cstddef>
#include <new>
#include <sys/mman.h>
#include <unistd.h>

namespace velmora {
namespace {

constexpr std::size_t alignment = alignof(std::max_align_t);

constexpr std::size_t roundUp(std::size_t bytes, std::size_t unit) {
    return (bytes + unit - 1) / unit * unit;
}

std::size_t pageBytes() {
    const long page = ::sysconf(_SC_PAGESIZE);
    return page > 0 ? static_cast<std::size_t>(page) : 4096;
}

// Ahead of each object: the address of its block.
constexpr std::size_t headerBytes = roundUp(sizeof(void*), alignment);

} // namespace

// At the start of each block. A slot holds its block's address ahead of the object, so giving it
// back needs no search; a free slot holds the next free one of its block.
struct SlotBlocks::Block {
    void* firstFree = nullptr;
    // Slots at the end never handed out yet: the block is written as it fills, not at once.
    std::size_t untouched = 0;
    std::size_t held = 0;
};

std::size_t SlotBlocks::slotsStart() {
    return roundUp(sizeof(Block), alignment);
}

SlotBlocks::SlotBlocks(std::size_t objectSize, std::size_t blockBytes)
    : slotBytes_(headerBytes +
                 roundUp(std::max<std::size_t>(objectSize, sizeof(void*)), alignment)),
      blockBytes_(roundUp(std::max(blockBytes, slotsStart() + slotBytes_), pageBytes())),
      slotsPerBlock_((blockBytes_ - slotsStart()) / slotBytes_) {}

SlotBlocks::~SlotBlocks() {
    for (Block* block : blocks_)
        ::munmap(block, blockBytes_);
}

void* SlotBlocks::take() {
    Block* block = blockWithRoom();
    char* slot = nullptr;
    if (block->firstFree) {
        slot = static_cast<char*>(block->firstFree) - headerBytes;
        block->firstFree = *static_cast<void**>(block->firstFree);
    } else {
        const std::size_t index = slotsPerBlock_ - block->untouched--;
        slot = reinterpret_cast<char*>(block) + slotsStart() + index * slotBytes_;
    }
    ++block->held;
    *reinterpret_cast<Block**>(slot) = block;
    return slot + headerBytes;
}

void SlotBlocks::give(void* object) {
    Block* block = *reinterpret_cast<Block**>(static_cast<char*>(object) - headerBytes);
    *static_cast<void**>(object) = block->firstFree;
    block->firstFree = object;
    if (--block->held == 0 && blocks_.size() > 1)
        unmap(block);
}

SlotBlocks::Block* SlotBlocks::blockWithRoom() {
    for (Block* block : blocks_)
        if (block->held < slotsPerBlock_)
            return block;
    return mapBlock();
}

SlotBlocks::Block* SlotBlocks::mapBlock() {
    blocks_.reserve(blocks_.size() + 1); // before mapping, so a failure here leaks no block
    void* memory =
        ::mmap(nullptr, blockBytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        throw std::bad_alloc();
    Block* block = new (memory) Block;
    block->untouched = slotsPerBlock_;
    blocks_.push_back(block);
    return block;
}

void SlotBlocks::unmap(Block* block) {
    std::erase(blocks_, block);
    ::munmap(block, blockBytes_);
}

} // namespace velmora
