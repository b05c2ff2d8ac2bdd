// The window's own behaviour, with in-memory dictionaries standing in for the file.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QCursor>
#include <QMenu>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionGroupBox>

#include "FormProbe.h"
#include "MemoryReader.h"
#include "teochew/Version.h"

namespace teochew::testing_app {
namespace {

// A memory dictionary that also notes when it is destroyed and what the cursor was mid-run.
class WatchedReader : public MemoryReader {
 public:
  // log may be null; nothing is recorded then.
  WatchedReader(std::vector<Entry> rows, std::vector<std::string>* log)
      : MemoryReader(std::move(rows)), log_(log) {}
  ~WatchedReader() override {
    if (log_) log_->push_back("reader destroyed");
  }
  // Records whether the application's override cursor is the wait cursor at the moment the window
  // opens the dictionary, then carries on as the memory reader does.
  void OpenDictionary() override {
    const QCursor* cursor = QGuiApplication::overrideCursor();
    if (log_) log_->push_back(cursor && cursor->shape() == Qt::WaitCursor ? "busy" : "not busy");
    MemoryReader::OpenDictionary();
  }

 private:
  std::vector<std::string>* log_;
};

// Hands the window a new in-memory reader on every press; `failAt` makes it fail.
struct MemoryDictionary {
  std::vector<Entry> rows;
  std::string failAt;
  std::string failMessage = "simulated failure";
  std::vector<std::string> log;
  int readersMade = 0;

  // Ignores the path and copies rows at each call, so changing rows between presses changes what
  // the next press reads. The lambda captures this, so the MemoryDictionary must outlive any
  // window holding the factory.
  TForm1::ReaderFactory Factory() {
    return [this](const std::filesystem::path&) {
      ++readersMade;
      auto reader = std::make_unique<WatchedReader>(rows, &log);
      // The step names the tests use are OpenDictionary, OpenRows and ReadEntry.
      if (!failAt.empty()) reader->FailAt(failAt, 1, failMessage);
      return reader;
    };
  }
};

class WindowTest : public testing::Test {
 protected:
  // The path points nowhere, so rows come only from the factory; the path still appears in
  // messages, as the limit and no-reader tests check. dictionary is declared before probe, so it
  // is built before the window and destroyed after it.
  WindowTest() : probe("/nonexistent/Data.mdb") { probe.form->SetReaderFactory(dictionary.Factory()); }

