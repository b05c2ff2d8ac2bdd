// The window as it opens on screens of several sizes: this test program started again on an
// offscreen screen of the size wanted, with --report-window (see AppTestMain.cpp).

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QTemporaryDir>
#include <QTextStream>

#include "ExecutablePath.h"

namespace {

// One run's --report-window line, parsed: the available screen area, the window's geometry, its
// frame geometry and its minimum size.
struct Opened {
  QRect screen, window, frame;
  QSize minimum;
};

// Writes an offscreen-platform config describing a single screen of the given size at 96 logical
// DPI. It then starts this same test program with --report-window under that config, so the window
// opens in a fresh process where that screen is the only one.
Opened OpenOnScreen(int width, int height) {
  QTemporaryDir folder;
  EXPECT_TRUE(folder.isValid());
  const QString config = folder.filePath("screen.json");
  QFile file(config);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QStringLiteral(R"({"screens": [{"name": "small", "x": 0, "y": 0, "width": %1,
      "height": %2, "logicalDpi": 96}]})")
                 .arg(width)
                 .arg(height)
                 .toUtf8());
  file.close();

  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("QT_QPA_PLATFORM", "offscreen:configfile=" + config);
  process.setProcessEnvironment(environment);
  process.start(QString::fromStdString((teochew::ExecutableDirectory() / "app_tests").string()),
                {"--report-window"});
  // A hung child is killed. Its output is then empty or partial, and the check on the last label
  // below fails.
  if (!process.waitForFinished(30000)) {
    process.kill();
    process.waitForFinished();
  }
  const QString out = QString::fromUtf8(process.readAllStandardOutput());
  EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
  QString word;
  Opened opened;
  // Reads the printed words in order; each rect call skips one label ("screen", "window", "frame")
  // and takes four integers.
  QTextStream in(const_cast<QString*>(&out), QIODevice::ReadOnly);
  auto rect = [&](QRect& r) {
    int x, y, w, h;
    in >> word >> x >> y >> w >> h;
    r = QRect(x, y, w, h);
  };
  rect(opened.screen);
  rect(opened.window);
  rect(opened.frame);
  int w = 0, h = 0;
  in >> word >> w >> h;
  opened.minimum = QSize(w, h);
  // The last label read must be "minimum", which confirms that the output had the shape the parser
  // expects.
  EXPECT_EQ(word, "minimum") << out.toStdString();
  return opened;
}

TEST(WindowOnScreen, OpensAtTheDesignedSizeWhereItFits) {
  const Opened opened = OpenOnScreen(1600, 1200);
  // The design numbers assume a text height of 13. With a 16-pixel font, scale is about 1.23, so
  // the expected width is about 289 and the height about 588.
  const double scale = QFontMetrics(QFont()).height() / 13.0;
  EXPECT_NEAR(opened.window.width(), 235 * scale, 1.0);
  EXPECT_NEAR(opened.window.height(), 478 * scale, 1.0);
  EXPECT_TRUE(opened.screen.contains(opened.frame));
}

TEST(WindowOnScreen, ASmallScreenGetsTheWindowFittedIntoIt) {
  // Each screen is smaller than the designed window in height or width: short, narrow, or wide but
  // short.
  for (QSize screen : {QSize(400, 380), QSize(200, 500), QSize(1024, 320)}) {
    SCOPED_TRACE(testing::Message() << "screen " << screen.width() << " x " << screen.height());
    const Opened opened = OpenOnScreen(screen.width(), screen.height());
    ASSERT_EQ(opened.screen.size(), screen);
    EXPECT_TRUE(opened.screen.contains(opened.frame))
        << opened.frame.x() << "," << opened.frame.y() << " " << opened.frame.width() << " x "
        << opened.frame.height();
    // However small the screen, fitting never takes the window below its minimum size.
    EXPECT_GE(opened.window.width(), opened.minimum.width());
    EXPECT_GE(opened.window.height(), opened.minimum.height());
  }
}

}  // namespace
