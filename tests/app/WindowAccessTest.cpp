// The window on real Access files: dictionaries written by the test, broken ones, and the
// reference files beside the project.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <exception>
#include <map>

#include "AccessReader.h"
#include "AccessWriter.h"
#include "DictionaryCheck.h"
#include "DictionaryFile.h"
#include "ExecutablePath.h"
#include "FormProbe.h"
#include "Translate.h"
#include "WindowText.h"

namespace teochew::testing_app {
namespace {

// Turns literal pairs into Entry values, with the first of each pair as the searched text and the
// second as its replacement, keeping the order given.
std::vector<Entry> Rows(std::initializer_list<std::pair<const char*, const char*>> rows) {
  std::vector<Entry> out;
  for (const auto& [p, c] : rows) out.push_back(Entry{p, c});
  return out;
}

// Each test gets its own temporary folder, so every test writes its own Data.mdb, and the folder
// goes when the fixture does.
class WindowAccessTest : public testing::Test {
 protected:
  // If the temporary folder could not be made, the test stops before any path built from it is
  // used.
  void SetUp() override { ASSERT_TRUE(folder.isValid()); }

  // The file is always called Data.mdb, so every message a broken case expects must name
  // "Data.mdb", even when the file is missing.
  std::filesystem::path Dictionary() const {
    return std::filesystem::path(folder.path().toStdString()) / "Data.mdb";
  }
  // What the Access reader itself says about the file: the text the box must show.
  std::string ReaderMessage() const {
    // Runs the reader over an empty source exactly as a press would. Any fault in opening or
    // reading the file then comes out as the exception whose text the window's box must repeat.
    AccessReader reader(Dictionary());
    try {
      // The output callback is ignored; all that matters is whether the run throws.
      Translate("", reader, [](const Text&) {});
    } catch (const std::exception& e) {
      return e.what();
    }
    // Getting here means the file was read without trouble, which is a failure for a broken case.
    // The empty string returned then also makes the caller's find checks fail.
    ADD_FAILURE() << "the reader found nothing wrong with " << Dictionary();
    return {};
  }

