// Runs the built teochew-translate as a user would: exit status, standard output and error,
// and the files it leaves behind.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "Engine.h"
#include "TestSupport.h"
#include "TsvDictionary.h"
#include "teochew/Version.h"

namespace {

namespace fs = std::filesystem;
using testing::AllOf;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

namespace test = teochew::test;

std::string Get(const fs::path& file) { return test::ReadFile(file); }

using Result = test::ProgramRun;

const std::string kProgram = TEOCHEW_BIN_DIR "/teochew-translate";

// The words a few tests translate with: a cascade (硬 -> 𠕆, 𠕆𠕆 -> 两), a deletion and a
// phrase.
const std::string kWords =
    "我们\t阮\n"
    "什么\t乜个\n"
    "硬\t𠕆\n"
    "𠕆𠕆\t两\n"
    "的\t\n";

class TeochewTranslate : public test::ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    work_ = folder_ / "work";
    fs::create_directories(work_);
    words_ = (folder_ / "words.tsv").string();
    Put(words_, kWords);
  }

  // Runs `program` with `args`, `stdinContent` on standard input; captures both outputs.
  Result Run(const std::vector<std::string>& args, const std::string& stdinContent = "",
             const std::string& program = kProgram) {
    const fs::path input = Put("stdin", stdinContent);
    return test::RunProgram(program, args, folder_ / "io", input);
  }

  // The names in the work folder: a run that fails must leave no temporary file there.
  std::vector<std::string> WorkFiles() const {
    const std::set<std::string> names = Names(work_);
    return {names.begin(), names.end()};
  }

  fs::path work_;
  std::string words_;
};

// One line on standard error that names what it is about.
testing::Matcher<std::string> OneLineNaming(const std::string& what) {
  return AllOf(HasSubstr(what), testing::StartsWith("teochew-translate: "), testing::EndsWith("\n"),
               testing::ResultOf([](const std::string& s) { return std::count(s.begin(), s.end(), '\n'); }, 1));
}

TEST_F(TeochewTranslate, HelpAndVersion) {
  const Result version = Run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("teochew-translate ") + teochew::kVersion + "\n");
  const Result help = Run({"-d", "nowhere", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_THAT(help.out, AllOf(HasSubstr("Usage:"), HasSubstr("--dictionary"), HasSubstr("--max-output")));
  EXPECT_THAT(help.err, IsEmpty());
}

TEST_F(TeochewTranslate, UsageErrorsExitWithTwo) {
  const std::vector<std::vector<std::string>> cases = {
      {"--no-such-option"},          {"-d"},
      {"-d", words_, "a.txt", "b.txt"}, {"--max-output", "lots"},
      {"--max-output", "-5"},        {"--encoding", "NO-SUCH-ENCODING"},
      {"-o", "-"},                   {"--output="},
  };
  for (const auto& args : cases) {
    const Result r = Run(args);
    EXPECT_EQ(r.status, 2) << testing::PrintToString(args);
    EXPECT_THAT(r.err, OneLineNaming("--help")) << testing::PrintToString(args);
    EXPECT_THAT(r.out, IsEmpty());
  }
}

// The text passes through byte for byte except where entries apply.
TEST_F(TeochewTranslate, KeepsEveryByteEntriesDoNotTouch) {
  struct Case {
    std::string in, out;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"我们\r\n什么\r\n", "阮\r\n乜个\r\n"},
      {"我们\n什么", "阮\n乜个"},
      {"\n\n我们\r\r\n", "\n\n阮\r\r\n"},
      {"硬硬的, hard", "两, hard"},
      {"\xEF\xBB\xBF我们", "\xEF\xBB\xBF阮"},
      {"no Chinese at all\ttab\0nul", "no Chinese at all\ttab\0nul"},
  };
  for (const Case& c : cases) {
    const Result fromStdin = Run({"-d", words_}, c.in);
    EXPECT_EQ(fromStdin.status, 0) << fromStdin.err;
    EXPECT_EQ(fromStdin.out, c.out);
    Put(work_ / "in.txt", c.in);
    const Result fromFile = Run({"--dictionary", words_, (work_ / "in.txt").string()});
    EXPECT_EQ(fromFile.out, c.out);
    const Result dash = Run({"--dictionary=" + words_, "-"}, c.in);
    EXPECT_EQ(dash.out, c.out);
  }
}

