// The tools speak the language the locale asks for (GNU gettext), English when no catalogue
// applies.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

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
