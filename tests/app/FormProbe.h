#pragma once

// A TForm1 whose error box and home-page opener are watched instead of shown, and the test's
// view of the window's parts by their names.

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>
#include <QtTest/QTest>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Unit1.h"

namespace teochew::testing_app {

// What an error box looked like when the window showed it.
struct BoxSeen {
  QString title;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
  QWidget* owner = nullptr;
  bool modal = false;
  QString okText;  // what its OK button says
};

// The tests run inside app_tests, so the title derived from the executable's name is this.
inline const QString kTestProgramTitle = QStringLiteral("app_tests");

class FormProbe {
 public:
  // The window on its default dictionary, Data.mdb beside the executable.
  FormProbe() : FormProbe(std::make_unique<TForm1>()) {}
  explicit FormProbe(std::filesystem::path dictionary)
      : FormProbe(std::make_unique<TForm1>(std::move(dictionary))) {}
  explicit FormProbe(std::unique_ptr<TForm1> window) : form(std::move(window)) {
    form->SetErrorBoxPresenter([this](QMessageBox& box) {
      boxes.push_back({box.windowTitle(), box.text(), box.icon(), box.standardButtons(),
                       box.parentWidget(), box.windowModality() != Qt::NonModal,
                       box.button(QMessageBox::Ok) ? box.button(QMessageBox::Ok)->text() : QString()});
    });
    form->SetSiteOpener([this](const QUrl& url) { opened.push_back(url); });
  }

  template <typename T>
  T* Part(const char* name) const {
    T* part = form->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(part, nullptr) << name;
    return part;
  }
  QPlainTextEdit* Memo1() const { return Part<QPlainTextEdit>("Memo1"); }
  QPlainTextEdit* Memo2() const { return Part<QPlainTextEdit>("Memo2"); }
  QPushButton* Button1() const { return Part<QPushButton>("Button1"); }

  void Show() {
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  }
  void Click() { QTest::mouseClick(Button1(), Qt::LeftButton); }
  void Destroy() { form.reset(); }
  // The texts of the boxes shown so far, for failure messages.
  std::string BoxTexts() const {
    std::string all;
    for (const BoxSeen& box : boxes) all += box.text.toStdString() + "\n";
    return all;
  }

  std::unique_ptr<TForm1> form;
  std::vector<BoxSeen> boxes;
  std::vector<QUrl> opened;
};

inline QString U(const std::string& utf8) { return QString::fromStdString(utf8); }

}  // namespace teochew::testing_app