  MemoryDictionary dictionary;
  FormProbe probe;
};

TEST_F(WindowTest, PartsHaveTheirNamesAndCaptions) {
  EXPECT_EQ(probe.form->objectName(), "Form1");
  EXPECT_EQ(probe.form->windowTitle(), "普通话转译潮汕话");
  EXPECT_EQ(probe.Part<QGroupBox>("GroupBox1")->title(), "原文");
  EXPECT_EQ(probe.Part<QGroupBox>("GroupBox2")->title(), "转后文字");
  EXPECT_EQ(probe.Part<QGroupBox>("GroupBox3")->title(), "");
  EXPECT_EQ(probe.Button1()->text(), "对译");
  EXPECT_EQ(probe.Memo1()->parentWidget()->objectName(), "GroupBox1");
  EXPECT_EQ(probe.Memo2()->parentWidget()->objectName(), "GroupBox2");
  EXPECT_EQ(probe.Button1()->parentWidget()->objectName(), "GroupBox3");
  EXPECT_EQ(probe.Part<QLabel>("Label1")->parentWidget()->objectName(), "GroupBox3");
  EXPECT_TRUE(probe.Memo1()->toPlainText().isEmpty());
  EXPECT_TRUE(probe.Memo2()->toPlainText().isEmpty());
  EXPECT_FALSE(probe.form->windowIcon().isNull());
  // Drawn at every size a desktop asks for, not one size blown up.
  EXPECT_EQ(probe.form->windowIcon().availableSizes(),
            (QList<QSize>{{32, 32}, {16, 16}, {24, 24}, {48, 48}, {64, 64}, {128, 128}, {256, 256}}));
}

TEST_F(WindowTest, LabelNamesTheSiteThatOpensAtExit) {
  // The label is rebuilt from kSiteUrl and kMakerCredit: the host in upper case, then the credit
  // and a trailing space.
  QString host = QUrl(QString::fromUtf8(kSiteUrl)).host().toUpper();
  EXPECT_EQ(probe.Part<QLabel>("Label1")->text(),
            "网址:" + host + " BY:" + QString::fromUtf8(kMakerCredit) + " ");
}

TEST_F(WindowTest, PanesWrapKeepReturnAndLetTabLeave) {
  for (QPlainTextEdit* memo : {probe.Memo1(), probe.Memo2()}) {
    EXPECT_EQ(memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_TRUE(memo->tabChangesFocus());
    EXPECT_FALSE(memo->isReadOnly());
    EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
  }
  // The button is neither default nor auto-default, so Return in a pane is not taken by it; the
  // keyboard test below relies on this.
  EXPECT_FALSE(probe.Button1()->autoDefault());
  EXPECT_FALSE(probe.Button1()->isDefault());
}

TEST_F(WindowTest, OpensWithFocusInMemo1AndTabsThroughMemo2AndButton1) {
  probe.Show();
  probe.form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(probe.form.get()));
  EXPECT_EQ(QApplication::focusWidget(), probe.Memo1());

  QTest::keyClicks(probe.Memo1(), "ab");
  QTest::keyClick(probe.Memo1(), Qt::Key_Return);  // a new line, not a press of the button
  QTest::keyClick(probe.Memo1(), Qt::Key_Tab);     // leaves the pane, types no tab
  EXPECT_EQ(probe.Memo1()->toPlainText(), "ab\n");
  // Typing and tabbing make no reader; readersMade counts only presses of the button.
  EXPECT_EQ(dictionary.readersMade, 0);
  EXPECT_EQ(QApplication::focusWidget(), probe.Memo2());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), probe.Button1());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), probe.Memo1());

  // The button answers the keyboard too: Space, Return and Enter (the keypad's included).
  probe.Button1()->setFocus();
  // Each key press of the button makes exactly one reader, so the count goes up by one each time.
  QTest::keyClick(probe.Button1(), Qt::Key_Space);
  EXPECT_EQ(dictionary.readersMade, 1);
  QTest::keyClick(probe.Button1(), Qt::Key_Return);
  EXPECT_EQ(dictionary.readersMade, 2);
  QTest::keyClick(probe.Button1(), Qt::Key_Enter);
  EXPECT_EQ(dictionary.readersMade, 3);
  QTest::keyClick(probe.Button1(), Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(dictionary.readersMade, 4);
  // Held down, it presses once; with Ctrl or Alt, not at all.
  QTest::sendKeyEvent(QTest::KeyAction::Press, probe.Button1(), Qt::Key_Return, QString("\r"),
                      Qt::NoModifier);
  // A key press with autorepeat set, sent between the real press and release, must not add a
  // press. Over this block the count goes from 4 to 5: the held Return counts once, and
  // Ctrl+Return and Alt+Return count nothing.
  QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), true);
  QApplication::sendEvent(probe.Button1(), &repeat);
  QTest::sendKeyEvent(QTest::KeyAction::Release, probe.Button1(), Qt::Key_Return, QString("\r"),
                      Qt::NoModifier);
  QTest::keyClick(probe.Button1(), Qt::Key_Return, Qt::ControlModifier);
  QTest::keyClick(probe.Button1(), Qt::Key_Return, Qt::AltModifier);
  EXPECT_EQ(dictionary.readersMade, 5);

  // Return and Enter in either pane make new lines and never press it.
  for (QPlainTextEdit* memo : {probe.Memo1(), probe.Memo2()}) {
    memo->setFocus();
    memo->clear();
    QTest::keyClick(memo, Qt::Key_Return);
    QTest::keyClick(memo, Qt::Key_Enter);
    // Return and Enter each add one line break, so a cleared pane holds two.
    EXPECT_EQ(memo->toPlainText(), "\n\n");
  }
  EXPECT_EQ(dictionary.readersMade, 5);
}

