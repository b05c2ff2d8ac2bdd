#include "ToolSupport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <exception>
#include <new>

#include "AtomicFile.h"
#include "Messages.h"

namespace teochew {

namespace {

// Messages go out as one line even when a file name or a value holds a line break.
std::string OneLine(std::string_view message) {
  std::string out;
  for (const char c : message) {
    if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else
      out.push_back(c);
  }
  return out;
}

void Complain(std::string_view program, std::string_view message) {
  const std::string line = std::string(program) + ": " + OneLine(message) + "\n";
  // Nothing more can be done if standard error is gone too.
  [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, line.data(), line.size());
}

}  // namespace

std::string ReadAllFrom(int fd, const std::string& label, std::uint64_t maxBytes) {
  std::string content;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
      static_cast<std::uint64_t>(st.st_size) <= maxBytes)
    content.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) return content;
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error(Format(_("{0}: cannot read: {1}"), {label, std::strerror(errno)}));
    }
    if (static_cast<std::uint64_t>(n) > maxBytes - content.size())
      throw InputTooLarge(Format(_("{0}: longer than {1} bytes"), {label, std::to_string(maxBytes)}));
    content.append(buffer, static_cast<std::size_t>(n));
  }
}

std::string ReadInputFile(const std::string& path, std::uint64_t maxBytes) {
  if (path == "-") return ReadAllFrom(STDIN_FILENO, _("standard input"), maxBytes);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error(Format(_("{0}: cannot open: {1}"), {path, std::strerror(errno)}));
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    throw std::runtime_error(Format(_("{0}: is a directory"), {path}));
  }
  try {
    std::string content = ReadAllFrom(fd, path, maxBytes);
    ::close(fd);
    return content;
  } catch (...) {
    ::close(fd);
    throw;
  }
}

std::uint64_t ParseByteCount(std::string_view text, std::string_view option) {
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  const std::string_view suffix(end, static_cast<std::size_t>(text.data() + text.size() - end));
  int shift = 0;
  if (suffix == "K" || suffix == "k") shift = 10;
  else if (suffix == "M" || suffix == "m") shift = 20;
  else if (suffix == "G" || suffix == "g") shift = 30;
  else if (!suffix.empty()) shift = -1;
  if (ec != std::errc() || shift < 0 || text.empty() || text[0] == '+' || text[0] == '-')
    throw UsageError(Format(_("{0} needs a number of bytes, such as 1000000 or 200M; got '{1}'"), {option, text}));
  if (shift > 0 && value > (~std::uint64_t{0} >> shift))
    throw UsageError(Format(_("{0} {1} is too large"), {option, text}));
  return value << shift;
}

bool SameRegularFile(const std::string& input, const std::string& output) {
  struct stat in {}, out {};
  const int got = input == "-" ? ::fstat(STDIN_FILENO, &in) : ::stat(input.c_str(), &in);
  if (got != 0 || ::stat(output.c_str(), &out) != 0) return false;
  return S_ISREG(in.st_mode) && S_ISREG(out.st_mode) && in.st_dev == out.st_dev &&
         in.st_ino == out.st_ino;
}

void WriteAllTo(int fd, std::string_view bytes, const std::string& label) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error(Format(_("{0}: cannot write: {1}"), {label, std::strerror(errno)}));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void WriteStandardOutput(std::string_view bytes) { WriteAllTo(STDOUT_FILENO, bytes, _("standard output")); }

int RunTool(std::string_view program, int argc, char** argv, int (*run)(int, char**)) {
  InitMessages();
  RemoveTemporaryFilesOnSignals();
  try {
    return run(argc, argv);
  } catch (const UsageError& e) {
    Complain(program, Format(_("{0}; try '{1} --help'"), {e.what(), program}));
    return 2;
  } catch (const std::bad_alloc&) {
    Complain(program, _("out of memory"));
    return 1;
  } catch (const std::exception& e) {
    Complain(program, e.what());
    return 1;
  }
}

}  // namespace teochew
