#include "AccessReaderText.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

#include "CharsetConverter.h"
#include "Messages.h"
#include "Utf8.h"

namespace teochew {

namespace {

// Turns UTF-16 code units into UTF-8, pairing surrogates across calls. It writes into a buffer
// that the caller has made large enough: at most twice the bytes of the encoded text (a unit of
// two bytes gives at most three, a pair of four bytes four, a compressed byte at most two).
class Utf16ToUtf8 {
 public:
  explicit Utf16ToUtf8(char* to) : to_(to) {}

  void Unit(char16_t u) {
    if (high_ != 0) {
      if (u < 0xDC00 || u > 0xDFFF) throw BadValue(Detail(N_("the text holds an unpaired UTF-16 surrogate")));
      to_ = PutUtf8(to_, 0x10000 + ((static_cast<char32_t>(high_) - 0xD800) << 10) + (u - 0xDC00));
      high_ = 0;
    } else if (u >= 0xD800 && u <= 0xDBFF) {
      high_ = u;
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      throw BadValue(Detail(N_("the text holds an unpaired UTF-16 surrogate")));
    } else {
      to_ = PutUtf8(to_, u);
    }
  }

  // Where the text written ends.
  char* Finish() const {
    if (high_ != 0) throw BadValue(Detail(N_("the text holds an unpaired UTF-16 surrogate")));
    return to_;
  }

 private:
  char* to_;
  char16_t high_ = 0;
};

}  // namespace

std::string DecodeJet4Text(std::string_view bytes) {
  std::string out(2 * bytes.size(), '\0');
  Utf16ToUtf8 decoder(out.data());
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  if (bytes.size() >= 2 && byte(0) == 0xFF && byte(1) == 0xFE) {
    bool compressed = true;
    std::size_t i = 2;
    while (i < bytes.size()) {
      if (byte(i) == 0) {
        compressed = !compressed;
        ++i;
      } else if (compressed) {
        decoder.Unit(byte(i));
        ++i;
      } else {
        if (i + 1 >= bytes.size()) throw BadValue(Detail(N_("a compressed text has the wrong number of bytes")));
        decoder.Unit(static_cast<char16_t>(byte(i) | (byte(i + 1) << 8)));
        i += 2;
      }
    }
  } else {
    if (bytes.size() % 2 != 0) throw BadValue(Detail(N_("a text has an odd number of bytes")));
    for (std::size_t i = 0; i < bytes.size(); i += 2)
      decoder.Unit(static_cast<char16_t>(byte(i) | (byte(i + 1) << 8)));
  }
  out.resize(static_cast<std::size_t>(decoder.Finish() - out.data()));
  return out;
}

struct CodePageDecoder::Converter {
  explicit Converter(const std::string& from) : converter("UTF-8", from) {}
  CharsetConverter converter;
};

namespace {

std::string CodePageName(unsigned codePage) {
  switch (codePage) {
    case 65001: return "UTF-8";
    case 1200: return "UTF-16LE";
    case 1201: return "UTF-16BE";
    case 20936: return "GB2312";
    case 54936: return "GB18030";
    default: return "CP" + std::to_string(codePage);
  }
}

}  // namespace

CodePageDecoder::CodePageDecoder(unsigned codePage) : codePage_(codePage == 0 ? 936 : codePage) {
  converter_ = std::make_unique<Converter>(CodePageName(codePage_));
  if (!converter_->converter.Ok())
    throw BadValue(Detail(N_("the file's code page {0} is unknown"), {std::to_string(codePage_)}));
}

CodePageDecoder::~CodePageDecoder() = default;

std::string CodePageDecoder::Decode(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2 + 16);
  if (converter_->converter.Convert(bytes, out).stop != CharsetConverter::Stop::Done)
    throw BadValue(Detail(N_("a text is not text in code page {0}"), {std::to_string(codePage_)}));
  return out;
}

std::string FormatDouble(double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::string FormatSingle(float value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::string FormatMoney(std::int64_t tenThousandths) {
  const bool negative = tenThousandths < 0;
  // Through unsigned, so that the most negative value has a magnitude too.
  const std::uint64_t magnitude =
      negative ? std::uint64_t{0} - static_cast<std::uint64_t>(tenThousandths)
               : static_cast<std::uint64_t>(tenThousandths);
  std::string out = negative ? "-" : "";
  out += std::to_string(magnitude / 10000);
  std::uint64_t fraction = magnitude % 10000;
  if (fraction != 0) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04u", static_cast<unsigned>(fraction));
    std::string f(digits);
    while (!f.empty() && f.back() == '0') f.pop_back();
    out += "." + f;
  }
  return out;
}

std::string FormatAccessDate(double days) {
  // Access keeps 100-01-01 .. 9999-12-31.
  if (!std::isfinite(days) || days < -657434.0 || days >= 2958466.0)
    throw BadValue(Detail(N_("a date is out of range")));
  // The whole part counts days from 1899-12-30 (negative before it); the fraction is the time
  // of day in both directions (-1.25 is 1899-12-29 06:00).
  double whole;
  const double fraction = std::fabs(std::modf(days, &whole));
  long long day = static_cast<long long>(whole);
  long long seconds = std::llround(fraction * 86400.0);
  if (seconds >= 86400) {  // rounds up to the next midnight
    seconds -= 86400;
    day += 1;
  }
  // Civil date from a day count (H. Hinnant's algorithm), counted from 1970-01-01.
  long long z = day - 25569 + 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long long year = yoe + era * 400;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  const long long d = doy - (153 * mp + 2) / 5 + 1;
  const long long m = mp < 10 ? mp + 3 : mp - 9;
  if (m <= 2) ++year;
  char buffer[128];
  if (seconds == 0) {
    std::snprintf(buffer, sizeof buffer, "%04lld-%02lld-%02lld", year, m, d);
  } else {
    std::snprintf(buffer, sizeof buffer, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld", year, m, d,
                  seconds / 3600, seconds / 60 % 60, seconds % 60);
  }
  return buffer;
}

}  // namespace teochew