TEST_F(TeochewTranslate, ByteOrderMarkStaysEvenWhenAPatternStartsWithIt) {
  Put(words_, "我\t你\n\xEF\xBB\xBF我\t错\n");
  const Result r = Run({"-d", words_}, "\xEF\xBB\xBF我\xEF\xBB\xBF我");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "\xEF\xBB\xBF你\xEF\xBB\xBF你");
}

TEST_F(TeochewTranslate, InvalidUtf8GivesTheOffsetOfTheFirstBadByte) {
  const std::vector<std::pair<std::string, std::size_t>> cases = {
      {"ab\xFF" "c", 2},
      {"我们\xE4\xB8", 6},                    // cut short at the end
      {"\xC0\x80", 0},                        // overlong
      {"硬\xED\xA0\x80", 3},                   // a surrogate
      {"\xEF\xBB\xBF\xF4\x90\x80\x80", 3},  // beyond U+10FFFF, after a byte-order mark
  };
  for (const auto& [text, offset] : cases) {
    const Result r = Run({"-d", words_}, text);
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, OneLineNaming("standard input: not valid UTF-8 at byte " + std::to_string(offset) + "\n"));
    EXPECT_THAT(r.out, IsEmpty());
  }
  Put(work_ / "bad.txt", "好\x80");
  EXPECT_THAT(Run({"-d", words_, (work_ / "bad.txt").string()}).err,
              OneLineNaming((work_ / "bad.txt").string() + ": not valid UTF-8 at byte 3"));
}

TEST_F(TeochewTranslate, OutputFileIsWrittenWholeOrNotAtAll) {
  const fs::path out = work_ / "out.txt";
  Put(work_ / "in.txt", "我们\r\n");
  Result r = Run({"-d", words_, "-o", out.string(), (work_ / "in.txt").string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.out, IsEmpty());
  EXPECT_EQ(Get(out), "阮\r\n");

  // Replacing an earlier output is allowed.
  r = Run({"-d", words_, "--output", out.string()}, "什么");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Get(out), "乜个");

  // Failures leave the earlier output as it was and no temporary file beside it.
  Put(work_ / "grow.tsv", std::string("a\taa\n") + "a\taa\n" + "a\taa\n" + "a\taa\n");
  const std::vector<std::pair<std::vector<std::string>, std::string>> failures = {
      {{"-d", words_, "-o", out.string()}, "bad \xFF"},
      {{"-d", (work_ / "missing.mdb").string(), "-o", out.string()}, "我们"},
      {{"-d", (work_ / "grow.tsv").string(), "--max-output", "10", "-o", out.string()}, "aa"},
      {{"-d", words_, "--encoding", "GBK", "-o", out.string()}, "\xD3\xB2"},  // 硬 -> 𠕆, not in GBK
  };
  for (const auto& [args, input] : failures) {
    r = Run(args, input);
    EXPECT_EQ(r.status, 1) << testing::PrintToString(args);
    EXPECT_EQ(Get(out), "乜个") << testing::PrintToString(args);
    EXPECT_THAT(WorkFiles(), testing::ElementsAre("grow.tsv", "in.txt", "out.txt"));
  }
}

TEST_F(TeochewTranslate, Gb18030RoundTrip) {
  // 硬我们\r\n in GB18030; the translation 𠕆阮\r\n holds a character beyond U+FFFF, which
  // GB18030 writes in four bytes.
  Put(words_, "我们\t阮\n硬\t𠕆\n");
  const Result r = Run({"-d", words_, "--encoding", "GB18030"}, "\xD3\xB2\xCE\xD2\xC3\xC7\r\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "\x95\x33\x8B\x36\xC8\xEE\r\n");
}

TEST_F(TeochewTranslate, EncodingErrorsSayWhere) {
  // A lead byte with nothing after it.
  Result r = Run({"-d", words_, "--encoding", "GB18030"}, "\xCE\xD2\x81");
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, OneLineNaming("standard input: not valid GB18030"));
  EXPECT_THAT(r.err, HasSubstr("byte 2"));
  // GBK has no 𠕆: an error rather than a question mark.
  r = Run({"-d", words_, "--encoding", "gbk"}, "\xCE\xD2\xC3\xC7\xD3\xB2");
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, OneLineNaming("U+20546"));
  EXPECT_THAT(r.err, HasSubstr("byte 3"));
  EXPECT_THAT(r.out, IsEmpty());
}

