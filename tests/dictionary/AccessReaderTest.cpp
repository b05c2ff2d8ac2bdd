/*
 * Tests AccessReader, which reads a dictionary's Entry rows from an Access file through a separate
 * reading process. Walk drives the reader the way Translate calls it and records the step that
 * threw a DictionaryError. The files come from a reference fixture folder, from
 * WriteAccessDictionary, from writer output patched through DataPage, or from damaged copies.
 * Shell scripts given as the reading program imitate crashes, hangs and malformed replies. Every
 * failure must name the file in curly quotes and carry a given phrase, and ChildLimits bound CPU
 * time, silence and memory so that no run hangs.
 */
#include "AccessReader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "AccessWriter.h"
#include "TsvDictionary.h"

#include "TestSupport.h"

namespace teochew {

// Entries in failure messages as text, not bytes.
static void PrintTo(const Entry& e, std::ostream* os) {
  *os << "{" << (e.pnameNull ? "null" : "\"" + e.pname + "\"") << " -> "
      << (e.cnameNull ? "null" : "\"" + e.cname + "\"") << "}";
}

namespace {

namespace fs = std::filesystem;

// Entry's fields go in the order pname, cname, then the two null flags. E makes both sides
// non-null, while the other two helpers null one side and leave its text empty.
Entry E(std::string pname, std::string cname) { return {std::move(pname), std::move(cname)}; }
Entry NullPName(std::string cname) { return {"", std::move(cname), true, false}; }
Entry NullCName(std::string pname) { return {std::move(pname), "", false, true}; }

// Counts UTF-8 characters by skipping continuation bytes (10xxxxxx): "长" is three bytes but counts
// once, so 300 of them give 300.
std::size_t Characters(const std::string& text) {
  std::size_t n = 0;
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

// One run in the order Translate makes its calls, noting where it fails.
struct ReadRun {
  std::vector<Entry> entries;
  std::string failedAt;  // empty when the run succeeded
  std::string message;
};

// Each step name is set before its call, so failedAt names the call that threw. A DictionaryError
// ends the run, and ReleaseRows still runs so that no rows stay open. Exceptions of other types
// pass through to the test.
ReadRun Walk(DictionaryReader& reader) {
  ReadRun run;
  const char* step = "OpenDictionary";
  try {
    reader.OpenDictionary();
    step = "OpenRows";
    reader.OpenRows();
    for (;;) {
      step = "AtEnd";
      if (reader.AtEnd()) break;
      step = "ReadEntry";
      run.entries.push_back(reader.ReadEntry());
      step = "Advance";
      reader.Advance();
    }
    step = "CloseRows";
    reader.CloseRows();
    reader.ReleaseRows();
    step = "CloseDictionary";
    reader.CloseDictionary();
  } catch (const DictionaryError& e) {
    reader.ReleaseRows();
    run.failedAt = step;
    run.message = e.what();
  }
  return run;
}

ReadRun Read(const fs::path& file) {
  AccessReader reader(file);
  return Walk(reader);
}

// The reader's messages quote the path between “ and ”, and the failure checks search for exactly
// this form.
std::string Quoted(const fs::path& file) { return "“" + file.string() + "”"; }

void ExpectEntries(const ReadRun& run, const std::vector<Entry>& expected) {
  EXPECT_EQ(run.failedAt, "") << run.message;
  EXPECT_EQ(run.entries, expected);
}

// Checks the step, the quoted file and the phrase as substrings, so one run can be checked against
// several phrases.
void ExpectFailure(const ReadRun& run, const std::string& step, const fs::path& file,
                   const std::string& phrase) {
  EXPECT_EQ(run.failedAt, step) << run.message;
  EXPECT_NE(run.message.find(Quoted(file)), std::string::npos) << run.message;
  EXPECT_NE(run.message.find(phrase), std::string::npos) << run.message;
}

class AccessReaderTest : public test::ScratchTest {
 protected:
  // locked.mdb may have lost all permissions. Restoring them first lets the scratch folder be
  // removed, and the error_code keeps a missing file from throwing.
  void TearDown() override {
    std::error_code ec;
    fs::permissions(folder_ / "locked.mdb", fs::perms::owner_all, ec);
    ScratchTest::TearDown();
  }

  // Writes the entries with WriteAccessDictionary into the scratch folder. The layout defaults to
  // a value-initialised AccessLayout and is overridden to give the table and columns other names.
  fs::path Build(const std::string& name, const std::vector<Entry>& entries,
                 const AccessLayout& layout = {}) {
    const fs::path file = folder_ / name;
    WriteAccessDictionary(entries, file, layout);
    return file;
  }

  // A stand-in for the reading program, to see what the reader makes of a process that crashes,
  // hangs or talks nonsense.
  fs::path FakeProgram(const std::string& name, const std::string& body) {
    // The script needs owner execute permission so that it can be started as the reading program.
    const fs::path file = Put(name, "#!/bin/sh\n" + body + "\n");
    fs::permissions(file, fs::perms::owner_all);
    return file;
  }
};

// ---------------------------------------------------------------------------------------------
// The reference dictionaries written by another program.

TEST(AccessReaderFixtures, EveryReferenceFileReadsAsItsReadmeSays) {
  const fs::path folder = TEOCHEW_FIXTURES_DIR;
  // Where the fixture folder is not present, the test is skipped rather than failed.
  if (!fs::is_directory(folder)) GTEST_SKIP() << folder << " is absent";

  using Check = std::function<void(const fs::path&, const ReadRun&)>;
  const auto entries = [](std::vector<Entry> expected) -> Check {
    return [expected](const fs::path&, const ReadRun& run) { ExpectEntries(run, expected); };
  };
  // The TSV is read when the check runs and compared row by row. The first mismatch stops that
  // check and reports its 1-based row.
  const auto sameAsTsv = [&](const char* tsv) -> Check {
    return [&folder, tsv](const fs::path&, const ReadRun& run) {
      const std::vector<Entry> expected = ReadTsvFile(folder / tsv);
      EXPECT_EQ(run.failedAt, "") << run.message;
      ASSERT_EQ(run.entries.size(), expected.size());
      for (std::size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(run.entries[i], expected[i]) << "row " << i + 1;
    };
  };
  const auto fails = [](const char* step, const char* phrase) -> Check {
    return [step, phrase](const fs::path& file, const ReadRun& run) {
      ExpectFailure(run, step, file, phrase);
    };
  };
  // A damaged file may fail at any step, but it must fail, name the file and mention damage (损坏).
  const auto damaged = [](const fs::path& file, const ReadRun& run) {
    EXPECT_NE(run.failedAt, "") << "read " << run.entries.size() << " rows";
    EXPECT_NE(run.message.find(Quoted(file)), std::string::npos) << run.message;
    EXPECT_NE(run.message.find("损坏"), std::string::npos) << run.message;
  };

  // Keys are paths relative to the fixture folder with forward slashes, matching generic_string
  // below.
  const std::map<std::string, Check> readme = {
      {"cascade.mdb", entries({E("甲", "乙"), E("乙", "丙")})},
      {"nulls.mdb", entries({NullPName("无"), NullCName("你们"), E("", "空"), E("我", "我"),
                             E("他", "伊")})},
      {"teochew-mandarin.mdb",
       [&](const fs::path& file, const ReadRun& run) {
         sameAsTsv("teochew-mandarin.tsv")(file, run);
         // Counts entries that hold, in either field, a lead byte of a four-byte UTF-8 sequence,
         // that is, a character beyond U+FFFF.
         std::size_t astral = 0;
         for (const Entry& e : run.entries)
           astral += (e.pname + e.cname).find_first_of("\xF0\xF1\xF2\xF3\xF4") != std::string::npos;
         EXPECT_EQ(astral, 38u);
         EXPECT_NE(std::find(run.entries.begin(), run.entries.end(), E("硬", "𠕆")),
                   run.entries.end());
         for (const Entry& e : {E("足够", "𤰉"), E("妈妈", "阿𡟓(U+217D3)")})
           EXPECT_NE(std::find(run.entries.begin(), run.entries.end(), e), run.entries.end());
       }},
      {"memo.mdb",
       [](const fs::path&, const ReadRun& run) {
         EXPECT_EQ(run.failedAt, "") << run.message;
         // The first CName must have 40000 characters, and the second PName 300 characters
         // beginning with 长.
         ASSERT_EQ(run.entries.size(), 3u);
         EXPECT_EQ(run.entries[0].pname, "长文");
         EXPECT_EQ(Characters(run.entries[0].cname), 40000u);
         EXPECT_EQ(Characters(run.entries[1].pname), 300u);
         EXPECT_EQ(run.entries[1].pname.rfind("长", 0), 0u);
         EXPECT_EQ(run.entries[1].cname, "短");
         EXPECT_EQ(run.entries[2], E("说", "呾"));
       }},
      {"memo-huge.mdb",
       [](const fs::path&, const ReadRun& run) {
         EXPECT_EQ(run.failedAt, "") << run.message;
         ASSERT_EQ(run.entries.size(), 1u);
         EXPECT_EQ(run.entries[0].pname, "长");
         EXPECT_EQ(Characters(run.entries[0].cname), 100000u);
         // 100000 characters in 300000 bytes means every character of the huge value takes three
         // UTF-8 bytes.
         EXPECT_EQ(run.entries[0].cname.size(), 300000u);
       }},
      {"no-data-table.mdb", fails("OpenRows", "中没有表 Data")},
      {"missing-cname.mdb", fails("ReadEntry", "的表 Data 缺少列 CName")},
      {"missing-cname-pname.mdb", fails("ReadEntry", "的表 Data 缺少列 CName")},
      {"empty-no-columns.mdb", entries({})},
      {"empty.mdb", entries({})},
      {"case.mdb", entries({E("我们", "阮"), E("什么", "乜个")})},
      {"numbers.mdb", entries({E("一", "1"), E("二", "22"), E("三", "-3"), NullCName("四")})},
      {"deleted-rows.mdb",
       entries({E("第1行", "A"), E("第3行", "C"), E("第4行", "D"), E("第6行", "F")})},
      {"big-50k.mdb", sameAsTsv("big-50k.tsv")},
      {"damaged/bad-usage-map-data.mdb", damaged},
      {"damaged/bad-usage-map-catalog.mdb", damaged},
      {"damaged/truncated.mdb", damaged},
  };

  // Every .mdb below the folder must appear in readme, or the test fails. found must also reach
  // readme's size, so a listed file that is absent fails too.
  std::size_t found = 0;
  for (const fs::directory_entry& item : fs::recursive_directory_iterator(folder)) {
    if (item.path().extension() != ".mdb") continue;
    const std::string name = fs::relative(item.path(), folder).generic_string();
    SCOPED_TRACE(name);
    const auto check = readme.find(name);
    if (check == readme.end()) {
      ADD_FAILURE() << "a reference file that this test does not know";
      continue;
    }
    ++found;
    // Whatever libmdb prints on a damaged file must not reach our stdout or stderr.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const ReadRun run = Read(item.path());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    check->second(item.path(), run);
  }
  EXPECT_EQ(found, readme.size()) << "a file that the README lists is missing";
}

// ---------------------------------------------------------------------------------------------
// Files that are no dictionary.

TEST_F(AccessReaderTest, WhatCannotBeOpenedFailsAtOpenDictionary) {
  const fs::path fifo = folder_ / "pipe.mdb";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Twenty bytes with embedded NULs, so the length is given explicitly. Followed by 8192 zero
  // bytes, it makes a file that begins like a Jet database but holds nothing readable.
  const std::string jetStart("\0\1\0\0Standard Jet DB\0", 20);
  const struct {
    fs::path file;
    const char* phrase;
  } cases[] = {
      {folder_ / "missing.mdb", "：文件不存在"},
      {folder_ / "no-folder" / "Data.mdb", "：文件不存在"},
      {folder_, "：这是一个文件夹，不是文件"},
      {fifo, "：不是普通文件"},
      {Put("text.mdb", "我们\t阮\n"), "：不是 Access 数据库，或文件已损坏"},
      {Put("empty.mdb", ""), "：不是 Access 数据库，或文件已损坏"},
      {Put("signature-only.mdb", jetStart + std::string(8192, '\0')),
       "：不是 Access 数据库，或文件已损坏"},
  };
  // Each case must show both the shared prefix and its own reason.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const ReadRun run = Read(c.file);
    ExpectFailure(run, "OpenDictionary", c.file, "无法打开词典 ");
    ExpectFailure(run, "OpenDictionary", c.file, c.phrase);
  }
}

TEST_F(AccessReaderTest, FileWithoutReadPermission) {
  // Root bypasses permission bits, so the file would be read.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  const fs::path file = Build("locked.mdb", {E("我们", "阮")});
  // TearDown restores the permissions so that the folder can be cleaned.
  fs::permissions(file, fs::perms::none);
  ExpectFailure(Read(file), "OpenDictionary", file, "：没有读取权限");
}

TEST_F(AccessReaderTest, LibmdbEnvironmentVariablesChangeNothing) {
  const fs::path file = Build("Data.mdb", {E("硬", "𠕆"), E("café", "咖啡"), NullPName("x")});
  struct Variable {
    const char* name;
    const char* value;
    std::optional<std::string> saved;
  } variables[] = {
      {"MDBPATH", "::", {}},  // an empty part makes libmdb loop for ever on a missing file
      {"MDBOPTS", "debug_like:debug_write:debug_usage:debug_ole:debug_row:debug_props", {}},
      {"MDBICONV", "ISO-8859-1", {}},
      {"MDB_JET3_CHARSET", "CP1252", {}},
  };
  // The old values are saved so that the environment is restored after the two reads and before
  // any check runs.
  for (Variable& v : variables) {
    if (const char* old = std::getenv(v.name)) v.saved = old;
    ::setenv(v.name, v.value, 1);
  }
  const ReadRun present = Read(file);
  // A relative name is the case that MDBPATH would search, yet the read must still fail at once as
  // a missing file.
  const ReadRun missing = Read("teochew-no-such-dictionary.mdb");  // relative: MDBPATH would apply
  for (Variable& v : variables) {
    if (v.saved) ::setenv(v.name, v.saved->c_str(), 1);
    else ::unsetenv(v.name);
  }
  ExpectEntries(present, {E("硬", "𠕆"), E("café", "咖啡"), NullPName("x")});
  ExpectFailure(missing, "OpenDictionary", "teochew-no-such-dictionary.mdb", "：文件不存在");
}

// ---------------------------------------------------------------------------------------------
// Dictionaries made by our writer.

TEST_F(AccessReaderTest, EveryCharacterLengthAndNullArrivesExactly) {
  // long5000 puts a four-byte character at every seventh position, and long100k cycles through 3-,
  // 1- and 4-byte characters, so byte and character counts differ.
  std::string long300, long5000, long100k;
  for (int i = 0; i < 300; ++i) long300 += "长";
  for (int i = 0; i < 5000; ++i) long5000 += i % 7 == 0 ? "𤰉" : "a";
  for (int i = 0; i < 100000; ++i) long100k += i % 3 == 0 ? "潮" : (i % 3 == 1 ? "x" : "𡟓");
  // Null and empty are kept apart on each side: NullPName, NullCName, both null, both empty and an
  // empty CName must all come back exactly as written, along with tabs, line breaks and
  // backslashes.
  const std::vector<Entry> entries = {
      E("硬", "𠕆"),
      E("足够", "𤰉"),
      E("妈妈", "阿𡟓"),
      E("plain ASCII", "compressible"),
      E("café", "naïve ÿ"),
      E("mixed 中 and ascii", "😀 emoji"),
      E("\t tab and line\nbreak\r\n", "back\\slash"),
      NullPName("no pattern"),
      NullCName("no replacement"),
      {"", "", true, true},
      E("", ""),
      E("empty replacement", ""),
      E(long300, "短"),
      E("中", long5000),
      E("长", long100k),
  };
  ExpectEntries(Read(Build("Data.mdb", entries)), entries);
}

TEST_F(AccessReaderTest, ManyRowsArriveInStoredOrder) {
  std::vector<Entry> entries;
  for (int i = 0; i < 20000; ++i) {
    // 7919 and 20000 share no factor, so the numbers are a permutation of 0..19999 out of numeric
    // order. Every 97th row, starting with row 0, has a null CName.
    const std::string n = std::to_string((i * 7919) % 20000);
    entries.push_back(i % 97 == 0 ? NullCName("词" + n) : E("词" + n, "𠕆" + n));
  }
  ExpectEntries(Read(Build("Data.mdb", entries)), entries);
}

// Names match regardless of case. A missing Data table fails at OpenRows even with no rows, while
// a missing column fails only when the first row is read, with CName checked before PName.
TEST_F(AccessReaderTest, TableAndColumnsFoundAsAccessFindsThem) {
  const std::vector<Entry> two = {E("我们", "阮"), E("什么", "乜个")};
  const struct {
    const char* what;
    AccessLayout layout;
    std::vector<Entry> entries;
    const char* failsAt;  // nullptr: reads fine
    const char* phrase;
  } cases[] = {
      {"names in other case", {"DATA", "pname", "CNAME"}, two, nullptr, ""},
      {"no table Data", {"Words", "PName", "CName"}, two, "OpenRows", "中没有表 Data"},
      {"no table Data, no rows", {"Words", "PName", "CName"}, {}, "OpenRows", "中没有表 Data"},
      {"no CName", {"Data", "PName", "Teochew"}, two, "ReadEntry", "的表 Data 缺少列 CName"},
      {"no PName", {"Data", "Mandarin", "CName"}, two, "ReadEntry", "的表 Data 缺少列 PName"},
      {"neither: CName is read first", {"Data", "Mandarin", "Teochew"}, two, "ReadEntry",
       "的表 Data 缺少列 CName"},
      {"neither, but no rows to read", {"Data", "Mandarin", "Teochew"}, {}, nullptr, ""},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case writes its own file, so one layout cannot affect the next case.
    const fs::path file = Build("layout" + std::to_string(++n) + ".mdb", c.entries, c.layout);
    const ReadRun run = Read(file);
    if (c.failsAt == nullptr) {
      ExpectEntries(run, c.entries);
    } else {
      ExpectFailure(run, c.failsAt, file, c.phrase);
      EXPECT_TRUE(run.entries.empty());
    }
  }
}

// One reader runs Walk three times. Each run opens the file again, so rewriting it in between
// changes the rows, and removing it gives a missing-file failure.
TEST_F(AccessReaderTest, EachRunReadsTheFileAsItIsThen) {
  const fs::path file = Build("Data.mdb", {E("甲", "乙")});
  AccessReader reader(file);
  ExpectEntries(Walk(reader), {E("甲", "乙")});
  Build("Data.mdb", {E("乙", "丙"), E("丙", "丁")});
  ExpectEntries(Walk(reader), {E("乙", "丙"), E("丙", "丁")});
  fs::remove(file);
  ExpectFailure(Walk(reader), "OpenDictionary", file, "：文件不存在");
}

// Jet 4 files from our writer, patched in place: the data page that holds `marker` (UTF-16LE),
// its row-offset table and the table definition's row count.
class DataPage {
 public:
  // Loads the whole file and keeps the 4096-byte page that holds the first occurrence of marker: a
  // marker at byte 9000 gives page_ 8192.
  DataPage(const fs::path& file, const std::string& marker) : file_(file) {
    std::ifstream in(file, std::ios::binary);
    bytes_.assign(std::istreambuf_iterator<char>(in), {});
    const std::size_t at = bytes_.find(marker);
    if (at == std::string::npos) throw std::runtime_error("marker not found");
    page_ = at / kPage * kPage;
  }
  // The patched bytes are written back only here, so callers scope a DataPage and read the file
  // after it is destroyed.
  ~DataPage() { std::ofstream(file_, std::ios::binary) << bytes_; }

  // The slot whose row holds `marker`.
  unsigned SlotOf(const std::string& marker) const {
    // Takes the marker's offset inside the page and finds the slot whose byte range contains it. A
    // marker outside every row throws.
    const std::size_t at = bytes_.find(marker, page_) - page_;
    for (unsigned slot = 0; slot < Rows(); ++slot)
      if (at >= Start(slot) && at < End(slot)) return slot;
    throw std::runtime_error("marker in no row");
  }
  unsigned Rows() const { return U16(page_ + 12); }
  // The low 13 bits of an offset entry give the row's position in the page, and the bits above
  // carry the flags that AddFlags sets.
  unsigned Start(unsigned slot) const { return U16(page_ + 14 + 2 * slot) & 0x1FFF; }
  // Rows lie backwards from the page end: slot 0 ends at 4096, and each later slot ends where the
  // one before it starts.
  unsigned End(unsigned slot) const {
    return slot == 0 ? kPage : U16(page_ + 14 + 2 * (slot - 1)) & 0x1FFF;
  }
  void AddFlags(unsigned slot, unsigned flags) {
    Put16(page_ + 14 + 2 * slot, U16(page_ + 14 + 2 * slot) | flags);
  }
  // Makes `slot` the header of a row whose data moved to `target` on the same page.
  void MoveRow(unsigned slot, unsigned target) {
    // The header's first byte becomes the target slot and the next three bytes the page number,
    // low byte first.
    const std::size_t at = page_ + Start(slot);
    const std::size_t page = page_ / kPage;
    bytes_[at] = static_cast<char>(target);
    for (int i = 0; i < 3; ++i) bytes_[at + 1 + i] = static_cast<char>(page >> (8 * i));
    AddFlags(slot, 0x4000);
    AddFlags(target, 0x8000);
  }
  void SetRecordedRows(unsigned rows) {
    // The definition's page number is read from offset 4 of the data page. The count is written as
    // 32 bits, with its high half cleared.
    const std::size_t definition = U32(page_ + 4) * std::size_t{kPage};
    Put16(definition + 16, rows);
    Put16(definition + 18, 0);
  }

 private:
  static constexpr unsigned kPage = 4096;
  // Little-endian reads and writes, as the file's integers are stored.
  unsigned U16(std::size_t at) const {
    return static_cast<unsigned char>(bytes_[at]) | static_cast<unsigned char>(bytes_[at + 1]) << 8;
  }
  unsigned U32(std::size_t at) const { return U16(at) | U16(at + 2) << 16; }
  void Put16(std::size_t at, unsigned v) {
    bytes_[at] = static_cast<char>(v & 0xFF);
    bytes_[at + 1] = static_cast<char>(v >> 8);
  }

  fs::path file_;
  std::string bytes_;
  std::size_t page_ = 0;
};

// UTF-16LE bytes of text made of characters below U+10000, to find values in a file.
std::string Utf16(std::u16string_view text) {
  std::string out;
  for (char16_t c : text) {
    // Low byte first, as UTF-16LE requires.
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>(c >> 8));
  }
  return out;
}

TEST_F(AccessReaderTest, AnUpdatedRowThatMovedKeepsItsPlace) {
  // A row updated in Access that no longer fits where it was stays a header row in its place,
  // pointing at its data elsewhere; the data is flagged so that a walk over the pages skips it.
  const fs::path file = Build("Data.mdb", {E("行甲", "一"), E("行乙", "二"), E("行丙", "三")});
  {
    // Once the block ends, the file holds the patch: 行甲's slot points to 行丙's data, which is
    // flagged to be skipped, and the recorded count drops to 2.
    DataPage page(file, Utf16(u"行甲"));
    ASSERT_EQ(page.Rows(), 3u);
    page.MoveRow(page.SlotOf(Utf16(u"行甲")), page.SlotOf(Utf16(u"行丙")));
    page.SetRecordedRows(2);
  }
  // So 行丙 arrives in 行甲's place, then 行乙, and 行丙 never appears in its own slot.
  ExpectEntries(Read(file), {E("行丙", "三"), E("行乙", "二")});
}

TEST_F(AccessReaderTest, RowsThatDifferFromTheRecordedCountAreDamage) {
  const fs::path file = Build("Data.mdb", {E("行甲", "一"), E("行乙", "二"), E("行丙", "三")});
  { DataPage(file, Utf16(u"行甲")).SetRecordedRows(4); }
  ReadRun run = Read(file);
  ExpectFailure(run, "Advance", file, "文件已损坏（表 Data 记录有 4 行，读到 3 行）");
  EXPECT_EQ(run.entries.size(), 3u);

  {
    DataPage page(file, Utf16(u"行甲"));
    page.SetRecordedRows(3);
    page.AddFlags(page.SlotOf(Utf16(u"行乙")), 0xC000);  // deleted, but still counted
  }
  run = Read(file);
  ExpectFailure(run, "Advance", file, "文件已损坏（表 Data 记录有 3 行，读到 2 行）");
}

TEST_F(AccessReaderTest, DamagedDictionariesGiveAnErrorNamingTheFile) {
  // Damage where libmdb is known to crash or loop: cut files, overwritten usage-map pointers in
  // table definitions, bytes overwritten on any page. Every run must end in time, with rows or
  // with an error that names the file.
  std::vector<Entry> entries;
  // 400 short rows plus one 30000-byte value, so the file spans several pages.
  for (int i = 0; i < 400; ++i) entries.push_back(E("词" + std::to_string(i), "𠕆" + std::to_string(i)));
  entries.push_back(E("长", std::string(30000, 'x')));
  std::string good;
  {
    std::ifstream in(Build("good.mdb", entries), std::ios::binary);
    good.assign(std::istreambuf_iterator<char>(in), {});
  }
  constexpr std::size_t kPage = 4096;
  std::vector<std::string> copies;
  // Two truncations per page boundary: exactly at the boundary and 1000 bytes short of it.
  for (std::size_t cut = kPage; cut < good.size(); cut += kPage) {
    copies.push_back(good.substr(0, cut));
    copies.push_back(good.substr(0, cut - 1000));
  }
  for (std::size_t page = 0; page < good.size() / kPage; ++page) {
    if (good[page * kPage] != 2) continue;  // a table definition: its usage-map pointers
    for (char value : {'\x00', '\x7F', '\xFF'}) {
      std::string copy = good;
      // Eight bytes from offset 55 of the page are overwritten with each of the three values in
      // turn.
      std::fill_n(copy.begin() + static_cast<std::ptrdiff_t>(page * kPage + 55), 8, value);
      copies.push_back(copy);
    }
  }
  // A fixed seed keeps the 60 randomly damaged copies identical on every run, each with eight
  // random bytes set to random values.
  std::mt19937 random(20261215);
  for (int i = 0; i < 60; ++i) {
    std::string copy = good;
    for (int j = 0; j < 8; ++j) copy[random() % copy.size()] = static_cast<char>(random());
    copies.push_back(copy);
  }

  ChildLimits limits;
  // These limits end a looping or stuck read within seconds. DefaultReadingProgram is the real
  // program, not a script.
  limits.cpuTime = std::chrono::seconds(3);
  limits.silence = std::chrono::seconds(10);
  const fs::path file = folder_ / "damaged.mdb";
  int failed = 0;
  for (std::size_t i = 0; i < copies.size(); ++i) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << copies[i];
    AccessReader reader(file, AccessReader::DefaultReadingProgram(), limits);
    const ReadRun run = Walk(reader);
    // Damage that still reads is accepted, and only failures are checked for the file name.
    if (run.failedAt.empty()) continue;
    ++failed;
    EXPECT_NE(run.message.find(Quoted(file)), std::string::npos) << "copy " << i << ": " << run.message;
  }
  EXPECT_GT(failed, static_cast<int>(copies.size() / 2));  // most damage is noticed
}

// ---------------------------------------------------------------------------------------------
// The reading process: whatever it does, the caller gets an error naming the file, in time.

TEST_F(AccessReaderTest, AReadingProcessThatMisbehavesIsAnError) {
  const fs::path file = Build("Data.mdb", {E("我们", "阮")});
  ChildLimits quick;
  quick.cpuTime = std::chrono::seconds(1);
  quick.silence = std::chrono::milliseconds(500);
  ChildLimits patient = quick;  // long enough for the CPU limit to come first
  patient.silence = std::chrono::seconds(60);
  ChildLimits small = patient;
  // 64 MiB, far below the 300 MB that the growing script builds in memory.
  small.memoryBytes = std::uint64_t{64} << 20;
  const struct {
    const char* what;
    const char* script;
    const char* failsAt;
    const char* phrase;
    std::size_t rowsBefore;
    // Refers to one of the three local limit sets, all of which outlive the table.
    const ChildLimits& limits;
  } cases[] = {
      {"crashes", "kill -SEGV $$", "OpenDictionary", "SIGSEGV", 0, quick},
      {"exits with an error", "exit 7", "OpenDictionary", "退出码 7", 0, quick},
      {"sends nonsense", "printf 'Z' >&3", "OpenDictionary", "格式不对", 0, quick},
      {"stops after opening", "printf 'O' >&3", "OpenRows", "没有发回完整的结果", 0, quick},
      {"spins", "while :; do :; done", "OpenDictionary", "CPU 时间限制", 0, patient},
      {"grows without end", "x=$(/usr/bin/head -c 300000000 /dev/zero | /usr/bin/tr '\\0' a)",
       "OpenDictionary", "文件已损坏或无法读取", 0, small},
      {"hangs", "exec /bin/sleep 30", "OpenDictionary", "没有响应", 0, quick},
      {"hangs after a row", "printf 'OR\\001D\\000\\001a\\001b' >&3; exec /bin/sleep 30", "Advance",
       "没有响应", 1, quick},
      {"fails on the second row", "printf 'OR\\002D\\000\\001a\\001bX\\007\\004bad!' >&3", "Advance",
       "文件已损坏（bad!）", 1, quick},
      {"miscounts its rows", "printf 'OR\\001D\\000\\001a\\001bE\\002' >&3", "Advance", "格式不对", 1, quick},
      {"a missing column after a row", "printf 'OR\\001D\\000\\001a\\001bM\\005CName' >&3", "Advance",
       "格式不对", 1, quick},
      {"text that is not UTF-8", "printf 'OR\\001D\\000\\001\\377\\001b' >&3", "OpenRows", "格式不对",
       0, quick},
      {"a null with text", "printf 'OR\\001D\\001\\001a\\001b' >&3", "OpenRows", "格式不对", 0, quick},
      // Floods, which the caller stops as soon as they pass what the table or the file holds.
      {"sends more rows than the table records",
       "printf 'OR\\001' >&3; while :; do printf 'D\\000\\001a\\001b'; done >&3", "Advance",
       "读取进程发回的行比表 Data 记录的 1 行多", 1, quick},
      {"records more rows than the file can hold", "printf 'OR\\377\\377\\377\\377\\017' >&3",
       "OpenRows", "比文件能容纳的多", 0, quick},
      {"sends a value longer than the file",
       "printf 'OR\\001D\\000\\001a\\377\\377\\377\\177' >&3; exec /usr/bin/yes >&3", "OpenRows",
       "文字比文件大小所能容纳的多", 0, quick},
      {"sends a failure without end", "printf 'X\\007\\377\\377\\377\\177' >&3; exec /usr/bin/yes >&3",
       "OpenDictionary", "文字比文件大小所能容纳的多", 0, quick},
  };
  // Each case runs a fresh script as the reading program, replying on descriptor 3. rowsBefore is
  // how many entries Walk collected before the failing step.
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    AccessReader reader(file, FakeProgram("fake" + std::to_string(++n), c.script), c.limits);
    const ReadRun run = Walk(reader);
    ExpectFailure(run, c.failsAt, file, c.phrase);
    EXPECT_EQ(run.entries.size(), c.rowsBefore);
  }
}

