// The dictionary code's messages are read by these tests in Chinese, as the window shows them
// (the window asks for Chinese whatever the locale); the tools' tests read them in English.

#include <gtest/gtest.h>

#include <string>

#include "Messages.h"

namespace teochew {
namespace {

const bool kChinese = UseChineseMessages();

TEST(MessagesLanguage, TheChineseCatalogueIsFoundBesideTheBuild) {
  ASSERT_TRUE(kChinese) << "no zh_CN/LC_MESSAGES/teochew.mo under share/locale beside bin/";
  EXPECT_STREQ(_("the file does not exist"), "文件不存在");
  EXPECT_STREQ(_("a message with no translation"), "a message with no translation");
  EXPECT_EQ(Format(_("{0}, line {1}{2}: {3}"), {"“x.tsv”", "2", "", "?"}), "“x.tsv” 第 2 行：?");
}

// What the reading process sends is shown in the receiving program's language; text that is
// not such a message, however malformed, passes without harm.
TEST(MessagesLanguage, DetailsFromAnotherProcessAreTranslatedWhereTheyAreShown) {
  ASSERT_TRUE(kChinese);
  EXPECT_EQ(TrDetail(Detail("table Data records {0} rows, {1} were read", {"4", "3"})),
            "表 Data 记录有 4 行，读到 3 行");
  EXPECT_EQ(TrDetail(Detail("column {0} is of a type with no text form ({1})",
                            {"PName", Detail("OLE object")})),
            "列 PName 的类型（OLE 对象）没有文字形式");
  EXPECT_EQ(TrDetail("before " + Detail("binary data") + " after"), "before 二进制数据 after");
  EXPECT_EQ(TrDetail("bad!"), "bad!");
  EXPECT_EQ(TrDetail(Detail("no such message {0}", {"x"})), "no such message x");
  EXPECT_EQ(TrDetail(std::string(1, kDetailStart) + "cut short"), "cut short");
  // Nested without end: no deeper than a few levels, and no crash.
  const std::string deep(100000, kDetailStart);
  EXPECT_LE(TrDetail(deep + "x").size(), deep.size() + 1);
}

}  // namespace
}  // namespace teochew
