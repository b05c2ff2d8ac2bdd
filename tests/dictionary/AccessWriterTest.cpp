/*
 * Writes dictionaries with WriteAccessDictionary and reads them back through MakeDictionaryReader.
 * It expects the same entries in the same order, with null kept distinct from empty. Fixed, large
 * and seeded random entry sets exercise Text versus Memo columns and long values spread over
 * pages. Layout tests check which table and column names the reader accepts or refuses. Each
 * failure case must throw an error that names the file and must leave no file behind.
 */
#include "AccessWriter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "AccessReader.h"
#include "DictionaryFile.h"
#include "TsvDictionary.h"

#include "TestSupport.h"

namespace teochew {
namespace {

namespace fs = std::filesystem;
using testing::AllOf;
using testing::AnyOf;
using testing::HasSubstr;

// Entries are built as {pname, cname, pnameNull, cnameNull}. The null helpers set one flag and
// leave that string empty.
Entry E(std::string pname, std::string cname) { return {std::move(pname), std::move(cname)}; }
Entry NullPattern(std::string cname) { return {"", std::move(cname), true, false}; }
Entry NullReplacement(std::string pname) { return {std::move(pname), "", false, true}; }

// Concatenates piece the given number of times, used to reach exact character counts for long
// values.
std::string Repeat(std::string_view piece, std::size_t times) {
  std::string s;
  s.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) s += piece;
  return s;
}

// Every entry of `file` in delivery order, read the way a translation reads it.
std::vector<Entry> ReadBack(const fs::path& file) {
  // Uses the same factory a translation uses, so the test also covers recognising the file's
  // format, which the dynamic_cast then confirms.
  std::unique_ptr<DictionaryReader> reader = MakeDictionaryReader(file);
  EXPECT_NE(dynamic_cast<AccessReader*>(reader.get()), nullptr) << "told apart as Access";
  // The reader is driven in its required order: open the dictionary, open the rows, read and
  // advance until AtEnd, then close the rows and the dictionary in reverse.
  reader->OpenDictionary();
  reader->OpenRows();
  std::vector<Entry> entries;
  while (!reader->AtEnd()) {
    entries.push_back(reader->ReadEntry());
    reader->Advance();
  }
  reader->CloseRows();
  reader->CloseDictionary();
  return entries;
}

// Returns the message of any std::exception that ReadBack throws, or a marker string when the file
// reads without error.
std::string ReadError(const fs::path& file) {
  try {
    ReadBack(file);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

// Compares without printing a 100,000-character value in full.
void ExpectSameEntries(const std::vector<Entry>& actual, const std::vector<Entry>& expected) {
  // ASSERT stops the comparison when the counts differ, since indexing both vectors would
  // otherwise run past the shorter one.
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const Entry& a = actual[i];
    const Entry& e = expected[i];
    if (a == e) continue;
    // Reports only the first differing entry, numbered from 1. It shows at most 80 bytes of each
    // string, plus the full byte lengths and the null flags.
    ADD_FAILURE() << "entry " << i + 1 << ": read (" << a.pname.substr(0, 80) << ", "
                  << a.cname.substr(0, 80) << ", nulls " << a.pnameNull << a.cnameNull
                  << ") lengths " << a.pname.size() << "/" << a.cname.size() << ", wrote ("
                  << e.pname.substr(0, 80) << ", " << e.cname.substr(0, 80) << ", nulls "
                  << e.pnameNull << e.cnameNull << ") lengths " << e.pname.size() << "/"
                  << e.cname.size();
    return;
  }
}

class AccessWriter : public test::ScratchTest {
 protected:
  fs::path Write(const std::vector<Entry>& entries, const AccessLayout& layout = {}) {
    // Every call writes the same Data.mdb, so a later Write in one test replaces the earlier file.
    const fs::path file = folder_ / "Data.mdb";
    WriteAccessDictionary(entries, file, layout);
    return file;
  }

  std::string WriteError(const std::vector<Entry>& entries, const fs::path& file,
                         const AccessLayout& layout = {}) {
    try {
      WriteAccessDictionary(entries, file, layout);
    } catch (const std::runtime_error& e) {
      return e.what();
    }
    return "(no error)";
  }
};

struct RoundTrip {
  const char* name;
  std::vector<Entry> entries;
};

const std::vector<RoundTrip>& RoundTrips() {
  // A character beyond U+FFFF counts as two here: 127 of them plus 'a' make 255 and stay Text,
  // while 128 make 256 and force a Memo column. The memo case mixes neighbouring lengths such as
  // 512 and 513, so values of every storage size the case names share one table.
  static const std::vector<RoundTrip> cases = {
      {"rows in the given order", {E("我们", "阮"), E("什么", "乜个"), E("甲", "乙"), E("乙", "丙")}},
      {"no rows", {}},
      {"null is not empty",
       {NullPattern("无"), NullReplacement("你们"), E("", "空"), E("空", ""), E("", ""),
        Entry{"", "", true, true}, E("他", "伊")}},
      {"characters beyond U+FFFF",
       {E("硬", "𠕆"), E("足够", "𤰉"), E("妈妈", "阿𡟓"), E("𠀀𡟓", "𠕆𤰉𠕆")}},
      {"tabs, line breaks, backslashes and code points with a zero byte",
       {E("a\tb", "c\nd\r\ne"), E("\\N", "\\"), E("一\u0100", "\u2000\u4e00")}},
      {"a value that starts with a byte order mark", {E("\ufeff前导", "\ufeff"), E("x", "\ufeffy")}},
      {"Latin text", {E("Ünïcödé", "ÿ ascii"), E("plain", "text")}},
      {"255 characters stay Text", {E(Repeat("字", 255), Repeat("𠕆", 127) + "a")}},
      {"256 characters make a Memo column",
       {E(Repeat("字", 256), "短"), E("长", Repeat("𠕆", 128)), E("说", "呾")}},
      {"a 300-character pattern and a 100,000-character value",
       {E("长" + Repeat("文", 299), "短"), E("长", Repeat("长文", 49999) + "𠕆𤰉"), E("说", "呾")}},
      {"memo values of every storage size",
       {E(Repeat("a", 300), Repeat("中", 500)), E(Repeat("b", 1000), Repeat("中", 2000)),
        E(Repeat("c", 3000), Repeat("中", 4000)), NullPattern(Repeat("中", 10000)),
        E("", Repeat("中", 512)), E(Repeat("中", 513), "x"), E(Repeat("中", 2040), "y"),
        E(Repeat("中", 2041), "z"), E(Repeat("中", 4076), Repeat("中", 4077))}},
  };
  return cases;
}

TEST_F(AccessWriter, OurReaderGetsBackEveryValue) {
  for (const RoundTrip& c : RoundTrips()) {
    SCOPED_TRACE(c.name);
    // Each case overwrites the same file, and SCOPED_TRACE tags any failure with the case name.
    ExpectSameEntries(ReadBack(Write(c.entries)), c.entries);
  }
}

// Rows spill over many data pages, with long values on LVAL pages between them.
TEST_F(AccessWriter, ManyRowsKeepTheirOrderAcrossPages) {
  std::vector<Entry> entries;
  // Across 20000 rows, every 997th row gets a 3000-character tail to force a long value. Every
  // 1000th-plus-one row has a null pattern, and every 7th ends with a character beyond U+FFFF.
  for (int i = 0; i < 20000; ++i) {
    Entry e = E("词" + std::to_string(i), "替换" + std::to_string(i));
    if (i % 997 == 0) e.cname += Repeat("长", 3000);
    // The comma runs both steps under one if. Clearing the string keeps the expected entry in the
    // same form that NullPattern builds.
    if (i % 1000 == 1) e.pnameNull = true, e.pname.clear();
    if (i % 7 == 0) e.cname += "𤰉";
    entries.push_back(std::move(e));
  }
  ExpectSameEntries(ReadBack(Write(entries)), entries);
}

// Encodes one code point as 1 to 4 UTF-8 bytes, chosen by range, without validation. The random
// generator's ranges all skip D800-DFFF, so it never passes a surrogate.
std::string Utf8(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xc0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3f));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xe0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    s += static_cast<char>(0x80 | (c & 0x3f));
  } else {
    s += static_cast<char>(0xf0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    s += static_cast<char>(0x80 | (c & 0x3f));
  }
  return s;
}

