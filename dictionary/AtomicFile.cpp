#include "AtomicFile.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "AtomicRename.h"
#include "FileName.h"
#include "FileSystem.h"
#include "Messages.h"
#include "RandomBytes.h"

namespace teochew {

namespace {

namespace fs = std::filesystem;

std::string Reason(int err) { return std::strerror(err); }

std::runtime_error Failure(const fs::path& target, const std::string& what) {
  return std::runtime_error(Format(_("{0}: {1}"), {FileNameText(target), what}));
}

// The file that `target` names once the symlinks in its last part are followed (folders on
// the way are left to the kernel). A link that is not there yet (dangling) names the file to
// create. Like the kernel's protected_symlinks, a link in a shared sticky folder (/tmp) is not
// followed when someone else owns it.
// `throughProc` tells whether the way led through /proc (/dev/stdout, /dev/fd/1), whose links
// stand for a descriptor already open rather than for a name.
fs::path FollowLinks(const fs::path& target, bool& throughProc) {
  fs::path path = target;
  throughProc = false;
  for (int hops = 0;; ++hops) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    if (hops == 40) throw Failure(target, _("too many levels of symbolic links"));
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    if (IsProcessFileSystem(folder)) {
      throughProc = true;
      return path;
    }
    struct stat dir {};
    if (::stat(folder.c_str(), &dir) == 0 && (dir.st_mode & S_ISVTX) != 0 &&
        (dir.st_mode & S_IWOTH) != 0 && st.st_uid != ::geteuid() && st.st_uid != dir.st_uid)
      throw Failure(target, _("is a link in a shared folder owned by another user; not followed"));
    std::string link(PATH_MAX, '\0');
    const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
    if (n < 0) throw Failure(target, Format(_("cannot read the link {0}: {1}"), {FileNameText(path), Reason(errno)}));
    link.resize(static_cast<std::size_t>(n));
    const fs::path next = link;
    path = next.is_absolute() ? next : folder / next;
  }
}

std::string RandomSuffix() {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[8] = {};
  FillRandomBytes(bytes, sizeof bytes);
  std::string out;
  for (unsigned char b : bytes) out.push_back(kLetters[b % (sizeof kLetters - 1)]);
  return out;
}

}  // namespace

AtomicFile::AtomicFile(const fs::path& target, bool replaceExisting)
    : target_(target), replace_(replaceExisting) {
  if (!target.has_filename()) Fail(_("is not a file name"));

  struct stat st {};
  if (::stat(target.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) Fail(_("is a directory"));
    if (!S_ISREG(st.st_mode)) {
      // A device, a FIFO, a terminal: written as it is, never replaced.
      fd_ = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
      if (fd_ < 0) Fail(Format(_("cannot open: {0}"), {Reason(errno)}));
      inPlace_ = true;
      return;
    }
    bool throughProc = false;
    FollowLinks(target, throughProc);
    if (throughProc) {
      // A file that a descriptor of this process stands for (-o /dev/stdout with standard
      // output sent to a file): written at its end, as the shell's >> and > leave it.
      fd_ = ::open(target.c_str(), O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC);
      if (fd_ < 0) Fail(Format(_("cannot open: {0}"), {Reason(errno)}));
      inPlace_ = true;
      return;
    }
    if (!replaceExisting) throw TargetExists(Format(_("{0}: already exists"), {FileNameText(target)}));
    replacing_ = true;
    mode_ = st.st_mode & 0777;  // without setuid, setgid and sticky
    uid_ = st.st_uid;
    gid_ = st.st_gid;
  } else if (errno != ENOENT) {
    Fail(Format(_("cannot look at it: {0}"), {Reason(errno)}));
  }

  bool throughProc = false;
  real_ = FollowLinks(target, throughProc);
  const fs::path folder = real_.has_parent_path() ? real_.parent_path() : fs::path(".");
  folder_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder_ < 0) {
    const int err = errno;
    if (err == ENOENT) Fail(Format(_("folder {0} does not exist"), {FileNameText(folder)}));
    if (err == ENOTDIR) Fail(Format(_("{0} is not a folder"), {FileNameText(folder)}));
    Fail(Format(_("cannot open its folder {0}: {1}"), {FileNameText(folder), Reason(err)}));
  }

  // ".NAME.tmp-XXXXXXXX", within the length a name may have.
  std::string stem = real_.filename().string();
  if (stem.size() > 200) stem.resize(200);
  for (int attempt = 0; fd_ < 0; ++attempt) {
    std::string name = "." + stem + ".tmp-" + RandomSuffix();
    SignalsBlocked blocked;
    fd_ = ::openat(folder_, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd_ >= 0) {
      slot_ = RegisterTemporaryFile(folder_, name);
      temporaryName_ = std::move(name);
      break;
    }
    if (errno != EEXIST || attempt == 100) {
      const int err = errno;
      ::close(folder_);
      folder_ = -1;
      Fail(Format(_("cannot create a file in its folder: {0}"), {Reason(err)}));
    }
  }
  temporaryPath_ = folder / temporaryName_;
  if (!replacing_) {
    // Created with 0666, the file has the mode a new file gets here (the umask applied).
    struct stat made {};
    mode_ = ::fstat(fd_, &made) == 0 ? (made.st_mode & 0777) : 0644;
  }
  // Private while it is written.
  ::fchmod(fd_, 0600);
}