// Every part inside its parent and clear of the others, at whatever size the window has.
void ExpectTidy(const FormProbe& probe) {
  SCOPED_TRACE(testing::Message() << "window " << probe.form->width() << " x "
                                  << probe.form->height());
  auto* groupBox1 = probe.Part<QGroupBox>("GroupBox1");
  auto* groupBox2 = probe.Part<QGroupBox>("GroupBox2");
  auto* groupBox3 = probe.Part<QGroupBox>("GroupBox3");
  auto* label = probe.Part<QLabel>("Label1");
  // The window's own rectangle, starting at 0,0, against which each box's geometry must fit.
  const QRect window = probe.form->rect();
  for (QGroupBox* box : {groupBox1, groupBox2, groupBox3}) {
    EXPECT_TRUE(window.contains(box->geometry())) << box->objectName().toStdString();
    // Inset from the window's edges, all three alike.
    EXPECT_GT(box->x(), 0);
    EXPECT_EQ(box->x(), groupBox1->x());
    EXPECT_EQ(box->width(), groupBox1->width());
  }
  EXPECT_GT(groupBox1->y(), 0);
  // QRect::bottom() is top + height − 1, so "less than" here means no overlap, while touching is
  // allowed.
  EXPECT_LT(groupBox3->geometry().bottom(), window.bottom());
  EXPECT_LT(groupBox1->geometry().bottom(), groupBox2->y());
  EXPECT_LT(groupBox2->geometry().bottom(), groupBox3->y());

  for (QGroupBox* box : {groupBox1, groupBox2}) {
    // Inside the frame (which stays visible around it) and below the caption as drawn.
    auto* memo = box->findChild<QPlainTextEdit*>();
    EXPECT_TRUE(box->contentsRect().contains(memo->geometry())) << box->objectName().toStdString();
    EXPECT_GT(memo->x(), box->contentsRect().x());
    // Builds the style option for the box's caption, so the caption rectangle is the one the
    // current style actually draws, not a fixed height.
    QStyleOptionGroupBox option;
    option.initFrom(box);
    option.text = box->title();
    option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    option.lineWidth = 1;
    QRect caption =
        box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
    // The memo's top must lie strictly below the caption's bottom, so the caption is never
    // covered.
    EXPECT_GT(memo->geometry().top(), caption.bottom()) << box->objectName().toStdString();
    // At least one line of text shows.
    EXPECT_GE(memo->viewport()->height(), memo->fontMetrics().lineSpacing());
  }

  // The bottom bar: the button at its full size, the credit on one line to its left.
  QFontMetrics metrics(probe.Button1()->font());
  const QRect bar = groupBox3->contentsRect();
  EXPECT_TRUE(bar.contains(probe.Button1()->geometry()));
  EXPECT_TRUE(bar.contains(label->geometry()));
  EXPECT_GE(probe.Button1()->height(), metrics.height());
  EXPECT_GT(probe.Button1()->width(), metrics.horizontalAdvance(probe.Button1()->text()));
  EXPECT_LT(label->geometry().right(), probe.Button1()->geometry().left());
  EXPECT_FALSE(label->wordWrap());
  EXPECT_GE(label->height(), metrics.height());
  EXPECT_LT(label->height(), 2 * metrics.lineSpacing());
  // Cut short only with the whole line as its tooltip.
  const bool cut = metrics.horizontalAdvance(label->text()) > label->contentsRect().width();
  EXPECT_EQ(label->toolTip(), cut ? label->text() : QString());
}

TEST_F(WindowTest, OpensAtTheDesignedSizeWithTheBottomBarAtItsDesignedHeight) {
  probe.Show();
  // Designed for a text height of 13; the client area grows with the real one.
  double scale = QFontMetrics(probe.form->font()).height() / 13.0;
  EXPECT_NEAR(probe.form->width(), 235 * scale, 1.0);
  EXPECT_NEAR(probe.form->height(), 478 * scale, 1.0);
  EXPECT_NEAR(probe.Part<QGroupBox>("GroupBox3")->height(), 41 * scale, 1.0);
  ExpectTidy(probe);
  // The credit is longer than its room at the designed width: cut, with its tooltip.
  auto* label = probe.Part<QLabel>("Label1");
  // At the designed width the credit does not fit, so ExpectTidy's rule requires the tooltip.
  EXPECT_EQ(label->toolTip(), label->text());
}