TEST_F(TeochewTranslate, MaxOutputStopsAMultiplyingDictionary) {
  std::string doubling;
  for (int i = 0; i < 30; ++i) doubling += "a\taa\n";
  Put(work_ / "double.tsv", doubling);
  const Result r = Run({"-d", (work_ / "double.tsv").string(), "--max-output", "1M"}, "a");
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, OneLineNaming("standard input: the translation would grow beyond 1048576 bytes"));
  EXPECT_THAT(r.out, IsEmpty());
}

TEST_F(TeochewTranslate, MaxOutputAllowsUpToTheLimit) {
  std::string doubling;
  for (int i = 0; i < 10; ++i) doubling += "a\taa\n";
  Put(work_ / "double.tsv", doubling);
  const std::vector<std::string> base = {"-d", (work_ / "double.tsv").string(), "--max-output"};
  auto with = [&](const std::string& limit) {
    std::vector<std::string> args = base;
    args.push_back(limit);
    return args;
  };
  Result r = Run(with("1024"), "a");  // 2^10 bytes
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, std::string(1024, 'a'));
  r = Run(with("1K"), "a");
  EXPECT_EQ(r.status, 0) << r.err;
  r = Run(with("1023"), "a");
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, OneLineNaming("1023 bytes"));
}

// Input is read, translated and written a part at a time. Texts of several windows, whose
// characters are cut across the parts they are read in, give the one-by-one result: UTF-8 from a
// file and from standard input, GBK through iconv.
TEST_F(TeochewTranslate, LongInputGivesTheOneByOneResult) {
  const std::vector<teochew::Entry> entries = {
      {"我们", "阮"}, {"什么", "乜个"}, {"硬", "𠕆"}, {"𠕆𠕆", "两"}, {"的", ""}};
  std::mt19937 rng(5);
  const char* const words[] = {"我们", "什么", "硬", "𠕆", "的", "，", "\r\n", "a", "好"};
  std::string text = "\xEF\xBB\xBF" "a";
  while (text.size() < (std::size_t{9} << 20)) text += words[rng() % std::size(words)];
  const std::string expected = "\xEF\xBB\xBF" + teochew::ApplyOneByOne(text.substr(3), entries);
  Put(work_ / "long.txt", text);
  for (const bool fromFile : {true, false}) {
    const Result r = fromFile ? Run({"-d", words_, (work_ / "long.txt").string()}) : Run({"-d", words_}, text);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.size(), expected.size());
    EXPECT_TRUE(r.out == expected) << (fromFile ? "from the file" : "from standard input");
  }
  // A text with no character outside the patterns, longer than a window, is held whole.
  std::string noCut;
  while (noCut.size() < (std::size_t{3} << 20)) noCut += "硬硬我们硬";
  const Result whole = Run({"-d", words_}, noCut);
  EXPECT_EQ(whole.status, 0) << whole.err;
  EXPECT_TRUE(whole.out == teochew::ApplyOneByOne(noCut, entries));
  // 我们 (CE D2 C3 C7 in GBK) after one byte: the reads of 2^20 bytes end inside characters.
  std::string gbk = "a", gbkExpected = "a";
  for (int i = 0; i < (3 << 18); ++i) {
    gbk += "\xCE\xD2\xC3\xC7";
    gbkExpected += "\xC8\xEE";  // 阮
  }
  const Result r = Run({"-d", words_, "--encoding", "GBK"}, gbk);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out == gbkExpected);
}

