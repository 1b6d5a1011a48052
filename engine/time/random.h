// A small, fast pseudo-random generator whose sequence is the same on every platform and
// standard library, so seeded runs replay exactly.
#pragma once

#include <cstdint>

namespace pieces {

class Random {
 public:
  // Seeded from the clock and the address space, so runs differ unless a seed is set.
  Random();
  explicit Random(std::uint64_t seed) { Seed(seed); }
  void Seed(std::uint64_t seed);
  std::uint64_t seed() const { return seed_; }

  std::uint64_t NextU64();
  // Uniform integer in [lo, hi); lo when the range is empty.
  int Range(int lo, int hi);
  // Uniform double in [0, 1).
  double Value();

 private:
  std::uint64_t seed_ = 0;
  std::uint64_t state_[4] = {};
};

}  // namespace pieces