TEST_F(WindowTest, NeverSmallerThanTheSizeAtWhichPartsWouldOverlap) {
  probe.Show();
  const QSize minimum = probe.form->minimumSize();
  // The minimum is strictly smaller than the designed size in both directions, so shrinking has
  // room.
  EXPECT_LT(minimum.width(), probe.form->width());
  EXPECT_LT(minimum.height(), probe.form->height());
  // The sizes asked lie below, at and above the minimum, and mix the two. expandedTo takes the
  // larger of each dimension: with a minimum of, say, 180 x 300, asking 150 x 200 gives 180 x 300,
  // and asking 1 x 1 gives the minimum.
  for (QSize asked : {QSize(150, 200), QSize(1, 1), minimum, QSize(minimum.width(), 2000),
                      QSize(2000, minimum.height()), QSize(minimum.width() + 40, minimum.height() + 90)}) {
    probe.form->resize(asked);
    EXPECT_EQ(probe.form->size(), asked.expandedTo(minimum));
    ExpectTidy(probe);
  }
}

TEST_F(WindowTest, FitsIntoTheRoomItIsGivenBetweenItsMinimumAndItsDesignedSize) {
  const QSize designed = probe.form->size();
  const QSize minimum = probe.form->minimumSize();
  // Room far larger than the design keeps the designed size: fitting never grows the window past
  // it.
  probe.form->FitInto(QRect(0, 0, 4000, 3000));
  EXPECT_EQ(probe.form->size(), designed);
  // Room for the window with a title bar on a small screen.
  const QRect small(10, 20, designed.width() - 30, designed.height() - 60);
  probe.form->FitInto(small);
  // The width fills the room to within 20 pixels. The height stays strictly below the room's
  // height, leaving space above it, but within 60 pixels.
  EXPECT_LE(probe.form->width(), small.width());
  EXPECT_GT(probe.form->width(), small.width() - 20);
  EXPECT_LT(probe.form->height(), small.height());
  EXPECT_GT(probe.form->height(), small.height() - 60);
  // Room far below the minimum: the window stops at its minimum instead of shrinking further.
  probe.form->FitInto(QRect(0, 0, 80, 60));
  EXPECT_EQ(probe.form->size(), minimum);
}

TEST_F(WindowTest, ResizingGrowsOnlyTheResultPaneAndKeepsTheButtonInPlace) {
  probe.Show();
  auto geometryOf = [&](const char* name) { return probe.Part<QWidget>(name)->geometry(); };
  const char* parts[] = {"GroupBox1", "Memo1", "GroupBox2", "Memo2", "GroupBox3", "Label1",
                         "Button1"};
  std::map<std::string, QRect> before;
  for (const char* name : parts) before[name] = geometryOf(name);

  const QSize grown = probe.form->size() + QSize(60, 120);
  probe.form->resize(grown);
  // The layout follows the resize only as events are handled, so the test waits until GroupBox3
  // has moved down by 120 instead of checking at once.
  ASSERT_TRUE(QTest::qWaitFor([&] { return probe.Part<QWidget>("GroupBox3")->y() ==
                                            before["GroupBox3"].y() + 120; }));

  for (const char* name : {"GroupBox1", "Memo1", "GroupBox2", "Memo2", "GroupBox3"})
    EXPECT_EQ(geometryOf(name).width(), before[name].width() + 60) << name;
  // GroupBox1 and Memo1 only grow 60 wider. All 120 of the extra height goes to GroupBox2 and
  // Memo2, and GroupBox3 keeps its height and moves down by 120.
  EXPECT_EQ(geometryOf("GroupBox1"), before["GroupBox1"].adjusted(0, 0, 60, 0));
  EXPECT_EQ(geometryOf("Memo1").height(), before["Memo1"].height());
  EXPECT_EQ(geometryOf("GroupBox2"), before["GroupBox2"].adjusted(0, 0, 60, 120));
  EXPECT_EQ(geometryOf("Memo2").height(), before["Memo2"].height() + 120);
  EXPECT_EQ(geometryOf("GroupBox3"), before["GroupBox3"].adjusted(0, 120, 60, 120));
  // Inside GroupBox3, measured from its top left corner, nothing moves.
  EXPECT_EQ(geometryOf("Button1"), before["Button1"]);
  EXPECT_EQ(geometryOf("Label1"), before["Label1"]);
}

TEST_F(WindowTest, ClickTranslatesMemo1IntoMemo2) {
  // No row matches 吃, so it passes through unchanged.
  dictionary.rows = MemoryReader::Rows({{"我们", "阮"}, {"什么", "乜个"}, {"硬", "𠕆"}});
  probe.Show();
  probe.Memo1()->setPlainText("我们吃什么？\n很硬");
  probe.Click();
  EXPECT_EQ(probe.Memo2()->toPlainText(), "阮吃乜个？\n很𠕆");
  EXPECT_EQ(probe.Memo1()->toPlainText(), "我们吃什么？\n很硬");
  EXPECT_TRUE(probe.boxes.empty());
}

