// The window needs an application object; without a display the tests draw offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QtTest/QTest>
#include <cstdio>
#include <cstring>
#include <memory>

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

// With --screenshots FOLDER the program shows the window as a user would use it, with the
// sample dictionary, and saves pictures of it (scripts/screenshots runs it under Xvfb):
// the window after a translation, the source pane's context menu and an error box.
int SaveScreenshots(const QString& folder, const QString& suffix) {
  auto save = [&](QWidget& widget, const char* name) {
    const QString file = folder + "/" + QString::fromLatin1(name) + "-" + suffix + ".png";
    if (!widget.grab().save(file)) return false;
    std::printf("%s\n", file.toLocal8Bit().constData());
    return true;
  };
  TForm1 form;
  form.SetSiteOpener([](const QUrl&) {});
  form.show();
  if (!QTest::qWaitForWindowExposed(&form)) return 1;
  auto* source = form.findChild<QPlainTextEdit*>("Memo1");
  source->setPlainText(QStringLiteral("我们今天去哪里玩？\n他说不知道。\n你们吃饭了吗？"));
  form.Button1Click();
  QTest::qWait(100);
  if (!save(form, "window")) return 1;

  std::unique_ptr<QMenu> menu(source->createStandardContextMenu());
  menu->popup(source->mapToGlobal(QPoint(20, 20)));
  if (!QTest::qWaitForWindowExposed(menu.get())) return 1;
  if (!save(*menu, "context-menu")) return 1;
  menu->close();

  TForm1 broken("/nonexistent/Data.mdb");
  broken.SetSiteOpener([](const QUrl&) {});
  bool saved = false;
  broken.SetErrorBoxPresenter([&](QMessageBox& box) {
    box.show();
    saved = QTest::qWaitForWindowExposed(&box) && save(box, "error-box");
    box.close();
  });
  broken.show();
  if (!QTest::qWaitForWindowExposed(&broken)) return 1;
  QTest::mouseClick(broken.findChild<QPushButton*>("Button1"), Qt::LeftButton);
  return saved ? 0 : 1;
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
  if (argc == 4 && std::strcmp(argv[1], "--screenshots") == 0)
    return SaveScreenshots(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
