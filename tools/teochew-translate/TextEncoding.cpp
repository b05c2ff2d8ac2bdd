#include "TextEncoding.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "CharsetConverter.h"
#include "Messages.h"
#include "Text.h"

namespace teochew {

namespace {

// The system's converter, with the answer this file's callers read: the offset of the byte where
// conversion stopped (npos when all went through), and in `error` EINVAL when the part ends
// inside a character, EILSEQ when it holds no text of its encoding.
class Converter {
 public:
  Converter(const std::string& to, const std::string& from) : converter_(to, from) {}
  bool Ok() const { return converter_.Ok(); }

  std::size_t Convert(std::string_view in, bool last, std::string& out, int& error) {
    const CharsetConverter::Result r = converter_.Continue(in, last, out);
    if (r.stop == CharsetConverter::Stop::Done) return std::string_view::npos;
    error = r.stop == CharsetConverter::Stop::Incomplete ? EINVAL : EILSEQ;
    return r.at;
  }

 private:
  CharsetConverter converter_;
};

std::string CodePointAt(std::string_view utf8, std::size_t at) {
  const DecodedCharacter c = DecodeCharacter(utf8, at);
  char name[16];
  std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(c.codePoint));
  return std::string(name) + " (" + std::string(utf8.substr(at, c.length)) + ")";
}

// Where a character cut short at the end of `bytes` starts (bytes.size() when none is): a lead
// byte in the last three bytes whose character needs more bytes than are left.
std::size_t CutCharacterAt(std::string_view bytes) {
  const std::size_t size = bytes.size();
  for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
    const auto c = static_cast<unsigned char>(bytes[size - back]);
    if (IsContinuationByte(c)) continue;  // look further back
    const std::size_t need = SequenceLength(c);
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
  if (!m.converter) {
    FeedUtf8(part, last, out);
    return;
  }
  // The bytes held back, completed by the start of this part, then the rest of the part.
  std::string_view bytes = part;
  std::string joined;
  if (!m.held.empty()) {
    joined = m.held;
    joined.append(part);
    bytes = joined;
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

// The part is checked where it lies and appended once: only the character held back from the
// part before, with the (at most three) bytes of this part that can complete it, is put together
// apart. Either way the complete characters go out and a character cut at the end waits.
void InputDecoder::FeedUtf8(std::string_view part, bool last, std::string& out) {
  Impl& m = *impl_;
  const auto take = [&](std::string_view bytes, bool end) {
    const std::size_t complete = end ? bytes.size() : CutCharacterAt(bytes);
    if (const auto bad = FindInvalidUtf8(bytes.substr(0, complete)))
      throw EncodingError(Format(_("not valid {0} at byte {1}"), {"UTF-8", std::to_string(m.offset + *bad)}));
    out.append(bytes.substr(0, complete));
    m.offset += complete;
    return complete;
  };
  if (!m.held.empty()) {
    const std::size_t start = std::min<std::size_t>(part.size(), 3);
    std::string joined = m.held;
    joined.append(part.substr(0, start));
    const bool whole = start == part.size();
    const std::size_t complete = take(joined, last && whole);
    if (whole) {
      m.held.assign(joined, complete);
      return;
    }
    // What follows the completed characters is this part's own (a character cut there starts
    // within the part): the part goes on from there.
    part.remove_prefix(std::max(complete, m.held.size()) - m.held.size());
    m.held.clear();
  }
  m.held.assign(part.substr(take(part, last)));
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