TEST_F(WindowTest, LinesReachTheDictionarySeparatedByCrLf) {
  // Entries that only match with CR LF between the lines, and a line end made by an entry.
  dictionary.rows = MemoryReader::Rows({{"一\r\n二", "一二"}, {"三", "三\r\n四"}});
  probe.Show();
  probe.Memo1()->setPlainText("一\n二\n三");
  probe.Click();
  // Memo1 reaches the dictionary as "一\r\n二\r\n三". The first entry turns "一\r\n二" into "一二", and
  // the second turns 三 into "三\r\n四", which the pane shows as a line break.
  EXPECT_EQ(probe.Memo2()->toPlainText(), "一二\n三\n四");
}

TEST_F(WindowTest, EveryCharacterSurvivesTheRoundTrip) {
  // A no-break space, an ideographic space, a zero-width space, characters beyond the basic plane
  // and a tab; with no rows, the output must equal the input. toRawText keeps the document's
  // characters unconverted, so nothing is normalised away unnoticed.
  const QString text = QString::fromUtf8("a\u00a0b\u3000c\u200bd 𠕆𤰉𡟓 \t e");
  probe.Show();
  probe.Memo1()->setPlainText(text);
  probe.Click();
  EXPECT_EQ(probe.Memo2()->document()->toRawText(), text);
}

TEST_F(WindowTest, Memo2IsWrittenOnlyWhenTheResultDiffers) {
  dictionary.rows = MemoryReader::Rows({{"你", "汝"}});
  probe.Show();
  probe.Memo1()->setPlainText("你好");
  // Counts textChanged on Memo2: the first press writes it, and the second, with the same result,
  // must not.
  QSignalSpy changes(probe.Memo2(), &QPlainTextEdit::textChanged);
  probe.Click();
  EXPECT_EQ(changes.count(), 1);
  probe.Click();
  EXPECT_EQ(changes.count(), 1);
  EXPECT_EQ(probe.Memo2()->toPlainText(), "汝好");
  // Typed into the result pane: the next run puts the translation back.
  probe.Memo2()->setPlainText("改过");
  probe.Click();
  EXPECT_EQ(probe.Memo2()->toPlainText(), "汝好");
}

TEST_F(WindowTest, EmptySourceEmptiesMemo2AndStillReadsTheWholeDictionary) {
  dictionary.rows = MemoryReader::Rows({{"你", "汝"}, {"他", "伊"}});
  probe.Show();
  probe.Memo2()->setPlainText("旧的结果");
  probe.Click();
  EXPECT_EQ(probe.Memo2()->toPlainText(), "");
  // Even with an empty source, one reader is made and used.
  EXPECT_EQ(dictionary.readersMade, 1);
}

TEST_F(WindowTest, EveryClickMakesAFreshReader) {
  probe.Show();
  probe.Memo1()->setPlainText("你");
  // The rows change after the text is set; because the factory copies rows at each press, the
  // second press sees 侬.
  dictionary.rows = MemoryReader::Rows({{"你", "汝"}});
  probe.Click();
  EXPECT_EQ(probe.Memo2()->toPlainText(), "汝");
  dictionary.rows = MemoryReader::Rows({{"你", "侬"}});
  probe.Click();
  EXPECT_EQ(probe.Memo2()->toPlainText(), "侬");
  EXPECT_EQ(dictionary.readersMade, 2);
}

