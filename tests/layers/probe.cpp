// Compiled by tests/layers/CMakeLists.txt against the include roots of one target:
// PIECES_PROBE_HEADER names a header of some layer, which the target may or may not see.
#include PIECES_PROBE_HEADER