TEST_F(AccessReaderTest, ManyRowsOfLongTextStopAtWhatTheFileCanHold) {
  // Within the rows the table records, but each with 60,000 bytes of text: the caller takes in
  // about four times the file's size, then kills the process.
  const fs::path file = Build("Data.mdb", {E("我们", "阮")});
  const fs::path pidFile = folder_ / "pid";
  ChildLimits limits;
  limits.silence = std::chrono::seconds(10);
  AccessReader reader(
      file,
      FakeProgram("fake", "echo $$ > '" + pidFile.string() +
                              "'; printf 'OR\\177' >&3; while :; do printf 'D\\000\\001a\\340\\324\\003' >&3; "
                              "/usr/bin/head -c 60000 /dev/zero >&3; done"),
      limits);
  const ReadRun run = Walk(reader);
  ExpectFailure(run, "Advance", file, "文字比文件大小所能容纳的多");
  // Each row cost about 60001 bytes. The total must stay within four times the file size plus 64
  // KiB of slack.
  const std::uintmax_t taken = run.entries.size() * std::uintmax_t{60001};
  EXPECT_GE(run.entries.size(), 1u);
  EXPECT_LE(taken, 4 * fs::file_size(file) + 64 * 1024);
  pid_t pid = 0;
  std::ifstream(pidFile) >> pid;
  // kill with signal 0 gives ESRCH only once the process has ended and been reaped; a zombie still
  // answers.
  EXPECT_TRUE(pid > 0 && ::kill(pid, 0) == -1 && errno == ESRCH) << "the process was stopped";
}

