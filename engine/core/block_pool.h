// Blocks of one size for what a scene makes and tears down by the thousand: its objects,
// their transforms and components, and the lists of components. A board of cells makes
// some twenty of each per cell in one frame, and the general heap was a fifth of that frame;
// freeing them as the board was replaced left the heap tens of thousands of small blocks to
// merge at the next large request. The blocks are carved from chunks that are kept for the
// life of the program, so a pool holds at most the peak of live blocks.
// The engine is single-threaded. Under AddressSanitizer the pools give way to the ordinary
// heap, so a use after free is still caught.
//
// A block is always the free one lowest in the earliest chunk, so that what is made one
// after another lies side by side whatever was freed before. With a list of freed blocks,
// the next scene took them in the order the last one was torn down, which is child by child
// under each parent: after a board of 16 parents, each new object was 16 blocks (4 KB) from
// the one made before it, and a frame's walk over them missed the cache at every object.
//
// Every chunk is kChunkBytes long and starts at a multiple of kChunkBytes, with its record
// at that start: a freed block finds its chunk by rounding its address down, however many
// chunks there are.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define PIECES_BLOCK_POOL_OFF 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PIECES_BLOCK_POOL_OFF 1
#endif
#endif

namespace pieces {

namespace pool {

inline constexpr std::size_t kChunkBytes = std::size_t{64} << 10;
// Every block is aligned to this; a type that needs more is not pooled.
inline constexpr std::size_t kBlockAlign = 16;

// Chunks, kChunkBytes each and aligned to it, taken from the heap a run at a time and never
// given back (a block may be freed after any other static is gone).
inline void* TakeChunk() {
  constexpr std::size_t kRun = 16;
  static char* next = nullptr;
  static std::size_t left = 0;
  if (left == 0) {
    next = static_cast<char*>(::operator new (kChunkBytes* kRun, std::align_val_t{kChunkBytes}));
    left = kRun;
  }
  void* chunk = next;
  next += kChunkBytes;
  --left;
  return chunk;
}

// The blocks of one size. Constant-initialised, so that one defined as a static is ready
// before any other static uses it.
class Blocks {
 public:
  explicit constexpr Blocks(std::size_t blockBytes)
      : block_((blockBytes + kBlockAlign - 1) / kBlockAlign * kBlockAlign),
        perChunk_((kChunkBytes - kHeaderBytes) / block_) {}
  Blocks(const Blocks&) = delete;
  Blocks& operator=(const Blocks&) = delete;

  void* Allocate() {
    if (lowest_ == count_) Grow();
    Chunk& chunk = *chunks_[lowest_];
    std::size_t word = chunk.firstWord;
    while (chunk.free[word] == 0) ++word;
    chunk.firstWord = word;
    const std::size_t bit = static_cast<std::size_t>(std::countr_zero(chunk.free[word]));
    chunk.free[word] &= chunk.free[word] - 1;
    if (--chunk.freeCount == 0)
      while (lowest_ < count_ && chunks_[lowest_]->freeCount == 0) ++lowest_;
    return reinterpret_cast<char*>(&chunk) + kHeaderBytes + (word * 64 + bit) * block_;
  }
  // p came from Allocate of some Blocks: its own chunk says which.
  static void Free(void* p) {
    const auto address = reinterpret_cast<std::uintptr_t>(p);
    Chunk& chunk = *reinterpret_cast<Chunk*>(address & ~(kChunkBytes - 1));
    Blocks& owner = *chunk.owner;
    const std::size_t offset = (address & (kChunkBytes - 1)) - kHeaderBytes;
    const std::size_t index = offset / owner.block_;
    const std::size_t word = index / 64;
    chunk.free[word] |= std::uint64_t{1} << (index % 64);
    if (word < chunk.firstWord) chunk.firstWord = word;
    ++chunk.freeCount;
    if (chunk.index < owner.lowest_) owner.lowest_ = chunk.index;
  }

 private:
  static constexpr std::size_t kMaxBlocks = kChunkBytes / kBlockAlign;
  static constexpr std::size_t kWords = kMaxBlocks / 64;
  struct Chunk {
    Blocks* owner;
    std::size_t index;           // in owner's chunks, which are in the order they were made
    std::size_t freeCount;       // of the chunk's blocks
    std::size_t firstWord;       // no word before it has a free block
    std::uint64_t free[kWords];  // a set bit per free block
  };
  static constexpr std::size_t kHeaderBytes =
      (sizeof(Chunk) + kBlockAlign - 1) / kBlockAlign * kBlockAlign;

  void Grow() {
    if (count_ == capacity_) {
      const std::size_t capacity = capacity_ == 0 ? 16 : capacity_ * 2;
      auto* chunks = static_cast<Chunk**>(::operator new(capacity * sizeof(Chunk*)));
      for (std::size_t i = 0; i < count_; ++i) chunks[i] = chunks_[i];
      ::operator delete(chunks_);
      chunks_ = chunks;
      capacity_ = capacity;
    }
    auto* chunk = static_cast<Chunk*>(TakeChunk());
    chunk->owner = this;
    chunk->index = count_;
    chunk->freeCount = perChunk_;
    chunk->firstWord = 0;
    for (std::size_t w = 0; w < kWords; ++w) {
      const std::size_t first = w * 64;
      chunk->free[w] = first >= perChunk_        ? 0
                       : perChunk_ - first >= 64 ? ~std::uint64_t{0}
                                                 : (std::uint64_t{1} << (perChunk_ - first)) - 1;
    }
    chunks_[count_] = chunk;
    lowest_ = count_;  // every earlier chunk is full
    ++count_;
  }

