// The desktop program teochew: one window that turns Mandarin text into Teochew wording with the
// dictionary Data.mdb beside the executable.

#include <QApplication>
#include <cstdio>
#include <cstring>

#include "QtChinese.h"
#include "Unit1.h"
#include "teochew/Version.h"

namespace {

constexpr const char* kUsage =
    "Usage: teochew [--help] [--version]\n"
    "\n"
    "Opens the window that turns Mandarin (Putonghua) text into Teochew (Chaoshan) wording.\n"
    "Type or paste Mandarin into the upper pane (原文) and press 对译: the lower pane (转后文字)\n"
    "shows the text with every entry of the dictionary applied in order.\n"
    "\n"
    "The dictionary is Data.mdb in the folder of the executable's real path (table Data,\n"
    "column PName for Mandarin, column CName for Teochew); it is read anew on every press.\n"
    "Closing the window opens the program's home page.\n"
    "\n"
    "  --help     show this text and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "Qt's own options (-platform, -style, ...) are accepted as well.\n";

}  // namespace

int main(int argc, char* argv[]) {
  // Answered before Qt starts, so that they work without a display.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("teochew %s\n", teochew::kVersion);
      return 0;
    }
  }

  QApplication application(argc, argv);
  teochew::InstallChineseQtTexts(application);
  // Ties the window to its desktop entry (its icon and name in docks and task switchers).
  QGuiApplication::setDesktopFileName(QStringLiteral(TEOCHEW_APP_ID));
  // Destroyed on the way out, before the application object: its FormDestroy opens the home page.
  TForm1 Form1;
  Form1.show();
  return application.exec();
}