// Values of every size class and script at random (a fixed seed), so that rows, inline long
// values, single LVAL rows and chains meet on the same pages in every mix.
TEST_F(AccessWriter, RandomDictionariesRoundTrip) {
  // A fixed seed makes every run generate the same dictionaries, so a failure can be reproduced.
  std::mt19937 random(20261215);
  const auto pick = [&](std::uint32_t low, std::uint32_t high) {
    return std::uniform_int_distribution<std::uint32_t>(low, high)(random);
  };
  const auto character = [&]() -> char32_t {
    switch (pick(0, 5)) {
      case 0: return pick(0x20, 0x7e);
      case 1: return pick(0xa0, 0x24f);
      case 2: return pick(0x4e00, 0x9fff);
      case 3: return pick(0x20000, 0x2a6df);
      // Indexes 0 to 7 of an eight-character literal, never reaching its terminating null.
      case 4: return U"\t\n\r\\\u0100\u4e00\ufffd\U0010ffff"[pick(0, 7)];
      default: return pick(0xe000, 0xfffd);
    }
  };
  const auto value = [&]() {
    std::uint32_t length;
    // Seven picks in ten give 0 to 20 characters, one gives 200-600, one 600-3000, and one either
    // 3000-12000 or empty. This mixes short rows, long values and empty strings.
    switch (pick(0, 9)) {
      case 0: length = pick(200, 600); break;
      case 1: length = pick(600, 3000); break;
      case 2: length = pick(0, 1) ? pick(3000, 12000) : 0; break;
      default: length = pick(0, 20);
    }
    std::string s;
    while (length-- > 0) s += Utf8(character());
    return s;
  };
  for (int round = 0; round < 3; ++round) {
    // Each round has 1 to 400 entries, and each side is null one time in twenty and then left
    // empty.
    std::vector<Entry> entries(pick(1, 400));
    for (Entry& e : entries) {
      e.pnameNull = pick(0, 19) == 0;
      e.cnameNull = pick(0, 19) == 0;
      if (!e.pnameNull) e.pname = value();
      if (!e.cnameNull) e.cname = value();
    }
    SCOPED_TRACE("round " + std::to_string(round));
    ExpectSameEntries(ReadBack(Write(entries)), entries);
  }
}

