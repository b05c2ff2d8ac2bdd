#pragma once

class QCoreApplication;

namespace teochew {

// Makes Qt's own texts (the panes' context menu, the error box's button) Simplified Chinese
// like the rest of the window, whatever the locale: loads qtbase_zh_CN.qm from Qt's
// translations folder, and over it the few texts this program words otherwise (撤销 for Undo,
// where Qt's catalogue has 撤消). False when that file is missing; Qt's texts then stay English.
bool InstallChineseQtTexts(QCoreApplication& application);

}  // namespace teochew
