// Runs the built teochew-dict as a user would and looks at its exit status, its output and
// the files it leaves.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "teochew/Version.h"

namespace {

namespace fs = std::filesystem;
namespace test = teochew::test;
using testing::AllOf;
using testing::HasSubstr;
using testing::IsEmpty;

using test::ProgramRun;
using Outcome = ProgramRun;
std::string Get(const fs::path& file) { return test::ReadFile(file); }

class TeochewDict : public test::ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    work_ = folder_ / "work";
    fs::create_directories(work_);
  }

  // Runs the tool with `args`; standard input comes from `input` (or /dev/null), standard
  // output goes to `output` when given (a device such as /dev/full) or is captured.
  Outcome Run(const std::vector<std::string>& args, const fs::path& input = "/dev/null",
              const fs::path& output = {}) {
    return test::RunProgram(TEOCHEW_BIN_DIR "/teochew-dict", args, folder_ / "io", input, output);
  }

  std::set<std::string> WorkFiles() const { return Names(work_); }

  fs::path work_;
};

// An error is one line on standard error naming what went wrong; nothing on standard output.
void ExpectOneLineError(const Outcome& o, int status, const std::string& mentions) {
  EXPECT_EQ(o.status, status) << o.err;
  EXPECT_THAT(o.out, IsEmpty());
  ASSERT_FALSE(o.err.empty());
  EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << o.err;
  EXPECT_THAT(o.err, HasSubstr(mentions));
}

// The values that a dictionary copy can get wrong, in canonical TSV.
const std::string kTrickyTsv =
    "我们\t阮\n"
    "硬\t𠕆\n"
    "足够\t𤰉\n"
    "妈妈\t阿𡟓\n"
    "\\N\t无\n"
    "你们\t\\N\n"
    "\t空\n"
    "删\t\n"
    "制表\\t符\t换\\n行\\r回车\n"
    "反斜杠\\\\\t\\\\N\n";

// ---- the command line ----

TEST_F(TeochewDict, UsageErrorsExitTwoAndPointToHelp) {
  const std::vector<std::vector<std::string>> lines = {
      {},
      {"frobnicate"},
      {"build"},
      {"build", "words.tsv"},
      {"build", "a.tsv", "b.mdb", "c.mdb"},
      {"build", "a.tsv", "-"},
      {"dump"},
      {"dump", "a.tsv", "b.tsv"},
      {"dump", "--force", "a.tsv"},
      {"check"},
      {"check", "a.tsv", "b.tsv"},
      {"check", "--force", "a.tsv"},
      {"order"},
      {"order", "a.tsv"},
      {"order", "a.tsv", "b.tsv", "c.tsv"},
      {"compile"},
      {"compile", "a.tsv"},
      {"compile", "a.tsv", "-"},
      {"compile", "a.tsv", "b.tcd", "--max-input", "1M"},
      {"--bogus", "dump", "a.tsv"},
  };
  for (const auto& args : lines) {
    SCOPED_TRACE(testing::PrintToString(args));
    ExpectOneLineError(Run(args), 2, "--help");
  }
  EXPECT_TRUE(WorkFiles().empty());
}

TEST_F(TeochewDict, HelpAndVersion) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, {"-h"}, {"dump", "x.mdb", "--help"}}) {
    const Outcome o = Run(args);
    EXPECT_EQ(o.status, 0);
    EXPECT_THAT(o.out, AllOf(HasSubstr("teochew-dict build WORDS.tsv OUT.mdb"), HasSubstr("--force"),
                             HasSubstr("teochew-dict dump DICT"), HasSubstr("teochew-dict check DICT"),
                             HasSubstr("teochew-dict order IN OUT [--force]"),
                             HasSubstr("teochew-dict compile IN OUT [--force]")));
    EXPECT_THAT(o.err, IsEmpty());
  }
  const Outcome v = Run({"--version"});
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(v.out, std::string("teochew-dict ") + teochew::kVersion + "\n");
}

// ---- dump ----

