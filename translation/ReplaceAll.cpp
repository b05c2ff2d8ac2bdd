/*
 * Copies the text's pieces between matches, then the replacement, into a result that is reserved
 * only when a first match is found.
 */
#include "ReplaceAll.h"

namespace teochew {

Text ReplaceAll(std::string_view text, std::string_view pattern, std::string_view replacement) {
  if (pattern.empty()) return Text(text);
  Text result;
  std::size_t from = 0;
  for (std::size_t at = text.find(pattern); at != std::string_view::npos;
       at = text.find(pattern, from)) {
    if (result.empty()) result.reserve(text.size());
    result.append(text, from, at - from);
    result.append(replacement);
    from = at + pattern.size();
  }
  // From stays 0 only when nothing matched, since a match moves it past a non-empty pattern.
  if (from == 0) return Text(text);
  result.append(text, from, std::string_view::npos);
  return result;
}

}  // namespace teochew
