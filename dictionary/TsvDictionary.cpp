#include "TsvDictionary.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "File.h"
#include "FileName.h"
#include "Messages.h"
#include "Utf8.h"

namespace teochew {

namespace {

[[noreturn]] void FailAtLine(const std::string& fileName, std::size_t line,
                             const std::string& where, const std::string& what) {
  throw DictionaryError(Format(_("{0}, line {1}{2}: {3}"), {DictionaryFileLabel(fileName), std::to_string(line), where, what}));
}

// Column of a byte in a well-formed line, counted in characters from 1, as an editor shows it.
std::size_t CharacterColumn(std::string_view line, std::size_t byte) {
  std::size_t column = 1;
  for (std::size_t i = 0; i < byte && i < line.size(); ++i)
    if (!IsContinuationByte(static_cast<unsigned char>(line[i]))) ++column;
  return column;
}

std::string ColumnLabel(std::string_view line, std::size_t byte) {
  return Format(_(", column {0}"), {std::to_string(CharacterColumn(line, byte))});
}

// The whole UTF-8 character that starts at `byte` (the line is well-formed).
std::string_view CharacterAt(std::string_view line, std::size_t byte) {
  return line.substr(byte, SequenceLength(static_cast<unsigned char>(line[byte])));
}

// Checks the escapes of `field`, which starts at byte `offset` of `line`; both are only used to
// place errors.
void CheckField(std::string_view field, std::size_t offset, std::string_view line,
                const std::string& fileName, std::size_t lineNumber) {
  if (field == "\\N") return;
  for (std::size_t i = field.find('\\'); i != std::string_view::npos; i = field.find('\\', i + 2)) {
    if (i + 1 == field.size())
      FailAtLine(fileName, lineNumber, ColumnLabel(line, offset + i),
                 _("a backslash at the end of a field escapes nothing (a backslash itself is written \\\\)"));
    switch (field[i + 1]) {
      case 't':
      case 'n':
      case 'r':
      case '\\':
        break;
      default:
        FailAtLine(fileName, lineNumber, ColumnLabel(line, offset + i),
                   Format(_("invalid escape “\\{0}” (only \\t, \\n, \\r, \\\\, or \\N as a whole field for a null value)"), {CharacterAt(field, i + 1)}));
    }
  }
}

// Throws on the first fault of a line: bytes that are not UTF-8 (unless `utf8Known`: the line
// is known to be UTF-8), a raw carriage return, other than two fields, a bad escape.
void CheckLine(std::string_view line, const std::string& fileName, std::size_t lineNumber, bool utf8Known) {
  if (auto bad = utf8Known ? std::nullopt : FindInvalidUtf8(line))
    FailAtLine(fileName, lineNumber, Format(_(", byte {0}"), {std::to_string(*bad + 1)}),
               _("not valid UTF-8 text"));
  if (auto cr = line.find('\r'); cr != std::string_view::npos)
    FailAtLine(fileName, lineNumber, ColumnLabel(line, cr),
               _("a carriage return that is not escaped (in a value it is written \\r; a line ends with LF or CRLF)"));

  const std::size_t tab = line.find('\t');
  const std::size_t fields =
      tab == std::string_view::npos
          ? 1
          : 2 + static_cast<std::size_t>(std::count(line.begin() + tab + 1, line.end(), '\t'));
  if (fields != 2)
    FailAtLine(fileName, lineNumber, "",
               Format(_("two fields separated by a tab expected, {0} found"), {std::to_string(fields)}));
  CheckField(line.substr(0, tab), 0, line, fileName, lineNumber);
  CheckField(line.substr(tab + 1), tab + 1, line, fileName, lineNumber);
}

// The value of a checked field.
void Unescape(std::string_view field, Text& value, bool& null) {
  if (field == "\\N") {
    null = true;
    return;
  }
  std::size_t backslash = field.find('\\');
  if (backslash == std::string_view::npos) {
    value.assign(field);
    return;
  }
  value.reserve(field.size());
  value.assign(field.substr(0, backslash));
  for (std::size_t i = backslash; i < field.size(); ++i) {
    const char c = field[i];
    if (c != '\\') {
      value.push_back(c);
      continue;
    }
    switch (field[++i]) {
      case 't': value.push_back('\t'); break;
      case 'n': value.push_back('\n'); break;
      case 'r': value.push_back('\r'); break;
      default: value.push_back('\\'); break;
    }
  }
}

// The entry of a checked line.
Entry EntryOfLine(std::string_view line) {
  const std::size_t tab = line.find('\t');
  Entry entry;
  Unescape(line.substr(0, tab), entry.pname, entry.pnameNull);
  Unescape(line.substr(tab + 1), entry.cname, entry.cnameNull);
  return entry;
}

// Where the first line starts: after a byte-order mark, if there is one.
std::size_t FirstLine(std::string_view content) {
  return content.starts_with(kUtf8ByteOrderMark) ? kUtf8ByteOrderMark.size() : 0;
}

// The line that starts at `pos` (without its line end), and where the next one starts. A line
// feed ends a line; whatever follows the last one (if anything) is the last line.
std::string_view LineAt(std::string_view content, std::size_t pos, std::size_t& next) {
  const void* lf = std::memchr(content.data() + pos, '\n', content.size() - pos);
  const std::size_t end = lf == nullptr ? content.size() : static_cast<std::size_t>(static_cast<const char*>(lf) - content.data());
  next = lf == nullptr ? content.size() : end + 1;
  std::string_view line = content.substr(pos, end - pos);
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

// Checks the lines of content[begin, end), which end where a line ends, numbering them from
// `before` + 1; gives their number.
std::size_t CheckLines(std::string_view content, std::size_t begin, std::size_t end, const std::string& fileName,
                       std::size_t before) {
  // UTF-8 is checked for all the lines at once (a fast check on long texts): only where it
  // fails is it checked line by line, which finds the first fault of any kind.
  const bool utf8Known = !FindInvalidUtf8(content.substr(begin, end - begin));
  std::size_t lineNumber = before;
  for (std::size_t pos = begin, next; pos < end; pos = next)
    CheckLine(LineAt(content, pos, next), fileName, ++lineNumber, utf8Known);
  return lineNumber - before;
}

// Checks every line of a dictionary; gives the number of entries. A large file is checked in two
// halves at once, the second on a thread of its own; the fault reported is the first in the file,
// as when it is checked in one go.
std::size_t CheckContent(std::string_view content, const std::string& fileName) {
  constexpr std::size_t kHalvedBytes = std::size_t{1} << 18;
  const std::size_t first = FirstLine(content);
  const std::size_t middle = first + (content.size() - first) / 2;
  const void* lf = content.size() - first < kHalvedBytes
                       ? nullptr
                       : std::memchr(content.data() + middle, '\n', content.size() - middle);
  if (lf == nullptr) return CheckLines(content, first, content.size(), fileName, 0);
  const std::size_t split = static_cast<std::size_t>(static_cast<const char*>(lf) - content.data()) + 1;

  std::optional<std::size_t> secondLines;  // none after a fault (or when the check could not finish)
  std::thread helper;
  try {
    helper = std::thread([&] {
      try {
        secondLines = CheckLines(content, split, content.size(), fileName, 0);
      } catch (...) {
      }
    });
  } catch (const std::system_error&) {
    return CheckLines(content, first, content.size(), fileName, 0);  // no thread to be had
  }
  std::size_t firstLines = 0;
  try {
    firstLines = CheckLines(content, first, split, fileName, 0);
  } catch (...) {
    helper.join();
    throw;
  }
  helper.join();
  // After a fault in the second half, checking it again here reports the fault with its line number.
  return firstLines + (secondLines ? *secondLines : CheckLines(content, split, content.size(), fileName, firstLines));
}

std::string ReadFailure(int err) {
  switch (err) {
    case ENOENT: return _("the file does not exist");
    case EACCES: return _("no permission to read it");
    case EISDIR: return _("it is a folder, not a file");
    default: return Format(_("cannot read it ({0})"), {std::strerror(err)});
  }
}

void AppendField(std::string& out, const Text& value, bool null) {
  if (null) {
    out += "\\N";
    return;
  }
  if (value.find_first_of("\\\t\n\r") == Text::npos) {
    out += value;
    return;
  }
  for (const char c : value) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out.push_back(c);
    }
  }
}

}  // namespace