TEST_F(TeochewDict, DumpOfTsvGivesItBackByteForByte) {
  // A TSV dictionary may carry any name, .mdb included: its content decides.
  for (const char* name : {"words.tsv", "Data.mdb"}) {
    Put(work_ / name, kTrickyTsv);
    const Outcome o = Run({"dump", (work_ / name).string()});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, kTrickyTsv) << name;
    EXPECT_THAT(o.err, IsEmpty());
  }
}

TEST_F(TeochewDict, DumpWritesCanonicalTsv) {
  Put(work_ / "words.tsv", "\xEF\xBB\xBF我们\t阮\r\n什么\t乜个");
  EXPECT_EQ(Run({"dump", (work_ / "words.tsv").string()}).out, "我们\t阮\n什么\t乜个\n");
}

TEST_F(TeochewDict, DumpOfTheReferenceTsv) {
  const fs::path file = fs::path(TEOCHEW_FIXTURES_DIR) / "teochew-mandarin.tsv";
  if (!fs::exists(file)) GTEST_SKIP() << file << " is absent";
  const Outcome o = Run({"dump", file.string()});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(o.out == Get(file)) << "dump differs from " << file;
}

TEST_F(TeochewDict, DumpErrorsNameTheFile) {
  const fs::path bad = work_ / "bad.tsv";
  Put(bad, "我们\t阮\n只有一个字段\n");
  ExpectOneLineError(Run({"dump", bad.string()}), 1, bad.string());
  EXPECT_THAT(Run({"dump", bad.string()}).err, HasSubstr("line 2"));
  const fs::path missing = work_ / "missing.tsv";
  ExpectOneLineError(Run({"dump", missing.string()}), 1, missing.string());
}

TEST_F(TeochewDict, DumpReportsAnOutputThatCannotBeWritten) {
  Put(work_ / "words.tsv", kTrickyTsv);
  const Outcome o = Run({"dump", (work_ / "words.tsv").string()}, "/dev/null", "/dev/full");
  EXPECT_EQ(o.status, 1);
  EXPECT_THAT(o.err, HasSubstr("standard output"));
}

// ---- build: what it must never do ----

TEST_F(TeochewDict, BuildRefusesAnExistingOut) {
  Put(work_ / "words.tsv", kTrickyTsv);
  Put(work_ / "Data.mdb", "别人的文件");
  ExpectOneLineError(Run({"build", (work_ / "words.tsv").string(), (work_ / "Data.mdb").string()}),
                     1, "already exists");
  EXPECT_EQ(Get(work_ / "Data.mdb"), "别人的文件");
  EXPECT_EQ(WorkFiles(), (std::set<std::string>{"Data.mdb", "words.tsv"}));
}

TEST_F(TeochewDict, FailingBuildLeavesNoOutAndNoTemporary) {
  const fs::path words = work_ / "words.tsv";
  Put(words, kTrickyTsv + "坏行没有制表符\n");
  const fs::path out = work_ / "Data.mdb";
  ExpectOneLineError(Run({"build", words.string(), out.string()}), 1, words.string());
  EXPECT_EQ(WorkFiles(), std::set<std::string>{"words.tsv"});

  // With --force an existing OUT survives the failure untouched.
  Put(out, "旧词典");
  ExpectOneLineError(Run({"build", words.string(), out.string(), "--force"}), 1, "line 11");
  EXPECT_EQ(Get(out), "旧词典");
  EXPECT_EQ(WorkFiles(), (std::set<std::string>{"Data.mdb", "words.tsv"}));
}

TEST_F(TeochewDict, BuildIntoAMissingFolderNamesIt) {
  Put(work_ / "words.tsv", kTrickyTsv);
  const fs::path out = work_ / "no-such-folder" / "Data.mdb";
  ExpectOneLineError(Run({"build", (work_ / "words.tsv").string(), out.string()}), 1, out.string());
  EXPECT_EQ(WorkFiles(), std::set<std::string>{"words.tsv"});
}

TEST_F(TeochewDict, BuildRefusesAnAccessFileAsInput) {
  Put(work_ / "in.mdb", std::string("\0\1\0\0Standard Jet DB\0", 20) + std::string(2048, '\0'));
  ExpectOneLineError(Run({"build", (work_ / "in.mdb").string(), (work_ / "out.mdb").string()}), 1,
                     "Access");
  EXPECT_EQ(WorkFiles(), std::set<std::string>{"in.mdb"});
}

