// Blocks of one size for what a scene makes and tears down by the thousand: its objects and
// their transforms. A board of cells makes some twenty of each per cell in one frame, and
// the general heap was a fifth of that frame. The blocks are carved from chunks that are
// kept for the life of the program, so the pool holds at most the peak of live objects.
// The engine is single-threaded. Under AddressSanitizer the pool gives way to the ordinary
// heap, so a use after free is still caught.
//
// A block is always the free one lowest in the earliest chunk, so that what is made one
// after another lies side by side whatever was freed before. With a list of freed blocks,
// the next scene took them in the order the last one was torn down, which is child by child
// under each parent: after a board of 16 parents, each new object was 16 blocks (4 KB) from
// the one made before it, and a frame's walk over them missed the cache at every object.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define PIECES_BLOCK_POOL_OFF 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PIECES_BLOCK_POOL_OFF 1
#endif
#endif

namespace pieces {

template <class T>
class BlockPool {
 public:
  static void* Allocate(std::size_t size) {
#ifdef PIECES_BLOCK_POOL_OFF
    return ::operator new (size, std::align_val_t{kAlign});
#else
    if (size != sizeof(T)) return ::operator new (size, std::align_val_t{kAlign});
    if (lowest_ == count_) Grow();
    Chunk& chunk = chunks_[lowest_];
    std::size_t word = 0;
    while (chunk.free[word] == 0) ++word;
    const std::size_t bit = static_cast<std::size_t>(std::countr_zero(chunk.free[word]));
    chunk.free[word] &= chunk.free[word] - 1;
    if (--chunk.freeCount == 0)
      while (lowest_ < count_ && chunks_[lowest_].freeCount == 0) ++lowest_;
    return chunk.base + (word * 64 + bit) * kBlock;
#endif
  }
  static void Free(void* p, std::size_t size) {
#ifdef PIECES_BLOCK_POOL_OFF
    ::operator delete (p, std::align_val_t{kAlign});
    (void)size;
#else
    if (!p) return;
    if (size != sizeof(T)) {
      ::operator delete (p, std::align_val_t{kAlign});
      return;
    }
    // The chunk that holds p: the last by address that starts at or before it.
    const char* block = static_cast<const char*>(p);
    std::size_t lo = 0, hi = count_;
    while (hi - lo > 1) {
      const std::size_t mid = (lo + hi) / 2;
      if (std::less_equal<const char*>()(chunks_[byAddress_[mid]].base, block))
        lo = mid;
      else
        hi = mid;
    }
    const std::size_t at = byAddress_[lo];
    Chunk& chunk = chunks_[at];
    const auto index = static_cast<std::size_t>(block - chunk.base) / kBlock;
    chunk.free[index / 64] |= std::uint64_t{1} << (index % 64);
    ++chunk.freeCount;
    if (at < lowest_) lowest_ = at;
#endif
  }

 private:
  static constexpr std::size_t kAlign = alignof(T) > alignof(void*) ? alignof(T) : alignof(void*);
  static constexpr std::size_t kBlock = (sizeof(T) + kAlign - 1) / kAlign * kAlign;
  static constexpr std::size_t kPerChunk = 256;
  static constexpr std::size_t kWords = kPerChunk / 64;
  struct Chunk {
    char* base;
    std::uint64_t free[kWords];  // a set bit per free block
    std::size_t freeCount;
  };
  static void Grow() {
    // The records are plain arrays, never given back: a block may be freed after any other
    // static is gone. Only the outgrown arrays are.
    if (count_ == capacity_) {
      const std::size_t capacity = capacity_ == 0 ? 16 : capacity_ * 2;
      auto* chunks = static_cast<Chunk*>(::operator new(capacity * sizeof(Chunk)));
      auto* byAddress = static_cast<std::size_t*>(::operator new(capacity * sizeof(std::size_t)));
      for (std::size_t i = 0; i < count_; ++i) {
        chunks[i] = chunks_[i];
        byAddress[i] = byAddress_[i];
      }
      ::operator delete(chunks_);
      ::operator delete(byAddress_);
      chunks_ = chunks;
      byAddress_ = byAddress;
      capacity_ = capacity;
    }
    Chunk& chunk = chunks_[count_];
    chunk.base = static_cast<char*>(::operator new (kBlock* kPerChunk, std::align_val_t{kAlign}));
    for (std::uint64_t& word : chunk.free) word = ~std::uint64_t{0};
    chunk.freeCount = kPerChunk;
    // Into the chunks by address, for Free.
    std::size_t at = count_;
    while (at > 0 && std::less<const char*>()(chunk.base, chunks_[byAddress_[at - 1]].base)) {
      byAddress_[at] = byAddress_[at - 1];
      --at;
    }
    byAddress_[at] = count_;
    lowest_ = count_;  // every earlier chunk is full
    ++count_;
  }
  static_assert(kPerChunk % 64 == 0);
  static inline Chunk* chunks_ = nullptr;           // in the order they were made
  static inline std::size_t* byAddress_ = nullptr;  // chunk indices by base address
  static inline std::size_t count_ = 0;
  static inline std::size_t capacity_ = 0;
  static inline std::size_t lowest_ = 0;  // the first chunk with a free block, or count_
};

}  // namespace pieces
