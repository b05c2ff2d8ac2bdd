#include "AtomicFile.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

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
    FileStatus st;
    if (LinkStatus(path, st) != 0 || st.kind != FileKind::Link) return path;
    if (hops == 40) throw Failure(target, _("too many levels of symbolic links"));
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    if (IsProcessFileSystem(folder)) {
      throughProc = true;
      return path;
    }
    FileStatus dir;
    if (PathStatus(folder, dir) == 0 && !MayFollowLink(st, dir))
      throw Failure(target, _("is a link in a shared folder owned by another user; not followed"));
    std::string link;
    if (const int err = ReadLink(path, link))
      throw Failure(target, Format(_("cannot read the link {0}: {1}"), {FileNameText(path), Reason(err)}));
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

  FileStatus st;
  const int looked = PathStatus(target, st);
  if (looked == 0) {
    if (st.kind == FileKind::Directory) Fail(_("is a directory"));
    if (st.kind != FileKind::Regular) {
      // A device, a FIFO, a terminal: written as it is, never replaced.
      if (const int err = file_.OpenInPlace(target, /*atEnd=*/false)) Fail(Format(_("cannot open: {0}"), {Reason(err)}));
      inPlace_ = true;
      return;
    }
    bool throughProc = false;
    FollowLinks(target, throughProc);
    if (throughProc) {
      // A file that a descriptor of this process stands for (-o /dev/stdout with standard
      // output sent to a file): written at its end, as the shell's >> and > leave it.
      if (const int err = file_.OpenInPlace(target, /*atEnd=*/true)) Fail(Format(_("cannot open: {0}"), {Reason(err)}));
      inPlace_ = true;
      return;
    }
    if (!replaceExisting) throw TargetExists(Format(_("{0}: already exists"), {FileNameText(target)}));
    replacing_ = true;
    mode_ = st.permissions;  // without setuid, setgid and sticky
    uid_ = st.owner;
    gid_ = st.group;
  } else if (looked != ENOENT) {
    Fail(Format(_("cannot look at it: {0}"), {Reason(looked)}));
  }

  bool throughProc = false;
  real_ = FollowLinks(target, throughProc);
  const fs::path folder = real_.has_parent_path() ? real_.parent_path() : fs::path(".");
  if (const int err = folder_.Open(folder)) {
    if (err == ENOENT) Fail(Format(_("folder {0} does not exist"), {FileNameText(folder)}));
    if (err == ENOTDIR) Fail(Format(_("{0} is not a folder"), {FileNameText(folder)}));
    Fail(Format(_("cannot open its folder {0}: {1}"), {FileNameText(folder), Reason(err)}));
  }

  // ".NAME.tmp-XXXXXXXX", within the length a name may have.
  std::string stem = real_.filename().string();
  if (stem.size() > 200) stem.resize(200);
  for (int attempt = 0; !file_.IsOpen(); ++attempt) {
    std::string name = "." + stem + ".tmp-" + RandomSuffix();
    SignalsBlocked blocked;
    const int err = folder_.CreateNew(name, file_);
    if (err == 0) {
      slot_ = RegisterTemporaryFile(folder_, name);
      temporaryName_ = std::move(name);
      break;
    }
    if (err != EEXIST || attempt == 100) {
      folder_.Close();
      Fail(Format(_("cannot create a file in its folder: {0}"), {Reason(err)}));
    }
  }
  temporaryPath_ = folder / temporaryName_;
  if (!replacing_) {
    // Created with 0666, the file has the mode a new file gets here (the umask applied).
    FileStatus made;
    mode_ = file_.Status(made) == 0 ? made.permissions : 0644;
  }
  // Private while it is written.
  file_.SetPermissions(0600);
}

AtomicFile::~AtomicFile() { Discard(); }

void AtomicFile::Discard() noexcept {
  if (!committed_ && !temporaryName_.empty()) {
    SignalsBlocked blocked;
    folder_.Remove(temporaryName_);
    UnregisterTemporaryFile(slot_);
    slot_ = -1;
  }
  file_.Close();
  folder_.Close();
}

void AtomicFile::Fail(const std::string& what) const { throw Failure(target_, what); }

void AtomicFile::Write(std::string_view bytes) {
  if (!file_.IsOpen()) throw std::logic_error("AtomicFile::Write after Commit");
  if (const int err = file_.WriteAll(bytes)) Fail(Format(_("cannot write: {0}"), {Reason(err)}));
  written_ += bytes.size();
  // A large file goes to the disk as it is written, so that Commit, which must wait until all of
  // it is there, waits for the last part only.
  constexpr std::uint64_t kWritebackBytes = std::uint64_t{4} << 20;
  if (!inPlace_ && written_ - sent_ >= kWritebackBytes) {
    file_.StartWriteback(sent_, written_ - sent_);
    sent_ = written_;
  }
}

void AtomicFile::Commit() {
  if (committed_ || !file_.IsOpen()) throw std::logic_error("AtomicFile::Commit called twice");
  if (inPlace_) {
    committed_ = true;
    if (const int err = file_.Close()) Fail(Format(_("cannot write: {0}"), {Reason(err)}));
    return;
  }
  // A writer given the temporary's name may have put another file there: only the file made
  // here is put in place.
  FileStatus mine, named;
  if (file_.Status(mine) != 0 || folder_.Status(temporaryName_, named) != 0 || !mine.SameFileAs(named))
    Fail(Format(_("its temporary file {0} was replaced while being written"), {FileNameText(temporaryPath_)}));
  // The owner and group of the file replaced, where the system lets us (else at least the
  // group); either way the mode below holds no setuid or setgid bit.
  if (replacing_) file_.SetOwnerWherePossible(uid_, gid_);
  if (const int err = file_.SetPermissions(mode_)) Fail(Format(_("cannot set its permissions: {0}"), {Reason(err)}));
  if (const int err = file_.Sync()) Fail(Format(_("cannot write: {0}"), {Reason(err)}));

  const std::string name = real_.filename().string();
  {
    SignalsBlocked blocked;
    const int err = folder_.Rename(temporaryName_, name, replace_);
    if (err == EEXIST) throw TargetExists(Format(_("{0}: already exists"), {FileNameText(target_)}));
    if (err != 0) Fail(Format(replace_ ? _("cannot replace: {0}") : _("cannot create: {0}"), {Reason(err)}));
    committed_ = true;
    UnregisterTemporaryFile(slot_);
    slot_ = -1;
  }
  file_.Close();
  // The new name is only durable once the folder reaches the disk; the file is complete either
  // way, so a failure here is not worth reporting.
  folder_.Sync();
  folder_.Close();
}

void WriteFileAtomically(const fs::path& target, const std::function<void(const fs::path&)>& write,
                         bool replaceExisting) {
  AtomicFile file(target, replaceExisting);
  write(file.InPlace() ? target : file.Temporary());
  file.Commit();
}

}  // namespace teochew
