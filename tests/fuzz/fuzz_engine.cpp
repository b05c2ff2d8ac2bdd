// The engine against the one-by-one reference on dictionaries and texts built from a small
// alphabet, so that cascades, overlaps, deletions and repeated pieces happen all the time.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "Engine.h"
#include "StreamTranslator.h"

namespace {

// One- to four-byte characters, two that differ only in their last byte (我 戒) and two that
// share only their last byte (们 and 翬, both ending in AC), and line ends. The engine takes
// well-formed UTF-8 only (every path that brings text in checks it), so that is all it gets here.
const char* const kAlphabet[] = {"a", "b", "我", "戒", "们", "翬", "𠕆", "，", "\n", "\r"};

std::string Word(FuzzedDataProvider& in, std::size_t maxChars) {
  std::string word;
  const std::size_t n = in.ConsumeIntegralInRange<std::size_t>(0, maxChars);
  for (std::size_t i = 0; i < n; ++i)
    word += kAlphabet[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kAlphabet) - 1)];
  return word;
}

// The text fed to a StreamTranslator `window` bytes (whole characters) at a time, each time up to
// the last place where it may be cut.
std::string Streamed(const std::string& text, const std::vector<teochew::Entry>& entries,
                     const teochew::ApplyLimits& limits, std::size_t window) {
  teochew::StreamTranslator stream(entries, limits);
  std::string out, held;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = std::min(text.size(), at + window);
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    held.append(text, at, end - at);
    at = end;
    if (const std::size_t cut = stream.LastCut(held); cut != 0) {
      stream.Translate(std::string_view(held).substr(0, cut), out);
      held.erase(0, cut);
    }
  }
  stream.Translate(held, out);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const std::size_t window = in.ConsumeIntegralInRange<std::size_t>(1, 16);
  // A tight limit on the size of the text makes both stop, at the same entry: the limit holds for
  // the whole text after each entry, however the engine goes about its work.
  teochew::ApplyLimits limits;
  limits.maxOutputBytes = in.ConsumeBool() ? in.ConsumeIntegralInRange<std::size_t>(0, 1024) : 1 << 16;
  std::vector<teochew::Entry> entries(in.ConsumeIntegralInRange<std::size_t>(0, 24));
  for (teochew::Entry& e : entries) {
    e.pname = Word(in, 4);
    e.cname = Word(in, 14);  // longer than a wording kept in the entry's own slot
  }
  const std::string text = Word(in, 96);

  std::string expected, actual;
  bool expectedTooLarge = false, actualTooLarge = false;
  try {
    expected = teochew::ApplyOneByOne(text, entries, limits);
  } catch (const teochew::OutputTooLarge&) {
    expectedTooLarge = true;
  }
  try {
    actual = teochew::ApplyEntries(text, entries, limits);
  } catch (const teochew::OutputTooLarge&) {
    actualTooLarge = true;
  }
  std::string streamed;
  bool streamedTooLarge = false;
  try {
    streamed = Streamed(text, entries, limits, window);
  } catch (const teochew::OutputTooLarge&) {
    streamedTooLarge = true;
  }
  if (streamed != expected || streamedTooLarge != expectedTooLarge) {
    std::fprintf(stderr, "streamed %zu bytes at a time: %s\n", window, streamedTooLarge ? "(too large)" : streamed.c_str());
    actual = streamed;
    actualTooLarge = streamedTooLarge;
  }
  if (expected != actual || expectedTooLarge != actualTooLarge) {
    std::fprintf(stderr, "limit %zu bytes; text: %s\n", limits.maxOutputBytes, text.c_str());
    for (const auto& e : entries) std::fprintf(stderr, "  %s -> %s\n", e.pname.c_str(), e.cname.c_str());
    std::fprintf(stderr, "one by one: %s\nengine:     %s\n",
                 expectedTooLarge ? "(too large)" : expected.c_str(), actualTooLarge ? "(too large)" : actual.c_str());
    std::abort();
  }
  return 0;
}
