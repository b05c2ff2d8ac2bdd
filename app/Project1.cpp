// The desktop program teochew: one window that turns Mandarin text into Teochew wording with the
// dictionary Data.mdb beside the executable.

#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <cstring>

#include "ExecutablePath.h"
#include "Messages.h"
#include "QtChinese.h"
#include "Unit1.h"
#include "WindowText.h"
#include "teochew/Version.h"

namespace {

// In the locale's language, as the command-line tools' help; the window itself speaks Chinese.
constexpr const char* kUsage =
    N_("Usage: teochew [--help] [--version]\n"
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
       "Qt's own options (-platform, -style, ...) are accepted as well.\n");

}  // namespace

int main(int argc, char* argv[]) {
  // Answered before Qt starts, so that they work without a display.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      teochew::InitMessages();
      std::fputs(_(kUsage), stdout);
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
  // The dictionary lives beside the executable; a system that cannot say where that is gets an
  // error box, never a dictionary taken from wherever the user happens to stand.
  std::filesystem::path dictionary;
  try {
    dictionary = teochew::DefaultDictionaryPath();
  } catch (const teochew::ExecutableNotFound&) {
    QMessageBox box(QMessageBox::Critical,
                    teochew::ApplicationTitle(QCoreApplication::applicationFilePath()),
                    QStringLiteral("找不到本程序所在的文件夹（系统没有提供 /proc/self/exe），"
                                   "因此也找不到程序旁边的词典 Data.mdb。"),
                    QMessageBox::Ok);
    box.exec();
    return 1;
  }
  // Destroyed on the way out, before the application object: its FormDestroy opens the home page.
  TForm1 Form1(dictionary);
  Form1.show();
  return application.exec();
}
