#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace teochew {

// Converts text between two character sets named as the system knows them ("UTF-8", "GB18030",
// "CP936"): the one wrapper around the system's converter (iconv on Linux).
class CharsetConverter {
 public:
  CharsetConverter(const std::string& to, const std::string& from);
  ~CharsetConverter();
  CharsetConverter(const CharsetConverter&) = delete;
  CharsetConverter& operator=(const CharsetConverter&) = delete;

  // Whether the system knows this pair of character sets.
  bool Ok() const;

  enum class Stop { Done, Invalid, Incomplete };
  struct Result {
    Stop stop;
    std::size_t at;  // the offset of the byte where conversion stopped (Invalid, Incomplete)
  };

  // Converts all of `in` from the starting state, appending to `out`: Done, or where and why it
  // stopped (Invalid: a sequence that is no text in the source, or a character the target
  // cannot hold; Incomplete: the input ends inside a character). What came before the stop is
  // in `out`.
  Result Convert(std::string_view in, std::string& out);

  // The same for a text that comes in parts: converts `in` from the state the previous part left
  // (a shift state, say), and ends that state after the `last` part. Incomplete on a part that is
  // not the last means its end holds the start of a character: pass those bytes again, in front
  // of the next part.
  Result Continue(std::string_view in, bool last, std::string& out);

 private:
  struct Handle;
  std::unique_ptr<Handle> handle_;
};

}  // namespace teochew
