#include "TextEncoding.h"

#include <iconv.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "Messages.h"

namespace teochew {

namespace {

class Converter {
 public:
  Converter(const std::string& to, const std::string& from) : cd_(iconv_open(to.c_str(), from.c_str())) {}
  ~Converter() {
    if (Ok()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool Ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Converts all of `in`; returns the offset of the byte where conversion stopped (npos when
  // all went through) and sets `error` to the errno of the failure.
  std::size_t Convert(std::string_view in, std::string& out, int& error) {
    char* inPtr = const_cast<char*>(in.data());
    std::size_t inLeft = in.size();
    char buffer[1 << 16];
    for (;;) {
      char* outPtr = buffer;
      std::size_t outLeft = sizeof buffer;
      // A null input flushes the shift state once everything has been read.
      const std::size_t r = inLeft > 0 ? iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft)
                                       : iconv(cd_, nullptr, nullptr, &outPtr, &outLeft);
      const int err = errno;
      out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
      if (r != static_cast<std::size_t>(-1)) {
        if (inLeft == 0 && outPtr == buffer) return std::string_view::npos;
        continue;
      }
      if (err == E2BIG) continue;
      error = err;
      return static_cast<std::size_t>(inPtr - in.data());
    }
  }

 private:
  iconv_t cd_;
};

std::string CodePointAt(std::string_view utf8, std::size_t at) {
  const auto* s = reinterpret_cast<const unsigned char*>(utf8.data()) + at;
  const std::size_t left = utf8.size() - at;
  std::uint32_t cp = s[0];
  std::size_t len = 1;
  if (cp >= 0xF0) {
    cp &= 0x07;
    len = 4;
  } else if (cp >= 0xE0) {
    cp &= 0x0F;
    len = 3;
  } else if (cp >= 0xC0) {
    cp &= 0x1F;
    len = 2;
  }
  for (std::size_t k = 1; k < len && k < left; ++k) cp = (cp << 6) | (s[k] & 0x3F);
  char name[16];
  std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(cp));
  return std::string(name) + " (" + std::string(utf8.substr(at, std::min(len, left))) + ")";
}

}  // namespace

bool IsUtf8Name(std::string_view encoding) {
  std::string plain;
  for (const char c : encoding)
    if (c != '-' && c != '_') plain.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  return plain == "UTF8";
}

bool IsKnownEncoding(const std::string& encoding) {
  if (IsUtf8Name(encoding)) return true;
  return Converter("UTF-8", encoding).Ok() && Converter(encoding, "UTF-8").Ok();
}

std::string DecodeToUtf8(std::string_view bytes, const std::string& encoding) {
  Converter converter("UTF-8", encoding);
  if (!converter.Ok()) throw EncodingError(Format(_("unknown encoding {0}"), {encoding}));
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  int error = 0;
  const std::size_t at = converter.Convert(bytes, out, error);
  if (at == std::string_view::npos) return out;
  if (error == EINVAL)
    throw EncodingError(Format(_("not valid {0}: the text ends inside a character that starts at byte {1}"),
                               {encoding, std::to_string(at)}));
  throw EncodingError(Format(_("not valid {0} at byte {1}"), {encoding, std::to_string(at)}));
}

std::string EncodeFromUtf8(std::string_view utf8, const std::string& encoding) {
  Converter converter(encoding, "UTF-8");
  if (!converter.Ok()) throw EncodingError(Format(_("unknown encoding {0}"), {encoding}));
  std::string out;
  out.reserve(utf8.size());
  int error = 0;
  const std::size_t at = converter.Convert(utf8, out, error);
  if (at == std::string_view::npos) return out;
  throw EncodingError(Format(_("the translation holds {0} at byte {1}, which {2} cannot hold"),
                             {CodePointAt(utf8, at), std::to_string(at), encoding}));
}

}  // namespace teochew
