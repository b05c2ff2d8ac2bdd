#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace teochew {

// The pattern with {0}, {1} ... {9} replaced by the arguments, so that a message's translation
// can put them in its own order; a placeholder with no argument stays as it is.
std::string FillPlaceholders(std::string_view pattern, const std::string_view* arguments, std::size_t count);
inline std::string FillPlaceholders(std::string_view pattern, std::initializer_list<std::string_view> arguments) {
  return FillPlaceholders(pattern, arguments.begin(), arguments.size());
}

}  // namespace teochew
