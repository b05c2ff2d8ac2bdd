// The dictionary code's messages are read by these tests in Chinese, as the window shows them
// (the window asks for Chinese whatever the locale); the tools' tests read them in English.

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace teochew
