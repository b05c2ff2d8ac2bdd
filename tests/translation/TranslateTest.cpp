/*
 * Tests Translate, which reads entries through a DictionaryReader and hands its result to a sink
 * callback. Row-order cases compare the sink's text with a fixed expectation and with
 * ApplyOneByOne. Other tests check the exact reader calls that MemoryReader records on success and
 * on a failing step, and the OutputTooLarge limit. Random dictionaries are run through both a
 * plain and a checked reader.
 */
#include "Translate.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "MemoryReader.h"

namespace teochew {
namespace {

// A reader whose entries are checked for UTF-8 where they are read, as a dictionary file's are.
class CheckedMemoryReader : public MemoryReader {
 public:
  using MemoryReader::MemoryReader;
  // Overriding GivesCheckedText is the only difference from MemoryReader; the tests run both kinds
  // on the same rows and expect one result.
  bool GivesCheckedText() const override { return true; }
};

// Rows reach the reader in this order; a nullptr in a row gives a null field, as DeleteByNullCName
// shows.
struct TranslateCase {
  const char* name;
  std::vector<Entry> rows;
  const char* source;
  const char* expected;
};

class TranslateCases : public testing::TestWithParam<TranslateCase> {};

// Each case is checked twice, on the text the sink got and on ApplyOneByOne, so the engine and the
// reference are tied to the same expectation.
TEST_P(TranslateCases, AppliesEntriesInRowOrder) {
  const TranslateCase& c = GetParam();
  MemoryReader reader(c.rows);
  std::optional<Text> result;
  // result stays empty if the sink is never called, which the ASSERT catches before the
  // dereference.
  Translate(c.source, reader, [&](const Text& r) { result = r; });
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(*result, c.expected);
  // The one-by-one reference agrees with what the run delivered.
  EXPECT_EQ(ApplyOneByOne(c.source, c.rows), c.expected);
}

// Worked cases: in EarlierRowWins, AB->X turns ABC into XC, so ABC no longer occurs for the second
// row. In UsableOnlyAfterAReplacement, 乙丙 is absent at first; 甲->乙 gives 乙丙丁, then 乙丙->戊 gives 戊丁,
// and 丁->己 gives 戊己.
INSTANTIATE_TEST_SUITE_P(
    RowOrder, TranslateCases,
    testing::Values(
        TranslateCase{"CascadeForward", MemoryReader::Rows({{"甲", "乙"}, {"乙", "丙"}}), "甲", "丙"},
        TranslateCase{"CascadeReverse", MemoryReader::Rows({{"乙", "丙"}, {"甲", "乙"}}), "甲", "乙"},
        TranslateCase{"EarlierRowWins", MemoryReader::Rows({{"AB", "X"}, {"ABC", "Y"}}), "ABC", "XC"},
        TranslateCase{"LongerFirstWins", MemoryReader::Rows({{"ABC", "Y"}, {"AB", "X"}}), "ABCAB", "YX"},
        TranslateCase{"DeleteByEmptyCName", MemoryReader::Rows({{"你们", ""}}), "你们好", "好"},
        TranslateCase{"DeleteByNullCName", MemoryReader::Rows({{"你们", nullptr}}), "你们好", "好"},
        TranslateCase{"NullAndEmptyPNameChangeNothing",
                      MemoryReader::Rows({{nullptr, "无"}, {"", "空"}}), "你好", "你好"},
        TranslateCase{"SameWording", MemoryReader::Rows({{"我", "我"}}), "我们", "我们"},
        TranslateCase{"NoRows", {}, "原文不变", "原文不变"},
        TranslateCase{"EmptySource", MemoryReader::Rows({{"我", "阮"}}), "", ""},
        TranslateCase{"AstralCharacters",
                      MemoryReader::Rows({{"硬", "𠕆"}, {"足够", "𤰉"}, {"𠕆𤰉", "两个"}}),
                      "硬足够，很硬", "两个，很𠕆"},
        TranslateCase{"CrLfKept", MemoryReader::Rows({{"我们", "阮"}}), "我们\r\n我们", "阮\r\n阮"},
        // Entries whose pattern holds a character that is not in the text at their turn are
        // left out before the index is built; one that a replacement before it makes usable
        // must stay, and so must every entry after one that is not UTF-8.
        TranslateCase{"UsableOnlyAfterAReplacement",
                      MemoryReader::Rows({{"乙丙", "丁"}, {"甲", "乙"}, {"乙丙", "戊"}, {"丁", "己"}}),
                      "甲丙丁", "戊己"},
        TranslateCase{"AstralCharacterMadeByAnEntry",
                      MemoryReader::Rows({{"𠕆", "x"}, {"硬", "𠕆"}, {"𠕆好", "y"}, {"x", "z"}}), "硬好", "y"},
        TranslateCase{"EntryNotUtf8KeepsTheRest",
                      MemoryReader::Rows({{"\xE6", "\xE6\x88"}, {"\x88\x91", "我"}, {"我", "阮"}}),
                      "我", "\xE6\x88阮"},
        TranslateCase{"SourceNotUtf8KeepsEveryEntry",
                      MemoryReader::Rows({{"\x88\x91", "们"}, {"\xE6们", "阮"}}), "\xE6\x88\x91", "阮"}),
    [](const testing::TestParamInfo<TranslateCase>& info) { return std::string(info.param.name); });

// A source too long for the entries to be sorted out before they are read: whether it and the
// entries are UTF-8 is found afterwards, and the result is still the one-by-one one.
TEST(TranslateUsableEntries, LongSourceWithTextOrEntriesNotUtf8GivesTheReference) {
  // Each repetition adds 18 bytes (six three-byte characters), so the loop ends at the first
  // multiple of 18 above 1<<20.
  std::string text;
  while (text.size() <= (std::size_t{1} << 20)) text += "我们做什么，";
  const std::vector<Entry> wellFormed = MemoryReader::Rows({{"我们", "阮"}, {"什么", "乜个"}, {"阮做", "我"}});
  // The single byte \xE6, which is not UTF-8 on its own, is the first replacement and the start of
  // the second pattern, so that row matches only after the first has run.
  const std::vector<Entry> notUtf8 = MemoryReader::Rows({{"我们", "\xE6"}, {"\xE6做", "x"}, {"什么", "乜个"}});
  struct Case {
    std::string source;
    std::vector<Entry> rows;
    bool checkedReader;
  };
  // The cases vary the entries (well-formed or not), the source (a cut-short character appended or
  // a stray byte prepended) and the reader kind.
  const std::vector<Case> cases = {
      {text, wellFormed, false},
      {text, wellFormed, true},
      {text, notUtf8, false},
      {text + "\xE6\x88", wellFormed, false},
      {text + "\xE6\x88", wellFormed, true},
      {"\x91" + text, notUtf8, false},
  };
  for (const Case& c : cases) {
    // Both reader kinds are held through the MemoryReader base so that one loop serves all cases.
    std::unique_ptr<MemoryReader> reader =
        c.checkedReader ? std::make_unique<CheckedMemoryReader>(c.rows) : std::make_unique<MemoryReader>(c.rows);
    std::optional<Text> result;
    Translate(c.source, *reader, [&](const Text& r) { result = r; });
    ASSERT_TRUE(result.has_value());
    // Comparing with == inside EXPECT_TRUE means a failure prints only the first four source bytes
    // and the reader flag, not the long texts.
    EXPECT_TRUE(*result == ApplyOneByOne(c.source, c.rows)) << c.source.substr(0, 4) << c.checkedReader;
  }
}

// Gives the calls MemoryReader records for a full read of `rows` rows: opening,
// AtEnd/ReadEntry/Advance per row, a final AtEnd that ends the loop, then CloseRows and
// ReleaseRows. For 2 rows that is 2 + 6 + 3 = 11 calls. CloseDictionary is left out; callers add
// it where it is expected.
std::vector<std::string> Walk(int rows) {
  std::vector<std::string> calls = {"OpenDictionary", "OpenRows"};
  for (int i = 0; i < rows; ++i) calls.insert(calls.end(), {"AtEnd", "ReadEntry", "Advance"});
  calls.insert(calls.end(), {"AtEnd", "CloseRows", "ReleaseRows"});
  return calls;
}

TEST(TranslateOrder, SinkGetsResultAfterRowsCloseAndBeforeDictionaryCloses) {
  MemoryReader reader(MemoryReader::Rows({{"我们", "阮"}, {"什么", "乜个"}}));
  std::vector<std::string> callsAtSink;
  Translate("我们做什么", reader, [&](const Text& result) {
    EXPECT_EQ(result, "阮做乜个");
    // Copying the calls inside the sink shows how far the reader had got when the result arrived:
    // rows already closed and released, dictionary still open.
    callsAtSink = reader.Calls();
  });
  EXPECT_EQ(callsAtSink, Walk(2));
  std::vector<std::string> all = Walk(2);
  all.push_back("CloseDictionary");
  EXPECT_EQ(reader.Calls(), all);
  // A finished run leaves the reader closed, unlike the failure cases below.
  EXPECT_FALSE(reader.IsOpen());
}

// op is the reader call made to fail and nth which of its calls fails; calls is the whole expected
// sequence up to and after the failure.
struct FailureCase {
  const char* op;
  int nth;
  bool sinkCalled;
  std::vector<std::string> calls;
};

class TranslateFailures : public testing::TestWithParam<FailureCase> {};

TEST_P(TranslateFailures, StopAtTheFailingStep) {
  const FailureCase& c = GetParam();
  MemoryReader reader(MemoryReader::Rows({{"我们", "阮"}, {"什么", "乜个"}}));
  // The message given here must come back unchanged as the DictionaryError's what().
  reader.FailAt(c.op, c.nth, "数据库出错");
  bool sinkCalled = false;
  try {
    Translate("我们", reader, [&](const Text&) { sinkCalled = true; });
    FAIL() << "no exception";
  } catch (const DictionaryError& e) {
    EXPECT_STREQ(e.what(), "数据库出错");
  }
  EXPECT_EQ(sinkCalled, c.sinkCalled);
  EXPECT_EQ(reader.Calls(), c.calls);
  // The reader stays open with its owner: the run does not close what it could not finish.
  EXPECT_TRUE(reader.IsOpen());
}

// A failure at OpenRows or ReadEntry is followed only by ReleaseRows, with no CloseRows or
// CloseDictionary, and the sink is not called. A CloseDictionary failure comes after the sink
// already had its result, so sinkCalled is true there. Test names come from op, so each op may
// appear only once.
INSTANTIATE_TEST_SUITE_P(
    Steps, TranslateFailures,
    testing::Values(
        FailureCase{"OpenRows", 1, false, {"OpenDictionary", "OpenRows", "ReleaseRows"}},
        FailureCase{"ReadEntry", 2, false,
                    {"OpenDictionary", "OpenRows", "AtEnd", "ReadEntry", "Advance", "AtEnd",
                     "ReadEntry", "ReleaseRows"}},
        FailureCase{"CloseDictionary", 1, true,
                    [] {
                      auto calls = Walk(2);
                      calls.push_back("CloseDictionary");
                      return calls;
                    }()}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.op); });

TEST(TranslateOrder, FailureToOpenReadsNothing) {
  MemoryReader reader(MemoryReader::Rows({{"我们", "阮"}}));
  reader.FailAt("OpenDictionary");
  // The sink's FAIL() makes any call to it a test failure.
  EXPECT_THROW(Translate("我们", reader, [](const Text&) { FAIL(); }), DictionaryError);
  // Nothing after the failed open is recorded: no rows are opened or released.
  EXPECT_EQ(reader.Calls(), std::vector<std::string>{"OpenDictionary"});
}

TEST(TranslateLimits, GrowthBeyondTheLimitFailsWithoutCallingTheSink) {
  std::vector<Entry> rows;
  // Each a->aa row doubles the text, so after k rows it has 2^k bytes and passes the 1<<20 limit
  // at the 21st row.
  for (int i = 0; i < 30; ++i) rows.push_back(Entry{"a", "aa"});
  MemoryReader reader(rows);
  TranslateOptions options;
  options.limits.maxOutputBytes = 1 << 20;
  EXPECT_THROW(Translate("a", reader, [](const Text&) { FAIL(); }, options), OutputTooLarge);
}

// Random dictionaries over a few characters, so that entries cascade, stop one another and are
// often left out for the text: the run gives what applying them one by one gives.
TEST(TranslateUsableEntries, AgreesWithTheReferenceOnRandomDictionaries) {
  // The alphabet mixes character lengths: the one-byte a, three-byte Han characters and comma, and
  // one four-byte character.
  const std::vector<std::string> alphabet = {"甲", "乙", "丙", "丁", "𠕆", "a", "，"};
  std::mt19937 rng(14);
  auto word = [&](int shortest, int longest) {
    std::string w;
    for (int n = std::uniform_int_distribution<int>(shortest, longest)(rng); n > 0; --n)
      w += alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(rng)];
    return w;
  };
  for (int round = 0; round < 300; ++round) {
    std::vector<Entry> rows;
    // Between 1 and 12 rows, with patterns of 1 to 3 characters and replacements of 0 to 2, so
    // deletions occur; the source has 0 to 8 characters.
    for (int n = std::uniform_int_distribution<int>(1, 12)(rng); n > 0; --n) rows.push_back(Entry{word(1, 3), word(0, 2)});
    const std::string source = word(0, 8);
    // The reference is computed once per round, and both reader kinds must match it.
    const Text expected = ApplyOneByOne(source, rows);
    MemoryReader reader(rows);
    CheckedMemoryReader checkedReader(rows);
    for (DictionaryReader* r : {static_cast<DictionaryReader*>(&reader), static_cast<DictionaryReader*>(&checkedReader)}) {
      std::optional<Text> result;
      Translate(source, *r, [&](const Text& t) { result = t; });
      ASSERT_TRUE(result.has_value());
      ASSERT_EQ(*result, expected) << "round " << round << ", source " << source;
    }
  }
}

}  // namespace
}  // namespace teochew