// Input longer than --max-output is refused as soon as it passes the limit, even input that never
// ends.
TEST_F(TeochewTranslate, EndlessInputStopsAtTheLimit) {
  const Result r = test::RunProgram(kProgram, {"-d", words_, "--max-output", "8M", "/dev/zero"}, folder_ / "io");
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, OneLineNaming("/dev/zero: the text is longer than 8388608 bytes (--max-output sets the limit)"));
  EXPECT_LE(r.out.size(), std::size_t{8} << 20);
}

// The translation of what a pipe has given so far comes out before the pipe ends: the test
// writes the rest only once it has read the first part's translation.
TEST_F(TeochewTranslate, PipeOutputFlowsBeforeItsInputEnds) {
  int in[2], out[2];
  ASSERT_EQ(::pipe(in), 0);
  ASSERT_EQ(::pipe(out), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  for (const int fd : {in[0], in[1], out[0], out[1]}) posix_spawn_file_actions_addclose(&actions, fd);
  std::vector<char*> argv = {const_cast<char*>(kProgram.c_str()), const_cast<char*>("-d"), words_.data(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, kProgram.c_str(), &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  const auto readSome = [&](std::size_t want) {
    std::string got;
    char buffer[256];
    pollfd p{out[0], POLLIN, 0};
    while (got.size() < want && ::poll(&p, 1, 30000) > 0) {
      const ssize_t n = ::read(out[0], buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
  };
  const std::string first = "我们，什么";
  ASSERT_EQ(::write(in[1], first.data(), first.size()), static_cast<ssize_t>(first.size()));
  const std::string early = readSome(std::string("阮").size());
  const std::string rest = "，硬";
  ASSERT_EQ(::write(in[1], rest.data(), rest.size()), static_cast<ssize_t>(rest.size()));
  ::close(in[1]);
  const std::string late = readSome(100);
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_EQ(early, "阮");
  EXPECT_EQ(early + late, "阮，乜个，𠕆");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(TeochewTranslate, MissingDictionaryIsNamed) {
  const std::string missing = (work_ / "no-such.mdb").string();
  const Result r = Run({"-d", missing}, "我们");
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, OneLineNaming(missing));
  EXPECT_THAT(r.out, IsEmpty());
}

// Without -d the dictionary is Data.mdb beside the program's real path, whatever its format.
TEST_F(TeochewTranslate, DefaultDictionaryLiesBesideTheProgram) {
  const fs::path folder = folder_ / "installed";
  fs::create_directories(folder);
  fs::copy_file(kProgram, folder / "teochew-translate");
  Put(folder / "Data.mdb", kWords);
  fs::create_directories(folder_ / "elsewhere");
  fs::create_symlink(folder / "teochew-translate", folder_ / "elsewhere" / "link");
  const Result r = Run({}, "我们", (folder_ / "elsewhere" / "link").string());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "阮");
}

// A long mixed text through the Access fixture gives what the one-by-one reference gives with
// the same entries (read from the TSV twin of the database).
TEST_F(TeochewTranslate, AccessDictionaryMatchesTheOneByOneReference) {
  const fs::path mdb = fs::path(TEOCHEW_FIXTURES_DIR) / "teochew-mandarin.mdb";
  const fs::path tsv = fs::path(TEOCHEW_FIXTURES_DIR) / "teochew-mandarin.tsv";
  if (!fs::exists(mdb) || !fs::exists(tsv)) GTEST_SKIP() << "no fixtures at " << TEOCHEW_FIXTURES_DIR;
  const std::vector<teochew::Entry> entries = teochew::ReadTsvFile(tsv);
  std::mt19937 rng(7);
  const std::vector<std::string> others = {"，", "。", "\r\n", "\n", " ", "abc", "你", "硬", "𡟓", "妈妈"};
  std::string text;
  while (text.size() < 60000) {
    if (rng() % 3 == 0)
      text += others[rng() % others.size()];
    else
      text += entries[rng() % entries.size()].pname;
  }
  const std::string expected = teochew::ApplyOneByOne(text, entries);
  const Result r = Run({"-d", mdb.string()}, text);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out == expected) << "the translation differs from the one-by-one result";
  EXPECT_NE(r.out, text);
}

}  // namespace
