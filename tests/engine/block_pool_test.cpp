// The block pools (engine/core/block_pool.h) that objects, transforms, components and the
// lists of components come from: a block is the free one lowest in the earliest chunk,
// whatever order blocks were freed in; a block freed in any chunk goes back to that chunk;
// blocks of different sizes never overlap. Under AddressSanitizer the pools give way to
// the heap, and these tests have nothing to look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "engine/core/block_pool.h"
#include "engine/core/world.h"
#include "engine/render/render.h"

namespace pieces::test {
namespace {

#ifdef PIECES_BLOCK_POOL_OFF
constexpr bool kPooled = false;
#else
constexpr bool kPooled = true;
#endif

// Types of their own, so that no other test's blocks are in their pools.
template <int N>
struct Payload {
  unsigned char bytes[N];
};

template <class T>
std::vector<void*> Take(std::size_t count) {
  std::vector<void*> out;
  for (std::size_t i = 0; i < count; ++i) out.push_back(BlockPool<T>::Allocate(sizeof(T)));
  return out;
}

template <class T>
void Give(const std::vector<void*>& blocks) {
  for (void* p : blocks) BlockPool<T>::Free(p, sizeof(T));
}

// Many chunks' worth of blocks freed in a shuffled order: each is found in its own chunk,
// and what is taken next is handed out lowest first again, as the first time.
template <class T>
void ExpectLowestFirstAfterShuffledFrees() {
  constexpr std::size_t kBlocks = 6000;  // several chunks of any of the sizes below
  const std::vector<void*> first = Take<T>(kBlocks);
  std::vector<void*> shuffled = first;
  std::mt19937 random(7);
  std::shuffle(shuffled.begin(), shuffled.end(), random);
  Give<T>(shuffled);
  const std::vector<void*> again = Take<T>(kBlocks);
  EXPECT_EQ(again, first);
  // Half freed, every other block: the next ones taken are exactly those, in order.
  std::vector<void*> odd;
  for (std::size_t i = 1; i < kBlocks; i += 2) odd.push_back(again[i]);
  std::reverse(odd.begin(), odd.end());
  Give<T>(odd);
  std::reverse(odd.begin(), odd.end());
  EXPECT_EQ(Take<T>(odd.size()), odd);
  Give<T>(again);
}

TEST(BlockPool, HandsOutTheLowestFreeBlockWhateverTheOrderOfFrees) {
  if (!kPooled) GTEST_SKIP() << "the pools are off under AddressSanitizer";
  ExpectLowestFirstAfterShuffledFrees<Payload<8>>();
  ExpectLowestFirstAfterShuffledFrees<Payload<200>>();
  ExpectLowestFirstAfterShuffledFrees<Payload<1000>>();
}

TEST(BlockPool, BlocksOfEverySizeClassStayApartAndKeepTheirContents) {
  // Interleaved blocks of every small size, each filled with its own pattern, some freed
  // and taken again in between: no block ever overlaps another.
  struct Block {
    unsigned char* p;
    std::size_t size;
    unsigned char fill;
  };
  std::vector<Block> blocks;
  std::mt19937 random(11);
  for (int round = 0; round < 4000; ++round) {
    const std::size_t size = 1 + random() % pool::kMaxSmall;
    auto* p = static_cast<unsigned char*>(pool::AllocateSmall(size));
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(p) % pool::kBlockAlign, 0u);
    const auto fill = static_cast<unsigned char>(round);
    std::memset(p, fill, size);
    blocks.push_back({p, size, fill});
    if (round % 3 == 0) {
      const std::size_t at = random() % blocks.size();
      pool::FreeSmall(blocks[at].p, blocks[at].size);
      blocks.erase(blocks.begin() + static_cast<std::ptrdiff_t>(at));
    }
  }
  for (const Block& b : blocks) {
    for (std::size_t i = 0; i < b.size; ++i)
      if (b.p[i] != b.fill) FAIL() << "a block of " << b.size << " bytes was overwritten";
    pool::FreeSmall(b.p, b.size);
  }
}

TEST(BlockPool, ComponentsAndTheirListsComeAndGoWithTheirObjects) {
  // A scene of objects with several components each, torn down and made again: the same
  // number of objects, every component of the right object (a freed block given to the
  // wrong class of size would show as a broken component).
  World world;
  for (int pass = 0; pass < 3; ++pass) {
    std::vector<GameObject*> objects;
    for (int i = 0; i < 3000; ++i) {
      GameObject* o = world.scene().CreateGameObject("Object " + std::to_string(i));
      for (int k = 0; k < i % 5; ++k) o->AddComponent<MeshRenderer>();
      objects.push_back(o);
    }
    for (int i = 0; i < 3000; ++i) {
      ASSERT_EQ(objects[i]->Components().size(), static_cast<std::size_t>(1 + i % 5));
      for (const auto& c : objects[i]->Components()) ASSERT_EQ(&c->gameObject(), objects[i]);
    }
    for (GameObject* o : objects) world.DestroyImmediate(o);
    EXPECT_EQ(world.scene().ObjectCount(), 0u);
  }
}

}  // namespace
}  // namespace pieces::test
