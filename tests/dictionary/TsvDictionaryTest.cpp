#include "TsvDictionary.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "MemoryReader.h"

#include "TestSupport.h"

namespace teochew {
namespace {

namespace fs = std::filesystem;
using testing::AllOf;
using testing::HasSubstr;

// Builds one entry through MemoryReader::Rows, so that a null pointer gives a null field, as the
// Nulls case shows with its \N output.
Entry Make(const char* pname, const char* cname) {
  return MemoryReader::Rows({{pname, cname}}).front();
}

// ---- the written form, and reading it back ----

struct FormatCase {
  const char* name;
  std::vector<Entry> entries;
  std::string text;
};

class TsvFormat : public testing::TestWithParam<FormatCase> {};

// The string writer, the stream writer and the parser are held to the same text, so that none of
// them can drift from the other two.
TEST_P(TsvFormat, WritesTheDocumentedFormAndReadsItBack) {
  const FormatCase& c = GetParam();
  EXPECT_EQ(FormatTsv(c.entries), c.text);
  std::ostringstream stream;
  WriteTsv(stream, c.entries);
  EXPECT_EQ(stream.str(), c.text);
  EXPECT_EQ(ParseTsv(c.text, "x.tsv"), c.entries);
}

// In the byte-order-mark case, a first field that itself starts with a mark is written with one
// extra mark in front. The reader strips only that added mark and gets the value back whole. A
// value that is literally \N is written as \\N so that it is not read back as null.
INSTANTIATE_TEST_SUITE_P(
    Values, TsvFormat,
    testing::Values(
        FormatCase{"Plain", {Make("我们", "阮"), Make("什么", "乜个")}, "我们\t阮\n什么\t乜个\n"},
        FormatCase{"NoEntries", {}, ""},
        FormatCase{"Nulls", {Make(nullptr, "无"), Make("你们", nullptr), Make(nullptr, nullptr)},
                   "\\N\t无\n你们\t\\N\n\\N\t\\N\n"},
        FormatCase{"EmptyValues", {Make("", "空"), Make("删", ""), Make("", "")}, "\t空\n删\t\n\t\n"},
        FormatCase{"ControlCharactersEscaped",
                   {Make("a\tb", "c\nd"), Make("e\r\nf", "\t\r\n")},
                   "a\\tb\tc\\nd\ne\\r\\nf\t\\t\\r\\n\n"},
        FormatCase{"BackslashesEscaped",
                   {Make("C:\\词典\\", "\\\\"), Make("\\t", "\\n")},
                   "C:\\\\词典\\\\\t\\\\\\\\\n\\\\t\t\\\\n\n"},
        FormatCase{"LiteralBackslashNIsNotNull", {Make("\\N", "\\N"), Make("\\", "N")},
                   "\\\\N\t\\\\N\n\\\\\tN\n"},
        FormatCase{"BeyondBmp", {Make("硬", "𠕆"), Make("足够", "𤰉"), Make("妈妈", "阿𡟓")},
                   "硬\t𠕆\n足够\t𤰉\n妈妈\t阿𡟓\n"},
        FormatCase{"FirstPatternStartingWithByteOrderMark",
                   {Make("\xEF\xBB\xBF" "x", "\xEF\xBB\xBF"), Make("\xEF\xBB\xBF", "y")},
                   "\xEF\xBB\xBF\xEF\xBB\xBF" "x\t\xEF\xBB\xBF\n\xEF\xBB\xBF\ty\n"},
        FormatCase{"NulBytesKept", {Entry{std::string("a\0b", 3), std::string(1, '\0')}},
                   std::string("a\0b\t\0\n", 6)}),
    [](const testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

// Checks the round trip on 3000 random entries instead of hand-picked cases.
TEST(TsvRoundTrip, ArbitraryValues) {
  // Values stitched from the pieces that a format can get wrong, including a NUL byte.
  const std::vector<std::string> pieces = {"\t", "\n", "\r", "\\", "N", "\\N", "t", "𠕆",
                                           "我", " ", "", std::string(1, '\0'), "\xEF\xBB\xBF"};
  // A fixed seed makes every run produce the same entries, so a failure can be repeated.
  std::mt19937 random(20261215);
  auto value = [&] {
    std::string v;
    // Each value is made of 0 to 4 pieces. Zero pieces gives an empty, non-null value, which the
    // test must keep apart from null.
    for (int n = static_cast<int>(random() % 5); n > 0; --n) v += pieces[random() % pieces.size()];
    return v;
  };
  std::vector<Entry> entries(3000);
  for (Entry& e : entries) {
    // About one field in eight is null. A null field keeps its default text, so equality also
    // checks that the parser leaves that text untouched.
    e.pnameNull = random() % 8 == 0;
    e.cnameNull = random() % 8 == 0;
    if (!e.pnameNull) e.pname = value();
    if (!e.cnameNull) e.cname = value();
  }
  EXPECT_EQ(ParseTsv(FormatTsv(entries), "x.tsv"), entries);
}

// ---- what a reader accepts ----

struct ParseCase {
  const char* name;
  std::string text;
  std::vector<Entry> entries;
};

class TsvParse : public testing::TestWithParam<ParseCase> {};

TEST_P(TsvParse, ReadsEntriesInFileOrder) {
  EXPECT_EQ(ParseTsv(GetParam().text, "x.tsv"), GetParam().entries);
}

// A lone CR at the very end is accepted as a line end. An escaped \r just before a CRLF stays a CR
// in the value. A later byte-order mark is plain text.
INSTANTIATE_TEST_SUITE_P(
    Inputs, TsvParse,
    testing::Values(
        ParseCase{"Empty", "", {}},
        ParseCase{"OnlyByteOrderMark", "\xEF\xBB\xBF", {}},
        ParseCase{"ByteOrderMarkIgnored", "\xEF\xBB\xBF我\t阮\n", {Make("我", "阮")}},
        ParseCase{"LaterByteOrderMarkIsText", "a\tb\n\xEF\xBB\xBF" "c\td\n",
                  {Make("a", "b"), Make("\xEF\xBB\xBF" "c", "d")}},
        ParseCase{"CrLf", "我们\t阮\r\n什么\t乜个\r\n", {Make("我们", "阮"), Make("什么", "乜个")}},
        ParseCase{"MixedLineEnds", "a\tb\r\nc\td\n", {Make("a", "b"), Make("c", "d")}},
        ParseCase{"NoFinalLineEnd", "a\tb\nc\td", {Make("a", "b"), Make("c", "d")}},
        ParseCase{"NoFinalLineEndAfterCr", "a\tb\r", {Make("a", "b")}},
        ParseCase{"EscapedCrBeforeLineEnd", "a\tb\\r\r\n", {Make("a", "b\r")}},
        ParseCase{"NullOnlyWhenWholeField", "\\N\t\\\\N\n", {Make(nullptr, "\\N")}}),
    [](const testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

// ---- what it refuses ----

struct ErrorCase {
  const char* name;
  std::string text;
  // Each string must appear as a substring of the error message.
  std::vector<std::string> said;  // every one of these appears in the message
};

class TsvErrors : public testing::TestWithParam<ErrorCase> {};

// The file name in curly quotes is demanded by every case. The case's own strings then pin the
// line, the position and the reason.
TEST_P(TsvErrors, NameTheFileAndTheLine) {
  try {
    ParseTsv(GetParam().text, "words.tsv");
    FAIL() << "accepted";
  } catch (const DictionaryError& e) {
    const std::string message = e.what();
    EXPECT_THAT(message, HasSubstr("“words.tsv”"));
    for (const std::string& s : GetParam().said) EXPECT_THAT(message, HasSubstr(s));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, TsvErrors,
    testing::Values(
        ErrorCase{"OneField", "a\tb\nc\td\n只有一个\n", {"第 3 行", "两个字段", "实有 1 个"}},
        ErrorCase{"ThreeFields", "a\tb\tc\n", {"第 1 行", "实有 3 个"}},
        ErrorCase{"EmptyLineInside", "a\tb\n\nc\td\n", {"第 2 行", "实有 1 个"}},
        ErrorCase{"TwoLineEndsAtEnd", "a\tb\n\n", {"第 2 行", "实有 1 个"}},
        ErrorCase{"LinesCountedAfterByteOrderMarkAndCrLf", "\xEF\xBB\xBF" "a\tb\r\nc\td\r\ne\n",
                  {"第 3 行"}},
        ErrorCase{"UnknownEscape", "a\tb\n我们\t阮\\x\n", {"第 2 行", "第 5 列", "\\x"}},
        ErrorCase{"UnknownEscapeOfWideCharacter", "\\硬\t𠕆\n", {"第 1 行", "第 1 列", "\\硬"}},
        ErrorCase{"NullMarkerInsideField", "a\\N\tb\n", {"第 1 行", "第 2 列", "\\N"}},
        ErrorCase{"BackslashAtEndOfField", "a\\\tb\n", {"第 1 行", "第 2 列", "反斜杠"}},
        ErrorCase{"BackslashAtEndOfLine", "a\tb\\\r\n", {"第 1 行", "第 4 列"}},
        ErrorCase{"NotUtf8", "a\tb\nc\td\ne\t\xB5\xE7\n", {"第 3 行", "第 3 个字节", "UTF-8"}},
        ErrorCase{"Utf16Surrogate", "a\t\xED\xA0\x80\n", {"第 1 行", "第 3 个字节", "UTF-8"}},
        ErrorCase{"Overlong", "\xC0\xAF\tb\n", {"第 1 行", "第 1 个字节", "UTF-8"}},
        ErrorCase{"CutCharacterAtEnd", "a\t\xF0\xA0\x95", {"第 1 行", "第 3 个字节", "UTF-8"}},
        ErrorCase{"OldMacLineEnds", "a\tb\rc\td\r", {"第 1 行", "第 4 列", "回车"}}),
    [](const testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

// ---- files ----

class TsvFiles : public test::ScratchTest {
 protected:
  fs::path Write(const std::string& name, const std::string& content) { return Put(name, content); }
};

// Returns the DictionaryError text, or a marker that no substring check will match when nothing
// was thrown. Any other exception passes through and fails the test.
std::string Message(const std::function<void()>& f) {
  try {
    f();
  } catch (const DictionaryError& e) {
    return e.what();
  }
  return "(no error)";
}

// A missing file and a folder must each be named by their full path, with a reason that tells them
// apart.
TEST_F(TsvFiles, UnreadableFileIsNamedWithTheReason) {
  const fs::path missing = folder_ / "无此词典.tsv";
  EXPECT_THAT(Message([&] { ReadTsvFile(missing); }),
              AllOf(HasSubstr(missing.string()), HasSubstr("不存在")));
  EXPECT_THAT(Message([&] { ReadTsvFile(folder_); }),
              AllOf(HasSubstr(folder_.string()), HasSubstr("文件夹")));
}

// Errors from ReadTsvFile name the path as given, not a bare file name.
TEST_F(TsvFiles, ErrorsInAFileNameItsPath) {
  const fs::path file = Write("bad.tsv", "a\tb\nc\n");
  EXPECT_THAT(Message([&] { ReadTsvFile(file); }),
              AllOf(HasSubstr(file.string()), HasSubstr("第 2 行")));
}

// Runs the full reader life cycle and expects the entries back in file order, with the null and
// the empty value kept apart.
TEST_F(TsvFiles, ReaderWalksTheEntriesInFileOrder) {
  const std::vector<Entry> entries = {Make("硬", "𠕆"), Make(nullptr, "无"), Make("你们", "")};
  TsvReader reader(Write("words.tsv", FormatTsv(entries)));
  reader.OpenDictionary();
  reader.OpenRows();
  std::vector<Entry> seen;
  while (!reader.AtEnd()) {
    seen.push_back(reader.ReadEntry());
    reader.Advance();
  }
  reader.CloseRows();
  reader.CloseDictionary();
  EXPECT_EQ(seen, entries);
}

// The reader makes each entry from its line as it is read: escapes, null values, CRLF line ends
// and a byte-order mark come out as ParseTsv gives them, and a fault on the last line still
// fails the opening, before any row is read.
TEST_F(TsvFiles, ReaderGivesWhatTheParserGives) {
  // The content holds a BOM, a null field, an escaped tab, CRLF line ends, an escaped backslash,
  // an empty field and a last line with no line end. Together these give 4 entries.
  const std::string content = "\xEF\xBB\xBF\\N\tA\\tB\r\n你\\\\们\t\r\n\t\\N\n末\t尾";
  TsvReader reader(Write("escaped.tsv", content));
  reader.OpenDictionary();
  reader.OpenRows();
  std::vector<Entry> seen;
  while (!reader.AtEnd()) {
    seen.push_back(reader.ReadEntry());
    // Reading the same row twice must give the same entry, because ReadEntry does not advance the
    // reader.
    EXPECT_EQ(reader.ReadEntry(), seen.back()) << "a row read twice";
    reader.Advance();
  }
  EXPECT_EQ(seen, ParseTsv(content, "escaped.tsv"));
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[1].pname, "你\\们");

  TsvReader bad(Write("bad-end.tsv", "a\tb\nc\td\ne\\x\tf"));
  EXPECT_THAT(Message([&] { bad.OpenDictionary(); }), AllOf(HasSubstr("bad-end.tsv"), HasSubstr("第 3 行")));
}

// A large file is checked in two halves at once; what that reports is what a check in one go
// reports: the first fault in the file, with its line number.
TEST(TsvLargeFile, TheFirstFaultIsReportedWithItsLine) {
  // Builds 40000 lines. Each line listed in faults becomes a single-field line, which is an error.
  const auto file = [](const std::vector<std::size_t>& faults, bool byteOrderMark) {
    std::string content = byteOrderMark ? "\xEF\xBB\xBF" : "";
    for (std::size_t line = 1; line <= 40000; ++line) {
      const bool fault = std::find(faults.begin(), faults.end(), line) != faults.end();
      content += fault ? "只有一个字段\n" : "词" + std::to_string(line) + "\t詞\n";
    }
    return content;
  };
  EXPECT_THAT(Message([&] { ParseTsv(file({35000}, false), "big.tsv"); }), HasSubstr("第 35000 行"));
  // Both faults fall in the later half, and the earlier of the two, 30001, must win. The BOM must
  // not shift the line count.
  EXPECT_THAT(Message([&] { ParseTsv(file({39000, 30001}, true), "big.tsv"); }), HasSubstr("第 30001 行"));
  // A fault in the first half must win over one found in the second half.
  EXPECT_THAT(Message([&] { ParseTsv(file({35000, 5000}, false), "big.tsv"); }), HasSubstr("第 5000 行"));
  EXPECT_THAT(Message([&] { ParseTsv(file({20000}, false), "big.tsv"); }), HasSubstr("第 20000 行"));
  EXPECT_THAT(Message([&] { ParseTsv(file({}, false) + "末", "big.tsv"); }), HasSubstr("第 40001 行"));
  EXPECT_EQ(ParseTsv(file({}, true), "big.tsv").size(), 40000u);
}

// Only every third row is read. Skipping ReadEntry must not put Advance out of step: row 3 must
// still be "词3".
TEST_F(TsvFiles, ReaderWalksALargeFileReadingSomeRowsOnly) {
  std::string content;
  for (std::size_t line = 1; line <= 40000; ++line) content += "词" + std::to_string(line) + "\t詞\n";
  TsvReader reader(Write("big.tsv", content));
  reader.OpenDictionary();
  reader.OpenRows();
  std::size_t rows = 0;
  for (; !reader.AtEnd(); reader.Advance()) {
    if (++rows % 3 == 0) {
      EXPECT_EQ(reader.ReadEntry().pname, "词" + std::to_string(rows));
    }
  }
  EXPECT_EQ(rows, 40000u);
}

// Construction does not touch the file; the missing file surfaces only at OpenDictionary.
TEST_F(TsvFiles, ReaderReportsAMissingFileWhenOpened) {
  TsvReader reader(folder_ / "missing.tsv");
  EXPECT_THROW(reader.OpenDictionary(), DictionaryError);
}

// The real dictionary must parse to 2998 entries and format back to exactly its original bytes,
// including two entries outside the BMP.
TEST(TsvFixture, RealDictionaryReadsAndWritesBackByteForByte) {
  const fs::path file = fs::path(TEOCHEW_FIXTURES_DIR) / "teochew-mandarin.tsv";
  if (!fs::exists(file)) GTEST_SKIP() << file << " is absent";
  std::ifstream in(file, std::ios::binary);
  const std::string content{std::istreambuf_iterator<char>(in), {}};
  const std::vector<Entry> entries = ReadTsvFile(file);
  ASSERT_EQ(entries.size(), 2998u);
  EXPECT_THAT(entries, testing::Contains(Make("硬", "𠕆")));
  EXPECT_THAT(entries, testing::Contains(Make("足够", "𤰉")));
  EXPECT_EQ(FormatTsv(entries), content);
}

}  // namespace
}  // namespace teochew
