#include "Translate.h"

#include <cstdint>
#include <vector>

namespace teochew {

namespace {

// Releases the row cursor however the run ends.
class RowsGuard {
 public:
  explicit RowsGuard(DictionaryReader& reader) : reader_(reader) {}
  ~RowsGuard() { reader_.ReleaseRows(); }
  RowsGuard(const RowsGuard&) = delete;
  RowsGuard& operator=(const RowsGuard&) = delete;

 private:
  DictionaryReader& reader_;
};

// Reads one character of well-formed UTF-8.
std::uint32_t NextCharacter(const unsigned char*& p) {
  const std::uint32_t c = *p;
  if (c < 0x80) {
    ++p;
    return c;
  }
  if (c < 0xE0) {
    const std::uint32_t cp = ((c & 0x1F) << 6) | (p[1] & 0x3F);
    p += 2;
    return cp;
  }
  if (c < 0xF0) {
    const std::uint32_t cp = ((c & 0x0F) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3F);
    p += 3;
    return cp;
  }
  const std::uint32_t cp = ((c & 0x07) << 18) | ((p[1] & 0x3Fu) << 12) | ((p[2] & 0x3Fu) << 6) | (p[3] & 0x3F);
  p += 4;
  return cp;
}

}  // namespace

// The characters that the text can hold at some point of the translation: at first those of the
// source; an entry can only change the text when every character of its pattern is among them
// (a well-formed pattern occurs in well-formed text only on whole characters), and then the
// characters of its replacement join them. The entries that can never change the text are
// left out before the index is built: for a short text and a large dictionary, nearly all.
//
// Works only while the source and the entries are well-formed UTF-8; from the first entry that
// is not, every entry is kept (those left out before could not change the text either way).
class UsableEntries {
 public:
  // A source longer than this keeps every entry: finding its characters costs more than
  // indexing the entries it would leave out, most of which such a text uses anyway.
  static constexpr std::size_t kLongestSource = std::size_t{1} << 20;

  explicit UsableEntries(std::string_view source) {
    if (source.size() > kLongestSource || FindInvalidUtf8(source)) return;
    present_.assign(kWords, 0);
    Add(source);
    active_ = true;
  }

  bool Usable(const Entry& entry) {
    if (!active_) return true;
    if (FindInvalidUtf8(entry.pname) || FindInvalidUtf8(entry.cname)) {
      active_ = false;
      return true;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(entry.pname.data());
    const auto* end = p + entry.pname.size();
    while (p < end) {
      const std::uint32_t c = NextCharacter(p);
      if ((present_[c >> 6] >> (c & 63) & 1) == 0) return false;
    }
    Add(entry.cname);
    return true;
  }

 private:
  static constexpr std::size_t kWords = 0x110000 / 64;

  void Add(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
      const std::uint32_t c = NextCharacter(p);
      present_[c >> 6] |= std::uint64_t{1} << (c & 63);
    }
  }

  bool active_ = false;
  std::vector<std::uint64_t> present_;
};

void Translate(std::string_view source, DictionaryReader& reader, const ResultSink& sink,
               const TranslateOptions& options) {
  reader.OpenDictionary();
  Text result;
  {
    RowsGuard rows(reader);
    reader.OpenRows();
    // Entries are collected in row order and applied together: the result is the same as
    // applying each in turn, at a fraction of the work.
    UsableEntries usable(source);
    std::vector<Entry> entries;
    while (!reader.AtEnd()) {
      Entry entry = reader.ReadEntry();
      if (!entry.pname.empty() && usable.Usable(entry)) entries.push_back(std::move(entry));
      reader.Advance();
    }
    reader.CloseRows();
    result = ApplyEntries(source, entries, options.limits);
  }
  sink(result);
  reader.CloseDictionary();
}

}  // namespace teochew