std::vector<Entry> ParseTsv(std::string_view content, const std::string& fileName) {
  std::vector<Entry> entries;
  entries.reserve(CheckContent(content, fileName));
  for (std::size_t pos = FirstLine(content), next; pos < content.size(); pos = next)
    entries.push_back(EntryOfLine(LineAt(content, pos, next)));
  return entries;
}

namespace {

// The whole content of a file, read with as few calls as its size allows; reading stops as soon
// as it passes `maxBytes`.
std::string ReadWholeFile(const std::filesystem::path& file, std::uint64_t maxBytes) {
  const std::string name = file.string();
  File in;
  if (const int err = in.OpenForReading(file)) throw DictionaryError(Format(_("{0}: {1}"), {DictionaryFileLabel(name), ReadFailure(err)}));
  FileStatus st;
  const bool regular = in.Status(st) == 0 && st.kind == FileKind::Regular;
  if (st.kind == FileKind::Directory)
    throw DictionaryError(Format(_("{0}: {1}"), {DictionaryFileLabel(name), ReadFailure(EISDIR)}));
  const auto tooLarge = [&] {
    return DictionaryTooLarge(Format(_("{0}: longer than {1} bytes"), {DictionaryFileLabel(name), std::to_string(maxBytes)}));
  };
  if (regular && st.size > maxBytes) throw tooLarge();
  std::string content;
  // One byte more than the size it has now, so that reading its end takes no second buffer.
  content.resize(regular && st.size > 0 ? static_cast<std::size_t>(st.size) + 1 : std::size_t{1} << 16);
  std::size_t size = 0;
  for (;;) {
    // Only a file that has grown since, or one whose size was not known, fills the buffer.
    if (size == content.size()) content.resize(2 * size);
    std::size_t got = 0;
    if (const int err = in.Read(content.data() + size, content.size() - size, got))
      throw DictionaryError(Format(_("{0}: {1}"), {DictionaryFileLabel(name), ReadFailure(err)}));
    if (got == 0) break;
    size += got;
    if (size > maxBytes) throw tooLarge();
  }
  content.resize(size);
  return content;
}

}  // namespace