AtomicFile::~AtomicFile() { Discard(); }

void AtomicFile::Discard() noexcept {
  if (!committed_ && !temporaryName_.empty()) {
    SignalsBlocked blocked;
    ::unlinkat(folder_, temporaryName_.c_str(), 0);
    UnregisterTemporaryFile(slot_);
    slot_ = -1;
  }
  if (fd_ >= 0) ::close(fd_);
  if (folder_ >= 0) ::close(folder_);
  fd_ = -1;
  folder_ = -1;
}

void AtomicFile::Fail(const std::string& what) const { throw Failure(target_, what); }

void AtomicFile::Write(std::string_view bytes) {
  if (fd_ < 0) throw std::logic_error("AtomicFile::Write after Commit");
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail(Format(_("cannot write: {0}"), {Reason(errno)}));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void AtomicFile::Commit() {
  if (committed_ || fd_ < 0) throw std::logic_error("AtomicFile::Commit called twice");
  if (inPlace_) {
    const int fd = std::exchange(fd_, -1);
    committed_ = true;
    if (::close(fd) != 0 && errno != EINTR) Fail(Format(_("cannot write: {0}"), {Reason(errno)}));
    return;
  }
  // A writer given the temporary's name may have put another file there: only the file made
  // here is put in place.
  struct stat mine {}, named {};
  if (::fstat(fd_, &mine) != 0 ||
      ::fstatat(folder_, temporaryName_.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
      mine.st_dev != named.st_dev || mine.st_ino != named.st_ino)
    Fail(Format(_("its temporary file {0} was replaced while being written"), {FileNameText(temporaryPath_)}));
  // The owner and group of the file replaced, where the system lets us (else at least the
  // group); either way the mode below holds no setuid or setgid bit.
  if (replacing_ && ::fchown(fd_, uid_, gid_) != 0) {
    [[maybe_unused]] const int ignored = ::fchown(fd_, static_cast<uid_t>(-1), gid_);
  }
  if (::fchmod(fd_, mode_) != 0) Fail(Format(_("cannot set its permissions: {0}"), {Reason(errno)}));
  if (::fsync(fd_) != 0) Fail(Format(_("cannot write: {0}"), {Reason(errno)}));

  const std::string name = real_.filename().string();
  {
    SignalsBlocked blocked;
    const int err = RenameInFolder(folder_, temporaryName_.c_str(), name.c_str(), replace_);
    if (err == EEXIST) throw TargetExists(Format(_("{0}: already exists"), {FileNameText(target_)}));
    if (err != 0) Fail(Format(replace_ ? _("cannot replace: {0}") : _("cannot create: {0}"), {Reason(err)}));
    committed_ = true;
    UnregisterTemporaryFile(slot_);
    slot_ = -1;
  }
  ::close(std::exchange(fd_, -1));
  // The new name is only durable once the folder reaches the disk; the file is complete either
  // way, so a failure here is not worth reporting.
  ::fsync(folder_);
  ::close(std::exchange(folder_, -1));
}

void WriteFileAtomically(const fs::path& target, const std::function<void(const fs::path&)>& write,
                         bool replaceExisting) {
  AtomicFile file(target, replaceExisting);
  write(file.InPlace() ? target : file.Temporary());
  file.Commit();
}

}  // namespace teochew
