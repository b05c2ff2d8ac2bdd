#include "FileName.h"

#include <gtest/gtest.h>

#include <string>

namespace teochew {
namespace {

TEST(FileName, ShowsUtf8AsItIsAndEveryOtherByteAsAReplacementCharacter) {
  const struct {
    std::string name, shown;
  } cases[] = {
      {"词典/Data.mdb", "词典/Data.mdb"},
      {"𠕆.tsv", "𠕆.tsv"},
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
      {"\xE8\xAF\x8D\xE5", "词\xEF\xBF\xBD"},             // a character cut short at the end
      {"\xC0\x80x", "\xEF\xBF\xBD\xEF\xBF\xBDx"},          // an overlong form: byte by byte
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FileNameText(c.name), c.shown);
    EXPECT_EQ(QuotedFileName(c.name), "“" + c.shown + "”");
  }
}

}  // namespace
}  // namespace teochew
