/*
 * Fills each placeholder of the form {digit} with the argument of that number in one left-to-right
 * pass, copying every other byte as it is.
 */
#include "Placeholders.h"

namespace teochew {

std::string FillPlaceholders(std::string_view pattern, const std::string_view* arguments, std::size_t count) {
  std::string out;
  out.reserve(pattern.size());
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    // Only one digit counts: "{10}" is copied unchanged, and with arguments "a", "b", "{1}{0}"
    // gives "ba".
    if (pattern[i] == '{' && i + 2 < pattern.size() && pattern[i + 2] == '}' && pattern[i + 1] >= '0' &&
        pattern[i + 1] <= '9') {
      const auto n = static_cast<std::size_t>(pattern[i + 1] - '0');
      if (n < count) {
        out += arguments[n];
        i += 2;
        continue;
      }
    }
    out.push_back(pattern[i]);
  }
  return out;
}

}  // namespace teochew
