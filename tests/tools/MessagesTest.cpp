// The tools speak the language the locale asks for (GNU gettext), English when no catalogue
// applies.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace teochew::test {
namespace {

// The other tests here read the tools' English: they run in the C locale whatever the
// machine's own, set before any test starts a tool.
const bool kCLocale = [] {
  ::setenv("LC_ALL", "C", 1);
  ::unsetenv("LANGUAGE");
  return true;
}();

// Sets LC_ALL and LANGUAGE for the tools started while it lives.
class LocaleScope {
 public:
  LocaleScope(const char* all, const char* language) {
    ::setenv("LC_ALL", all, 1);
    ::setenv("LANGUAGE", language, 1);
  }
  ~LocaleScope() {
    ::setenv("LC_ALL", "C", 1);
    ::unsetenv("LANGUAGE");
  }
  LocaleScope(const LocaleScope&) = delete;
  LocaleScope& operator=(const LocaleScope&) = delete;
};

struct LanguageCase {
  const char* name;
  const char* all;
  const char* language;
  bool chinese;
  friend void PrintTo(const LanguageCase& c, std::ostream* os) { *os << c.name; }
};

class MessagesTest : public ScratchTest, public testing::WithParamInterface<LanguageCase> {
 protected:
  ProgramRun Run(const char* program, const std::vector<std::string>& args) {
    const LanguageCase& c = GetParam();
    LocaleScope locale(c.all, c.language);
    return RunProgram(std::string(TEOCHEW_BIN_DIR) + "/" + program, args, folder_ / "io");
  }
};

TEST_P(MessagesTest, AUsageErrorInTheLocalesLanguage) {
  const ProgramRun run = Run("teochew-translate", {"--bogus"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, GetParam().chinese
                         ? "teochew-translate: 不认识的选项 '--bogus'；用法见 'teochew-translate --help'\n"
                         : "teochew-translate: unknown option '--bogus'; try 'teochew-translate --help'\n");
}

TEST_P(MessagesTest, ADictionaryErrorInTheLocalesLanguage) {
  const std::string missing = (folder_ / "missing.mdb").string();
  const ProgramRun run = Run("teochew-translate", {"-d", missing});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, GetParam().chinese
                         ? "teochew-translate: 无法打开词典 “" + missing + "”：文件不存在\n"
                         : "teochew-translate: cannot open the dictionary “" + missing +
                               "”: the file does not exist\n");
}

TEST_P(MessagesTest, HelpInTheLocalesLanguage) {
  const ProgramRun run = Run("teochew-dict", {"--help"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out.rfind(GetParam().chinese ? "用法：\n" : "Usage:\n", 0), 0u) << run.out;
}

// The system's reason inside a message comes in the locale's language where the system has it
// (Debian's libc-l10n, which has French too), never as question marks for characters it could
// not convert.
TEST_P(MessagesTest, TheSystemsReasonInTheLocalesLanguage) {
  const std::string dictionary = WriteFile(folder_ / "d.tsv", "我们\t阮\n").string();
  const std::string missing = (folder_ / "missing.txt").string();
  const ProgramRun run = Run("teochew-translate", {"-d", dictionary, missing});
  EXPECT_EQ(run.status, 1);
  const std::string start = "teochew-translate: " + missing + (GetParam().chinese ? "：无法打开：" : ": cannot open: ");
  EXPECT_EQ(run.err.rfind(start, 0), 0u) << run.err;
  EXPECT_EQ(run.err.find('?'), std::string::npos) << run.err;
  EXPECT_GT(run.err.size(), start.size() + 1) << "no reason given";
}

// A finding of check and an error in writing an Access file: the same files, rows and values,
// in the words of the locale's language.
TEST_P(MessagesTest, DictionaryMessagesInTheLocalesLanguage) {
  const std::string shadowed = WriteFile(folder_ / "shadowed.tsv", "不\t毋\n不好\t孬\n").string();
  // U+FEFF first, then a character Access cannot store after it.
  const std::string unstorable = WriteFile(folder_ / "unstorable.tsv", "甲\t乙\n\uFEFF\u0100\t丙\n").string();
  const std::string out = (folder_ / "out.mdb").string();
  const struct {
    const char* name;
    std::vector<std::string> args;
    bool onStandardOutput;
    std::string english, chinese;
  } cases[] = {
      {"CheckFindings",
       {"check", shadowed},
       true,
       shadowed + ":2: shadowed: row 1 (不 → 毋) rewrites 不 inside 不好 first, so this entry cannot match it as "
                  "written\n" +
           shadowed + ":2: result: 不好: gives 毋好, not 孬\n",
       shadowed + ":2: 遮蔽: 第 1 行（不 → 毋）先改写了 不好 中的 不，所以本条无法按原样匹配\n" + shadowed +
           ":2: 结果: 不好：得到 毋好，而不是 孬\n"},
      {"AnEntryAccessCannotStore",
       {"build", unstorable, out},
       false,
       "teochew-dict: " + out + ": entry 2: PName starts with U+FEFF and holds a character Access cannot store after it\n",
       "teochew-dict: " + out + "：第 2 条词条：PName 以 U+FEFF 开头，其后又含有 Access 在这种值中无法存放的字符\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ProgramRun run = Run("teochew-dict", c.args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(c.onStandardOutput ? run.out : run.err, GetParam().chinese ? c.chinese : c.english);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Locales, MessagesTest,
    testing::Values(LanguageCase{"Chinese", "C.UTF-8", "zh_CN", true},
                    LanguageCase{"ChineseFirstOfTwo", "C.UTF-8", "zh_CN:en", true},
                    // The C locale is English whatever LANGUAGE says, as with every GNU program.
                    LanguageCase{"CLocale", "C", "zh_CN", false},
                    LanguageCase{"NoCatalogue", "C.UTF-8", "fr", false}),
    [](const testing::TestParamInfo<LanguageCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace teochew::test
