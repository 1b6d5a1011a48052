#include "engine/core/handle.h"

#include <algorithm>
#include <functional>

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
  auto& free = FreeList();
  std::sort(free.begin(), free.end(), std::greater<std::uint32_t>());  // taken from the back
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