  std::size_t block_;
  std::size_t perChunk_;
  Chunk** chunks_ = nullptr;
  std::size_t count_ = 0;
  std::size_t capacity_ = 0;
  std::size_t lowest_ = 0;  // the first chunk with a free block, or count_
};

// Small blocks of any size up to kMaxSmall, by size class (multiples of kBlockAlign); larger
// ones come from the heap. Allocate and Free must be given the same size.
inline constexpr std::size_t kMaxSmall = 512;
inline constexpr std::size_t kClasses = kMaxSmall / kBlockAlign;

inline Blocks& SmallClass(std::size_t size) {
  // Class c holds blocks of (c + 1) * kBlockAlign bytes.
  static constinit Blocks classes[kClasses] = {
#define PIECES_POOL_CLASS(n) Blocks((n)*kBlockAlign)
      PIECES_POOL_CLASS(1),  PIECES_POOL_CLASS(2),  PIECES_POOL_CLASS(3),  PIECES_POOL_CLASS(4),
      PIECES_POOL_CLASS(5),  PIECES_POOL_CLASS(6),  PIECES_POOL_CLASS(7),  PIECES_POOL_CLASS(8),
      PIECES_POOL_CLASS(9),  PIECES_POOL_CLASS(10), PIECES_POOL_CLASS(11), PIECES_POOL_CLASS(12),
      PIECES_POOL_CLASS(13), PIECES_POOL_CLASS(14), PIECES_POOL_CLASS(15), PIECES_POOL_CLASS(16),
      PIECES_POOL_CLASS(17), PIECES_POOL_CLASS(18), PIECES_POOL_CLASS(19), PIECES_POOL_CLASS(20),
      PIECES_POOL_CLASS(21), PIECES_POOL_CLASS(22), PIECES_POOL_CLASS(23), PIECES_POOL_CLASS(24),
      PIECES_POOL_CLASS(25), PIECES_POOL_CLASS(26), PIECES_POOL_CLASS(27), PIECES_POOL_CLASS(28),
      PIECES_POOL_CLASS(29), PIECES_POOL_CLASS(30), PIECES_POOL_CLASS(31), PIECES_POOL_CLASS(32),
#undef PIECES_POOL_CLASS
  };
  static_assert(kClasses == 32);
  return classes[(size - 1) / kBlockAlign];
}

inline void* AllocateSmall(std::size_t size) {
#ifndef PIECES_BLOCK_POOL_OFF
  if (size != 0 && size <= kMaxSmall) return SmallClass(size).Allocate();
#endif
  return ::operator new(size);
}

inline void FreeSmall(void* p, [[maybe_unused]] std::size_t size) {
  if (!p) return;
#ifndef PIECES_BLOCK_POOL_OFF
  if (size != 0 && size <= kMaxSmall) {
    Blocks::Free(p);
    return;
  }
#endif
  // Unsized: not every compiler this builds with declares the sized forms.
  ::operator delete(p);
}

}  // namespace pool

// A pool of its own for one type: its blocks lie together, apart from those of other types.
template <class T>
class BlockPool {
 public:
  static void* Allocate(std::size_t size) {
#ifndef PIECES_BLOCK_POOL_OFF
    if (size == sizeof(T) && alignof(T) <= pool::kBlockAlign) return blocks_.Allocate();
#endif
    return ::operator new (size, std::align_val_t{kAlign});
  }
  static void Free(void* p, [[maybe_unused]] std::size_t size) {
    if (!p) return;
#ifndef PIECES_BLOCK_POOL_OFF
    if (size == sizeof(T) && alignof(T) <= pool::kBlockAlign) {
      pool::Blocks::Free(p);
      return;
    }
#endif
    ::operator delete (p, std::align_val_t{kAlign});
  }

 private:
  static constexpr std::size_t kAlign = alignof(T) > alignof(void*) ? alignof(T) : alignof(void*);
  static_assert(sizeof(T) <= pool::kChunkBytes / 16, "too large a block for the pool's chunks");
  static constinit inline pool::Blocks blocks_{sizeof(T)};
};

// A standard allocator over the small blocks, for the short lists every object keeps.
template <class T>
struct SmallBlockAllocator {
  using value_type = T;
  SmallBlockAllocator() = default;
  template <class U>
  SmallBlockAllocator(const SmallBlockAllocator<U>&) {}
  T* allocate(std::size_t n) {
    static_assert(alignof(T) <= pool::kBlockAlign);
    if (n > std::size_t(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(pool::AllocateSmall(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) { pool::FreeSmall(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const SmallBlockAllocator<U>&) const {
    return true;
  }
};

}  // namespace pieces
