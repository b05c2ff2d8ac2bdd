#include "ToolSupport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <new>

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

std::string ReadAllFrom(int fd, const std::string& label) {
  std::string content;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
    content.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) return content;
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error(Format(_("{0}: cannot read: {1}"), {label, std::strerror(errno)}));
    }
    content.append(buffer, static_cast<std::size_t>(n));
  }
}

std::string ReadInputFile(const std::string& path) {
  if (path == "-") return ReadAllFrom(STDIN_FILENO, _("standard input"));
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error(Format(_("{0}: cannot open: {1}"), {path, std::strerror(errno)}));
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    throw std::runtime_error(Format(_("{0}: is a directory"), {path}));
  }
  try {
    std::string content = ReadAllFrom(fd, path);
    ::close(fd);
    return content;
  } catch (...) {
    ::close(fd);
    throw;
  }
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
