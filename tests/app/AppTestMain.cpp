// The window needs an application object; without a display the tests draw offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QtTest/QTest>
#include <cstdio>
#include <cstring>

#include "Messages.h"
#include "QtChinese.h"
#include "Unit1.h"

namespace {

// With --report-window the program opens the window as teochew does and prints where it
// came to lie on its screen: "screen X Y W H window X Y W H frame X Y W H minimum W H".
// A test runs it on an offscreen screen of a chosen size.
int ReportWindow() {
  TForm1 form;
  form.SetSiteOpener([](const QUrl&) {});
  form.show();
  if (!QTest::qWaitForWindowExposed(&form)) return 1;
  QTest::qWait(50);  // the second fitting, once the frame is known
  const QRect screen = form.screen()->availableGeometry();
  const QRect window = form.geometry(), frame = form.frameGeometry();
  std::printf("screen %d %d %d %d window %d %d %d %d frame %d %d %d %d minimum %d %d\n",
              screen.x(), screen.y(), screen.width(), screen.height(), window.x(), window.y(),
              window.width(), window.height(), frame.x(), frame.y(), frame.width(),
              frame.height(), form.minimumWidth(), form.minimumHeight());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  // As the program does: Qt's own texts in Chinese.
  teochew::InstallChineseQtTexts(application);
  // As the window does when it opens: the dictionary code's messages in Chinese, here before
  // any test reads one.
  teochew::UseChineseMessages();
  if (argc == 2 && std::strcmp(argv[1], "--report-window") == 0) return ReportWindow();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
