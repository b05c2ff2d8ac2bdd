#include "QtChinese.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace teochew {

namespace {

// The few of Qt's own texts that this program words otherwise than Qt's Chinese catalogue
// does: that catalogue spells Undo 撤消, where the standard form, and the one the desktops
// use, is 撤销. Installed after Qt's catalogue, it is asked first; it answers nothing else, and
// every other text then comes from Qt's catalogue.
class QtWording : public QTranslator {
 public:
  using QTranslator::QTranslator;

  QString translate(const char* context, const char* sourceText, const char* disambiguation,
                    int n) const override {
    Q_UNUSED(disambiguation);
    Q_UNUSED(n);
    static constexpr struct {
      const char* context;
      const char* source;
      const char* chinese;
    } kWordings[] = {
        {"QWidgetTextControl", "&Undo", "撤销(&U)"},  // the panes' context menu
        {"QLineEdit", "&Undo", "撤销(&U)"},
        {"QUndoGroup", "Undo %1", "撤销 %1"},
        {"QUndoStack", "Undo %1", "撤销 %1"},
    };
    if (context == nullptr || sourceText == nullptr) return {};
    for (const auto& wording : kWordings)
      if (qstrcmp(context, wording.context) == 0 && qstrcmp(sourceText, wording.source) == 0)
        return QString::fromUtf8(wording.chinese);
    return {};
  }

  bool isEmpty() const override { return false; }
};

}  // namespace

bool InstallChineseQtTexts(QCoreApplication& application) {
  auto* translator = new QTranslator(&application);
  if (!translator->load(QStringLiteral("qtbase_zh_CN"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  if (!QCoreApplication::installTranslator(translator)) return false;
  // Our own wording only beside Qt's: alone it would put one Chinese word in an English menu.
  return QCoreApplication::installTranslator(new QtWording(&application));
}

}  // namespace teochew