TEST_F(AccessReaderTest, TheReadingProcessGetsNoDescriptorButItsOwn) {
  // Descriptors left open across exec (no O_CLOEXEC), as a library or the caller's own parent
  // may leave them, must not reach the reading process.
  const fs::path file = Build("Data.mdb", {E("我们", "阮")});
  // F_DUPFD makes a copy at 200 or above without FD_CLOEXEC, so it survives exec unless the reader
  // closes it for the child.
  const int leaked = ::fcntl(::open("/dev/null", O_RDONLY | O_CLOEXEC), F_DUPFD, 200);
  ASSERT_GE(leaked, 200);
  const std::string fd = std::to_string(leaked);
  AccessReader reader(
      file,
      FakeProgram("fake", "[ -e /proc/$$/fd/3 ] || { printf 'X\\007\\006noproc' >&3; exit; }\n"
                          "if [ -e /proc/$$/fd/" + fd + " ]; then printf 'X\\007\\006leaked' >&3; "
                          "else printf 'OR\\000E\\000' >&3; fi"));
  const ReadRun run = Walk(reader);
  ::close(leaked);
  // Without /proc the check cannot be made, so the test is skipped.
  if (run.message.find("noproc") != std::string::npos) GTEST_SKIP() << "no /proc to look in";
  ExpectEntries(run, {});
}

