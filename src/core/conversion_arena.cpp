// SPDX-License-Identifier: MIT
#include "conversion_arena.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace velmora {
namespace {

// Blocks start on 16 bytes, as malloc's do; each is preceded by its size, which realloc needs
// to know how much to copy.
constexpr std::size_t alignment = 16;
constexpr std::size_t headerSize = 16;
constexpr std::size_t firstChunkSize = 256 * 1024;
// Far beyond what the converter asks for a note it accepts; keeps the sums below from wrapping.
constexpr std::size_t largestBlock = std::size_t{1} << 40;

std::size_t roundedUp(std::size_t size) {
    return (size + alignment - 1) & ~(alignment - 1);
}

// The converter is C and cannot unwind an exception, and cmark's own allocator ends the process
// the same way when memory runs out.
[[noreturn]] void outOfMemory(std::size_t size) {
    std::fprintf(stderr, "Out of memory: converting a note needed %zu more bytes\n", size);
    std::abort();
}

std::size_t sizeOfBlock(const void* block) {
    std::size_t size;
    std::memcpy(&size, static_cast<const char*>(block) - headerSize, sizeof size);
    return size;
}

void recordSize(void* block, std::size_t size) {
    std::memcpy(static_cast<char*>(block) - headerSize, &size, sizeof size);
}

} // namespace

ConversionArena::~ConversionArena() {
    for (const Chunk& chunk : chunks_)
        std::free(chunk.begin);
}

void* ConversionArena::allocateZeroed(std::size_t count, std::size_t size) {
    if (size != 0 && count > largestBlock / size)
        outOfMemory(largestBlock);
    void* block = take(count * size);
    std::memset(block, 0, count * size);
    return block;
}

void* ConversionArena::reallocate(void* block, std::size_t size) {
    if (block == nullptr)
        return take(size);
    if (size > largestBlock)
        outOfMemory(size);
    char* const start = static_cast<char*>(block);
    if (start == latest_ && roundedUp(size) <= static_cast<std::size_t>(end_ - start)) {
        next_ = start + roundedUp(size);
        recordSize(block, size);
        return block;
    }
    const std::size_t kept = std::min(sizeOfBlock(block), size);
    void* moved = take(size);
    std::memcpy(moved, block, kept);
    return moved;
}

void ConversionArena::forgetAll() {
    for (std::size_t i = 1; i < chunks_.size(); ++i)
        std::free(chunks_[i].begin);
    chunks_.resize(std::min<std::size_t>(chunks_.size(), 1));
    next_ = chunks_.empty() ? nullptr : chunks_.front().begin;
    end_ = chunks_.empty() ? nullptr : chunks_.front().begin + chunks_.front().size;
    latest_ = nullptr;
}

void* ConversionArena::take(std::size_t size) {
    if (size > largestBlock)
        outOfMemory(size);
    const std::size_t needed = headerSize + roundedUp(size);
    if (static_cast<std::size_t>(end_ - next_) < needed)
        addChunk(needed);
    latest_ = next_ + headerSize;
    next_ += needed;
    recordSize(latest_, size);
    return latest_;
}

// Each further chunk is at least twice the last, so a large note needs few of them.
void ConversionArena::addChunk(std::size_t atLeast) {
    const std::size_t size =
        std::max(atLeast, chunks_.empty() ? firstChunkSize : chunks_.back().size * 2);
    char* begin = static_cast<char*>(std::malloc(size));
    if (begin == nullptr)
        outOfMemory(size);
    chunks_.push_back({begin, size});
    next_ = begin;
    end_ = begin + size;
}

} // namespace velmora
