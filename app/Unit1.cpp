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
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QUrl>
#include <QtMath>
#include <exception>
#include <new>
#include <string>
#include <utility>

#include "AccessReader.h"
#include "DictionaryConnection.h"
#include "Messages.h"
#include "PaneEdit.h"
#include "Translate.h"
#include "WindowText.h"
#include "teochew/Version.h"

namespace {

// The form as designed, for a text height of 13; every number is scaled by the real text height.
constexpr int kDesignedTextHeight = 13;
constexpr int kClientWidth = 235;
constexpr int kClientHeight = 478;
constexpr int kTopRowHeight = 217;     // GroupBox1 and the room around it
constexpr int kGroupBox3Height = 41;   // the bottom bar
constexpr int kMargin = 6;             // between the window's edges and the group boxes
constexpr int kSpacing = 6;            // between two group boxes
constexpr int kInset = 6;              // between a group box's frame and what it holds
constexpr int kLabel1MinimumWidth = 36;  // room for "网址…" when the window is at its narrowest
constexpr int kLabel1Gap = 4;          // between the label's text and the button
constexpr int kButton1Width = 75, kButton1Height = 25;

// A pane's text as a translation sees it: UTF-8 with CR LF between paragraphs and every other
// character as typed or pasted (U+2028 and U+2029 included).
teochew::Text PaneText(const QPlainTextEdit& pane) {
  QByteArray utf8 = teochew::PaneText(*pane.document(), QStringLiteral("\r\n")).toUtf8();
  return teochew::Text(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

void SetPaneText(QPlainTextEdit& pane, const teochew::Text& text) {
  QString shown = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  teochew::SetPaneText(pane, shown);
}

QPlainTextEdit* MakeMemo(const char* name, QWidget* parent) {
  auto* memo = new teochew::PaneEdit(parent);
  memo->setObjectName(QString::fromLatin1(name));
  memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  memo->setTabChangesFocus(true);
  memo->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  return memo;
}

// The credit line on one line: cut with "…" when the room is short, the whole line then shown
// as its tooltip. text() stays the whole line.
class CreditLabel : public QLabel {
 public:
  using QLabel::QLabel;

  QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QRect area = contentsRect();
    style()->drawItemText(&painter, area, QStyle::visualAlignment(layoutDirection(), alignment()),
                          palette(), isEnabled(),
                          fontMetrics().elidedText(text(), Qt::ElideRight, area.width()),
                          foregroundRole());
  }
  void resizeEvent(QResizeEvent* event) override {
    QLabel::resizeEvent(event);
    const bool cut = fontMetrics().horizontalAdvance(text()) > contentsRect().width();
    setToolTip(cut ? text() : QString());
  }
};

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
  // The dictionary code's messages, shown in the error box, in Chinese like the rest.
  teochew::UseChineseMessages();
  setWindowTitle(QStringLiteral("普通话转译潮汕话"));
  QIcon icon(QStringLiteral(":/MAINICON"));
  for (int size : {16, 24, 48, 64, 128, 256})
    icon.addFile(QStringLiteral(":/icons/teochew-%1.png").arg(size), QSize(size, size));
  setWindowIcon(icon);

  GroupBox1 = new QGroupBox(QStringLiteral("原文"), this);
  GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
  Memo1 = MakeMemo("Memo1", GroupBox1);

  GroupBox2 = new QGroupBox(QStringLiteral("转后文字"), this);
  GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
  Memo2 = MakeMemo("Memo2", GroupBox2);

  GroupBox3 = new QGroupBox(this);
  GroupBox3->setObjectName(QStringLiteral("GroupBox3"));
  Label1 = new CreditLabel(GroupBox3);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setTextFormat(Qt::PlainText);
  Label1->setText(teochew::CreditLine(QString::fromUtf8(teochew::kSiteUrl),
                                      QString::fromUtf8(teochew::kMakerCredit)));
  Button1 = new QPushButton(QStringLiteral("对译"), GroupBox3);
  Button1->setObjectName(QStringLiteral("Button1"));
  // Return in a pane starts a new line; it must never press the button. Return on the button
  // itself does (see eventFilter).
  Button1->setAutoDefault(false);
  Button1->setDefault(false);
  Button1->installEventFilter(this);
  connect(Button1, &QPushButton::clicked, this, &TForm1::DispatchButton1Click);

  setTabOrder(Memo1, Memo2);
  setTabOrder(Memo2, Button1);
  Memo1->setFocus();

  scale_ = static_cast<double>(QFontMetrics(font()).height()) / kDesignedTextHeight;

  // Below this size something would overlap or leave the window: the bottom bar with the
  // button at its full size and the start of the credit, and each pane one line or its scroll
  // bar high.
  const QMargins frame3 = GroupBox3->contentsMargins();
  setMinimumSize(2 * Scaled(kMargin) + frame3.left() + frame3.right() + 2 * Scaled(kInset) +
                     Scaled(kLabel1MinimumWidth) + Scaled(kLabel1Gap) + Scaled(kButton1Width),
                 2 * Scaled(kMargin) + 2 * Scaled(kSpacing) + Scaled(kGroupBox3Height) +
                     PaneMinimumHeight(GroupBox1) + PaneMinimumHeight(GroupBox2));
  resize(Scaled(kClientWidth), Scaled(kClientHeight));
  if (QScreen* screen = this->screen()) FitInto(screen->availableGeometry());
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
  const std::string file = dictionary_.string();
  std::unique_ptr<teochew::DictionaryReader> reader = readerFactory_(dictionary_);
  if (!reader) throw teochew::DictionaryError("无法读取词典 " + file + "：不认识这种文件");
  auto* connection = new teochew::DictionaryConnection(std::move(reader), this);
  teochew::TranslateOptions options;
  options.limits.maxOutputBytes = maxOutputBytes_;
  try {
    teochew::Translate(PaneText(*Memo1), connection->Reader(),
                       [this](const teochew::Text& result) {
                         if (result != PaneText(*Memo2)) SetPaneText(*Memo2, result);
                       },
                       options);
  } catch (const teochew::OutputTooLarge&) {
    const std::string limit = maxOutputBytes_ % (1 << 20) == 0
                                  ? std::to_string(maxOutputBytes_ >> 20) + " MiB"
                                  : std::to_string(maxOutputBytes_) + " 字节";
    throw teochew::DictionaryError("词典 " + file + " 使文字越换越长：译文超过了 " + limit +
                                   " 的上限（词典里可能有词条把一个词换成含有它自己的更长的词）");
  } catch (const std::bad_alloc&) {
    throw teochew::DictionaryError("用词典 " + file + " 对译时内存不足");
  }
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
  const QString file = QString::fromStdString(dictionary_.string());
  try {
    Button1Click();
  } catch (const teochew::DictionaryError& e) {
    ShowError(QString::fromUtf8(e.what()));  // names the file already
  } catch (const std::exception& e) {
    ShowError(QStringLiteral("用词典 ") + file + QStringLiteral(" 对译时出错：") +
              QString::fromUtf8(e.what()));
  } catch (...) {
    ShowError(QStringLiteral("用词典 ") + file + QStringLiteral(" 对译时出现未知错误"));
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

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  // A push button with the focus answers Return and Enter (the keypad's too), as it does in
  // dialogs; a pane with the focus keeps them for its new lines.
  if (watched == Button1 && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
        (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
      if (!key->isAutoRepeat()) Button1->click();  // holding the key presses it once
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TForm1::FitInto(const QRect& available) {
  // The frame the window manager adds, once known; before that, a title bar as the style
  // draws one.
  QMargins frame;
  if (isVisible() && frameGeometry() != geometry()) {
    const QRect outer = frameGeometry(), inner = geometry();
    frame = QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                     outer.right() - inner.right(), outer.bottom() - inner.bottom());
  } else {
    const int border = style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, this);
    frame = QMargins(border, style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this) + border,
                     border, border);
  }
  const QSize room = available.size().shrunkBy(frame);
  resize(QSize(Scaled(kClientWidth), Scaled(kClientHeight)).boundedTo(room).expandedTo(minimumSize()));
  if (isVisible()) {
    // Bring the frame inside the free area where it fits, its top left corner first.
    QRect outer(frameGeometry().topLeft(), size().grownBy(frame));
    outer.moveRight(qMin(outer.right(), available.right()));
    outer.moveBottom(qMin(outer.bottom(), available.bottom()));
    outer.moveLeft(qMax(outer.left(), available.left()));
    outer.moveTop(qMax(outer.top(), available.top()));
    if (outer.topLeft() != frameGeometry().topLeft()) move(outer.topLeft());
  }
}

int TForm1::Scaled(int designed) const { return qRound(designed * scale_); }

void TForm1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (fittedAfterShow_) return;
  fittedAfterShow_ = true;
  // Fitted again with the window manager's real frame, on the screen the window opened on.
  QTimer::singleShot(0, this, [this] {
    QScreen* screen = this->screen();
    if (screen && !screen->availableGeometry().contains(frameGeometry()))
      FitInto(screen->availableGeometry());
  });
}

void TForm1::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  PlaceChildren();
}

