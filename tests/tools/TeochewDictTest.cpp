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
                             HasSubstr("teochew-dict dump DICT")));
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

}  // namespace