// ---- build then dump: through the Access writer and reader ----

class TeochewDictAccess : public TeochewDict {
 protected:
  // Builds an Access dictionary from `tsv`, dumps it, and expects the same bytes back.
  void ExpectRoundTrip(const std::string& tsv) {
    const fs::path words = work_ / "words.tsv";
    const fs::path out = work_ / "Data.mdb";
    Put(words, tsv);
    const Outcome built = Run({"build", words.string(), out.string()});
    ASSERT_EQ(built.status, 0) << built.err;
    EXPECT_THAT(built.out, IsEmpty());
    EXPECT_EQ(WorkFiles(), (std::set<std::string>{"Data.mdb", "words.tsv"}));
    const Outcome dumped = Run({"dump", out.string()});
    ASSERT_EQ(dumped.status, 0) << dumped.err;
    EXPECT_TRUE(dumped.out == tsv) << "dump differs; " << dumped.out.size() << " bytes instead of "
                                   << tsv.size();
  }
};

TEST_F(TeochewDictAccess, ReferenceDictionaryRoundTrips) {
  const fs::path file = fs::path(TEOCHEW_FIXTURES_DIR) / "teochew-mandarin.tsv";
  if (!fs::exists(file)) GTEST_SKIP() << file << " is absent";
  ExpectRoundTrip(Get(file));
}

TEST_F(TeochewDictAccess, NullsEmptyValuesAndControlCharactersRoundTrip) {
  ExpectRoundTrip(kTrickyTsv);
}

TEST_F(TeochewDictAccess, HundredThousandCharacterValueRoundTrips) {
  std::string value;
  for (int i = 0; i < 100000; ++i) value += (i % 1000 == 999) ? "𠕆" : (i % 2 ? "潮" : "a");
  std::string longPattern = "长";
  for (int i = 1; i < 300; ++i) longPattern += i % 50 ? "文" : "𡟓";
  ExpectRoundTrip("长\t" + value + "\n" + longPattern + "\t短\n说\t呾\n");
}

TEST_F(TeochewDictAccess, HalfAMillionRowsRoundTrip) {
  std::string tsv;
  tsv.reserve(500000 * 24);
  for (int i = 0; i < 500000; ++i)
    tsv += "词" + std::to_string(i) + "\t潮" + std::to_string(i * 7) + (i % 1000 ? "\n" : "𤰉\n");
  ExpectRoundTrip(tsv);
}

TEST_F(TeochewDictAccess, ValueTooLongForAccessFailsNamingOutAndLeavesItUntouched) {
  // Access keeps a long value's length in 24 bits of UTF-16 bytes: 8,388,607 units at most.
  const fs::path words = work_ / "words.tsv";
  const fs::path out = work_ / "Data.mdb";
  Put(words, "长\t" + std::string(8400000, 'a') + "\n");
  const Outcome fresh = Run({"build", words.string(), out.string()});
  ExpectOneLineError(fresh, 1, out.string());
  EXPECT_THAT(fresh.err, testing::Not(HasSubstr(".tmp"))) << "names the temporary file";
  EXPECT_EQ(WorkFiles(), std::set<std::string>{"words.tsv"});

  Put(out, "旧词典");
  ExpectOneLineError(Run({"build", "--force", words.string(), out.string()}), 1, out.string());
  EXPECT_EQ(Get(out), "旧词典");
  EXPECT_EQ(WorkFiles(), (std::set<std::string>{"Data.mdb", "words.tsv"}));
}

TEST_F(TeochewDictAccess, EmptyDictionaryRoundTrips) { ExpectRoundTrip(""); }

TEST_F(TeochewDictAccess, ForceReplacesAndStandardInputIsRead) {
  const fs::path out = work_ / "Data.mdb";
  Put(out, "旧词典");
  Put(folder_ / "stdin", kTrickyTsv);
  const Outcome built = Run({"build", "--force", "-", out.string()}, folder_ / "stdin");
  ASSERT_EQ(built.status, 0) << built.err;
  EXPECT_EQ(WorkFiles(), std::set<std::string>{"Data.mdb"});
  EXPECT_EQ(Run({"dump", out.string()}).out, kTrickyTsv);
}

