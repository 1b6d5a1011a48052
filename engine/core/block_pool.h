// Blocks of one size for what a scene makes and tears down by the thousand: its objects and
// their transforms. A board of cells makes some twenty of each per cell in one frame, and
// the general heap was a fifth of that frame. Here making one pops a free list and
// destroying one pushes it back; the blocks are carved from chunks that are kept for the
// life of the program, so the pool holds at most the peak of live objects. The engine is
// single-threaded. Under AddressSanitizer the pool gives way to the ordinary heap, so a
// use after free is still caught.
#pragma once

#include <cstddef>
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
    if (!free_) Grow();
    Block* block = free_;
    free_ = block->next;
    return block;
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
    Block* block = static_cast<Block*>(p);
    block->next = free_;
    free_ = block;
#endif
  }

 private:
  static constexpr std::size_t kAlign = alignof(T) > alignof(void*) ? alignof(T) : alignof(void*);
  static constexpr std::size_t kBlock = (sizeof(T) + kAlign - 1) / kAlign * kAlign;
  static constexpr std::size_t kPerChunk = 256;
  struct Block {
    Block* next;
  };
  static void Grow() {
    // Kept until the program ends: a block may be given back after any other static is gone.
    char* chunk = static_cast<char*>(::operator new (kBlock* kPerChunk, std::align_val_t{kAlign}));
    for (std::size_t i = kPerChunk; i-- > 0;) {
      Block* block = reinterpret_cast<Block*>(chunk + i * kBlock);
      block->next = free_;
      free_ = block;
    }
  }
  static inline Block* free_ = nullptr;
};

}  // namespace pieces
