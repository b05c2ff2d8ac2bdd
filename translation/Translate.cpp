#include "Translate.h"

#include <cstdint>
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
// Finding the characters checks the bytes it reads that were not checked where they came in;
// what it found is kept, so that the engine is chosen without checking them a second time.
class UsableEntries {
 public:
  // A source longer than this keeps every entry: finding its characters costs more than
  // indexing the entries it would leave out, most of which such a text uses anyway.
  static constexpr std::size_t kLongestSource = std::size_t{1} << 20;

  // `sourceChecked`, `entriesChecked`: known to be well-formed UTF-8, checked where they came in.
  UsableEntries(std::string_view source, bool sourceChecked, bool entriesChecked)
      : source_(sourceChecked ? Verdict::WellFormed : Verdict::Unknown),
        entries_(entriesChecked ? Verdict::WellFormed : Verdict::Unknown) {
    if (source.size() > kLongestSource) return;
    if (source_ == Verdict::Unknown) source_ = FindInvalidUtf8(source) ? Verdict::NotWellFormed : Verdict::WellFormed;
    if (source_ == Verdict::NotWellFormed) return;
    present_.assign(kWords, 0);
    Add(source);
    active_ = true;
    checkEntries_ = entries_ == Verdict::Unknown;
  }

  bool Usable(const Entry& entry) { return !active_ || (checkEntries_ ? Offer<true>(entry) : Offer<false>(entry)); }

  // Once every entry has been offered: whether `source` and `entries` (those kept) are all
  // well-formed UTF-8, checking only what was not checked before.
  bool AllWellFormed(std::string_view source, const std::vector<Entry>& entries) {
    if (source_ == Verdict::Unknown) source_ = FindInvalidUtf8(source) ? Verdict::NotWellFormed : Verdict::WellFormed;
    if (source_ == Verdict::NotWellFormed) return false;
    if (checkEntries_ && active_) entries_ = Verdict::WellFormed;  // each was checked when offered
    if (entries_ == Verdict::Unknown) entries_ = EntriesAreUtf8(entries) ? Verdict::WellFormed : Verdict::NotWellFormed;
    return entries_ == Verdict::WellFormed;
  }

 private:
  enum class Verdict { Unknown, WellFormed, NotWellFormed };
  static constexpr char32_t kCharacters = 0x110000;
  static constexpr std::size_t kWords = kCharacters / 64;

  // Whether `entry` can change the text, adding the characters of its replacement when it can;
  // with kCheck, an entry that is not UTF-8 ends the leaving out.
  template <bool kCheck>
  bool Offer(const Entry& entry) {
    bool usable = true;
    for (std::size_t at = 0; at < entry.pname.size();) {
      const char32_t c = Next<kCheck>(entry.pname, at);
      if (c == kNotACharacter) return Stop();
      if (c >= kCharacters || (present_[c >> 6] >> (c & 63) & 1) == 0) usable = false;
    }
    // The replacement is checked even for an entry left out: any entry that is not UTF-8 ends
    // the leaving out, as the engine then reads the text byte by byte.
    if (!usable) return kCheck && FindInvalidUtf8(entry.cname) ? Stop() : false;
    for (std::size_t at = 0; at < entry.cname.size();) {
      const char32_t c = Next<kCheck>(entry.cname, at);
      if (c == kNotACharacter) return Stop();
      if (c < kCharacters) present_[c >> 6] |= std::uint64_t{1} << (c & 63);
    }
    return true;
  }

  // The character of `text` at `at`, moving `at` past it; with kCheck, kNotACharacter where the
  // bytes are not UTF-8. Without, bytes that are not (which the edge let through by mistake)
  // never take it past the text's end.
  template <bool kCheck>
  static char32_t Next(std::string_view text, std::size_t& at) {
    if constexpr (kCheck) {
      const auto* p = reinterpret_cast<const unsigned char*>(text.data()) + at;
      const auto* begin = p;
      const char32_t c = DecodeNextCheckedCharacter(p, reinterpret_cast<const unsigned char*>(text.data()) + text.size());
      at += static_cast<std::size_t>(p - begin);
      return c;
    } else {
      const DecodedCharacter c = DecodeCharacter(text, at);
      at += c.length;
      return c.codePoint;
    }
  }

  // An entry that is not UTF-8: every entry from here on is kept.
  bool Stop() {
    active_ = false;
    entries_ = Verdict::NotWellFormed;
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

  Verdict source_;
  Verdict entries_;
  bool active_ = false;
  bool checkEntries_ = false;  // the entries are checked as they are offered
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
  std::vector<Entry> entries = ReadRows(reader);
  reader.CloseDictionary();
  std::erase_if(entries, [](const Entry& e) { return e.pname.empty(); });
  return entries;
}

std::vector<Entry> ReadEntriesFor(DictionaryReader& reader, std::string_view source) {
  UsableEntries usable(source, /*sourceChecked=*/true, reader.GivesCheckedText());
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
    UsableEntries usable(source, /*sourceChecked=*/false, reader.GivesCheckedText());
    const std::vector<Entry> entries = WalkRows(reader, [&](const Entry& e) { return usable.Usable(e); });
    // The engine takes well-formed UTF-8 only; the one-by-one way works on any bytes.
    result = usable.AllWellFormed(source, entries) ? ApplyEntries(source, entries, options.limits)
                                                   : ApplyOneByOne(source, entries, options.limits);
  }
  sink(result);
  reader.CloseDictionary();
}

}  // namespace teochew