// ---- check and order ----

TEST_F(TeochewDict, CheckPrintsOneLinePerFindingAndExitsOneOnAFault) {
  const fs::path words = work_ / "words.tsv";
  Put(words, "不\t毋\n不好\t孬\n甲\t乙\n乙\t丙\n我们\t我们\n");
  const Outcome o = Run({"check", words.string()});
  EXPECT_EQ(o.status, 1) << o.err;
  const std::string d = words.string();
  EXPECT_EQ(o.out,
            d + ":2: shadowed: row 1 (不 → 毋) rewrites 不 inside 不好 first, so this entry cannot match it as written\n" +
            d + ":2: result: 不好: gives 毋好, not 孬\n" +
            d + ":3: result: 甲: gives 丙, not 乙\n" +
            d + ":4: rewrites: its PName 乙 occurs in what row 3 (甲 → 乙) writes, so this entry changes it\n" +
            d + ":5: no-op: PName and CName are both 我们, so the entry changes nothing\n");
  EXPECT_THAT(o.err, IsEmpty());

  // Rewrites, no-ops and results alone are no fault; a sound dictionary prints nothing.
  Put(words, "甲\t乙\n乙\t丙\n我们\t我们\n");
  EXPECT_EQ(Run({"check", words.string()}).status, 0);
  Put(words, "不好\t孬\n不\t毋\n");
  const Outcome sound = Run({"check", words.string()});
  EXPECT_EQ(sound.status, 0);
  EXPECT_THAT(sound.out, IsEmpty());

  Put(words, "冷\t凊\n冷\t凝\n");
  EXPECT_EQ(Run({"check", words.string()}).status, 1);

  const fs::path missing = work_ / "missing.tsv";
  ExpectOneLineError(Run({"check", missing.string()}), 1, missing.string());
}

// The rows of check are the rows of dump, also for an Access file, whose order is the one its
// reader delivers.
TEST_F(TeochewDict, CheckCountsRowsAsDumpPrintsThem) {
  const fs::path words = work_ / "words.tsv";
  const fs::path mdb = work_ / "words.mdb";
  Put(words, "我们\t阮\n硬\t𠕆\n我\t伊\n冷\t凊\n什么\t乜个\n冷\t凝\n我们\t俺\n");
  ASSERT_EQ(Run({"build", words.string(), mdb.string()}).status, 0);
  const Outcome fromTsv = Run({"check", words.string()});
  const Outcome fromMdb = Run({"check", mdb.string()});
  EXPECT_EQ(fromMdb.status, 1);
  std::string expected = fromTsv.out;
  for (std::size_t at; (at = expected.find(words.string())) != std::string::npos;)
    expected.replace(at, words.string().size(), mdb.string());
  EXPECT_EQ(fromMdb.out, expected);
  // Row 6 is the second 冷, row 7 the second 我们, in dump's lines as well.
  EXPECT_THAT(fromMdb.out, HasSubstr(mdb.string() + ":6: duplicate: same PName 冷 as row 4 (冷 → 凊)"));
  EXPECT_THAT(fromMdb.out, HasSubstr(mdb.string() + ":7: duplicate: same PName 我们 as row 1 (我们 → 阮)"));
  EXPECT_EQ(Run({"dump", mdb.string()}).out, Get(words));
}

TEST_F(TeochewDict, CheckOfTheReferenceAccessFileMatchesItsTsv) {
  const fs::path tsv = fs::path(TEOCHEW_FIXTURES_DIR) / "teochew-mandarin.tsv";
  const fs::path mdb = fs::path(TEOCHEW_FIXTURES_DIR) / "teochew-mandarin.mdb";
  if (!fs::exists(tsv) || !fs::exists(mdb)) GTEST_SKIP() << "no reference dictionaries";
  const Outcome a = Run({"check", tsv.string()});
  const Outcome b = Run({"check", mdb.string()});
  EXPECT_EQ(a.status, 1);
  EXPECT_EQ(b.status, 1);
  EXPECT_THAT(a.out, HasSubstr(tsv.string() + ":5: result: 不好: gives 毋好, not 孬\n"));
  std::string expected = a.out;
  for (std::size_t at; (at = expected.find(tsv.string())) != std::string::npos;)
    expected.replace(at, tsv.string().size(), mdb.string());
  EXPECT_TRUE(b.out == expected);
}

