#include "engine/data/file_bytes.h"

#include <cstdio>
#include <memory>

namespace pieces {

bool ReadFileBytes(const std::string& path, std::string& out) {
  out.clear();
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                             &std::fclose);
  if (!file) return false;
  // One read of the whole file where its size is known (byte by byte is slow in a
  // browser); then whatever is left, for files whose size is not known in advance.
  if (std::fseek(file.get(), 0, SEEK_END) == 0) {
    const long size = std::ftell(file.get());
    if (size > 0) out.reserve(static_cast<std::size_t>(size));
    std::rewind(file.get());
  }
  char buffer[16384];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) out.append(buffer, n);
  if (std::ferror(file.get())) {
    out.clear();
    return false;
  }
  return true;
}

}  // namespace pieces
