// Damaged Access dictionaries through the built teochew-translate, end to end. libmdb crashes,
// loops or eats memory on some of them; whatever it does in the reading process, the tool must
// end in time with the translation (exit 0) or with one line on standard error that names the
// file (exit 1), never by a signal, and print nothing else.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "AccessReader.h"
#include "AccessWriter.h"
#include "Engine.h"

extern char** environ;

namespace teochew {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kPage = 4096;  // Jet 4
constexpr std::size_t kUsedPagesMap = 55;  // in a table definition page: row byte, 3-byte page
constexpr std::size_t kFreePagesMap = 59;
// Far beyond what a file of this size takes (milliseconds), and beyond the reading process's own
// CPU limit, so that only a run that would never end fails on time.
constexpr auto kDeadline = std::chrono::seconds(60);
constexpr std::size_t kParallelRuns = 3;

const std::string kSource = "你好，食饭了吗？hello 词7 词42 词199 长 硬\n";

std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void WriteFile(const fs::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.flush()) << file;
}

// One run of the tool, and how it ended.
struct ToolRun {
  fs::path dictionary;
  std::string what;  // the damage, for failure messages
  bool finished = false;  // false: still running at the deadline, then killed
  int status = 0;
  std::string out, err;
};

// Runs teochew-translate -d <dictionary> on kSource for every run, a few at a time; each gets
// standard input, output and error as files of its own.
void RunTool(std::vector<ToolRun>& runs, const fs::path& folder) {
  const fs::path program = fs::path(TEOCHEW_BIN_DIR) / "teochew-translate";
  ASSERT_TRUE(fs::exists(program)) << program;
  const fs::path input = folder / "source.txt";
  WriteFile(input, kSource);

  struct Running {
    pid_t pid;
    std::size_t run;
    Clock::time_point started;
  };
  std::vector<Running> running;
  std::size_t next = 0;
  const auto outFile = [&](std::size_t i) { return folder / ("run-" + std::to_string(i) + ".out"); };
  const auto errFile = [&](std::size_t i) { return folder / ("run-" + std::to_string(i) + ".err"); };
  while (next < runs.size() || !running.empty()) {
    while (next < runs.size() && running.size() < kParallelRuns) {
      posix_spawn_file_actions_t actions;
      posix_spawn_file_actions_init(&actions);
      posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
      posix_spawn_file_actions_addopen(&actions, 1, outFile(next).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      posix_spawn_file_actions_addopen(&actions, 2, errFile(next).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      std::string arg0 = program.string(), d = "-d", dict = runs[next].dictionary.string();
      char* argv[] = {arg0.data(), d.data(), dict.data(), nullptr};
      pid_t pid;
      const int e = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
      posix_spawn_file_actions_destroy(&actions);
      ASSERT_EQ(e, 0) << std::strerror(e);
      running.push_back({pid, next++, Clock::now()});
    }
    bool reaped = false;
    for (auto r = running.begin(); r != running.end();) {
      int status;
      const pid_t done = ::waitpid(r->pid, &status, WNOHANG);
      if (done == 0 && Clock::now() - r->started < kDeadline) {
        ++r;
        continue;
      }
      ToolRun& run = runs[r->run];
      if (done == 0) {
        ::kill(r->pid, SIGKILL);
        ::waitpid(r->pid, &status, 0);
      } else {
        run.finished = true;
        run.status = status;
      }
      run.out = ReadFile(outFile(r->run));
      run.err = ReadFile(errFile(r->run));
      r = running.erase(r);
      reaped = true;
    }
    if (!reaped) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// The arguments of a process, NUL-separated; empty when it has gone meanwhile.
std::string CommandLine(const fs::path& process) {
  std::string arguments;
  const int fd = ::open((process / "cmdline").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return arguments;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) arguments.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);
  return arguments;
}

// Processes still running whose command line mentions a file in `folder`: "pid: arguments; ".
std::string ProcessesReading(const fs::path& folder) {
  std::string found;
  std::error_code ec;
  for (const fs::directory_entry& process : fs::directory_iterator("/proc", ec)) {
    std::string arguments = CommandLine(process.path());
    std::replace(arguments.begin(), arguments.end(), '\0', ' ');
    if (arguments.find(folder.string() + "/") != std::string::npos)
      found += process.path().filename().string() + ": " + arguments + "; ";
  }
  return found;
}

// What the library reads from the file, or nullopt when it reports an error.
std::optional<std::vector<Entry>> ReadEntries(const fs::path& file) {
  AccessReader reader(file);
  std::vector<Entry> entries;
  try {
    reader.OpenDictionary();
    reader.OpenRows();
    for (; !reader.AtEnd(); reader.Advance()) entries.push_back(reader.ReadEntry());
    reader.CloseRows();
    reader.CloseDictionary();
  } catch (const DictionaryError&) {
    return std::nullopt;
  }
  return entries;
}

// The error line: the program, the file in quotes, what is wrong; nothing before or after it.
void ExpectOneErrorLineNamingTheFile(const ToolRun& run) {
  EXPECT_EQ(run.out, "") << run.what;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.what << ": " << run.err;
  EXPECT_TRUE(run.err.starts_with("teochew-translate: ")) << run.what << ": " << run.err;
  EXPECT_TRUE(run.err.ends_with("\n")) << run.what << ": " << run.err;
  EXPECT_NE(run.err.find("“" + run.dictionary.string() + "”"), std::string::npos)
      << run.what << ": " << run.err;
}

// Every run ended by itself with 0 or 1. Exit 0 prints exactly the translation that the library's
// reading of the same file gives, exit 1 exactly one error line, and the library agrees that the
// file cannot be read. Returns how many runs failed with exit 1.
std::size_t ExpectTranslationOrError(const std::vector<ToolRun>& runs) {
  std::size_t errors = 0;
  for (const ToolRun& run : runs) {
    SCOPED_TRACE(run.what);
    if (!run.finished) {
      ADD_FAILURE() << "still running after " << kDeadline.count() << " s; killed";
      continue;
    }
    if (WIFSIGNALED(run.status)) {
      ADD_FAILURE() << "ended by signal " << WTERMSIG(run.status) << "; stderr: " << run.err;
      continue;
    }
    const int code = WEXITSTATUS(run.status);
    const std::optional<std::vector<Entry>> entries = ReadEntries(run.dictionary);
    if (code == 0) {
      EXPECT_EQ(run.err, "");
      if (!entries) ADD_FAILURE() << "the tool translated, but the library reports an error";
      else EXPECT_EQ(run.out, ApplyOneByOne(kSource, *entries));
    } else if (code == 1) {
      ++errors;
      ExpectOneErrorLineNamingTheFile(run);
      EXPECT_FALSE(entries) << "the tool failed, but the library reads the file";
    } else {
      ADD_FAILURE() << "exit " << code << "; stderr: " << run.err;
    }
  }
  return errors;
}

Entry E(std::string pname, std::string cname) { return {std::move(pname), std::move(cname)}; }

class DamagedDictionaryTest : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("teochew-damaged-" + std::to_string(::getpid()) + "-" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    // The rows of the shared damaged files, and a larger dictionary: rows on several data pages,
    // a value long enough to be kept as a memo, null values, characters beyond U+FFFF.
    small_ = Make("small.mdb", {E("你好", "汝好"), {"hello", "", false, true}, E("食饭", "食糜")});
    std::vector<Entry> entries;
    for (int i = 0; i < 250; ++i) entries.push_back(E("词" + std::to_string(i), "𠕆" + std::to_string(i)));
    entries.push_back(E("长", std::string(3000, 'x') + "𤰉"));
    entries.push_back({"", "无", true, false});
    entries.push_back(E("硬", "𠕆"));
    large_ = Make("large.mdb", entries);
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::string Make(const std::string& name, const std::vector<Entry>& entries) {
    WriteAccessDictionary(entries, folder_ / name);
    return ReadFile(folder_ / name);
  }

  // A damaged copy, to be run.
  void Add(std::string_view bytes, std::string what) {
    ToolRun run;
    run.dictionary = folder_ / ("copy-" + std::to_string(runs_.size()) + ".mdb");
    run.what = std::move(what);
    WriteFile(run.dictionary, bytes);
    runs_.push_back(std::move(run));
  }

  std::size_t Run() {
    RunTool(runs_, folder_);
    EXPECT_EQ(ProcessesReading(folder_), "") << "reading processes outlived the tool";
    return ExpectTranslationOrError(runs_);
  }

  static std::vector<std::size_t> PagesOfType(const std::string& file, char type) {
    std::vector<std::size_t> pages;
    for (std::size_t p = 0; p < file.size() / kPage; ++p)
      if (file[p * kPage] == type) pages.push_back(p);
    return pages;
  }

  // The definition page of the table Data: the one that holds the column name CName.
  static std::size_t DataDefinitionPage(const std::string& file) {
    const std::string cname("C\0N\0a\0m\0e\0", 10);
    for (std::size_t p : PagesOfType(file, '\x02'))
      if (std::string_view(file).substr(p * kPage, kPage).find(cname) != std::string_view::npos) return p;
    ADD_FAILURE() << "no definition page names CName";
    return 0;
  }

  fs::path folder_;
  std::string small_, large_;
  std::vector<ToolRun> runs_;
};

TEST_F(DamagedDictionaryTest, OverwrittenUsageMapPointers) {
  // The pointer to a table's map of used or of free pages, in its definition page: the damage that
  // makes libmdb read through a wild pointer. In the catalog (MSysObjects, page 2) and in Data.
  for (const auto& [name, good] : {std::pair{"small", &small_}, std::pair{"large", &large_}}) {
    const std::size_t lastPage = good->size() / kPage - 1;
    for (std::size_t table : {std::size_t{2}, DataDefinitionPage(*good)}) {
      for (std::size_t map : {kUsedPagesMap, kFreePagesMap}) {
        for (unsigned row : {0x00u, 0x01u, 0x7Fu, 0xFFu}) {
          for (std::size_t page : {std::size_t{0}, std::size_t{1}, table, lastPage, std::size_t{0xFFFFFF}}) {
            std::string copy = *good;
            const std::size_t at = table * kPage + map;
            copy[at] = static_cast<char>(row);
            for (int i = 0; i < 3; ++i) copy[at + 1 + i] = static_cast<char>(page >> (8 * i));
            Add(copy, std::string(name) + ": definition page " + std::to_string(table) + ", map at " +
                          std::to_string(map) + " -> row " + std::to_string(row) + " of page " +
                          std::to_string(page));
          }
        }
      }
    }
  }
  const std::size_t errors = Run();
  EXPECT_GT(errors, 0u);
}

TEST_F(DamagedDictionaryTest, CutShort) {
  // A file cut short by a full disk or a broken copy: at and around every page boundary, inside
  // every page, and before the first page is whole.
  std::vector<std::size_t> lengths = {0, 1, 4, 20, 100, 2048, kPage - 1};
  for (std::size_t boundary = kPage; boundary < large_.size(); boundary += kPage)
    for (std::size_t length : {boundary - 1, boundary, boundary + 1, boundary + 55, boundary + kPage / 2})
      lengths.push_back(length);
  for (std::size_t length : lengths) Add(large_.substr(0, length), "cut at " + std::to_string(length));
  const std::size_t errors = Run();
  // Only the last page may be partly missing unnoticed, if at all.
  EXPECT_GE(errors, runs_.size() - 5);
}

TEST_F(DamagedDictionaryTest, RandomBytesOverDataAndDefinitionPages) {
  std::mt19937 random(20261215);
  for (const auto& [type, kind] : {std::pair{'\x01', "data page"}, std::pair{'\x02', "definition page"}}) {
    for (std::size_t page : PagesOfType(large_, type)) {
      for (int copyOfPage = 0; copyOfPage < 8; ++copyOfPage) {
        std::string copy = large_;
        const int bytes = 1 + static_cast<int>(random() % 24);
        for (int i = 0; i < bytes; ++i)
          copy[page * kPage + random() % kPage] = static_cast<char>(random());
        Add(copy, std::string(kind) + " " + std::to_string(page) + ", " + std::to_string(bytes) +
                      " random bytes, copy " + std::to_string(copyOfPage));
      }
    }
  }
  ASSERT_GT(runs_.size(), 40u);
  Run();
}

TEST_F(DamagedDictionaryTest, AnInterruptedTranslationLeavesNoReadingProcess) {
  // A dictionary that takes the reading process a while, and the tool stopped at moments from its
  // start to the end of the reading: the reading process must go with it, whatever the moment.
  std::vector<Entry> entries;
  for (int i = 0; i < 60000; ++i) entries.push_back(E("词" + std::to_string(i), "𠕆" + std::to_string(i)));
  const fs::path dictionary = folder_ / "big.mdb";
  WriteAccessDictionary(entries, dictionary);
  const fs::path program = fs::path(TEOCHEW_BIN_DIR) / "teochew-translate";
  const fs::path input = folder_ / "source.txt";
  WriteFile(input, kSource);

  for (int signal : {SIGKILL, SIGTERM, SIGINT}) {
    for (int delayMs : {0, 2, 5, 10, 20, 40, 80}) {
      SCOPED_TRACE("signal " + std::to_string(signal) + " after " + std::to_string(delayMs) + " ms");
      posix_spawn_file_actions_t actions;
      posix_spawn_file_actions_init(&actions);
      posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
      posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
      posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
      std::string arg0 = program.string(), d = "-d", dict = dictionary.string();
      char* argv[] = {arg0.data(), d.data(), dict.data(), nullptr};
      pid_t pid;
      const int e = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
      posix_spawn_file_actions_destroy(&actions);
      ASSERT_EQ(e, 0) << std::strerror(e);
      std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
      ::kill(pid, signal);
      int status;
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      // The kernel ends the orphan on its own time; give it a generous while.
      const auto until = Clock::now() + std::chrono::seconds(10);
      std::string left = ProcessesReading(folder_);
      while (!left.empty() && Clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        left = ProcessesReading(folder_);
      }
      EXPECT_EQ(left, "");
    }
  }
}

TEST(DamagedDictionary, SharedDamagedFilesFailNamingTheFile) {
  const fs::path folder = fs::path(TEOCHEW_FIXTURES_DIR) / "damaged";
  if (!fs::is_directory(folder)) GTEST_SKIP() << folder << " is absent";
  // libmdb crashes on the first two and never returns on the third.
  std::vector<ToolRun> runs;
  for (const char* name : {"bad-usage-map-data.mdb", "bad-usage-map-catalog.mdb", "truncated.mdb"}) {
    ToolRun run;
    run.dictionary = folder / name;
    run.what = name;
    runs.push_back(run);
  }
  const fs::path scratch = fs::temp_directory_path() / ("teochew-damaged-shared-" + std::to_string(::getpid()));
  fs::create_directories(scratch);
  RunTool(runs, scratch);
  fs::remove_all(scratch);
  for (const ToolRun& run : runs) {
    SCOPED_TRACE(run.what);
    ASSERT_TRUE(run.finished) << "still running after " << kDeadline.count() << " s; killed";
    ASSERT_TRUE(WIFEXITED(run.status)) << "ended by signal " << WTERMSIG(run.status);
    EXPECT_EQ(WEXITSTATUS(run.status), 1) << run.out;
    ExpectOneErrorLineNamingTheFile(run);
    EXPECT_NE(run.err.find("damaged"), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace teochew
