#pragma once

#include <cstddef>
#include <memory>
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

// Turns text that arrives in parts into UTF-8: UTF-8 itself is checked, each byte once; any other
// encoding goes through iconv. A character cut at the end of a part waits for the next part.
class InputDecoder {
 public:
  explicit InputDecoder(const std::string& encoding);
  ~InputDecoder();
  InputDecoder(const InputDecoder&) = delete;
  InputDecoder& operator=(const InputDecoder&) = delete;

  // Appends the complete characters of `part` (after those it held back) to `out`; `last`: no
  // part follows. Throws EncodingError naming the offset, from the start of the first part, of
  // the first byte that is not valid in the encoding.
  void Feed(std::string_view part, bool last, std::string& out);

 private:
  void FeedUtf8(std::string_view part, bool last, std::string& out);

  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Writes well-formed UTF-8, given in parts of whole characters, in `encoding`. Fails at the first
// character the encoding cannot hold: a character is never replaced by a look-alike or a
// question mark.
class OutputEncoder {
 public:
  explicit OutputEncoder(const std::string& encoding);
  ~OutputEncoder();
  OutputEncoder(const OutputEncoder&) = delete;
  OutputEncoder& operator=(const OutputEncoder&) = delete;

  // Appends `utf8`, encoded, to `out`; `last`: no part follows. Throws EncodingError naming the
  // character and its offset, from the start of the first part.
  void Feed(std::string_view utf8, bool last, std::string& out);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace teochew
