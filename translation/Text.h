#pragma once

#include <string>

#include "Utf8.h"

namespace teochew {

// All text in the core is UTF-8 held in a std::string. Every path that brings text in
// (panes, files, dictionaries) checks it, so the matching code only ever sees well-formed
// UTF-8; a byte-exact match of a well-formed pattern then always starts and ends on
// character boundaries, and no character is ever split. Utf8.h holds the codec.
using Text = std::string;

}  // namespace teochew