TEST_F(AccessWriter, TheReferenceDictionaryRoundTrips) {
  const fs::path tsv = fs::path(TEOCHEW_FIXTURES_DIR) / "teochew-mandarin.tsv";
  // Skips rather than fails when the fixture TSV is absent.
  if (!fs::exists(tsv)) GTEST_SKIP() << "no reference dictionaries at " << TEOCHEW_FIXTURES_DIR;
  const std::vector<Entry> entries = ReadTsvFile(tsv);
  ExpectSameEntries(ReadBack(Write(entries)), entries);
}

TEST_F(AccessWriter, NamesAreMatchedWithoutRegardToCase) {
  const std::vector<Entry> entries = {E("我们", "阮"), E("什么", "乜个")};
  // AccessLayout lists the table, then the pattern column, then the replacement column. These
  // differ from Data, PName and CName only in case.
  ExpectSameEntries(ReadBack(Write(entries, {"DATA", "pname", "CNAME"})), entries);
}

TEST_F(AccessWriter, OtherNamesMakeTheDictionariesTheReaderRefuses) {
  const std::vector<Entry> entries = {E("我们", "阮")};
  // The reader's error names what it looked for. A wrong table name mentions Data, and a wrong
  // column mentions CName even when PName is wrong too.
  EXPECT_THAT(ReadError(Write(entries, {"Words", "PName", "CName"})), HasSubstr("Data"));
  EXPECT_THAT(ReadError(Write(entries, {"Data", "PName", "Teochew"})), HasSubstr("CName"));
  EXPECT_THAT(ReadError(Write(entries, {"Data", "Mandarin", "Teochew"})), HasSubstr("CName"));
}

