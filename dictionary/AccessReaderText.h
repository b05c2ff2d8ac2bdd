#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace teochew {

// How the reading process turns the bytes of an Access value into UTF-8 text. None of this needs
// libmdb: Debian's libmdb 1.0 decodes Jet 4 text as UCS-2, so every character beyond U+FFFF
// comes out of it as "??", and it cuts values at its bind size; the reading process therefore
// takes the raw bytes of each value from libmdb's row layout and decodes them here.

// A value whose bytes cannot be what Access stores: the message says what is wrong.
class BadValue : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Jet 4 text: UTF-16LE, surrogate pairs included, or "compressed unicode": after the marker
// FF FE, runs of one byte per character (U+0001..U+00FF) alternate with runs of UTF-16LE, a zero
// byte switching between them. Throws BadValue on an odd byte count or an unpaired surrogate.
std::string DecodeJet4Text(std::string_view bytes);

// Jet 3 (Access 97) text in the code page that the file records; 936 (Simplified Chinese GBK)
// when it records none.
class CodePageDecoder {
 public:
  // Throws BadValue when the system knows no such code page.
  explicit CodePageDecoder(unsigned codePage);
  ~CodePageDecoder();
  CodePageDecoder(const CodePageDecoder&) = delete;
  CodePageDecoder& operator=(const CodePageDecoder&) = delete;

  // Throws BadValue on bytes that are no text in that code page.
  std::string Decode(std::string_view bytes);

 private:
  struct Converter;
  std::unique_ptr<Converter> converter_;
  unsigned codePage_;
};

// Plain text forms of the other column types.
std::string FormatDouble(double value);      // shortest form that reads back the same: 0.1, -2.5, 1e+300
std::string FormatSingle(float value);
std::string FormatMoney(std::int64_t tenThousandths);  // 12.5, -0.0001, 3
// An Access date: days since 1899-12-30, the fraction the time of day. "2024-02-29", or with a
// time of day "2024-02-29 13:05:09". Throws BadValue outside the years 100..9999.
std::string FormatAccessDate(double days);

}  // namespace teochew
