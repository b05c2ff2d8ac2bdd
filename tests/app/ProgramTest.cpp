// The program teochew itself: what it answers before it opens a window.

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <filesystem>

#include "ExecutablePath.h"
#include "teochew/Version.h"

namespace {

struct Answer {
  int exitCode = -1;
  QString out;
};

// Runs teochew (built beside this test program) with no display at all.
Answer RunTeochew(const QStringList& arguments) {
  const std::filesystem::path program = teochew::ExecutableDirectory() / "teochew";
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) environment.remove(name);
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

}  // namespace