// The first press succeeds with no rows, and the second fails at ReadEntry. The log shows "busy"
// at each open, with the first reader destroyed in between; the failed run's reader is not
// destroyed yet. No override cursor is left afterwards.
TEST_F(WindowTest, BusyCursorDuringTheRunAndNoneAfterSuccessOrFailure) {
  probe.Show();
  probe.Click();
  dictionary.failAt = "ReadEntry";
  dictionary.rows = MemoryReader::Rows({{"你", "汝"}});
  probe.Click();
  EXPECT_EQ(dictionary.log,
            (std::vector<std::string>{"busy", "reader destroyed", "busy"}));
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(WindowTest, FailureShowsTheStopBoxAndKeepsBothPanes) {
  dictionary.rows = MemoryReader::Rows({{"你", "汝"}});
  dictionary.failAt = "ReadEntry";
  // The message has no full stop; the box must show it with one added, as checked below.
  dictionary.failMessage = "Data.mdb: 表 Data 没有列 CName";
  probe.Show();
  probe.Memo1()->setPlainText("你好");
  probe.Memo2()->setPlainText("上次的结果");
  probe.Click();

  ASSERT_EQ(probe.boxes.size(), 1u);
  const BoxSeen& box = probe.boxes[0];
  EXPECT_EQ(box.text, "Data.mdb: 表 Data 没有列 CName.");
  EXPECT_EQ(box.title, kTestProgramTitle);
  EXPECT_EQ(box.icon, QMessageBox::Critical);
  EXPECT_EQ(box.buttons, QMessageBox::Ok);
  // The box belongs to the window and blocks it until dismissed.
  EXPECT_EQ(box.owner, probe.form.get());
  EXPECT_TRUE(box.modal);
  EXPECT_EQ(probe.Memo1()->toPlainText(), "你好");
  EXPECT_EQ(probe.Memo2()->toPlainText(), "上次的结果");

  // The window carries on: the next press works.
  dictionary.failAt.clear();
  probe.Click();
  EXPECT_EQ(probe.Memo2()->toPlainText(), "汝好");
  EXPECT_EQ(probe.boxes.size(), 1u);
}

TEST_F(WindowTest, FailedRunLeavesItsReaderWithTheWindowUntilAfterTheHomePageOpens) {
  probe.Show();
  probe.Click();  // succeeds: its reader goes at once
  // Looks for a child object named "DictionaryConnection" to see whether a run's reader is still
  // held by the window.
  EXPECT_TRUE(probe.form->findChildren<QObject*>("DictionaryConnection").isEmpty());
  dictionary.failAt = "OpenRows";
  probe.Click();
  // After a failure at OpenRows, exactly one such object stays with the window.
  EXPECT_EQ(probe.form->findChildren<QObject*>("DictionaryConnection").size(), 1);
  ASSERT_EQ(probe.boxes.size(), 1u);

  TForm1* form = probe.form.get();
  // The new opener writes into the same log as the readers, so the order of opening the home page
  // and destroying the reader can be seen; isVisible tells whether the window was still showing at
  // that moment.
  probe.form->SetSiteOpener([this, form](const QUrl&) {
    dictionary.log.push_back(form->isVisible() ? "home page, window showing" : "home page");
  });
  probe.Destroy();
  // Expected order: the first run's open and reader destruction, the second run's open, then the
  // home page with the window no longer visible, and only after that the failed run's reader.
  EXPECT_EQ(dictionary.log, (std::vector<std::string>{"busy", "reader destroyed", "busy",
                                                       "home page", "reader destroyed"}));
}

TEST_F(WindowTest, QtsOwnTextsAreChinese) {
  // A one-line field's menu has its own texts in Qt; the window has none, but is worded alike.
  QLineEdit line;
  std::vector<std::unique_ptr<QMenu>> menus;
  for (QPlainTextEdit* memo : {probe.Memo1(), probe.Memo2()}) menus.emplace_back(memo->createStandardContextMenu());
  menus.emplace_back(line.createStandardContextMenu());
  for (const std::unique_ptr<QMenu>& menu : menus) {
    QStringList texts;
    // Separators are skipped. The texts are searched with contains, so other text around each word
    // does not matter.
    for (QAction* action : menu->actions())
      if (!action->isSeparator()) texts << action->text();
    // 撤销, not the 撤消 of Qt's catalogue; the rest from that catalogue.
    for (const char* expected : {"撤销", "重做", "剪切", "复制", "粘贴", "删除", "全选"})
      EXPECT_TRUE(texts.join(' ').contains(QString::fromUtf8(expected)))
          << expected << " not in " << texts.join(" | ").toStdString();
    EXPECT_FALSE(texts.join(' ').contains(QString::fromUtf8("撤消"))) << texts.join(" | ").toStdString();
  }
  // Failing at OpenDictionary here only serves to get a box whose OK button text can be read.
  dictionary.failAt = "OpenDictionary";
  probe.Click();
  ASSERT_EQ(probe.boxes.size(), 1u);
  // The OK button reads 确定 because main installs Qt's texts in Chinese.
  EXPECT_EQ(probe.boxes[0].okText, "确定");
}

struct SeparatorCase {
  const char* name;
  bool pasted;       // pasted, or set as the pane's text
  const char* text;  // in Memo1
  const char* seen;  // what the dictionary must see for its entry to match
  friend void PrintTo(const SeparatorCase& c, std::ostream* os) { *os << c.name; }
};

class SeparatorTest : public WindowTest, public testing::WithParamInterface<SeparatorCase> {};

// Only a paragraph break reaches the dictionary as CR LF; U+2028, U+2029 and the characters
// the pane's document uses inside stay themselves.
TEST_P(SeparatorTest, ReachesTheDictionaryAsItself) {
  const SeparatorCase& c = GetParam();
  // The only row's key is what the dictionary must see. A match turns "前…后" into "前对上后", so any
  // other form of the separator leaves the text unmatched and the expectation fails.
  dictionary.rows = MemoryReader::Rows({{c.seen, "对上"}});
  probe.Show();
  if (c.pasted) {
    // Pasting goes through the clipboard and the pane's paste path, while the other cases use
    // setPlainText; the line separator and the line break are tried both ways.
    QGuiApplication::clipboard()->setText(U(c.text));
    probe.Memo1()->paste();
  } else {
    probe.Memo1()->setPlainText(U(c.text));
  }
  probe.Click();
  EXPECT_TRUE(probe.boxes.empty()) << probe.BoxTexts();
  EXPECT_EQ(probe.Memo2()->toPlainText(), "前对上后");
}

// A pasted LF and a pasted CR LF both arrive as one CR LF, never two; U+2028, U+2029, U+FDD0 and
// U+FDD1 arrive unchanged.
INSTANTIATE_TEST_SUITE_P(
    Panes, SeparatorTest,
    testing::Values(
        SeparatorCase{"LineSeparatorSet", false, "前甲\u2028乙后", "甲\u2028乙"},
        SeparatorCase{"LineSeparatorPasted", true, "前甲\u2028乙后", "甲\u2028乙"},
        SeparatorCase{"ParagraphSeparatorPasted", true, "前甲\u2029乙后", "甲\u2029乙"},
        SeparatorCase{"FrameCharactersPasted", true, "前甲\ufdd0\ufdd1乙后", "甲\ufdd0\ufdd1乙"},
        SeparatorCase{"LineFeedPasted", true, "前甲\n乙后", "甲\r\n乙"},
        SeparatorCase{"CrLfPasted", true, "前甲\r\n乙后", "甲\r\n乙"},
        SeparatorCase{"ParagraphBreakTyped", false, "前甲\n乙后", "甲\r\n乙"}),
    [](const testing::TestParamInfo<SeparatorCase>& info) { return std::string(info.param.name); });

TEST_F(WindowTest, SeparatorsInTheResultShowAndCopyAsThemselves) {
  // The result holds U+2029, U+2028, a no-break space and a CR LF.
  const QString result = QString::fromUtf8("甲\u2029乙\u2028丙\u00a0丁\r\n戊");
  const std::string resultUtf8 = result.toStdString();
  dictionary.rows = MemoryReader::Rows({{"x", resultUtf8.c_str()}});
  probe.Show();
  probe.Memo1()->setPlainText("x");
  QSignalSpy changes(probe.Memo2(), &QPlainTextEdit::textChanged);
  probe.Click();
  probe.Click();  // the pane already holds the result: it is not written again
  EXPECT_EQ(changes.count(), 1);
  // Only the CR LF starts a new block, so the pane has two blocks and U+2029 and U+2028 stay
  // inside the first.
  EXPECT_EQ(probe.Memo2()->blockCount(), 2);  // only CR LF is a paragraph break
  probe.Memo2()->selectAll();
  probe.Memo2()->copy();
  // The copied text is the result with CR LF as a plain "\n" and every other separator unchanged.
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QString(result).replace("\r\n", "\n"));

  // Typed right after the stand-in for U+2029, a character is itself.
  probe.Memo2()->moveCursor(QTextCursor::Start);
  probe.Memo2()->moveCursor(QTextCursor::NextCharacter);
  probe.Memo2()->moveCursor(QTextCursor::NextCharacter);
  // Two NextCharacter moves place the cursor after 甲 and the U+2029 that follows it. A U+2028 is
  // inserted there, so the copy starts with 甲, U+2029, U+2028, 乙.
  probe.Memo2()->insertPlainText(QString(QChar::LineSeparator));
  probe.Memo2()->selectAll();
  probe.Memo2()->copy();
  EXPECT_EQ(QGuiApplication::clipboard()->text().left(4), QString::fromUtf8("甲\u2029\u2028乙"));
}

