#pragma once

#include <cstddef>
#include <string_view>

#include "Engine.h"

namespace teochew::engine {

[[noreturn]] void ThrowTooLarge(const ApplyLimits& limits);

// Size of ReplaceAll(text, pattern, replacement) without building it.
std::size_t ReplacedSize(std::string_view text, std::string_view pattern, std::string_view replacement);

// Receives, for each entry that changes the size of the text worked on, that entry and the change
// in bytes.
class SizeChangeLog {
 public:
  virtual void Changed(std::size_t entry, std::int64_t delta) = 0;

 protected:
  ~SizeChangeLog() = default;
};

}  // namespace teochew::engine
