/*
 * Wraps an iconv descriptor behind the private Handle, so the header needs no iconv.h. Convert
 * resets the descriptor and hands off to Continue, which converts through a 64 KiB stack buffer
 * whose output is appended to `out`. Every call first checks Ok, since a failed iconv_open leaves
 * the descriptor at -1.
 */
#include "CharsetConverter.h"

#include <iconv.h>

#include <cerrno>

namespace teochew {

struct CharsetConverter::Handle {
  iconv_t cd = reinterpret_cast<iconv_t>(-1);
};

CharsetConverter::CharsetConverter(const std::string& to, const std::string& from)
    : handle_(std::make_unique<Handle>()) {
  handle_->cd = iconv_open(to.c_str(), from.c_str());
}

CharsetConverter::~CharsetConverter() {
  if (Ok()) iconv_close(handle_->cd);
}

bool CharsetConverter::Ok() const { return handle_->cd != reinterpret_cast<iconv_t>(-1); }

CharsetConverter::Result CharsetConverter::Convert(std::string_view in, std::string& out) {
  if (!Ok()) return {Stop::Invalid, 0};
  // A previous Continue may have left a shift state behind; this returns to the initial one.
  iconv(handle_->cd, nullptr, nullptr, nullptr, nullptr);  // the starting state
  return Continue(in, true, out);
}

CharsetConverter::Result CharsetConverter::Continue(std::string_view in, bool last, std::string& out) {
  if (!Ok()) return {Stop::Invalid, 0};
  char* inPtr = const_cast<char*>(in.data());
  std::size_t inLeft = in.size();
  char buffer[1 << 16];
  for (;;) {
    char* outPtr = buffer;
    std::size_t outLeft = sizeof buffer;
    // A part that is fully read and not the last ends here without a flush, so its shift state
    // carries into the next part.
    if (inLeft == 0 && !last) return {Stop::Done, in.size()};
    // A null input flushes the shift state once everything has been read.
    const std::size_t r = inLeft > 0 ? iconv(handle_->cd, &inPtr, &inLeft, &outPtr, &outLeft)
                                     : iconv(handle_->cd, nullptr, nullptr, &outPtr, &outLeft);
    const int err = errno;
    out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
    if (r != static_cast<std::size_t>(-1)) {
      // On the last part, the loop keeps flushing until a flush writes nothing.
      if (inLeft == 0 && (!last || outPtr == buffer)) return {Stop::Done, in.size()};
      continue;
    }
    // The buffer filled up; its contents are already appended, so the loop goes on with an empty
    // buffer.
    if (err == E2BIG) continue;
    return {err == EINVAL ? Stop::Incomplete : Stop::Invalid, static_cast<std::size_t>(inPtr - in.data())};
  }
}

}  // namespace teochew