TEST_F(WindowTest, AMultiplyingDictionaryStopsAtTheWindowsOwnLimitWithAChineseMessage) {
  // The default limit is 256 << 20 = 268,435,456 bytes.
  EXPECT_EQ(probe.form->MaxOutputBytes(), std::size_t{256} << 20);
  probe.form->SetMaxOutputBytes(1000);
  // Eight identical rows that each double every a. One a gives 2^8 = 256 of them, but ten give
  // 2560 bytes, over the limit of 1000, so the run stops with a box.
  dictionary.rows = MemoryReader::Rows({{"a", "aa"}, {"a", "aa"}, {"a", "aa"}, {"a", "aa"},
                                        {"a", "aa"}, {"a", "aa"}, {"a", "aa"}, {"a", "aa"}});
  probe.Show();
  probe.Memo1()->setPlainText(QString(10, u'a'));
  probe.Memo2()->setPlainText("上次的结果");
  probe.Click();
  ASSERT_EQ(probe.boxes.size(), 1u);
  const QString& text = probe.boxes[0].text;
  EXPECT_TRUE(text.contains("/nonexistent/Data.mdb")) << text.toStdString();
  // The message states the limit in bytes and names the dictionary's path.
  EXPECT_TRUE(text.contains("1000 字节")) << text.toStdString();
  EXPECT_TRUE(text.contains("上限")) << text.toStdString();
  EXPECT_EQ(probe.Memo2()->toPlainText(), "上次的结果");

  // Within the limit the same dictionary works.
  probe.Memo1()->setPlainText("a");
  probe.Click();
  EXPECT_EQ(probe.Memo2()->toPlainText(), QString(256, u'a'));
  EXPECT_EQ(probe.boxes.size(), 1u);
}