TEST_F(TeochewDict, OrderWritesTheSameEntriesWithNothingShadowed) {
  const fs::path in = work_ / "in.tsv";
  Put(in, "不\t毋\n我\t阮\n不好\t孬\n\\N\t无\n他\t伊\n他们\t伊侬\n");
  const Outcome o = Run({"order", in.string(), (work_ / "out.tsv").string()});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_THAT(o.out, IsEmpty());
  EXPECT_EQ(o.err, "teochew-dict: moved 2 of 6 entries\n");
  EXPECT_EQ(Get(work_ / "out.tsv"), "不好\t孬\n不\t毋\n我\t阮\n\\N\t无\n他们\t伊侬\n他\t伊\n");
  EXPECT_EQ(Run({"check", (work_ / "out.tsv").string()}).status, 0);

  // An Access OUT by its name; standard output for "-".
  ASSERT_EQ(Run({"order", in.string(), (work_ / "out.mdb").string()}).status, 0);
  EXPECT_EQ(Run({"dump", (work_ / "out.mdb").string()}).out, Get(work_ / "out.tsv"));
  const Outcome piped = Run({"order", in.string(), "-"});
  EXPECT_EQ(piped.out, Get(work_ / "out.tsv"));

  // An ordered dictionary comes out unchanged.
  const Outcome again = Run({"order", (work_ / "out.tsv").string(), "-"});
  EXPECT_EQ(again.out, Get(work_ / "out.tsv"));
  EXPECT_EQ(again.err, "teochew-dict: moved 0 of 6 entries\n");
}

TEST_F(TeochewDict, OrderReplacesAnExistingOutOnlyWithForce) {
  const fs::path in = work_ / "in.tsv";
  const std::string words = "不\t毋\n不好\t孬\n";
  Put(in, words);
  ExpectOneLineError(Run({"order", in.string(), in.string()}), 1, "already exists");
  EXPECT_EQ(Get(in), words);
  ASSERT_EQ(Run({"order", in.string(), in.string(), "--force"}).status, 0);
  EXPECT_EQ(Get(in), "不好\t孬\n不\t毋\n");
  EXPECT_EQ(WorkFiles(), std::set<std::string>{"in.tsv"});
  // A failing read leaves OUT as it was and nothing beside it.
  Put(work_ / "bad.tsv", "一个字段\n");
  ExpectOneLineError(Run({"order", (work_ / "bad.tsv").string(), in.string(), "--force"}), 1, "bad.tsv");
  EXPECT_EQ(Get(in), "不好\t孬\n不\t毋\n");
  EXPECT_EQ(WorkFiles(), (std::set<std::string>{"bad.tsv", "in.tsv"}));
}

