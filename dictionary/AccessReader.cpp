#include "AccessReader.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "ExecutablePath.h"
#include "FileName.h"
#include "Messages.h"
#include "ReadProtocol.h"
#include "Signals.h"
#include "Text.h"

namespace teochew {

namespace rp = readprotocol;

struct AccessReader::Impl {
  enum class State { Idle, Open, Rows, Failed };

  std::filesystem::path program;
  std::string noProgram;  // why there is no reading program, when there is none
  ChildLimits limits;
  std::string name;  // quoted, for messages

  std::optional<ChildProcess> child;
  rp::FrameReader frames;
  std::vector<char> chunk = std::vector<char>(64 * 1024);
  State state = State::Idle;
  bool atEnd = true;
  Entry current;
  std::string missingColumn;
  std::uint64_t rowsSeen = 0;
  std::uint64_t rowsDeclared = 0;  // as the reading process says the table records them
  std::uint64_t fileBytes = 0;

  [[noreturn]] void Fail(const std::string& message) {
    if (child) child->Stop();
    state = State::Failed;
    throw DictionaryError(message);
  }

  [[noreturn]] void FailUnreadable(const std::string& why) {
    Fail(Format(_("error reading the dictionary {0}: the file is damaged or cannot be read ({1})"), {name, why}));
  }

  [[noreturn]] void FailMalformed() { FailUnreadable(_("the reading process sent back malformed data")); }

  [[noreturn]] void FailWith(const rp::Frame& failure) {
    const std::string detail = TrDetail(failure.text);  // made in the reading process
    switch (failure.kind) {
      case rp::FailureKind::NotFound:
        Fail(Format(_("cannot open the dictionary {0}: the file does not exist"), {name}));
      case rp::FailureKind::NoPermission:
        Fail(Format(_("cannot open the dictionary {0}: no permission to read it"), {name}));
      case rp::FailureKind::IsDirectory:
        Fail(Format(_("cannot open the dictionary {0}: it is a folder, not a file"), {name}));
      case rp::FailureKind::NotRegularFile:
        Fail(Format(_("cannot open the dictionary {0}: not a regular file"), {name}));
      case rp::FailureKind::NotAccess:
        Fail(Format(_("cannot open the dictionary {0}: not an Access database, or the file is damaged"), {name}));
      case rp::FailureKind::NoTable:
        Fail(Format(_("the dictionary {0} has no table Data"), {name}));
      case rp::FailureKind::Damaged:
        Fail(Format(_("error reading the dictionary {0}: the file is damaged ({1})"), {name, detail}));
      case rp::FailureKind::Unsupported:
        Fail(Format(_("error reading the dictionary {0}: {1}"), {name, detail}));
      case rp::FailureKind::Io:
        Fail(Format(_("cannot open the dictionary {0}: {1}"), {name, detail}));
    }
    FailMalformed();
  }

  // The reading process stopped sending before its last frame: say how it ended.
  [[noreturn]] void FailEnded() {
    const ChildExit ended = child->Wait();
    if (IsCpuTimeLimitSignal(ended.signal)) FailUnreadable(_("the reading process went over its CPU time limit"));
    if (IsKillSignal(ended.signal))
      FailUnreadable(ended.killedByUs ? _("the reading process stopped answering")
                                      : _("the reading process was killed, perhaps over its time or memory limit"));
    if (ended.signal != 0)
      FailUnreadable(Format(_("the reading process ended by signal {0}"), {SignalName(ended.signal)}));
    if (ended.exited && ended.code != 0)
      FailUnreadable(Format(_("the reading process failed with exit status {0}"), {std::to_string(ended.code)}));
    FailUnreadable(_("the reading process did not send back a whole result"));
  }

