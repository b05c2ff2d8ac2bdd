#include "Engine.h"

#include <string>

#include "ReplaceAll.h"

namespace teochew {

namespace {

// Size of ReplaceAll(text, pattern, replacement) without building it.
std::size_t ReplacedSize(std::string_view text, std::string_view pattern,
                         std::string_view replacement) {
  std::size_t size = text.size();
  if (pattern.empty()) return size;
  for (std::size_t at = text.find(pattern); at != std::string_view::npos;
       at = text.find(pattern, at + pattern.size())) {
    size = size - pattern.size() + replacement.size();
  }
  return size;
}

[[noreturn]] void ThrowTooLarge(const ApplyLimits& limits) {
  throw OutputTooLarge("the translation would grow beyond " + std::to_string(limits.maxOutputBytes) +
                       " bytes; the dictionary multiplies the text");
}

}  // namespace

Text ApplyOneByOne(std::string_view source, const std::vector<Entry>& entries,
                   const ApplyLimits& limits) {
  if (source.size() > limits.maxOutputBytes) ThrowTooLarge(limits);
  Text text(source);
  for (const Entry& e : entries) {
    if (e.pname.empty()) continue;
    if (e.cname.size() > e.pname.size() &&
        ReplacedSize(text, e.pname, e.cname) > limits.maxOutputBytes)
      ThrowTooLarge(limits);
    text = ReplaceAll(text, e.pname, e.cname);
  }
  return text;
}

Text ApplyEntries(std::string_view source, const std::vector<Entry>& entries,
                  const ApplyLimits& limits) {
  return ApplyOneByOne(source, entries, limits);
}

}  // namespace teochew
