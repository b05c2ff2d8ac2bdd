// The program teochew itself: what it answers before it opens a window.

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <filesystem>
#include <string>

#include "ExecutablePath.h"
#include "teochew/Version.h"

namespace {

struct Answer {
  int exitCode = -1;
  QString out;
};

// Runs teochew (built beside this test program) with no display at all, in the C locale
// unless another is given (LC_ALL, and LANGUAGE when not null).
Answer RunTeochew(const QStringList& arguments, const char* locale = "C", const char* language = nullptr) {
  const std::filesystem::path program = teochew::ExecutableDirectory() / "teochew";
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "LANGUAGE"}) environment.remove(name);
  environment.insert("LC_ALL", locale);
  if (language != nullptr) environment.insert("LANGUAGE", language);
  process.setProcessEnvironment(environment);
  process.start(QString::fromStdString(program.string()), arguments);
  if (!process.waitForFinished(30000)) {
    process.kill();
    process.waitForFinished();
    ADD_FAILURE() << program << " did not answer";
    return {};
  }
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
          QString::fromUtf8(process.readAllStandardOutput())};
}

TEST(Program, AnswersHelpAndVersionWithoutADisplay) {
  Answer help = RunTeochew({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_TRUE(help.out.startsWith("Usage: teochew")) << help.out.toStdString();
  EXPECT_TRUE(help.out.contains("Data.mdb")) << help.out.toStdString();

  Answer version = RunTeochew({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out, QString("teochew ") + teochew::kVersion + "\n");
}

// The help is printed before any window, in the language the locale asks for like the tools'.
TEST(Program, AnswersHelpInTheLocalesLanguage) {
  const struct {
    const char* locale;
    const char* language;
    const char* start;
  } cases[] = {{"C.UTF-8", "zh_CN", "用法：teochew"}, {"C", "zh_CN", "Usage: teochew"}, {"C.UTF-8", "fr", "Usage: teochew"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + " " + c.language);
    const Answer help = RunTeochew({"--help"}, c.locale, c.language);
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.startsWith(QString::fromUtf8(c.start))) << help.out.toStdString();
    EXPECT_TRUE(help.out.contains("Data.mdb")) << help.out.toStdString();
  }
}

}  // namespace
