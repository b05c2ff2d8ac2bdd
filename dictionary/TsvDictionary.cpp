#include "TsvDictionary.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include "Messages.h"

namespace teochew {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string FileLabel(const std::string& fileName) { return Format(_("the dictionary file “{0}”"), {fileName}); }

[[noreturn]] void FailAtLine(const std::string& fileName, std::size_t line,
                             const std::string& where, const std::string& what) {
  throw DictionaryError(Format(_("{0}, line {1}{2}: {3}"), {FileLabel(fileName), std::to_string(line), where, what}));
}

// Column of a byte in a well-formed line, counted in characters from 1, as an editor shows it.
std::size_t CharacterColumn(std::string_view line, std::size_t byte) {
  std::size_t column = 1;
  for (std::size_t i = 0; i < byte && i < line.size(); ++i)
    if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) ++column;
  return column;
}

std::string ColumnLabel(std::string_view line, std::size_t byte) {
  return Format(_(", column {0}"), {std::to_string(CharacterColumn(line, byte))});
}

// The whole UTF-8 character that starts at `byte` (the line is well-formed).
std::string_view CharacterAt(std::string_view line, std::size_t byte) {
  std::size_t end = byte + 1;
  while (end < line.size() && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80) ++end;
  return line.substr(byte, end - byte);
}

struct Field {
  Text value;
  bool null = false;
};

// `field` starts at byte `offset` of `line`; both are only used to place errors.
Field UnescapeField(std::string_view field, std::size_t offset, std::string_view line,
                    const std::string& fileName, std::size_t lineNumber) {
  Field out;
  if (field == "\\N") {
    out.null = true;
    return out;
  }
  if (field.find('\\') == std::string_view::npos) {
    out.value.assign(field);
    return out;
  }
  out.value.reserve(field.size());
  for (std::size_t i = 0; i < field.size(); ++i) {
    const char c = field[i];
    if (c != '\\') {
      out.value.push_back(c);
      continue;
    }
    if (i + 1 == field.size())
      FailAtLine(fileName, lineNumber, ColumnLabel(line, offset + i),
                 _("a backslash at the end of a field escapes nothing (a backslash itself is written \\\\)"));
    switch (field[i + 1]) {
      case 't': out.value.push_back('\t'); break;
      case 'n': out.value.push_back('\n'); break;
      case 'r': out.value.push_back('\r'); break;
      case '\\': out.value.push_back('\\'); break;
      default:
        FailAtLine(fileName, lineNumber, ColumnLabel(line, offset + i),
                   Format(_("invalid escape “\\{0}” (only \\t, \\n, \\r, \\\\, or \\N as a whole field for a null value)"), {CharacterAt(field, i + 1)}));
    }
    ++i;
  }
  return out;
}

Entry ParseLine(std::string_view line, const std::string& fileName, std::size_t lineNumber) {
  if (auto bad = FindInvalidUtf8(line))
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

  Field pname = UnescapeField(line.substr(0, tab), 0, line, fileName, lineNumber);
  Field cname = UnescapeField(line.substr(tab + 1), tab + 1, line, fileName, lineNumber);
  Entry entry;
  entry.pname = std::move(pname.value);
  entry.pnameNull = pname.null;
  entry.cname = std::move(cname.value);
  entry.cnameNull = cname.null;
  return entry;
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
  std::size_t pos = content.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
  std::size_t lineNumber = 0;
  // A line feed ends a line; whatever follows the last one (if anything) is the last line.
  while (pos < content.size()) {
    ++lineNumber;
    const std::size_t lf = content.find('\n', pos);
    const std::size_t end = lf == std::string_view::npos ? content.size() : lf;
    std::string_view line = content.substr(pos, end - pos);
    pos = lf == std::string_view::npos ? content.size() : lf + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    entries.push_back(ParseLine(line, fileName, lineNumber));
  }
  return entries;
}

std::vector<Entry> ReadTsvFile(const std::filesystem::path& file, std::uint64_t maxBytes) {
  const std::string name = file.string();
  errno = 0;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(file.c_str(), "rb"), &std::fclose);
  if (!in) throw DictionaryError(Format(_("{0}: {1}"), {FileLabel(name), ReadFailure(errno)}));
  std::string content;
  char buffer[1 << 16];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, in.get())) > 0) {
    if (got > maxBytes - content.size())
      throw DictionaryTooLarge(Format(_("{0}: longer than {1} bytes"), {FileLabel(name), std::to_string(maxBytes)}));
    content.append(buffer, got);
  }
  if (std::ferror(in.get())) throw DictionaryError(Format(_("{0}: {1}"), {FileLabel(name), ReadFailure(errno)}));
  return ParseTsv(content, name);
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
      entries.front().pname.starts_with(kByteOrderMark))
    return kByteOrderMark;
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
  entries_ = ReadTsvFile(file_);
  row_ = 0;
}

void TsvReader::OpenRows() { row_ = 0; }

bool TsvReader::AtEnd() { return row_ >= entries_.size(); }

Entry TsvReader::ReadEntry() {
  if (row_ >= entries_.size())
    throw DictionaryError(Format(_("{0}: every line has been read; there is no current line"), {FileLabel(file_.string())}));
  return entries_[row_];
}

void TsvReader::Advance() {
  if (row_ < entries_.size()) ++row_;
}

void TsvReader::CloseRows() {}

void TsvReader::CloseDictionary() {
  entries_.clear();
  entries_.shrink_to_fit();
  row_ = 0;
}

}  // namespace teochew
