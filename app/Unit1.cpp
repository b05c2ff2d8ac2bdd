#include "Unit1.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QUrl>
#include <exception>
#include <utility>

#include "AccessReader.h"
#include "DictionaryConnection.h"
#include "Translate.h"
#include "WindowText.h"
#include "teochew/Version.h"

namespace {

// The form as designed, for a text height of 13; every number is scaled by the real text height.
constexpr int kDesignedTextHeight = 13;
constexpr int kClientWidth = 235;
constexpr int kClientHeight = 478;
constexpr int kGroupBox1Height = 217;
constexpr int kGroupBox3Height = 41;
constexpr int kMemoLeft = 2;    // a memo fills its group box below the caption:
constexpr int kMemoTop = 15;    // 2 on the left, right and bottom, 15 at the top
constexpr int kMemoMargin = 2;
constexpr int kLabel1Left = 8, kLabel1Top = 16, kLabel1Height = 13;
constexpr int kLabel1Gap = 4;  // between the label's text and the button
constexpr int kButton1Left = 151, kButton1Top = 11, kButton1Width = 75, kButton1Height = 25;

// A pane's text as a translation sees it: UTF-8 with CR LF between lines. The raw text keeps
// every character as typed (the plain-text view would turn no-break spaces into spaces).
teochew::Text PaneText(const QPlainTextEdit& pane) {
  QString text = pane.document()->toRawText();
  text.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
  text.replace(QChar::LineSeparator, QStringLiteral("\r\n"));
  QByteArray utf8 = text.toUtf8();
  return teochew::Text(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

void SetPaneText(QPlainTextEdit& pane, const teochew::Text& text) {
  QString shown = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  pane.setPlainText(shown);
}

QPlainTextEdit* MakeMemo(const char* name, QWidget* parent) {
  auto* memo = new QPlainTextEdit(parent);
  memo->setObjectName(QString::fromLatin1(name));
  memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  memo->setTabChangesFocus(true);
  memo->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  return memo;
}

// Holds the busy cursor for as long as it lives, so every way out of a run restores it.
class BusyCursor {
 public:
  BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
  ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

}  // namespace

TForm1::TForm1(std::filesystem::path dictionary, QWidget* parent)
    : QWidget(parent),
      dictionary_(std::move(dictionary)),
      readerFactory_([](const std::filesystem::path& file) {
        return std::make_unique<teochew::AccessReader>(file);
      }),
      errorBoxPresenter_([](QMessageBox& box) { box.exec(); }),
      siteOpener_([](const QUrl& url) { QDesktopServices::openUrl(url); }) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("普通话转译潮汕话"));
  setWindowIcon(QIcon(QStringLiteral(":/MAINICON")));

  GroupBox1 = new QGroupBox(QStringLiteral("原文"), this);
  GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
  Memo1 = MakeMemo("Memo1", GroupBox1);

  GroupBox2 = new QGroupBox(QStringLiteral("转后文字"), this);
  GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
  Memo2 = MakeMemo("Memo2", GroupBox2);

  GroupBox3 = new QGroupBox(this);
  GroupBox3->setObjectName(QStringLiteral("GroupBox3"));
  Label1 = new QLabel(GroupBox3);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setTextFormat(Qt::PlainText);
  Label1->setText(teochew::CreditLine(QString::fromUtf8(teochew::kSiteUrl),
                                      QString::fromUtf8(teochew::kMakerCredit)));
  Button1 = new QPushButton(QStringLiteral("对译"), GroupBox3);
  Button1->setObjectName(QStringLiteral("Button1"));
  // Return in a pane starts a new line; it must never press the button.
  Button1->setAutoDefault(false);
  Button1->setDefault(false);
  connect(Button1, &QPushButton::clicked, this, &TForm1::DispatchButton1Click);

  setTabOrder(Memo1, Memo2);
  setTabOrder(Memo2, Button1);
  Memo1->setFocus();

  scale_ = static_cast<double>(QFontMetrics(font()).height()) / kDesignedTextHeight;
  resize(Scaled(kClientWidth), Scaled(kClientHeight));
  PlaceChildren();
}

TForm1::~TForm1() {
  hide();
  // Before QObject deletes the children, among them a connection left by a failed run.
  FormDestroy();
}

void TForm1::SetReaderFactory(ReaderFactory factory) { readerFactory_ = std::move(factory); }
void TForm1::SetErrorBoxPresenter(ErrorBoxPresenter presenter) {
  errorBoxPresenter_ = std::move(presenter);
}
void TForm1::SetSiteOpener(SiteOpener opener) { siteOpener_ = std::move(opener); }

void TForm1::Button1Click() {
  BusyCursor busy;
  std::unique_ptr<teochew::DictionaryReader> reader = readerFactory_(dictionary_);
  if (!reader) throw teochew::DictionaryError(dictionary_.string() + ": no reader for this file");
  auto* connection = new teochew::DictionaryConnection(std::move(reader), this);
  teochew::Translate(PaneText(*Memo1), connection->Reader(), [this](const teochew::Text& result) {
    if (result != PaneText(*Memo2)) SetPaneText(*Memo2, result);
  });
  delete connection;
}

void TForm1::FormDestroy() {
  if (formDestroyDone_) return;
  formDestroyDone_ = true;
  // A page that does not open is not worth a word at exit.
  try {
    siteOpener_(QUrl(QString::fromUtf8(teochew::kSiteUrl)));
  } catch (...) {
  }
}

// Qt lets no exception pass through its event loop, so a failed run ends here, in the box.
void TForm1::DispatchButton1Click() {
  try {
    Button1Click();
  } catch (const std::exception& e) {
    ShowError(QString::fromUtf8(e.what()));
  } catch (...) {
    ShowError(QStringLiteral("未知错误"));
  }
}

void TForm1::ShowError(const QString& message) {
  if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
  QMessageBox box(QMessageBox::Critical,
                  teochew::ApplicationTitle(QCoreApplication::applicationFilePath()),
                  teochew::WithFullStop(message), QMessageBox::Ok, this);
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  errorBoxPresenter_(box);
}

int TForm1::Scaled(int designed) const { return qRound(designed * scale_); }

void TForm1::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  PlaceChildren();
}

