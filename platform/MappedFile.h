#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>

namespace teochew {

// A regular file's bytes, read only, mapped into memory from the system's cache of the file
// (no copy is made, and nothing is read before it is used); they start on a page boundary.
// The file must not be changed while it is mapped: compiled files are put in place whole under
// a new name, never written where they are.
class MappedFile {
 public:
  MappedFile() = default;
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  // Maps `path`, whole; gives 0 or the system's error number (EISDIR, EINVAL for what is not a
  // regular file). With `prefault`, every page is mapped at once, for a file that will be read
  // through.
  int Open(const std::filesystem::path& path, bool prefault);

  std::string_view Bytes() const { return {static_cast<const char*>(data_), size_}; }

 private:
  void* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace teochew
