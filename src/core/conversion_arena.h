// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <vector>

namespace velmora {

// Memory for one Markdown conversion, handed out from large chunks and given back all at once.
// cmark asks for memory hundreds of times per note, node by node and for buffers that grow a
// little at a time; taking it from the C library's allocator and freeing it node by node cost
// about a third of its time. The first chunk stays for the next conversion.
class ConversionArena {
  public:
    ConversionArena() = default;
    ~ConversionArena();
    ConversionArena(const ConversionArena&) = delete;
    ConversionArena& operator=(const ConversionArena&) = delete;

    // `count` blocks of `size` bytes, zeroed, as calloc gives them.
    void* allocateZeroed(std::size_t count, std::size_t size);
    // A block of `size` bytes holding the start of `block` (null: a new block), as realloc
    // gives it. The latest block grows where it is while its chunk has room.
    void* reallocate(void* block, std::size_t size);
    // Every block given out so far becomes invalid.
    void forgetAll();

  private:
    struct Chunk {
        char* begin;
        std::size_t size;
    };

    void* take(std::size_t size);
    void addChunk(std::size_t atLeast);

    std::vector<Chunk> chunks_;
    char* next_ = nullptr;
    char* end_ = nullptr;
    char* latest_ = nullptr;
};

} // namespace velmora
