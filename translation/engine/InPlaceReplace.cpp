#include "InPlaceReplace.h"

#include <algorithm>
#include <cstring>

#include "engine/Bytes.h"

namespace teochew::engine {

std::size_t CountOccurrences(std::string_view text, std::string_view pattern) {
  if (pattern.size() == 1) return static_cast<std::size_t>(std::count(text.begin(), text.end(), pattern[0]));
  std::size_t count = 0;
  for (std::size_t at = text.find(pattern); at != std::string_view::npos; at = text.find(pattern, at + pattern.size()))
    ++count;
  return count;
}

namespace {

// Rewrites the text that lies at data[from, end) into data[0, ...), every occurrence of
// `pattern` replaced; gives the end of what it wrote. The writer never passes the reader as
// long as `from` is at least the growth of the whole text (count times the growth of one
// replacement): before the k-th replacement it stands (k - 1) growths ahead of where the text
// would be without growing, that is at most `from` ahead.
std::size_t Rewrite(char* data, std::size_t from, std::size_t end, std::string_view pattern,
                    std::string_view replacement) {
  std::size_t to = 0;
  if (pattern.size() == 1) {
    // Occurrences of one byte may stand side by side: one pass over the bytes, no search.
    const char byte = pattern[0];
    for (std::size_t at = from; at < end; ++at) {
      const char c = data[at];
      if (c != byte) {
        data[to++] = c;
      } else {
        CopyBytes(data + to, replacement.data(), replacement.size());
        to += replacement.size();
      }
    }
    return to;
  }
  const std::string_view text(data, end);
  std::size_t at = from;
  for (std::size_t found = text.find(pattern, at); found != std::string_view::npos; found = text.find(pattern, at)) {
    std::memmove(data + to, data + at, found - at);
    to += found - at;
    CopyBytes(data + to, replacement.data(), replacement.size());
    to += replacement.size();
    at = found + pattern.size();
  }
  std::memmove(data + to, data + at, end - at);
  return to + (end - at);
}

// Whether two occurrences of `pattern` can overlap: only when some proper prefix of it is also
// a suffix. When they cannot, every occurrence is replaced, and the occurrences can as well be
// found from the end.
bool MayOverlap(std::string_view pattern) {
  for (std::size_t k = 1; k < pattern.size(); ++k)
    if (pattern.substr(0, k) == pattern.substr(pattern.size() - k)) return true;
  return false;
}

// Rewrites data[0, size) into data[0, size + growth), from the end towards the front, every
// occurrence of `pattern` (which cannot overlap another) replaced. The writer stays behind the
// reader: after it the text still to be read lies, ahead of its place in the new text by the
// growth of the replacements still to come.
void RewriteFromEnd(char* data, std::size_t size, std::size_t growth, std::string_view pattern,
                    std::string_view replacement) {
  std::size_t to = size + growth;
  if (pattern.size() == 1) {
    const char byte = pattern[0];
    for (std::size_t at = size; at-- > 0 && to != at + 1;) {
      const char c = data[at];
      if (c != byte) {
        data[--to] = c;
      } else {
        to -= replacement.size();
        CopyBytes(data + to, replacement.data(), replacement.size());
      }
    }
    return;
  }
  const std::string_view text(data, size);
  std::size_t end = size;  // the text still to be read is data[0, end)
  while (to != end) {
    const std::size_t found = end < pattern.size() ? std::string_view::npos : text.rfind(pattern, end - pattern.size());
    const std::size_t gapStart = found == std::string_view::npos ? 0 : found + pattern.size();
    to -= end - gapStart;
    std::memmove(data + to, data + gapStart, end - gapStart);
    if (found == std::string_view::npos) break;
    to -= replacement.size();
    CopyBytes(data + to, replacement.data(), replacement.size());
    end = found;
  }
}

}  // namespace

void ReplaceAllInPlace(GrowableBytes& text, std::string_view pattern, std::string_view replacement,
                       std::size_t count) {
  if (count == 0) return;
  const std::size_t size = text.size();
  if (replacement.size() <= pattern.size()) {
    text.Resize(Rewrite(text.data(), 0, size, pattern, replacement));
    return;
  }
  // Growing: the text is rewritten from its end into the larger block; or, when occurrences may
  // overlap (and the leftmost ones must be found first), it moves to the end of the larger block
  // and is rewritten from there towards the front.
  const std::size_t growth = count * (replacement.size() - pattern.size());
  text.Resize(size + growth);
  if (!MayOverlap(pattern)) {
    RewriteFromEnd(text.data(), size, growth, pattern, replacement);
    return;
  }
  std::memmove(text.data() + growth, text.data(), size);
  Rewrite(text.data(), growth, size + growth, pattern, replacement);
}

}  // namespace teochew::engine