  rp::Frame NextFrame() {
    for (;;) {
      try {
        if (std::optional<rp::Frame> frame = frames.Next()) return std::move(*frame);
      } catch (const rp::MalformedFrame&) {
        FailMalformed();
      } catch (const rp::TextOverLimit&) {
        FailUnreadable(_("the reading process sent back more text than the file's size can hold"));
      }
      std::size_t received = 0;
      switch (child->Read(chunk.data(), chunk.size(), received)) {
        case ChildProcess::ReadStatus::Data:
          frames.Feed(chunk.data(), received);
          break;
        case ChildProcess::ReadStatus::EndOfStream:
          FailEnded();
        case ChildProcess::ReadStatus::Silent:
          FailUnreadable(Format(_("the reading process did not answer for {0} s"), {std::to_string(limits.silence.count() / 1000)}));
      }
    }
  }

  // Moves the cursor onto the next row, or past the last one.
  void Fetch() {
    rp::Frame frame = NextFrame();
    switch (frame.tag) {
      case rp::Tag::Row:
        if (rowsSeen >= rowsDeclared)
          FailUnreadable(Format(_("the reading process sent back more rows than the {0} that table Data records"),
                                {std::to_string(rowsDeclared)}));
        // The core relies on well-formed UTF-8; our reading process never sends anything else.
        if (FindInvalidUtf8(frame.entry.cname) || FindInvalidUtf8(frame.entry.pname))
          FailMalformed();
        current = std::move(frame.entry);
        ++rowsSeen;
        atEnd = false;
        return;
      case rp::Tag::MissingColumn:
        if (rowsSeen != 0 || (frame.text != "CName" && frame.text != "PName")) FailMalformed();
        missingColumn = std::move(frame.text);
        atEnd = false;
        child->Stop();  // it has nothing more to say
        return;
      case rp::Tag::End:
        if (frame.count != rowsSeen) FailMalformed();
        atEnd = true;
        child->Stop();
        return;
      case rp::Tag::Failure:
        FailWith(frame);
      default:
        FailMalformed();
    }
  }

  rp::Frame Expect(rp::Tag tag) {
    rp::Frame frame = NextFrame();
    if (frame.tag == rp::Tag::Failure) FailWith(frame);
    if (frame.tag != tag) FailMalformed();
    return frame;
  }

