// Heap allocations made in the engine benchmark binary so far: engine_bench.cpp replaces the
// global operator new and counts every call.
#pragma once

#include <cstdint>

namespace pieces::bench {

std::uint64_t AllocationCount();

}  // namespace pieces::bench