TEST_F(WindowTest, ErrorsThatNameNoFileGetTheDictionarysNameInChinese) {
  // A factory that returns no reader. The window reports this with its own Chinese message naming
  // the path, with a full stop added.
  probe.form->SetReaderFactory([](const std::filesystem::path&) { return nullptr; });
  probe.Show();
  probe.Click();
  ASSERT_EQ(probe.boxes.size(), 1u);
  EXPECT_EQ(probe.boxes[0].text, "无法读取词典 /nonexistent/Data.mdb：不认识这种文件.");
}

enum class Run { None, Success, Failure };

class ClosingTest : public WindowTest, public testing::WithParamInterface<Run> {};

TEST_P(ClosingTest, OpensTheHomePageExactlyOnce) {
  probe.Show();
  if (GetParam() != Run::None) {
    // An empty failAt makes the Success run succeed, and OpenDictionary makes the Failure run fail
    // at its first step.
    dictionary.failAt = GetParam() == Run::Failure ? "OpenDictionary" : "";
    probe.Click();
    EXPECT_EQ(probe.boxes.size(), GetParam() == Run::Failure ? 1u : 0u);
  }
  // Nothing opens while the window exists. Across closing and destruction together, the page must
  // open exactly once, whatever run came before.
  EXPECT_TRUE(probe.opened.empty());
  probe.form->close();
  probe.Destroy();
  ASSERT_EQ(probe.opened.size(), 1u);
  EXPECT_EQ(probe.opened[0], QUrl(QString::fromUtf8(kSiteUrl)));
}

INSTANTIATE_TEST_SUITE_P(AfterAnyRun, ClosingTest,
                         testing::Values(Run::None, Run::Success, Run::Failure),
                         [](const testing::TestParamInfo<Run>& info) {
                           // Readable test names for the three parameters.
                           return std::string(info.param == Run::None      ? "NoRun"
                                              : info.param == Run::Success ? "Success"
                                                                           : "Failure");
                         });

}  // namespace
}  // namespace teochew::testing_app
