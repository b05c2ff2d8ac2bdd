#include "Translate.h"

#include <cstdint>
#include <optional>
#include <vector>

#include "Utf8.h"

namespace teochew {

namespace {

// The characters that the text can hold at some point of the translation: at first those of the
// source; an entry can only change the text when every character of its pattern is among them
// (a well-formed pattern occurs in well-formed text only on whole characters), and then the
// characters of its replacement join them. The entries that can never change the text are
// left out before the index is built: for a short text and a large dictionary, nearly all.
//
// Works only while the source and the entries are well-formed UTF-8; from the first entry that
// is not, every entry is kept (those left out before could not change the text either way).
// Finding the characters checks each byte of the source and of the entries: what it found is
// told by WellFormed, so that the bytes are not checked a second time.
class UsableEntries {
 public:
  // A source longer than this keeps every entry: finding its characters costs more than
  // indexing the entries it would leave out, most of which such a text uses anyway.
  static constexpr std::size_t kLongestSource = std::size_t{1} << 20;

  // Whether the source is known to be well-formed (checked at the edge) or is checked here.
  enum class Source { Checked, Unchecked };

  UsableEntries(std::string_view source, Source known) {
    if (source.size() > kLongestSource) return;
    if (known == Source::Unchecked && FindInvalidUtf8(source)) {
      wellFormed_ = false;
      return;
    }
    present_.assign(kWords, 0);
    Add(source);
    active_ = true;
  }

  // After every entry has been offered: true when the source and all the entries are known to
  // be well-formed UTF-8, false when one of them is not, nothing when they were not all looked at
  // (a long source).
  std::optional<bool> WellFormed() const {
    if (!wellFormed_) return false;
    if (!active_) return std::nullopt;
    return true;
  }

  bool Usable(const Entry& entry) {
    if (!active_) return true;
    const auto* p = reinterpret_cast<const unsigned char*>(entry.pname.data());
    const auto* end = p + entry.pname.size();
    bool usable = true;
    while (p < end) {
      const std::uint32_t c = DecodeNextCheckedCharacter(p, end);
      if (c == kNotACharacter) return Stop();
      if ((present_[c >> 6] >> (c & 63) & 1) == 0) usable = false;
    }
    // The replacement is checked even for an entry left out: any entry that is not UTF-8 ends
    // the leaving out, as the engine then reads the text byte by byte.
    p = reinterpret_cast<const unsigned char*>(entry.cname.data());
    end = p + entry.cname.size();
    if (!usable) return FindInvalidUtf8(entry.cname) ? Stop() : false;
    while (p < end) {
      const std::uint32_t c = DecodeNextCheckedCharacter(p, end);
      if (c == kNotACharacter) return Stop();
      present_[c >> 6] |= std::uint64_t{1} << (c & 63);
    }
    return true;
  }

 private:
  static constexpr char32_t kCharacters = 0x110000;
  static constexpr std::size_t kWords = kCharacters / 64;

  // An entry that is not UTF-8: every entry from here on is kept.
  bool Stop() {
    active_ = false;
    wellFormed_ = false;
    return true;
  }

  // Adds the characters of well-formed text. (Other bytes would never take it past the table's
  // end: a value above U+10FFFF is passed over.)
  void Add(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
      const DecodedCharacter c = DecodeCharacter(text, at);
      if (c.codePoint < kCharacters) present_[c.codePoint >> 6] |= std::uint64_t{1} << (c.codePoint & 63);
      at += c.length;
    }
  }

  bool active_ = false;
  bool wellFormed_ = true;
  std::vector<std::uint64_t> present_;
};

// The entries of the open dictionary that `keep` accepts, in row order. Entries with an empty
// pattern change nothing and are left out.
template <class Keep>
std::vector<Entry> WalkRows(DictionaryReader& reader, Keep keep) {
  return ReadRows(reader, [&](const Entry& entry) { return !entry.pname.empty() && keep(entry); });
}

}  // namespace

std::vector<Entry> ReadEntries(DictionaryReader& reader) {
  reader.OpenDictionary();
  std::vector<Entry> entries = WalkRows(reader, [](const Entry&) { return true; });
  reader.CloseDictionary();
  return entries;
}

std::vector<Entry> ReadEntriesFor(DictionaryReader& reader, std::string_view source) {
  UsableEntries usable(source, UsableEntries::Source::Checked);
  reader.OpenDictionary();
  std::vector<Entry> entries = WalkRows(reader, [&](const Entry& e) { return usable.Usable(e); });
  reader.CloseDictionary();
  return entries;
}

void Translate(std::string_view source, DictionaryReader& reader, const ResultSink& sink,
               const TranslateOptions& options) {
  reader.OpenDictionary();
  Text result;
  {
    // Entries are collected in row order and applied together: the result is the same as
    // applying each in turn, at a fraction of the work.
    UsableEntries usable(source, UsableEntries::Source::Unchecked);
    const std::vector<Entry> entries = WalkRows(reader, [&](const Entry& e) { return usable.Usable(e); });
    // Bytes that the leaving out has checked already are not checked again.
    const std::optional<bool> wellFormed = usable.WellFormed();
    if (!wellFormed) result = ApplyEntriesToAnyText(source, entries, options.limits);
    else if (*wellFormed) result = ApplyEntries(source, entries, options.limits);
    else result = ApplyOneByOne(source, entries, options.limits);
  }
  sink(result);
  reader.CloseDictionary();
}

}  // namespace teochew
