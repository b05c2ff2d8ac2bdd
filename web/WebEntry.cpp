// The WebAssembly module behind the web page: the dictionary it holds, the translation and the
// TSV reading, called from JavaScript (web/src/worker.js, and the tests under node) through the
// plain C functions below. Text crosses the boundary as UTF-8 bytes in the module's memory.
//
// One module serves one worker, which calls it from one thread: the engine is given limits that
// keep it on the calling thread, since the page starts no threads.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "DictionaryReader.h"
#include "Engine.h"
#include "Entry.h"
#include "Messages.h"
#include "Text.h"
#include "TsvDictionary.h"

namespace {

using teochew::Entry;

// What the last call left for JavaScript to pick up.
struct State {
  std::vector<Entry> entries;
  // One bit per code point: does some pattern hold it? A character that no pattern holds can
  // be part of no match, so a text may be cut before it and translated piece by piece.
  std::vector<bool> inPattern = std::vector<bool>(0x110000, false);
  // A pattern that is not UTF-8 (possible in an Access file written elsewhere, or in a test) may
  // match bytes inside any character: then no place is safe to cut.
  bool cuttable = true;
  std::string result;
  std::string error;
};

State& Current() {
  static State state;
  return state;
}

enum Status : int {
  kOk = 0,
  kDictionaryError = 1,  // the dictionary cannot be read; error() says which line and why
  kTooLarge = 2,         // the text would grow past the limit
  kFailed = 3,           // anything else (out of memory); error() says what
};

teochew::ApplyLimits Limits(double maxOutputBytes) {
  teochew::ApplyLimits limits;
  if (maxOutputBytes >= 0 && maxOutputBytes < static_cast<double>(std::numeric_limits<std::size_t>::max()))
    limits.maxOutputBytes = static_cast<std::size_t>(maxOutputBytes);
  // The engine would use threads for a long source; the page has none to give it.
  limits.parallelSourceBytes = std::numeric_limits<std::size_t>::max();
  return limits;
}

// Decodes one well-formed UTF-8 character at `i`, returning its code point and moving `i` past
// it; a byte that starts no well-formed character counts as a code point of its own (above the
// range of characters) and is never a place to cut.
std::uint32_t NextCodePoint(std::string_view s, std::size_t& i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b = byte(i);
  std::size_t length = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
  if (length == 0 || i + length > s.size() || teochew::FindInvalidUtf8(s.substr(i, length))) {
    ++i;
    return 0xFFFFFFFF;
  }
  std::uint32_t cp = length == 1 ? b : length == 2 ? (b & 0x1F) : length == 3 ? (b & 0x0F) : (b & 0x07);
  for (std::size_t k = 1; k < length; ++k) cp = (cp << 6) | (byte(i + k) & 0x3F);
  i += length;
  return cp;
}

int Adopt(std::vector<Entry> entries) {
  State& state = Current();
  std::vector<bool> inPattern(0x110000, false);
  bool cuttable = true;
  for (const Entry& e : entries) {
    if (teochew::FindInvalidUtf8(e.pname)) cuttable = false;
    std::size_t i = 0;
    while (i < e.pname.size()) {
      const std::uint32_t cp = NextCodePoint(e.pname, i);
      if (cp < inPattern.size()) inPattern[cp] = true;
    }
  }
  state.entries = std::move(entries);
  state.inPattern = std::move(inPattern);
  state.cuttable = cuttable;
  return kOk;
}

template <class Work>
int Guarded(Work work) {
  State& state = Current();
  state.error.clear();
  // The page speaks Chinese, as the window does.
  static const bool chinese = teochew::UseChineseMessages();
  (void)chinese;
  try {
    return work();
  } catch (const teochew::DictionaryError& e) {
    state.error = e.what();
    return kDictionaryError;
  } catch (const teochew::OutputTooLarge& e) {
    state.error = e.what();
    return kTooLarge;
  } catch (const std::bad_alloc&) {
    state.error = "out of memory";
    return kFailed;
  } catch (const std::exception& e) {
    state.error = e.what();
    return kFailed;
  }
}

std::uint32_t ReadU32(const unsigned char* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

}  // namespace

extern "C" {

// Makes the dictionary the entries of a TSV file's content; `name` (UTF-8, NUL-terminated) names
// the file in error messages. On an error the dictionary held before stays.
int teochew_load_tsv(const char* data, std::size_t size, const char* name) {
  return Guarded([&] { return Adopt(teochew::ParseTsv(std::string_view(data, size), name)); });
}

// Makes the dictionary the rows of an Access table read in JavaScript, packed in row order as:
// a flags byte (1: PName is null, 2: CName is null), the PName's length as four bytes (least
// significant first) and its UTF-8 bytes, then the same for CName.
int teochew_load_rows(const unsigned char* data, std::size_t size) {
  return Guarded([&] {
    std::vector<Entry> entries;
    std::size_t at = 0;
    const auto field = [&](Entry& e, bool null, teochew::Text Entry::*value) {
      if (size - at < 4) throw std::runtime_error("row data cut short");
      const std::uint32_t length = ReadU32(data + at);
      at += 4;
      if (size - at < length) throw std::runtime_error("row data cut short");
      (e.*value).assign(reinterpret_cast<const char*>(data + at), length);
      at += length;
      if (null && length != 0) throw std::runtime_error("a null value with text");
    };
    while (at < size) {
      Entry e;
      const unsigned char flags = data[at++];
      e.pnameNull = (flags & 1) != 0;
      e.cnameNull = (flags & 2) != 0;
      field(e, e.pnameNull, &Entry::pname);
      field(e, e.cnameNull, &Entry::cname);
      entries.push_back(std::move(e));
    }
    return Adopt(std::move(entries));
  });
}

std::size_t teochew_entry_count() { return Current().entries.size(); }

// Translates `size` bytes of UTF-8 with the dictionary held, every entry in row order, exactly
// as the desktop program and teochew-translate do; the result waits in result(). The run stops
// with kTooLarge when the text after some entry would pass `maxOutputBytes`.
int teochew_translate(const char* source, std::size_t size, double maxOutputBytes) {
  return Guarded([&] {
    State& state = Current();
    state.result.clear();
    state.result.shrink_to_fit();
    state.result = teochew::ApplyEntries(std::string_view(source, size), state.entries, Limits(maxOutputBytes));
    return kOk;
  });
}

// The same with the engine's inner limits set, so that tests reach the paths that large pieces,
// long runs and a full store of runs take: for tests only.
int teochew_translate_tuned(const char* source, std::size_t size, double maxOutputBytes,
                            double largePieceCharacters, double longestRun, double runStoreBytes) {
  return Guarded([&] {
    State& state = Current();
    teochew::ApplyLimits limits = Limits(maxOutputBytes);
    limits.largePieceCharacters = static_cast<std::size_t>(largePieceCharacters);
    limits.longestRun = static_cast<std::size_t>(longestRun);
    limits.runStoreBytes = static_cast<std::size_t>(runStoreBytes);
    state.result = teochew::ApplyEntries(std::string_view(source, size), state.entries, limits);
    return kOk;
  });
}

// The same by the reference method, one ReplaceAll per entry: for tests only.
int teochew_translate_one_by_one(const char* source, std::size_t size, double maxOutputBytes) {
  return Guarded([&] {
    State& state = Current();
    state.result = teochew::ApplyOneByOne(std::string_view(source, size), state.entries, Limits(maxOutputBytes));
    return kOk;
  });
}

// Where a long text may be cut so that its pieces, translated one after another, give together
// what the whole gives: the offset of the first character at or after `from` that no pattern
// holds, or `size` if there is none. A match begins on the first byte of a character and, its
// pattern being UTF-8, holds whole characters only, so no match of any entry, at any step, can
// reach over that character, whatever the text around it and whatever the replacements bring.
std::size_t teochew_cut_at_or_after(const char* source, std::size_t size, std::size_t from) {
  const State& state = Current();
  if (!state.cuttable) return size;
  const std::string_view s(source, size);
  std::size_t i = from;
  // Start on a character boundary.
  while (i < size && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
  while (i < size) {
    const std::size_t at = i;
    const std::uint32_t cp = NextCodePoint(s, i);
    if (cp < state.inPattern.size() && !state.inPattern[cp]) return at;
  }
  return size;
}

const char* teochew_result() { return Current().result.data(); }
std::size_t teochew_result_size() { return Current().result.size(); }
void teochew_release_result() {
  std::string().swap(Current().result);
}
const char* teochew_error() { return Current().error.c_str(); }

}  // extern "C"
