#include "TextEncoding.h"

#include <iconv.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "Messages.h"
#include "Text.h"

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

  // Converts as much of `in` as it can, appending to `out`; then, when `flush`, ends the shift
  // state. Returns the offset of the byte where conversion stopped (npos when all went through)
  // and sets `error` to the errno of the failure (EINVAL: `in` ends inside a character).
  std::size_t Convert(std::string_view in, bool flush, std::string& out, int& error) {
    char* inPtr = const_cast<char*>(in.data());
    std::size_t inLeft = in.size();
    char buffer[1 << 16];
    for (;;) {
      char* outPtr = buffer;
      std::size_t outLeft = sizeof buffer;
      if (inLeft == 0 && !flush) return std::string_view::npos;
      // A null input flushes the shift state once everything has been read.
      const std::size_t r = inLeft > 0 ? iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft)
                                       : iconv(cd_, nullptr, nullptr, &outPtr, &outLeft);
      const int err = errno;
      out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
      if (r != static_cast<std::size_t>(-1)) {
        if (inLeft == 0 && (!flush || outPtr == buffer)) return std::string_view::npos;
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

// Where a character cut short at the end of `bytes` starts (bytes.size() when none is): a lead
// byte in the last three bytes whose character needs more bytes than are left.
std::size_t CutCharacterAt(std::string_view bytes) {
  const std::size_t size = bytes.size();
  for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
    const auto c = static_cast<unsigned char>(bytes[size - back]);
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const std::size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return need > back ? size - back : size;
  }
  return size;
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

struct InputDecoder::Impl {
  std::string encoding;
  std::unique_ptr<Converter> converter;  // none for UTF-8
  std::string held;                      // a character cut at the end of the last part
  std::size_t offset = 0;                // of held's first byte, from the start of the first part
};

InputDecoder::InputDecoder(const std::string& encoding) : impl_(std::make_unique<Impl>()) {
  impl_->encoding = encoding;
  if (IsUtf8Name(encoding)) return;
  impl_->converter = std::make_unique<Converter>("UTF-8", encoding);
  if (!impl_->converter->Ok()) throw EncodingError(Format(_("unknown encoding {0}"), {encoding}));
}

InputDecoder::~InputDecoder() = default;

void InputDecoder::Feed(std::string_view part, bool last, std::string& out) {
  Impl& m = *impl_;
  // The bytes held back, completed by the start of this part, then the rest of the part.
  std::string_view bytes = part;
  std::string joined;
  if (!m.held.empty()) {
    joined = m.held;
    joined.append(part);
    bytes = joined;
  }
  if (!m.converter) {
    const std::size_t complete = last ? bytes.size() : CutCharacterAt(bytes);
    if (const auto bad = FindInvalidUtf8(bytes.substr(0, complete)))
      throw EncodingError(Format(_("not valid {0} at byte {1}"), {"UTF-8", std::to_string(m.offset + *bad)}));
    out.append(bytes.substr(0, complete));
    m.offset += complete;
    m.held.assign(bytes.substr(complete));
    return;
  }
  int error = 0;
  const std::size_t stopped = m.converter->Convert(bytes, last, out, error);
  if (stopped == std::string_view::npos) {
    m.offset += bytes.size();
    m.held.clear();
    return;
  }
  if (error == EINVAL && !last) {
    m.offset += stopped;
    m.held.assign(bytes.substr(stopped));
    return;
  }
  if (error == EINVAL)
    throw EncodingError(Format(_("not valid {0}: the text ends inside a character that starts at byte {1}"),
                               {m.encoding, std::to_string(m.offset + stopped)}));
  throw EncodingError(Format(_("not valid {0} at byte {1}"), {m.encoding, std::to_string(m.offset + stopped)}));
}

struct OutputEncoder::Impl {
  std::string encoding;
  std::unique_ptr<Converter> converter;  // none for UTF-8
  std::size_t offset = 0;                // bytes of the translation taken so far
};

OutputEncoder::OutputEncoder(const std::string& encoding) : impl_(std::make_unique<Impl>()) {
  impl_->encoding = encoding;
  if (IsUtf8Name(encoding)) return;
  impl_->converter = std::make_unique<Converter>(encoding, "UTF-8");
  if (!impl_->converter->Ok()) throw EncodingError(Format(_("unknown encoding {0}"), {encoding}));
}

OutputEncoder::~OutputEncoder() = default;

void OutputEncoder::Feed(std::string_view utf8, bool last, std::string& out) {
  Impl& m = *impl_;
  if (!m.converter) {
    out.append(utf8);
    m.offset += utf8.size();
    return;
  }
  int error = 0;
  const std::size_t at = m.converter->Convert(utf8, last, out, error);
  if (at == std::string_view::npos) {
    m.offset += utf8.size();
    return;
  }
  throw EncodingError(Format(_("the translation holds {0} at byte {1}, which {2} cannot hold"),
                             {CodePointAt(utf8, at), std::to_string(m.offset + at), m.encoding}));
}

}  // namespace teochew
