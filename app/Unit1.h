#pragma once

#include <QWidget>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>

#include "DictionaryReader.h"
#include "ExecutablePath.h"

class QGroupBox;
class QLabel;
class QMessageBox;
class QPlainTextEdit;
class QPushButton;
class QRect;
class QUrl;

// The one window: the source pane Memo1, the result pane Memo2, the credit line Label1 and the
// button Button1 that translates the one into the other with the dictionary file.
class TForm1 : public QWidget {
  Q_OBJECT

 public:
  // Makes the reader for one press. The default reads the Access file at the path.
  using ReaderFactory =
      std::function<std::unique_ptr<teochew::DictionaryReader>(const std::filesystem::path&)>;
  // Shows a prepared error box; the default runs it modally. Tests look at it instead.
  using ErrorBoxPresenter = std::function<void(QMessageBox&)>;
  // Opens the site's home page when the window goes; the default asks the desktop's browser.
  using SiteOpener = std::function<void(const QUrl&)>;

  explicit TForm1(std::filesystem::path dictionary = teochew::DefaultDictionaryPath(),
                  QWidget* parent = nullptr);
  ~TForm1() override;

  void SetReaderFactory(ReaderFactory factory);
  void SetErrorBoxPresenter(ErrorBoxPresenter presenter);
  void SetSiteOpener(SiteOpener opener);

  // The largest translation a press may make: a dictionary that multiplies the text stops there
  // with an error instead of freezing the window.
  static constexpr std::size_t kMaxOutputBytes = std::size_t{256} << 20;
  std::size_t MaxOutputBytes() const { return maxOutputBytes_; }
  void SetMaxOutputBytes(std::size_t limit) { maxOutputBytes_ = limit; }  // tests lower it

  // Gives the window the designed size, scaled with the font, or as much of it as fits into
  // `available` (a screen's free area) with the window's frame; never less than the minimum size.
  void FitInto(const QRect& available);

  // Translates the whole of Memo1 into Memo2 with a fresh reader on the dictionary. Throws on
  // any failure; Memo2 then keeps what it had.
  void Button1Click();
  // Opens the site's home page; runs once, when the window is destroyed.
  void FormDestroy();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void DispatchButton1Click();
  void ShowError(const QString& message);
  int Scaled(int designed) const;
  int PaneMinimumHeight(const QGroupBox* box) const;
  int ButtonRightLimit(int groupBoxWidth) const;
  void PlaceChildren();

  std::filesystem::path dictionary_;
  ReaderFactory readerFactory_;
  ErrorBoxPresenter errorBoxPresenter_;
  SiteOpener siteOpener_;
  bool formDestroyDone_ = false;
  double scale_ = 1.0;
  bool fittedAfterShow_ = false;
  std::size_t maxOutputBytes_ = kMaxOutputBytes;

  QGroupBox* GroupBox1;
  QPlainTextEdit* Memo1;
  QGroupBox* GroupBox2;
  QPlainTextEdit* Memo2;
  QGroupBox* GroupBox3;
  QLabel* Label1;
  QPushButton* Button1;
};
