#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace teochew {

// Text that cannot be read in, or written out in, the chosen encoding. The message says where
// (a byte offset) and what; the caller puts the file's name in front.
class EncodingError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// UTF-8 under any of its usual spellings (utf8, UTF-8, utf_8).
bool IsUtf8Name(std::string_view encoding);

// Whether iconv knows the encoding in both directions.
bool IsKnownEncoding(const std::string& encoding);

// The bytes, in `encoding`, as UTF-8. Fails at the first byte sequence that is not valid there.
std::string DecodeToUtf8(std::string_view bytes, const std::string& encoding);

// Well-formed UTF-8 as `encoding`. Fails at the first character the encoding cannot hold: a
// character is never replaced by a look-alike or a question mark.
std::string EncodeFromUtf8(std::string_view utf8, const std::string& encoding);

}  // namespace teochew
