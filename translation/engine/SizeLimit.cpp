/*
 * Reports the size a global replacement would give, without building the text, and throws the
 * error used when output passes the byte limit.
 */
#include "SizeLimit.h"

#include <string>

namespace teochew::engine {

void ThrowTooLarge(const ApplyLimits& limits) {
  throw OutputTooLarge("the translation would grow beyond " + std::to_string(limits.maxOutputBytes) +
                       " bytes; the dictionary multiplies the text");
}

std::size_t ReplacedSize(std::string_view text, std::string_view pattern, std::string_view replacement) {
  std::size_t size = text.size();
  if (pattern.empty()) return size;
  // Matches never overlap: each search resumes after the previous match, so "aaa" with pattern
  // "aa" and replacement "b" matches once, giving 3 - 2 + 1 = 2.
  for (std::size_t at = text.find(pattern); at != std::string_view::npos;
       at = text.find(pattern, at + pattern.size())) {
    size = size - pattern.size() + replacement.size();
  }
  return size;
}

}  // namespace teochew::engine
