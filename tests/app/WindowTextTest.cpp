/*
 * Checks three text helpers from WindowText through Qt strings: WithFullStop, ApplicationTitle and
 * CreditLine. The first two are driven by parameterized suites whose TextCase pairs map an input
 * to its exact expected output, while CreditLine gets two direct checks. Inputs pass through U so
 * the UTF-8 literals become QString, and results come back as UTF-8 through toStdString, so the
 * comparison is byte for byte.
 */
#include "WindowText.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace teochew {
namespace {

struct TextCase {
  const char* input;
  const char* expected;
  // Lets gtest print a failing case as its input and expected text instead of raw bytes.
  friend void PrintTo(const TextCase& c, std::ostream* os) {
    *os << '"' << c.input << "\" -> \"" << c.expected << '"';
  }
};

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

class FullStopCases : public testing::TestWithParam<TextCase> {};

// The cases pin the cut-off: "-" (U+002D), ")" and "," stay bare, while "/" (U+002F) and ":" get a
// stop. A character beyond U+FFFF counts as one last character, not as a surrogate half.
TEST_P(FullStopCases, AddsOneWhenTheLastCharacterSortsAfterFullStop) {
  EXPECT_EQ(WithFullStop(U(GetParam().input)).toStdString(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, FullStopCases,
    testing::Values(TextCase{"", ""},                          // nothing to end
                    TextCase{"file missing", "file missing."},  // letter
                    TextCase{"line 12", "line 12."},            // digit
                    TextCase{"找不到表 Data", "找不到表 Data."},
                    TextCase{"没有数据库", "没有数据库."},       // Chinese character
                    TextCase{"结果含𠕆", "结果含𠕆."},           // beyond U+FFFF, one character
                    TextCase{"done.", "done."},                 // "." itself
                    TextCase{"(CName)", "(CName)"},             // ")" sorts before "."
                    TextCase{"stop!", "stop!"},
                    TextCase{"trailing blank ", "trailing blank "},
                    TextCase{"a,", "a,"},
                    TextCase{"a-", "a-"},                        // U+002D
                    TextCase{"a/", "a/."},                       // U+002F sorts after
                    TextCase{"a:", "a:."},
                    TextCase{"...", "..."},
                    TextCase{"说。", "说。."}));                 // the ideographic stop is no "."

class TitleCases : public testing::TestWithParam<TextCase> {};

// Only the first character keeps its case: "DICT.EXE" gives "Dict" and "/tmp/tEOCHEW" gives
// "teochew". Dots in folder names are ignored, and a name that starts with a dot yields an empty
// title.
TEST_P(TitleCases, FileNameCutAtFirstDotWithTheRestLowerCased) {
  EXPECT_EQ(ApplicationTitle(U(GetParam().input)).toStdString(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(ExecutableNames, TitleCases,
                         testing::Values(TextCase{"/usr/lib/teochew/teochew", "teochew"},
                                         TextCase{"DICT.EXE", "Dict"},
                                         TextCase{"/opt/x.y/Project1.exe", "Project1"},
                                         TextCase{"/tmp/tEOCHEW", "teochew"},
                                         TextCase{"/a/my.prog.bin", "my"},
                                         TextCase{"/a/École", "École"},
                                         TextCase{"/a/潮汕ABC", "潮汕abc"},
                                         TextCase{"/a/𠕆X.exe", "𠕆x"},
                                         TextCase{"/a/.hidden", ""},
                                         TextCase{"", ""}));

// The scheme is dropped and the host upper-cased, while the author text is kept as given.
TEST(CreditLine, HostInCapitalsBetweenTheFixedWordsWithOneTrailingBlank) {
  EXPECT_EQ(CreditLine(U("http://teochew.example"), U("teochew contributors")).toStdString(),
            "网址:TEOCHEW.EXAMPLE BY:teochew contributors ");
  EXPECT_EQ(CreditLine(U("http://Chao-Shan.example.org"), U("潮人")).toStdString(),
            "网址:CHAO-SHAN.EXAMPLE.ORG BY:潮人 ");
}

}  // namespace
}  // namespace teochew
