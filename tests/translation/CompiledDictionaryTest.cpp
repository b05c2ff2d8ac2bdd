#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "CompiledBytes.h"
#include "CompiledDictionary.h"
#include "Engine.h"
#include "StreamTranslator.h"

namespace teochew {
namespace {

// A little of everything the index and the table hold: patterns that share prefixes, two
// entries with one pattern, a replacement too long to lie in its slot, an empty pattern, a
// replacement that is its own pattern, characters beyond U+FFFF and a separator brought in by a
// replacement.
std::vector<Entry> Sample() {
  return {{"我们", "阮"},        {"吃", "食"},   {"什么", "乜个"},     {"什么", "么"}, {"我", "我"},
          {"", "空"},            {"𠕆", "𤰉"},   {"很长", "一二三四五六七八九十一二三四五"},
          {"阮食", "阮 食"},      {"食乜", "𠕆𠕆"}};
}

const char* kText = "我们吃什么？我很长，𠕆𠕆吃什么";

std::string Translated(std::shared_ptr<const CompiledDictionary> dictionary, std::string_view text) {
  StreamTranslator stream(std::move(dictionary));
  std::string out;
  stream.Translate(text, out);
  return out;
}

TEST(CompiledDictionary, ReadBackItTranslatesAsTheEntriesAndGivesThemBack) {
  const std::vector<Entry> entries = Sample();
  const auto readBack = CompiledAndReadBack(entries);
  EXPECT_EQ(Translated(readBack, kText), ApplyOneByOne(kText, entries));
  EXPECT_EQ(readBack->Entries(), entries);
  EXPECT_EQ(CompiledAndReadBack({})->Entries(), std::vector<Entry>{});
  EXPECT_EQ(Translated(CompiledAndReadBack({}), kText), kText);
}

TEST(CompiledDictionary, ItsArraysAreReadWhereTheyLieNotCopied) {
  const std::string bytes = CompiledDictionary(Sample(), true).Bytes();
  const std::shared_ptr<char> copy = AlignedCopy(bytes);
  const CompiledDictionary dictionary(std::string_view(copy.get(), bytes.size()), copy);
  const auto* slot = static_cast<const char*>(dictionary.Table().SlotAddress(0));
  EXPECT_TRUE(slot >= copy.get() && slot < copy.get() + bytes.size());
  EXPECT_EQ(Translated(std::shared_ptr<const CompiledDictionary>(copy, &dictionary), kText), ApplyOneByOne(kText, Sample()));
}

// What a file's damage, or another file, is refused for: the reason is in the message.
TEST(CompiledDictionary, RefusesAnotherFileOrADamagedOneSayingWhy) {
  const std::string good = CompiledDictionary(Sample(), true).Bytes();
  struct Case {
    const char* name;
    std::string bytes;
    const char* reason;
  };
  const auto changed = [&](std::size_t at, char byte, bool seal) {
    std::string b = good;
    b[at] = byte;
    if (seal) CompiledDictionary::Seal(b);
    return b;
  };
  std::string longer = good + std::string(8, '\0');
  const std::vector<Case> cases = {
      {"a TSV file", "我们\t阮\n", "not a compiled dictionary"},
      {"nothing", "", "not a compiled dictionary"},
      {"the header only", good.substr(0, 40), "cut short"},
      {"cut short", good.substr(0, good.size() - 8), "cut short"},
      {"bytes added", longer, "bytes added"},
      {"another version", changed(16, 1, false), "another version"},
      {"another byte order", changed(20, 1, false), "byte order"},
      {"a changed byte", changed(good.size() - 1, '\x55', false), "checksum"},
      {"an array outside the file", changed(64 + 5 * 8 + 7, '\x7f', true), "outside the file"},
  };
  for (const Case& c : cases) {
    try {
      ReadCompiled(c.bytes);
      ADD_FAILURE() << c.name << ": taken";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << c.name << ": " << e.what();
    }
  }
}

// Every word of the file changed in turn, the checksum made to match: each such file is either
// refused, or translates (to whatever it now says) without reading outside its arrays or
// running for ever. The sanitizer builds tell the first; a hang fails the test by its timeout.
TEST(CompiledDictionary, AnyDamagedWordIsRefusedOrHarmless) {
  const std::string good = CompiledDictionary(Sample(), true).Bytes();
  int refused = 0, taken = 0;
  for (std::size_t at = 16; at + 8 <= good.size(); at += 8) {
    std::uint64_t word;
    std::memcpy(&word, good.data() + at, 8);
    const std::uint64_t variants[] = {~word, word + 1, word ^ 0x80000000ull, word ^ (std::uint64_t{1} << 63), word >> 1};
    for (const std::uint64_t damaged : variants) {
      std::string bytes = good;
      std::memcpy(bytes.data() + at, &damaged, 8);
      CompiledDictionary::Seal(bytes);
      std::shared_ptr<const CompiledDictionary> dictionary;
      try {
        dictionary = ReadCompiled(bytes);
      } catch (const std::invalid_argument&) {
        ++refused;
        continue;
      }
      ++taken;
      ApplyLimits limits;
      limits.maxOutputBytes = 1 << 16;
      StreamTranslator stream(dictionary, limits);
      std::string out;
      try {
        stream.Translate(kText, out);
      } catch (const OutputTooLarge&) {
      }
      (void)dictionary->Entries();
    }
  }
  EXPECT_GT(refused, 0);
  EXPECT_GT(taken, 0);
}

}  // namespace
}  // namespace teochew
