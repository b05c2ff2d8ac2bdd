/*
 * Shared plumbing for the command-line tools: standard input read up to a byte bound, whole
 * buffers written to standard output or error, byte counts with K/M/G suffixes parsed, and a test
 * for whether an output path is the input file. Read and write failures become std::runtime_error
 * with a translated message naming the stream. RunTool calls InitMessages and
 * RemoveTemporaryFilesOnSignals before `run`, then catches what escapes it and prints that as one
 * line through Complain.
 */
#include "ToolSupport.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <exception>
#include <new>

#include "AtomicFile.h"
#include "File.h"
#include "FileSystem.h"
#include "Messages.h"

namespace teochew {

namespace {

// Messages go out as one line even when a file name or a value holds a line break.
std::string OneLine(std::string_view message) {
  // Only LF and CR become the two characters backslash-n and backslash-r; tabs and other control
  // bytes pass through unchanged.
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
  File::Standard(StandardStream::Error).WriteAll(line);
}

// Everything that can be read from `file`; errors name `label`. Reading stops as soon as more
// than `maxBytes` have arrived (InputTooLarge), so an endless input such as /dev/zero ends too.
std::string ReadAllFrom(const File& file, const std::string& label, std::uint64_t maxBytes) {
  std::string content;
  FileStatus st;
  // The reserve is only a hint. It is skipped on a failed Status, a non-regular or empty file, or
  // a size over the bound, and the loop still reads until end of file.
  if (file.Status(st) == 0 && st.kind == FileKind::Regular && st.size > 0 && st.size <= maxBytes)
    content.reserve(static_cast<std::size_t>(st.size));
  char buffer[1 << 16];
  for (;;) {
    std::size_t n = 0;
    if (const int err = file.Read(buffer, sizeof buffer, n))
      throw std::runtime_error(Format(_("{0}: cannot read: {1}"), {label, std::strerror(err)}));
    if (n == 0) return content;
    // Written as a subtraction so it cannot overflow even when maxBytes is kNoInputBound, because
    // content.size() never exceeds maxBytes here. Example: with maxBytes 100 and 90 bytes held, a
    // read of 20 gives 20 > 10 and throws.
    if (n > maxBytes - content.size())
      throw InputTooLarge(Format(_("{0}: longer than {1} bytes"), {label, std::to_string(maxBytes)}));
    content.append(buffer, n);
  }
}

void WriteAllTo(const File& file, std::string_view bytes, const std::string& label) {
  if (const int err = file.WriteAll(bytes))
    throw std::runtime_error(Format(_("{0}: cannot write: {1}"), {label, std::strerror(err)}));
}

}  // namespace

std::string ReadStandardInput(std::uint64_t maxBytes) {
  return ReadAllFrom(File::Standard(StandardStream::Input), _("standard input"), maxBytes);
}

std::uint64_t ParseByteCount(std::string_view text, std::string_view option) {
  std::uint64_t value = 0;
  // from_chars stops at the first non-digit, and the rest must be empty or one suffix letter. For
  // "200M" the value is 200 and the shift 20, giving 209715200. Empty text, a sign, a bare "K" or
  // any other suffix is a UsageError.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  const std::string_view suffix(end, static_cast<std::size_t>(text.data() + text.size() - end));
  int shift = 0;
  if (suffix == "K" || suffix == "k") shift = 10;
  else if (suffix == "M" || suffix == "m") shift = 20;
  else if (suffix == "G" || suffix == "g") shift = 30;
  else if (!suffix.empty()) shift = -1;
  if (ec != std::errc() || shift < 0 || text.empty() || text[0] == '+' || text[0] == '-')
    throw UsageError(Format(_("{0} needs a number of bytes, such as 1000000 or 200M; got '{1}'"), {option, text}));
  // Checked before shifting so no high bits are lost: with G, any value above 2^34-1 is refused.
  if (shift > 0 && value > (~std::uint64_t{0} >> shift))
    throw UsageError(Format(_("{0} {1} is too large"), {option, text}));
  return value << shift;
}

bool SameRegularFile(const std::string& input, const std::string& output) {
  FileStatus in, out;
  const int got = input == "-" ? File::Standard(StandardStream::Input).Status(in) : PathStatus(input, in);
  if (got != 0 || PathStatus(output, out) != 0) return false;
  return in.kind == FileKind::Regular && out.kind == FileKind::Regular && in.SameFileAs(out);
}

void WriteStandardOutput(std::string_view bytes) {
  WriteAllTo(File::Standard(StandardStream::Output), bytes, _("standard output"));
}

void WriteStandardError(std::string_view bytes) {
  WriteAllTo(File::Standard(StandardStream::Error), bytes, _("standard error"));
}

int RunTool(std::string_view program, int argc, char** argv, int (*run)(int, char**)) {
  InitMessages();
  RemoveTemporaryFilesOnSignals();
  // UsageError is caught before std::exception, which would otherwise take it and lose the exit
  // status 2.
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
