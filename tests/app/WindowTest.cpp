// The window's own behaviour, with in-memory dictionaries standing in for the file.

#include <gtest/gtest.h>

#include <QCursor>
#include <QFontMetrics>
#include <QGuiApplication>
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
  WatchedReader(std::vector<Entry> rows, std::vector<std::string>* log)
      : MemoryReader(std::move(rows)), log_(log) {}
  ~WatchedReader() override {
    if (log_) log_->push_back("reader destroyed");
  }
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

  TForm1::ReaderFactory Factory() {
    return [this](const std::filesystem::path&) {
      ++readersMade;
      auto reader = std::make_unique<WatchedReader>(rows, &log);
      if (!failAt.empty()) reader->FailAt(failAt, 1, failMessage);
      return reader;
    };
  }
};

class WindowTest : public testing::Test {
 protected:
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
}

TEST_F(WindowTest, LabelNamesTheSiteThatOpensAtExit) {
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
  EXPECT_EQ(dictionary.readersMade, 0);
  EXPECT_EQ(QApplication::focusWidget(), probe.Memo2());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), probe.Button1());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), probe.Memo1());

  // The button answers the keyboard too.
  probe.Button1()->setFocus();
  QTest::keyClick(probe.Button1(), Qt::Key_Space);
  EXPECT_EQ(dictionary.readersMade, 1);
}

TEST_F(WindowTest, NothingIsClippedAtTheFontsTextHeight) {
  probe.Show();
  auto* groupBox3 = probe.Part<QGroupBox>("GroupBox3");
  EXPECT_EQ(probe.Part<QGroupBox>("GroupBox1")->geometry().top(), 0);
  EXPECT_EQ(groupBox3->geometry().bottom(), probe.form->height() - 1);
  // Designed for a text height of 13; the client area grows with the real one.
  double scale = QFontMetrics(probe.form->font()).height() / 13.0;
  EXPECT_NEAR(probe.form->width(), 235 * scale, 1.0);
  EXPECT_NEAR(probe.form->height(), 478 * scale, 1.0);

  QFontMetrics metrics(probe.Button1()->font());
  EXPECT_GE(probe.Button1()->height(), metrics.height());
  EXPECT_GT(probe.Button1()->width(), metrics.horizontalAdvance(probe.Button1()->text()));
  EXPECT_TRUE(groupBox3->rect().contains(probe.Button1()->geometry()));
  // The whole credit line shows: inside GroupBox3, left of the button, every line of it.
  auto* label = probe.Part<QLabel>("Label1");
  EXPECT_TRUE(groupBox3->rect().contains(label->geometry()));
  EXPECT_LE(label->geometry().right(), probe.Button1()->geometry().left());
  EXPECT_GE(label->height(), label->heightForWidth(label->width()));
  EXPECT_GE(label->width(), label->wordWrap() ? 1 : metrics.horizontalAdvance(label->text()));

  // Each memo starts below its group box's caption.
  for (const char* name : {"GroupBox1", "GroupBox2"}) {
    auto* box = probe.Part<QGroupBox>(name);
    QStyleOptionGroupBox option;
    option.initFrom(box);
    option.text = box->title();
    option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    option.lineWidth = 1;
    QRect caption =
        box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
    auto* memo = box->findChild<QPlainTextEdit*>();
    EXPECT_GE(memo->geometry().top(), caption.bottom()) << name;
    EXPECT_TRUE(box->rect().contains(memo->geometry())) << name;
  }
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
  ASSERT_TRUE(QTest::qWaitFor([&] { return probe.Part<QWidget>("GroupBox3")->y() ==
                                            before["GroupBox3"].y() + 120; }));

  for (const char* name : {"GroupBox1", "Memo1", "GroupBox2", "Memo2", "GroupBox3"})
    EXPECT_EQ(geometryOf(name).width(), before[name].width() + 60) << name;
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
  EXPECT_EQ(probe.Memo2()->toPlainText(), "一二\n三\n四");
}

TEST_F(WindowTest, EveryCharacterSurvivesTheRoundTrip) {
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
  EXPECT_EQ(dictionary.readersMade, 1);
}

TEST_F(WindowTest, EveryClickMakesAFreshReader) {
  probe.Show();
  probe.Memo1()->setPlainText("你");
  dictionary.rows = MemoryReader::Rows({{"你", "汝"}});
  probe.Click();
  EXPECT_EQ(probe.Memo2()->toPlainText(), "汝");
  dictionary.rows = MemoryReader::Rows({{"你", "侬"}});
  probe.Click();
  EXPECT_EQ(probe.Memo2()->toPlainText(), "侬");
  EXPECT_EQ(dictionary.readersMade, 2);
}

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
  EXPECT_TRUE(probe.form->findChildren<QObject*>("DictionaryConnection").isEmpty());
  dictionary.failAt = "OpenRows";
  probe.Click();
  EXPECT_EQ(probe.form->findChildren<QObject*>("DictionaryConnection").size(), 1);
  ASSERT_EQ(probe.boxes.size(), 1u);

  TForm1* form = probe.form.get();
  probe.form->SetSiteOpener([this, form](const QUrl&) {
    dictionary.log.push_back(form->isVisible() ? "home page, window showing" : "home page");
  });
  probe.Destroy();
  EXPECT_EQ(dictionary.log, (std::vector<std::string>{"busy", "reader destroyed", "busy",
                                                       "home page", "reader destroyed"}));
}

enum class Run { None, Success, Failure };

class ClosingTest : public WindowTest, public testing::WithParamInterface<Run> {};

TEST_P(ClosingTest, OpensTheHomePageExactlyOnce) {
  probe.Show();
  if (GetParam() != Run::None) {
    dictionary.failAt = GetParam() == Run::Failure ? "OpenDictionary" : "";
    probe.Click();
    EXPECT_EQ(probe.boxes.size(), GetParam() == Run::Failure ? 1u : 0u);
  }
  EXPECT_TRUE(probe.opened.empty());
  probe.form->close();
  probe.Destroy();
  ASSERT_EQ(probe.opened.size(), 1u);
  EXPECT_EQ(probe.opened[0], QUrl(QString::fromUtf8(kSiteUrl)));
}

INSTANTIATE_TEST_SUITE_P(AfterAnyRun, ClosingTest,
                         testing::Values(Run::None, Run::Success, Run::Failure),
                         [](const testing::TestParamInfo<Run>& info) {
                           return std::string(info.param == Run::None      ? "NoRun"
                                              : info.param == Run::Success ? "Success"
                                                                           : "Failure");
                         });

}  // namespace
}  // namespace teochew::testing_app