// A group box's least height: its caption and frame, and a pane one line of text or its
// vertical scroll bar high, whichever is taller.
int TForm1::PaneMinimumHeight(const QGroupBox* box) const {
  const QPlainTextEdit* memo = box->findChild<QPlainTextEdit*>();
  const int frame = 2 * memo->frameWidth();
  const int oneLine = frame + memo->fontMetrics().lineSpacing() +
                      2 * qCeil(memo->document()->documentMargin());
  const int scrollBar = frame + memo->verticalScrollBar()->sizeHint().height();
  const QMargins around = box->contentsMargins();
  return around.top() + around.bottom() + 2 * Scaled(kInset) + qMax(oneLine, scrollBar);
}

// The right edge of the button's room inside GroupBox3 of the given width.
int TForm1::ButtonRightLimit(int groupBoxWidth) const {
  return groupBoxWidth - GroupBox3->contentsMargins().right() - Scaled(kInset);
}

void TForm1::PlaceChildren() {
  const int w = width();
  const int h = height();
  const int margin = Scaled(kMargin), spacing = Scaled(kSpacing), inset = Scaled(kInset);
  const int boxWidth = qMax(0, w - 2 * margin);
  const int bottomBar = Scaled(kGroupBox3Height);

  // The two panes share what the bottom bar leaves: GroupBox1 keeps its designed height and
  // GroupBox2 takes the rest; below the designed size both shrink in proportion.
  const int designedPanes = Scaled(kClientHeight) - 2 * margin - 2 * spacing - bottomBar;
  const int designedTop = Scaled(kTopRowHeight) - margin;
  const int panes = qMax(0, h - 2 * margin - 2 * spacing - bottomBar);
  int top = designedTop;
  if (panes < designedPanes)
    top = qBound(qMin(PaneMinimumHeight(GroupBox1), panes),
                 static_cast<int>(static_cast<qint64>(designedTop) * panes / designedPanes),
                 qMax(0, panes - PaneMinimumHeight(GroupBox2)));
  GroupBox1->setGeometry(margin, margin, boxWidth, top);
  GroupBox2->setGeometry(margin, margin + top + spacing, boxWidth, panes - top);
  GroupBox3->setGeometry(margin, h - margin - bottomBar, boxWidth, bottomBar);

  for (auto [box, memo] : {std::pair{GroupBox1, Memo1}, std::pair{GroupBox2, Memo2}}) {
    // Inside the frame, below the caption as the style draws it.
    const QRect room = box->contentsRect().adjusted(inset, inset, -inset, -inset);
    memo->setGeometry(room.x(), room.y(), qMax(0, room.width()), qMax(0, room.height()));
  }

  // The button sits where it sits at the designed width, moving left only when the window is
  // narrower; the credit line takes the room left of it, on one line.
  const QRect bar = GroupBox3->contentsRect();
  const int buttonHeight = Scaled(kButton1Height), buttonWidth = Scaled(kButton1Width);
  const int atDesignedWidth = ButtonRightLimit(Scaled(kClientWidth) - 2 * margin) - buttonWidth;
  const int buttonLeft = qMin(atDesignedWidth, ButtonRightLimit(boxWidth) - buttonWidth);
  const int buttonTop = bar.top() + (bar.height() - buttonHeight) / 2;
  Button1->setGeometry(buttonLeft, buttonTop, buttonWidth, buttonHeight);
  const int labelLeft = bar.left() + inset;
  const int labelHeight = Label1->sizeHint().height();
  Label1->setGeometry(labelLeft, buttonTop + (buttonHeight - labelHeight) / 2,
                      qMax(0, buttonLeft - Scaled(kLabel1Gap) - labelLeft), labelHeight);
}
