// Any bytes as the reading process's channel, as the caller receives them: in pieces of any size.
// The frames parsed must not depend on how the bytes were cut, each must write back to bytes that
// parse to the same frame, and anything else may only end the parse with MalformedFrame.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "ReadProtocol.h"

namespace {

using namespace teochew::readprotocol;

struct Parse {
  std::vector<Frame> frames;
  bool malformed = false;
  std::size_t pending = 0;
};

bool SameFrame(const Frame& a, const Frame& b) {
  return a.tag == b.tag && a.entry == b.entry && a.text == b.text && a.kind == b.kind &&
         a.count == b.count;
}

// Feeds `bytes` in the pieces given by `cuts` (sizes, used in turn; the rest in one piece).
Parse Read(const std::string& bytes, const std::vector<std::size_t>& cuts) {
  Parse parse;
  FrameReader reader;
  std::size_t fed = 0;
  std::size_t cut = 0;
  while (fed < bytes.size()) {
    std::size_t n = cut < cuts.size() ? cuts[cut++] : bytes.size() - fed;
    if (n > bytes.size() - fed) n = bytes.size() - fed;
    reader.Feed(bytes.data() + fed, n);
    fed += n;
    try {
      while (std::optional<Frame> frame = reader.Next()) parse.frames.push_back(std::move(*frame));
    } catch (const MalformedFrame&) {
      parse.malformed = true;
      return parse;
    }
  }
  parse.pending = reader.Pending();
  return parse;
}

std::string Written(const Frame& frame) {
  FrameWriter out;
  switch (frame.tag) {
    case Tag::Opened: out.Opened(); break;
    case Tag::RowsOpened: out.RowsOpened(frame.count); break;
    case Tag::Row: out.Row(frame.entry); break;
    case Tag::MissingColumn: out.MissingColumn(frame.text); break;
    case Tag::End: out.End(frame.count); break;
    case Tag::Failure: out.Failure(frame.kind, frame.text); break;
  }
  return out.Buffer();
}

[[noreturn]] void Finding(const char* what) {
  std::fprintf(stderr, "fuzz_protocol: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  std::vector<std::size_t> cuts(in.ConsumeIntegralInRange<std::size_t>(0, 8));
  for (std::size_t& c : cuts) c = in.ConsumeIntegralInRange<std::size_t>(0, 64);
  const std::string bytes = in.ConsumeRemainingBytesAsString();

  const Parse whole = Read(bytes, {});
  const Parse pieces = Read(bytes, cuts);
  if (whole.malformed != pieces.malformed || whole.pending != pieces.pending ||
      whole.frames.size() != pieces.frames.size())
    Finding("the parse depends on how the bytes arrive");
  for (std::size_t i = 0; i < whole.frames.size(); ++i) {
    if (!SameFrame(whole.frames[i], pieces.frames[i]))
      Finding("a frame differs with how the bytes arrive");
    const Parse again = Read(Written(whole.frames[i]), {});
    if (again.malformed || again.pending != 0 || again.frames.size() != 1 ||
        !SameFrame(again.frames[0], whole.frames[i]))
      Finding("a frame does not write back to itself");
  }
  return 0;
}
