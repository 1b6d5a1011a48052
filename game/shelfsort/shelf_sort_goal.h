// The goal of a shelf sort level: won when every shelf holds pieces of one kind only and
// every kind stands whole on one shelf, with nothing lifted and every piece come to rest.
// The level cannot be lost. It presents the win through the level flow, rated by the
// transfers it took against the runs of same-kind pieces the level began with, and stops
// the shelves' input so the sorted board stays as it was won.
#pragma once

#include <vector>

#include "engine/core/object.h"

namespace pieces {

template <class C>
class TypeBuilder;
class Origami;
class SelectManager;
class Shelfs;

class ShelfSortGoal final : public Component {
 public:
  // Set once the level is won; the goal then looks no more.
  bool won = false;
  // The budget of transfers for three stars: the level's own when it gives one, else the
  // runs of same-kind pieces along the shelves when the level began (each moving about once).
  int parTransfers = 0;

  void Start() override;
  void LateUpdate() override;

  // Whether the shelves are sorted: each holds one kind only, and no kind is on two.
  static bool Sorted(const std::vector<Shelfs*>& shelves);
  // The runs of same-kind pieces along the shelves' lists.
  static int Runs(const std::vector<Shelfs*>& shelves);

  static void Reflect(TypeBuilder<ShelfSortGoal>& t);

 private:
  bool AtRest() const;

  Ref<SelectManager> manager_;
  std::vector<Ref<Shelfs>> shelves_;
  std::vector<Ref<Origami>> pieces_;
};

}  // namespace pieces