void TForm1::PlaceChildren() {
  const int w = width();
  const int h = height();
  const int top = Scaled(kGroupBox1Height);

  // The label sizes itself to its text on one line; a credit too long for the room left of
  // the button wraps instead of running under it, and GroupBox3 grows to show every line.
  const int labelRoom = Scaled(kButton1Left) - Scaled(kLabel1Left) - Scaled(kLabel1Gap);
  QSize label = Label1->fontMetrics().size(Qt::TextSingleLine, Label1->text());
  Label1->setWordWrap(label.width() > labelRoom);
  if (Label1->wordWrap()) label = QSize(labelRoom, Label1->heightForWidth(labelRoom));
  Label1->setGeometry(Scaled(kLabel1Left), Scaled(kLabel1Top), label.width(), label.height());
  Button1->setGeometry(Scaled(kButton1Left), Scaled(kButton1Top), Scaled(kButton1Width),
                       Scaled(kButton1Height));
  const int bottom =
      qMax(Scaled(kGroupBox3Height),
           Label1->geometry().bottom() + 1 +
               Scaled(kGroupBox3Height - kLabel1Top - kLabel1Height));
  GroupBox1->setGeometry(0, 0, w, top);
  GroupBox3->setGeometry(0, h - bottom, w, bottom);
  GroupBox2->setGeometry(0, top, w, qMax(0, h - top - bottom));

  for (auto [box, memo] : {std::pair{GroupBox1, Memo1}, std::pair{GroupBox2, Memo2}}) {
    // Below the caption as the style draws it, should that need more room than designed.
    const int memoTop = qMax(Scaled(kMemoTop), box->contentsRect().top());
    memo->setGeometry(Scaled(kMemoLeft), memoTop,
                      qMax(0, box->width() - Scaled(kMemoLeft) - Scaled(kMemoMargin)),
                      qMax(0, box->height() - memoTop - Scaled(kMemoMargin)));
  }
}