std::vector<Entry> ReadTsvFile(const std::filesystem::path& file, std::uint64_t maxBytes) {
  return ParseTsv(ReadWholeFile(file, maxBytes), file.string());
}

namespace {

void AppendLine(std::string& out, const Entry& entry) {
  AppendField(out, entry.pname, entry.pnameNull);
  out.push_back('\t');
  AppendField(out, entry.cname, entry.cnameNull);
  out.push_back('\n');
}

// A reader drops one byte-order mark at the start of a file, so a first pattern that itself
// begins with U+FEFF needs one written before it to come back whole.
std::string_view Preamble(const std::vector<Entry>& entries) {
  if (!entries.empty() && !entries.front().pnameNull &&
      entries.front().pname.starts_with(kUtf8ByteOrderMark))
    return kUtf8ByteOrderMark;
  return {};
}

}  // namespace

std::string FormatTsv(const std::vector<Entry>& entries) {
  std::size_t size = 3;
  for (const Entry& e : entries) size += e.pname.size() + e.cname.size() + 6;
  std::string out;
  out.reserve(size);
  out += Preamble(entries);
  for (const Entry& e : entries) AppendLine(out, e);
  return out;
}

void WriteTsv(std::ostream& out, const std::vector<Entry>& entries) {
  std::string line(Preamble(entries));
  for (const Entry& e : entries) {
    AppendLine(line, e);
    out.write(line.data(), static_cast<std::streamsize>(line.size()));
    line.clear();
  }
}

TsvReader::TsvReader(std::filesystem::path file) : file_(std::move(file)) {}

void TsvReader::OpenDictionary() {
  // Every line is checked here, so that a fault anywhere fails the opening; the entries are
  // taken from the text one at a time as they are read.
  std::string content = ReadWholeFile(file_, ~std::uint64_t{0});
  rows_ = CheckContent(content, file_.string());
  content_ = std::move(content);
  OpenRows();
}

void TsvReader::OpenRows() {
  pos_ = next_ = FirstLine(content_);
  row_ = 0;
}

bool TsvReader::AtEnd() { return row_ >= rows_; }

Entry TsvReader::ReadEntry() {
  if (row_ >= rows_)
    throw DictionaryError(Format(_("{0}: every line has been read; there is no current line"), {DictionaryFileLabel(file_.string())}));
  return EntryOfLine(LineAt(content_, pos_, next_));
}

void TsvReader::Advance() {
  if (row_ >= rows_) return;
  if (next_ <= pos_) LineAt(content_, pos_, next_);  // the row was not read
  pos_ = next_;
  ++row_;
}

void TsvReader::CloseRows() {}

void TsvReader::CloseDictionary() {
  std::string().swap(content_);
  rows_ = row_ = pos_ = next_ = 0;
}

}  // namespace teochew