  void Require(State wanted, const char* operation) const {
    if (state != wanted)
      throw std::logic_error(std::string("AccessReader::") + operation + " called out of order");
  }
};

namespace {

// The reading program beside this one, or nothing (with the reason) when the system cannot say
// where this one is: OpenDictionary then reports it.
std::filesystem::path ReadingProgramOrNothing(std::string& reason) {
  try {
    return AccessReader::DefaultReadingProgram();
  } catch (const ExecutableNotFound& e) {
    reason = Format(_("cannot find the folder of this program, where it keeps its reading program ({0})"), {e.what()});
    return {};
  }
}

// What the reading process may send about a file of `bytes` bytes. Every stored form of a value
// takes at least a quarter of the UTF-8 it becomes (text: one byte for up to three; a number of
// 8 bytes: 24 characters at most; a yes/no value: "False" from a row of at least 5 bytes); the
// rest allows for small files.
constexpr std::uint64_t kTextPerFileByte = 4;
constexpr std::uint64_t kTextAllowance = 64 * 1024;
// A missing column's name, a failure's detail.
constexpr std::uint64_t kOtherTextBytes = 64 * 1024;

}  // namespace

AccessReader::AccessReader(std::filesystem::path database)
    : database_(std::move(database)), impl_(std::make_unique<Impl>()) {
  impl_->program = ReadingProgramOrNothing(impl_->noProgram);
  impl_->name = QuotedFileName(database_);
}

AccessReader::AccessReader(std::filesystem::path database, std::filesystem::path readingProgram,
                           ChildLimits limits)
    : database_(std::move(database)), impl_(std::make_unique<Impl>()) {
  impl_->program = std::move(readingProgram);
  impl_->limits = limits;
  impl_->name = QuotedFileName(database_);
}

AccessReader::~AccessReader() = default;  // the ChildProcess kills and reaps

std::filesystem::path AccessReader::DefaultReadingProgram() {
  return ExecutableDirectory() / "teochew-mdb-read";
}

void AccessReader::OpenDictionary() {
  Impl& m = *impl_;
  m.child.reset();
  m.frames = {};
  m.state = Impl::State::Idle;
  m.atEnd = true;
  m.rowsSeen = 0;
  m.rowsDeclared = 0;
  m.missingColumn.clear();
  if (m.program.empty()) {
    m.state = Impl::State::Failed;
    throw DictionaryError(
        Format(_("cannot read the dictionary {0}: the reading program teochew-mdb-read cannot be found ({1})"),
               {m.name, m.noProgram}));
  }
  // The parent bounds what it takes in by the size of the file, whatever the process sends.
  std::error_code sizeError;
  const std::uintmax_t size = std::filesystem::file_size(database_, sizeError);
  m.fileBytes = sizeError ? 0 : static_cast<std::uint64_t>(size);
  m.frames.LimitText(m.fileBytes * kTextPerFileByte + kTextAllowance, kOtherTextBytes);
  try {
    // With --parent-pid the reading process asks the kernel to kill it when its parent goes
    // (PR_SET_PDEATHSIG), so even a caller killed outright leaves no reading process behind.
    // The kernel ties that to the thread that started it: readers run on the thread that owns
    // them (the window's UI thread, a tool's main thread), which outlives every run.
    m.child.emplace(m.program,
                    std::vector<std::string>{"--fd", std::to_string(ChildProcess::kChannelFd),
                                             "--parent-pid", std::to_string(CurrentProcessId()), "--",
                                             database_.string()},
                    m.limits);
  } catch (const std::system_error& e) {
    m.state = Impl::State::Failed;
    throw DictionaryError(Format(_("cannot read the dictionary {0}: cannot start the reading program {1} ({2})"),
                                 {m.name, QuotedFileName(m.program), e.code().message()}));
  }
  m.Expect(rp::Tag::Opened);
  m.state = Impl::State::Open;
}

void AccessReader::OpenRows() {
  Impl& m = *impl_;
  m.Require(Impl::State::Open, "OpenRows");
  m.rowsDeclared = m.Expect(rp::Tag::RowsOpened).count;
  // Every row of a table takes more than one byte of its file.
  if (m.rowsDeclared > m.fileBytes)
    m.FailUnreadable(Format(_("table Data records {0} rows, more than the file can hold"), {std::to_string(m.rowsDeclared)}));
  m.Fetch();
  m.state = Impl::State::Rows;
}

bool AccessReader::AtEnd() {
  impl_->Require(Impl::State::Rows, "AtEnd");
  return impl_->atEnd;
}

Entry AccessReader::ReadEntry() {
  Impl& m = *impl_;
  m.Require(Impl::State::Rows, "ReadEntry");
  if (!m.missingColumn.empty())
    m.Fail(Format(_("the dictionary {0}: table Data has no column {1}"), {m.name, m.missingColumn}));
  if (m.atEnd) throw std::logic_error("AccessReader::ReadEntry called past the last row");
  return m.current;
}

void AccessReader::Advance() {
  Impl& m = *impl_;
  m.Require(Impl::State::Rows, "Advance");
  if (!m.missingColumn.empty())
    m.Fail(Format(_("the dictionary {0}: table Data has no column {1}"), {m.name, m.missingColumn}));
  if (m.atEnd) throw std::logic_error("AccessReader::Advance called past the last row");
  m.Fetch();
}

void AccessReader::CloseRows() {
  Impl& m = *impl_;
  m.Require(Impl::State::Rows, "CloseRows");
  if (!m.atEnd && m.child) m.child->Stop();
  m.state = Impl::State::Open;
}

void AccessReader::CloseDictionary() {
  Impl& m = *impl_;
  if (m.child) m.child->Stop();
  m.child.reset();
  m.state = Impl::State::Idle;
}

void AccessReader::ReleaseRows() noexcept {}

}  // namespace teochew
