// Reading a whole file into memory with the C library's stdio. The engine and its
// frontends read their files this way rather than through iostreams, which would bring
// the standard library's locale machinery into the browser build (about a tenth of it).
#pragma once

#include <string>

namespace pieces {

// The whole file at path into out; false (out empty) when it cannot be opened or read.
bool ReadFileBytes(const std::string& path, std::string& out);

}  // namespace pieces