TEST_F(AccessReaderTest, AMissingReadingProgramIsAnError) {
  const fs::path file = Build("Data.mdb", {E("我们", "阮")});
  // The program path names nothing in the scratch folder.
  AccessReader reader(file, folder_ / "no-such-program");
  ExpectFailure(Walk(reader), "OpenDictionary", file, "无法启动读取程序");
}

TEST_F(AccessReaderTest, NoReadingProcessOutlivesItsReader) {
  const fs::path file = Build("Data.mdb", {E("我们", "阮")});
  const fs::path pidFile = folder_ / "pid";
  const fs::path program = FakeProgram(
      "fake", "echo $$ > '" + pidFile.string() + "'; printf 'OR\\001D\\000\\001a\\001b' >&3; exec /bin/sleep 30");
  const auto pid = [&] {
    std::ifstream in(pidFile);
    pid_t p = 0;
    in >> p;
    return p;
  };
  const auto gone = [](pid_t p) { return p > 0 && ::kill(p, 0) == -1 && errno == ESRCH; };

  {  // dropped in the middle of the rows
    // Leaving this scope destroys the reader after one row, with rows still open, and the
    // destructor must end the process.
    AccessReader reader(file, program);
    reader.OpenDictionary();
    reader.OpenRows();
    EXPECT_EQ(reader.ReadEntry(), E("b", "a"));
  }
  EXPECT_TRUE(gone(pid()));

  {  // closed early
    AccessReader reader(file, program);
    reader.OpenDictionary();
    reader.OpenRows();
    reader.CloseRows();
    reader.CloseDictionary();
    // Checked before the reader is destroyed, so closing alone must end the process.
    EXPECT_TRUE(gone(pid()));
  }
}

TEST(ReadingProgram, ExplainsItselfAndRefusesToRunWithoutItsChannel) {
  const std::string program = AccessReader::DefaultReadingProgram().string();
  // Runs the program through the shell with stderr merged into the captured text. status is
  // pclose's wait status and is only checked for zero or non-zero.
  const auto run = [&](const std::string& arguments, int& status) {
    std::string output;
    // Descriptor 3 closed, so that the program cannot mistake this for its caller.
    FILE* pipe = ::popen((program + " " + arguments + " 3>&- 2>&1").c_str(), "r");
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    status = ::pclose(pipe);
    return output;
  };
  int status = -1;
  EXPECT_NE(run("--help", status).find("teochew-mdb-read"), std::string::npos);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(run("--version", status).rfind("teochew-mdb-read ", 0), 0u);
  EXPECT_EQ(status, 0);
  // Given a file but no descriptor 3, the program must refuse with a non-zero status and a message
  // that mentions 3.
  EXPECT_NE(run("Data.mdb", status).find("3"), std::string::npos);
  EXPECT_NE(status, 0);
  EXPECT_NE(run("--bogus", status).find("--bogus"), std::string::npos);
  EXPECT_NE(status, 0);
}

}  // namespace
}  // namespace teochew
