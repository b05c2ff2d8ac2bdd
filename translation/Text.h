#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace teochew {

// All text in the core is UTF-8 held in a std::string. Every path that brings text in
// (panes, files, dictionaries) checks it, so the matching code only ever sees well-formed
// UTF-8; a byte-exact match of a well-formed pattern then always starts and ends on
// character boundaries, and no character is ever split.
using Text = std::string;

// Offset of the first byte that does not start a well-formed UTF-8 sequence (overlong forms,
// surrogates and values above U+10FFFF count as ill-formed), or nullopt when all is well.
std::optional<std::size_t> FindInvalidUtf8(std::string_view bytes);

}  // namespace teochew
