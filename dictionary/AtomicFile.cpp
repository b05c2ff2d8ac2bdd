#include "AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace teochew {

namespace {

std::runtime_error Failure(const std::filesystem::path& target, const std::string& what) {
  return std::runtime_error(target.string() + ": " + what);
}

void SyncFile(const std::filesystem::path& file, const std::filesystem::path& target) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || ::fsync(fd) != 0) {
    const int err = errno;
    if (fd >= 0) ::close(fd);
    throw Failure(target, std::string("cannot write: ") + std::strerror(err));
  }
  ::close(fd);
}

}  // namespace

void WriteFileAtomically(const std::filesystem::path& target,
                         const std::function<void(const std::filesystem::path&)>& write,
                         bool replaceExisting) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!replaceExisting && fs::symlink_status(target, ec).type() != fs::file_type::not_found)
    throw Failure(target, "already exists (use --force to replace it)");
  if (fs::is_directory(target, ec)) throw Failure(target, "is a directory");

  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::string pattern = (folder / ("." + target.filename().string() + ".tmp-XXXXXX")).string();
  int fd = ::mkstemp(pattern.data());
  if (fd < 0) throw Failure(target, std::string("cannot create a file there: ") + std::strerror(errno));
  ::close(fd);
  const fs::path temporary = pattern;

  try {
    write(temporary);
    SyncFile(temporary, target);
    // mkstemp makes the file private; give it the usual permissions of a new file.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(temporary.c_str(), 0666 & ~mask);
    if (!replaceExisting) {
      // link() fails if the target appeared meanwhile, so nothing is ever overwritten.
      if (::link(temporary.c_str(), target.c_str()) != 0)
        throw Failure(target, std::string("cannot create: ") + std::strerror(errno));
      fs::remove(temporary, ec);
    } else if (::rename(temporary.c_str(), target.c_str()) != 0) {
      throw Failure(target, std::string("cannot replace: ") + std::strerror(errno));
    }
  } catch (...) {
    fs::remove(temporary, ec);
    throw;
  }
}

}  // namespace teochew