// A compiled dictionary translates as its source does, and reads back as its entries wherever a
// dictionary is read; a damaged one is an error that names it.
TEST_F(TeochewDict, CompileGivesADictionaryThatTranslatesAndReadsAsItsSource) {
  const fs::path in = work_ / "in.tsv", out = work_ / "in.tcd", text = work_ / "text.txt";
  const std::string words = "我们\t阮\n硬\t𠕆\n足够\t𤰉\n\t空\n删\t\n制表\\t符\t换\\n行\n我\t我\n";
  Put(in, words);
  Put(text, "我们足够硬，删不删？\n制表\t符");
  const Outcome o = Run({"compile", in.string(), out.string()});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_THAT(o.out, IsEmpty());
  EXPECT_THAT(o.err, IsEmpty());
  EXPECT_EQ(Run({"dump", out.string()}).out, words);
  const auto translate = [&](const fs::path& dictionary) {
    return test::RunProgram(TEOCHEW_BIN_DIR "/teochew-translate", {"-d", dictionary.string(), text.string()}, folder_ / "io",
                            "/dev/null", {});
  };
  const Outcome fromSource = translate(in), fromCompiled = translate(out);
  ASSERT_EQ(fromCompiled.status, 0) << fromCompiled.err;
  EXPECT_EQ(fromCompiled.out, fromSource.out);
  EXPECT_EQ(fromCompiled.out, "阮𤰉𠕆，不？\n换\n行");

  // An existing OUT is replaced only with --force; a TSV dictionary from standard input.
  ExpectOneLineError(Run({"compile", in.string(), out.string()}), 1, "already exists");
  Put(work_ / "more.tsv", "删\t减\n");
  ASSERT_EQ(Run({"compile", "-", out.string(), "--force"}, work_ / "more.tsv").status, 0);
  EXPECT_EQ(Run({"dump", out.string()}).out, "删\t减\n");

  // One byte changed: refused, naming the file and what is wrong.
  std::string bytes = Get(out);
  bytes[bytes.size() - 9] ^= 1;
  Put(out, bytes);
  const Outcome damaged = translate(out);
  EXPECT_EQ(damaged.status, 1);
  EXPECT_THAT(damaged.out, IsEmpty());
  EXPECT_THAT(damaged.err, AllOf(HasSubstr("in.tcd"), HasSubstr("checksum")));
  ExpectOneLineError(Run({"dump", out.string()}), 1, "in.tcd");
  EXPECT_EQ(WorkFiles(), (std::set<std::string>{"in.tcd", "in.tsv", "more.tsv", "text.txt"}));
}

// The default dictionary is sound: nothing shadowed, no duplicate, no loop; every entry gives
// its own CName alone, except the protected wordings, each written as a placeholder character
// of a private-use plane (U+F0000 and on, F3 B0..BF in UTF-8) that an entry at the end turns
// into its CName; and whatever a later entry may rewrite in an entry's CName, that entry's
// wording still comes out right.
TEST_F(TeochewDict, TheDefaultDictionaryPassesTheCheck) {
  const std::string file = TEOCHEW_DEFAULT_DICTIONARY;
  const Outcome o = Run({"check", file});
  EXPECT_EQ(o.status, 0) << o.out << o.err;
  EXPECT_THAT(o.err, IsEmpty());
  auto placeholderAt = [](const std::string& line, std::size_t at) {
    return at + 4 <= line.size() && static_cast<unsigned char>(line[at]) == 0xF3 &&
           (static_cast<unsigned char>(line[at + 1]) & 0xF0) == 0xB0;
  };
  std::vector<std::string> lines;
  for (std::size_t begin = 0, end; begin < o.out.size(); begin = end + 1) {
    end = o.out.find('\n', begin);
    lines.push_back(o.out.substr(begin, end - begin));
  }
  ASSERT_FALSE(lines.empty());
  std::set<std::string> wrongRows;  // "ROW" of every result finding
  for (const std::string& line : lines) {
    const std::size_t result = line.find(": result: ");
    if (result == std::string::npos) continue;
    const std::size_t expected = line.rfind(", not ") + 6;
    EXPECT_TRUE(placeholderAt(line, expected) && line.size() == expected + 4) << line;
    wrongRows.insert(line.substr(file.size() + 1, result - file.size() - 1));
  }
  for (const std::string& line : lines) {
    if (line.find(": result: ") != std::string::npos) continue;
    const std::size_t rewrites = line.find(": rewrites: its PName ");
    ASSERT_NE(rewrites, std::string::npos) << line;
    if (placeholderAt(line, rewrites + 22)) continue;  // an entry at the end
    const std::size_t row = line.find(" row ", rewrites) + 5;
    EXPECT_EQ(wrongRows.count(line.substr(row, line.find(' ', row) - row)), 0u) << line;
  }
  // Nothing shadowed, so order leaves it as it is.
  const Outcome ordered = Run({"order", file, "-"});
  EXPECT_EQ(ordered.status, 0) << ordered.err;
  EXPECT_TRUE(ordered.out == Get(file));
}

}  // namespace
