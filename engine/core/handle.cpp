#include "engine/core/handle.h"

#include <bit>

namespace pieces {

std::vector<std::uint32_t>& HandleTable::FreeList() {
  static std::vector<std::uint32_t> free;
  return free;
}

HandleId HandleTable::Allocate(Object* object) {
  auto& slots = Slots();
  auto& free = FreeList();
  std::uint32_t index;
  if (!free.empty()) {
    index = free.back();
    free.pop_back();
  } else {
    index = static_cast<std::uint32_t>(slots.size());
    slots.emplace_back();
  }
  slots[index].object = object;
  return {index, slots[index].generation};
}

void HandleTable::Release(HandleId id) {
  auto& slots = Slots();
  if (id.index == 0 || id.index >= slots.size()) return;
  Slot& slot = slots[id.index];
  if (slot.generation != id.generation) return;
  slot.object = nullptr;
  ++releases_;
  ++slot.generation;
  if (slot.generation == 0) slot.generation = 1;
  FreeList().push_back(id.index);
}

void HandleTable::SortFree() {
  // A mark per slot of the table, then the free slots read off the marks highest first:
  // Allocate takes them from the back, lowest first.
  auto& free = FreeList();
  if (free.size() < 2) return;
  std::vector<std::uint64_t> marks((Slots().size() + 63) / 64, 0);
  for (const std::uint32_t i : free) marks[i / 64] |= std::uint64_t{1} << (i % 64);
  std::size_t out = 0;
  for (std::size_t w = marks.size(); w-- > 0;)
    for (std::uint64_t bits = marks[w]; bits != 0;) {
      const int high = 63 - std::countl_zero(bits);
      free[out++] = static_cast<std::uint32_t>(w * 64 + static_cast<std::size_t>(high));
      bits &= ~(std::uint64_t{1} << high);
    }
  free.resize(out);  // the same as before: a slot is free once
}

std::size_t HandleTable::LiveCount() {
  std::size_t count = 0;
  for (const Slot& slot : Slots())
    if (slot.object) ++count;
  return count;
}

void ThrowDeadHandle(const char* what) {
  throw DeadHandleError(what);
}

}  // namespace pieces