TEST_F(AccessWriter, ReplacesAnExistingFile) {
  const fs::path file = folder_ / "Data.mdb";
  // Fills the path with 100000 bytes that are not an Access file, which the writer must replace
  // rather than refuse.
  std::ofstream(file, std::ios::binary) << std::string(100000, 'x');
  WriteAccessDictionary({E("新", "新")}, file);
  ExpectSameEntries(ReadBack(file), {E("新", "新")});
}

TEST_F(AccessWriter, RefusesWhatAccessCannotHoldAndWritesNothing) {
  // A word the message must hold, in English or in Chinese (these tests read the messages in
  // Chinese when its catalogue is found); a name or a number reads the same in both.
  struct Word {
    std::string english, chinese;
    Word(const char* both) : english(both), chinese(both) {}
    Word(const char* english, const char* chinese) : english(english), chinese(chinese) {}
  };
  const struct {
    const char* name;
    std::vector<Entry> entries;
    AccessLayout layout;
    std::vector<Word> words;
  } cases[] = {
      {"not UTF-8", {E("好", "好"), E("a\xff", "b")}, {}, {{"entry 2", "第 2 条"}, "PName", "UTF-8"}},
      {"not UTF-8 in a replacement", {E("a", "\xe4\xb8")}, {}, {{"entry 1", "第 1 条"}, "CName", "UTF-8"}},
      {"U+FEFF first, then a character with a zero byte", {E("\ufeff一", "x")}, {}, {{"entry 1", "第 1 条"}}},
      {"a value longer than a long value's length field allows",
       {E("a", std::string(std::size_t{1} << 23, 'a'))}, {}, {{"entry 1", "第 1 条"}, "CName", {"too long", "太长"}}},
      {"empty table name", {}, {"", "PName", "CName"}, {{"table", "表"}}},
      {"65-character column name", {}, {"Data", std::string(65, 'P'), "CName"}, {"64"}},
      {"dot in a name", {}, {"Da.ta", "PName", "CName"}, {"Da.ta"}},
      {"the same column twice", {}, {"Data", "Name", "NAME"}, {"Name"}},
      {"a column called ID", {}, {"Data", "id", "CName"}, {"id"}},
      {"a system table's name", {}, {"MSysObjects", "PName", "CName"}, {"MSysObjects"}},
  };
  // For every case the error must name the file and contain each word, and no file may remain at
  // the path.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = folder_ / "bad.mdb";
    const std::string error = WriteError(c.entries, file, c.layout);
    EXPECT_THAT(error, HasSubstr(file.string()));
    for (const Word& word : c.words) EXPECT_THAT(error, AnyOf(HasSubstr(word.english), HasSubstr(word.chinese)));
    EXPECT_FALSE(fs::exists(file));
  }
}

TEST_F(AccessWriter, AFileThatCannotBeWrittenIsNamed) {
  // The parent folder does not exist, so the write fails, and the message must still name the full
  // path.
  const fs::path file = folder_ / "no such folder" / "Data.mdb";
  EXPECT_THAT(WriteError({E("a", "b")}, file),
              AllOf(HasSubstr(file.string()), AnyOf(HasSubstr("cannot"), HasSubstr("无法"))));
}

}  // namespace
}  // namespace teochew