  QTemporaryDir folder;
};

// 𠕆 lies beyond the basic plane, so this run also carries such a character from the file through
// to Memo2.
TEST_F(WindowAccessTest, ClickTranslatesWithTheDictionaryFile) {
  WriteAccessDictionary(Rows({{"我们", "阮"}, {"什么", "乜个"}, {"硬", "𠕆"}, {"吃", "食"}}),
                        Dictionary());
  FormProbe probe(Dictionary());
  probe.Show();
  probe.Memo1()->setPlainText("我们吃什么？\n很硬");
  probe.Click();
  EXPECT_TRUE(probe.boxes.empty()) << probe.BoxTexts();
  // 我们→阮, 吃→食 and 什么→乜个; the full-width question mark, the line break and 很 have no entry and pass
  // through unchanged.
  EXPECT_EQ(probe.Memo2()->toPlainText(), "阮食乜个？\n很𠕆");
}

// The rows of a check are the rows the window applies: row N's PName, pressed in the window,
// gives what the check says of row N (its CName, or the text of its result finding).
TEST_F(WindowAccessTest, CheckSpeaksOfTheRowsTheWindowApplies) {
  // The rows are chosen to give findings: 不 comes before 不好, which starts with it; 冷 appears
  // twice; and 乙 is both 甲's CName and a later PName.
  WriteAccessDictionary(
      Rows({{"不", "毋"}, {"不好", "孬"}, {"冷", "凊"}, {"冷", "凝"}, {"甲", "乙"}, {"乙", "丙"}, {"硬", "𠕆"}}),
      Dictionary());
  // The rows are read back from the file, so the test compares what the file really holds, in its
  // order.
  const std::vector<Entry> rows = ReadDictionary(Dictionary());
  ASSERT_EQ(rows.size(), 7u);
  // Keyed by the finding's row number, which the loop below compares with a 1-based count.
  std::map<std::size_t, std::string> results;
  for (const Finding& f : CheckDictionary(rows))
    if (f.kind == FindingKind::Result) results[f.row] = ExplainFinding(f);
  EXPECT_EQ(results.size(), 3u);  // 不好, the second 冷, 甲

  FormProbe probe(Dictionary());
  probe.Show();
  // Each row's PName is put alone into Memo1. A row with a result finding must show exactly the
  // text the check predicts, "PName: gives X, not CName"; every other row must come out as its
  // CName.
  for (std::size_t row = 1; row <= rows.size(); ++row) {
    const Entry& e = rows[row - 1];
    probe.Memo1()->setPlainText(QString::fromStdString(e.pname));
    probe.Click();
    const std::string shown = probe.Memo2()->toPlainText().toStdString();
    if (results.count(row))
      EXPECT_EQ(results[row], e.pname + ": gives " + shown + ", not " + e.cname) << "row " << row;
    else
      EXPECT_EQ(shown, e.cname) << "row " << row;
  }
  // None of these rows makes a run fail: the findings concern results, not errors.
  EXPECT_TRUE(probe.boxes.empty()) << probe.BoxTexts();
}

// Three presses on one window: on the first file, after it is overwritten with other rows, and
// after it is deleted.
TEST_F(WindowAccessTest, EveryClickReadsTheFileAnew) {
  WriteAccessDictionary(Rows({{"你", "汝"}}), Dictionary());
  FormProbe probe(Dictionary());
  probe.Show();
  probe.Memo1()->setPlainText("你好");
  probe.Click();
  EXPECT_EQ(probe.Memo2()->toPlainText(), "汝好");

  // The window is the same and only the file has changed, so the new result shows the file was
  // read again at the press. Here "你好" matches the whole entry.
  WriteAccessDictionary(Rows({{"你好", "汝好呀"}}), Dictionary());
  probe.Click();
  EXPECT_EQ(probe.Memo2()->toPlainText(), "汝好呀");

  // Once the file is gone, the press must raise exactly one box and leave Memo2 with the previous
  // result.
  std::filesystem::remove(Dictionary());
  probe.Click();
  EXPECT_EQ(probe.boxes.size(), 1u) << probe.BoxTexts();
  EXPECT_EQ(probe.Memo2()->toPlainText(), "汝好呀");
}

// Memo2 is filled first, so an empty result can be told apart from an untouched pane.
TEST_F(WindowAccessTest, EmptySourceEmptiesMemo2) {
  WriteAccessDictionary(Rows({{"你", "汝"}}), Dictionary());
  FormProbe probe(Dictionary());
  probe.Show();
  probe.Memo2()->setPlainText("旧的结果");
  probe.Click();
  EXPECT_TRUE(probe.boxes.empty()) << probe.BoxTexts();
  EXPECT_EQ(probe.Memo2()->toPlainText(), "");
}

struct BrokenCase {
  const char* name;
  bool write;            // false: no file at all
  AccessLayout layout;
  const char* mentions;  // what the message must name besides the file
  // gtest calls this to print a parameter, so failures show the case's name.
  friend void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.name; }
};

class BrokenDictionaryTest : public WindowAccessTest,
                             public testing::WithParamInterface<BrokenCase> {};

// The expected box text is not written into the test. It is taken from the reader's own exception,
// so the test pins down only that the window shows that message through WithFullStop, with the
// program's title and a critical icon.
TEST_P(BrokenDictionaryTest, ShowsTheReadersMessageAndKeepsMemo2) {
  const BrokenCase& c = GetParam();
  if (c.write) WriteAccessDictionary(Rows({{"你", "汝"}, {"他", "伊"}}), Dictionary(), c.layout);
  const std::string message = ReaderMessage();
  // The reader's message must name both the file and the missing part before the window's box is
  // compared with it.
  EXPECT_NE(message.find("Data.mdb"), std::string::npos) << message;
  EXPECT_NE(message.find(c.mentions), std::string::npos) << message;

  FormProbe probe(Dictionary());
  probe.Show();
  probe.Memo1()->setPlainText("你好");
  probe.Memo2()->setPlainText("上次的结果");
  probe.Click();

  ASSERT_EQ(probe.boxes.size(), 1u);
  EXPECT_EQ(probe.boxes[0].text, WithFullStop(U(message)));
  EXPECT_EQ(probe.boxes[0].title, kTestProgramTitle);
  EXPECT_EQ(probe.boxes[0].icon, QMessageBox::Critical);
  EXPECT_EQ(probe.Memo2()->toPlainText(), "上次的结果");

  // Destroying the window opens the home page once, even after a run that showed a box.
  probe.Destroy();
  EXPECT_EQ(probe.opened.size(), 1u);
}

// Test names come from each case's name. MissingTable writes the rows under the table name "Words"
// and MissingColumn writes the replacement column as "Teochew", so the reader must name "Data" or
// "CName" as missing.
INSTANTIATE_TEST_SUITE_P(
    Files, BrokenDictionaryTest,
    testing::Values(BrokenCase{"MissingFile", false, {}, "Data.mdb"},
                    BrokenCase{"MissingTable", true, AccessLayout{.table = "Words"}, "Data"},
                    BrokenCase{"MissingColumn", true,
                               AccessLayout{.replacementColumn = "Teochew"}, "CName"}),
    [](const testing::TestParamInfo<BrokenCase>& info) { return std::string(info.param.name); });

// Skipped rather than failed when no sample dictionary lies beside the executable.
TEST(WindowSampleDictionary, ByDefaultTheWindowReadsDataMdbBesideTheExecutable) {
  if (!std::filesystem::exists(DefaultDictionaryPath()))
    GTEST_SKIP() << "the sample dictionary was not built: " << DefaultDictionaryPath();
  FormProbe probe;  // the default path, as the program starts it
  probe.Show();
  probe.Memo1()->setPlainText("我们去哪里？\n他说不知道。");
  probe.Click();
  EXPECT_TRUE(probe.boxes.empty()) << probe.BoxTexts();
  EXPECT_EQ(probe.Memo2()->toPlainText(), "阮去底块？\n伊呾唔知。");
}

TEST(WindowReferenceDictionary, CharactersBeyondTheBasicPlaneArriveInMemo2) {
  const std::filesystem::path file =
      std::filesystem::path(TEOCHEW_FIXTURES_DIR) / "teochew-mandarin.mdb";
  // Skipped when the reference file is not present at the fixtures path.
  if (!std::filesystem::exists(file)) GTEST_SKIP() << "no reference dictionaries at " << file;
  FormProbe probe(file);
  probe.Show();
  probe.Memo1()->setPlainText("硬");
  probe.Click();
  EXPECT_TRUE(probe.boxes.empty()) << probe.BoxTexts();
  EXPECT_EQ(probe.Memo2()->toPlainText(), "𠕆");
}


// Damaged files that crash or stop the library that reads Access files, when it runs in the
// caller's process: the box names the file and says it is damaged; both panes are kept.
TEST(WindowReferenceDictionary, DamagedFilesShowTheErrorBoxAndKeepBothPanes) {
  const std::filesystem::path folder = std::filesystem::path(TEOCHEW_FIXTURES_DIR) / "damaged";
  if (!std::filesystem::exists(folder)) GTEST_SKIP() << "no damaged dictionaries at " << folder;
  // Each damaged file gets a fresh window. The box must contain the file's full path and 损坏.
  for (const char* name : {"bad-usage-map-catalog.mdb", "bad-usage-map-data.mdb", "truncated.mdb"}) {
    SCOPED_TRACE(name);
    const std::filesystem::path file = folder / name;
    ASSERT_TRUE(std::filesystem::exists(file));
    FormProbe probe(file);
    probe.Show();
    probe.Memo1()->setPlainText("你好，𠕆");
    probe.Memo2()->setPlainText("上次的结果");
    probe.Click();
    ASSERT_EQ(probe.boxes.size(), 1u);
    EXPECT_TRUE(probe.boxes[0].text.contains(QString::fromStdString(file.string()))) << probe.BoxTexts();
    EXPECT_TRUE(probe.boxes[0].text.contains(QStringLiteral("损坏"))) << probe.BoxTexts();
    EXPECT_EQ(probe.boxes[0].icon, QMessageBox::Critical);
    // Memo1 is checked here too: a damaged file must leave the source text as typed, including its
    // character beyond the basic plane.
    EXPECT_EQ(probe.Memo1()->toPlainText(), "你好，𠕆");
    EXPECT_EQ(probe.Memo2()->toPlainText(), "上次的结果");
  }
}

}  // namespace
}  // namespace teochew::testing_app
