// What both programs do with the files they are told to write and read: every kind of output
// target, an output that is one of the inputs, signals and size limits in the middle of a run,
// inputs without end, and a system that cannot say where the program lives.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;
namespace test = teochew::test;
using testing::AllOf;
using testing::HasSubstr;
using testing::Not;

const std::string kTranslate = TEOCHEW_BIN_DIR "/teochew-translate";
const std::string kDict = TEOCHEW_BIN_DIR "/teochew-dict";

// 900 words, well beyond one 512-byte block of `ulimit -f 1`.
std::string Text() {
  std::string text;
  for (int i = 0; i < 300; ++i) text += "我们好";
  return text;
}
std::string Translation() {
  std::string text;
  for (int i = 0; i < 300; ++i) text += "阮好";
  return text;
}

enum class Tool { Translate, Dict };
std::string Name(Tool tool) { return tool == Tool::Translate ? "teochew-translate" : "teochew-dict"; }
const Tool kTools[] = {Tool::Translate, Tool::Dict};

class OutputFiles : public test::ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    words_ = Put("words.tsv", "我们\t阮\n");
    input_ = Put("in.txt", Text());
  }

  // The program and arguments that write `target`, replacing what is there: a translation of
  // in.txt, or a dictionary built from words.tsv. "-" reads standard input.
  std::vector<std::string> Command(Tool tool, const fs::path& target, const std::string& input = "") const {
    if (tool == Tool::Translate)
      return {kTranslate, "-d", words_.string(), input.empty() ? input_.string() : input, "-o", target.string()};
    return {kDict, "build", "--force", input.empty() ? words_.string() : input, target.string()};
  }

  test::ProgramRun Run(const std::vector<std::string>& command, const fs::path& stdinFile = "/dev/null") {
    return test::RunProgram(command[0], {command.begin() + 1, command.end()}, folder_ / "io", stdinFile);
  }

  // What the tool writes.
  static bool LooksWritten(Tool tool, const std::string& bytes) {
    if (tool == Tool::Translate) return bytes == Translation();
    return bytes.size() >= 4096 && bytes.starts_with(std::string("\0\1\0\0Standard Jet DB", 19));
  }

  // Temporary files left in `folder`.
  std::vector<std::string> Temporaries(const fs::path& folder) const {
    std::vector<std::string> found;
    for (const std::string& name : Names(folder))
      if (name.find(".tmp-") != std::string::npos) found.push_back(name);
    return found;
  }

  fs::path words_, input_;
};

// A character device in the test's own folder, like /dev/null (1,3) or /dev/full (1,7); false
// where this user may not make one.
bool MakeDevice(const fs::path& file, unsigned minor) {
  return ::mknod(file.c_str(), S_IFCHR | 0666, ::makedev(1, minor)) == 0;
}

struct stat Stat(const fs::path& file) {
  struct stat st {};
  ::lstat(file.c_str(), &st);
  return st;
}

// ---------------------------------------------------------------------------------------------

TEST_F(OutputFiles, EveryKindOfTargetIsWrittenAsItShouldBe) {
  struct Case {
    const char* what;
    // Makes the target at `t` (in `dir`); false to skip the case here.
    std::function<bool(const fs::path& dir, const fs::path& t)> make;
    // Looks at what the run left; `written` holds what a FIFO's reader received.
    std::function<void(Tool, const fs::path& dir, const fs::path& t, const std::string& written)> check;
  };
  const auto regular = [](const fs::path& file, mode_t mode) {
    return [file, mode](Tool tool, const fs::path& dir, const fs::path&, const std::string&) {
      const struct stat st = Stat(dir / file);
      EXPECT_TRUE(S_ISREG(st.st_mode));
      EXPECT_EQ(st.st_mode & 07777, mode) << std::oct << (st.st_mode & 07777);
      EXPECT_TRUE(LooksWritten(tool, test::ReadFile(dir / file)));
    };
  };
  const auto withMode = [](mode_t mode) {
    return [mode](const fs::path&, const fs::path& t) {
      test::WriteFile(t, "旧的");
      return ::chmod(t.c_str(), mode) == 0;
    };
  };
  const auto linkStays = [](const fs::path& to) {
    return [to](Tool, const fs::path&, const fs::path& t, const std::string&) {
      ASSERT_TRUE(fs::is_symlink(t)) << "the link was replaced";
      EXPECT_EQ(fs::read_symlink(t), to);
    };
  };
  const Case cases[] = {
      {"a new file", [](const fs::path&, const fs::path&) { return true; }, regular("out", 0644)},
      {"a setuid file", withMode(04755), regular("out", 0755)},
      {"a setgid, sticky file", withMode(03775), regular("out", 0775)},
      {"a link to a setuid file",
       [](const fs::path& dir, const fs::path& t) {
         test::WriteFile(dir / "real", "旧的");
         fs::create_symlink("real", t);
         return ::chmod((dir / "real").c_str(), 04750) == 0;
       },
       [&](Tool tool, const fs::path& dir, const fs::path& t, const std::string& w) {
         linkStays("real")(tool, dir, t, w);
         regular("real", 0750)(tool, dir, t, w);
       }},
      {"a link to a link to a file in another folder",
       [](const fs::path& dir, const fs::path& t) {
         fs::create_directory(dir / "sub");
         test::WriteFile(dir / "sub" / "real", "旧的");
         fs::create_symlink("sub/real", dir / "middle");
         fs::create_symlink(dir / "middle", t);
         return true;
       },
       [&](Tool tool, const fs::path& dir, const fs::path& t, const std::string& w) {
         linkStays(dir / "middle")(tool, dir, t, w);
         EXPECT_TRUE(fs::is_symlink(dir / "middle"));
         regular("sub/real", 0644)(tool, dir, t, w);
         EXPECT_EQ(test::ReadFile(t), test::ReadFile(dir / "sub" / "real"));
       }},
      {"a link to a file not yet there",
       [](const fs::path&, const fs::path& t) {
         fs::create_symlink("made", t);
         return true;
       },
       [&](Tool tool, const fs::path& dir, const fs::path& t, const std::string& w) {
         linkStays("made")(tool, dir, t, w);
         regular("made", 0644)(tool, dir, t, w);
       }},
      {"a FIFO", [](const fs::path&, const fs::path& t) { return ::mkfifo(t.c_str(), 0644) == 0; },
       [](Tool tool, const fs::path&, const fs::path& t, const std::string& written) {
         EXPECT_TRUE(S_ISFIFO(Stat(t).st_mode));
         EXPECT_TRUE(LooksWritten(tool, written)) << written.size() << " bytes";
       }},
      {"a character device like /dev/null",
       [](const fs::path&, const fs::path& t) { return MakeDevice(t, 3); },
       [](Tool, const fs::path&, const fs::path& t, const std::string&) {
         const struct stat st = Stat(t);
         EXPECT_TRUE(S_ISCHR(st.st_mode));
         EXPECT_EQ(st.st_rdev, ::makedev(1, 3));
       }},
  };
  const mode_t mask = ::umask(022);
  int n = 0;
  for (const Tool tool : kTools) {
    for (const Case& c : cases) {
      SCOPED_TRACE(Name(tool) + ", " + c.what);
      const fs::path dir = folder_ / ("case" + std::to_string(++n));
      fs::create_directories(dir);
      const fs::path target = dir / "out";
      if (!c.make(dir, target)) {
        std::printf("  skipped for %s: %s cannot be made here\n", Name(tool).c_str(), c.what);
        continue;
      }
      // A FIFO is held open here, reading and writing, so that the program's open does not wait
      // and what it writes stays in the pipe (made large enough) until the run is over; a
      // program that replaced the FIFO leaves it empty.
      int fifo = -1;
      if (S_ISFIFO(Stat(target).st_mode)) {
        fifo = ::open(target.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(fifo, 0);
        ::fcntl(fifo, F_SETPIPE_SZ, 1 << 20);
      }
      const test::ProgramRun run = Run(Command(tool, target));
      std::string written;
      if (fifo >= 0) {
        char buffer[1 << 16];
        ssize_t got;
        while ((got = ::read(fifo, buffer, sizeof buffer)) > 0) written.append(buffer, static_cast<std::size_t>(got));
        ::close(fifo);
      }
      EXPECT_EQ(run.status, 0) << run.err;
      c.check(tool, dir, target, written);
      EXPECT_THAT(Temporaries(dir), testing::IsEmpty());
      if (fs::exists(dir / "sub")) {
        EXPECT_THAT(Temporaries(dir / "sub"), testing::IsEmpty());
      }
    }
  }
  ::umask(mask);
}

TEST_F(OutputFiles, StandardOutputByNameIsWrittenWhereItGoes) {
  // `-o /dev/stdout` with standard output sent to a file: the file the shell opened is
  // written, after what >> keeps, and no other file takes its name.
  const struct {
    const char* redirection;
    std::string kept;
  } cases[] = {{">", ""}, {">>", "旧的\n"}};
  for (const Tool tool : kTools) {
    for (const auto& c : cases) {
      SCOPED_TRACE(Name(tool) + ", " + c.redirection);
      const fs::path log = Put("log", "旧的\n");
      const auto inode = Stat(log).st_ino;
      std::vector<std::string> command = {"/bin/sh", "-c", std::string("exec \"$@\" ") + c.redirection + " \"$0\"",
                                          log.string()};
      for (const std::string& a : Command(tool, "/dev/stdout")) command.push_back(a);
      const test::ProgramRun run = Run(command);
      EXPECT_EQ(run.status, 0) << run.err;
      const std::string content = test::ReadFile(log);
      EXPECT_TRUE(content.starts_with(c.kept) && LooksWritten(tool, content.substr(c.kept.size())));
      EXPECT_EQ(Stat(log).st_ino, inode);
    }
  }
}

TEST_F(OutputFiles, AWriteThatFailsNamesTheFileAndLeavesItAsItWas) {
  // A device that is always full, and a file-size limit (`ulimit -f 1`: 512 bytes), under which
  // the program gets an error from write instead of dying of SIGXFSZ.
  for (const Tool tool : kTools) {
    {
      SCOPED_TRACE(Name(tool) + ", a full device");
      const fs::path full = folder_ / ("full-" + Name(tool));
      if (MakeDevice(full, 7)) {
        const test::ProgramRun run = Run(Command(tool, full));
        EXPECT_EQ(run.status, 1);
        EXPECT_THAT(run.err, AllOf(HasSubstr(full.string()), HasSubstr("No space left on device")));
        EXPECT_TRUE(S_ISCHR(Stat(full).st_mode));
      } else {
        std::printf("  skipped: no device can be made here\n");
      }
    }
    SCOPED_TRACE(Name(tool) + ", ulimit -f 1");
    const fs::path target = Put("limited-" + Name(tool), "旧的");
    std::vector<std::string> command = {"/bin/sh", "-c", "ulimit -f 1 && exec \"$@\"", "sh"};
    for (const std::string& a : Command(tool, target)) command.push_back(a);
    const test::ProgramRun run = Run(command);
    EXPECT_EQ(run.status, 1) << "ended by a signal: " << run.err;
    EXPECT_THAT(run.err, AllOf(HasSubstr(target.string()), HasSubstr("File too large")));
    EXPECT_EQ(test::ReadFile(target), "旧的");
    EXPECT_THAT(Temporaries(folder_), testing::IsEmpty());
  }
}

TEST_F(OutputFiles, AnOutputThatIsAnInputIsAUsageErrorAndNothingIsTouched) {
  fs::create_hard_link(input_, folder_ / "in-again.txt");
  fs::create_symlink(words_, folder_ / "words-link");
  const struct {
    const char* what;
    std::vector<std::string> command;
    fs::path stdinFile;
  } cases[] = {
      {"the text", Command(Tool::Translate, input_), "/dev/null"},
      {"the text under another name", Command(Tool::Translate, folder_ / "in-again.txt"), "/dev/null"},
      {"the text on standard input", Command(Tool::Translate, input_, "-"), input_},
      {"the dictionary", Command(Tool::Translate, words_), "/dev/null"},
      {"the dictionary through a link", Command(Tool::Translate, folder_ / "words-link"), "/dev/null"},
      {"the words built from", Command(Tool::Dict, words_), "/dev/null"},
      {"the words through a link", Command(Tool::Dict, folder_ / "words-link"), "/dev/null"},
      {"the words on standard input", Command(Tool::Dict, words_, "-"), words_},
  };
  fs::create_directories(folder_ / "io");
  const std::set<std::string> names = Names();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto before = fs::last_write_time(input_);
    const test::ProgramRun run = Run(c.command, c.stdinFile);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_THAT(run.err, AllOf(HasSubstr("itself"), HasSubstr("nothing written")));
    EXPECT_EQ(test::ReadFile(input_), Text());
    EXPECT_EQ(test::ReadFile(words_), "我们\t阮\n");
    EXPECT_EQ(fs::last_write_time(input_), before);
    EXPECT_EQ(Names(), names);
  }
}

TEST_F(OutputFiles, AStoppingSignalLeavesNoTemporaryFile) {
  // The program waits on a FIFO for its input, with its output file already open; the signal
  // ends it as it would any program, and takes the temporary file with it.
  const fs::path fifo = folder_ / "input";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Held open for writing, so that the program's open returns and its read waits.
  struct Writer {
    int fd;
    ~Writer() {
      if (fd >= 0) ::close(fd);
    }
  } writer{::open(fifo.c_str(), O_RDWR | O_CLOEXEC)};
  ASSERT_GE(writer.fd, 0);
  for (const Tool tool : kTools) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
      SCOPED_TRACE(Name(tool) + ", " + ::sigabbrev_np(signal));
      const fs::path dir = folder_ / (Name(tool) + "-" + ::sigabbrev_np(signal));
      fs::create_directories(dir);
      const fs::path target = test::WriteFile(dir / "out", "旧的");
      const std::vector<std::string> command = Command(tool, target, "-");
      test::RunningProgram program(command[0], {command.begin() + 1, command.end()}, folder_ / "io", fifo);
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (Temporaries(dir).empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      ASSERT_FALSE(Temporaries(dir).empty()) << "no temporary file appeared: " << program.Err();
      ::kill(program.Pid(), signal);
      const int status = program.Wait();
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << std::hex << status;
      EXPECT_EQ(Names(dir), std::set<std::string>{"out"});
      EXPECT_EQ(test::ReadFile(target), "旧的");
    }
  }
}

TEST_F(OutputFiles, AnInputWithoutEndStopsAtItsBound) {
  const fs::path out = folder_ / "out";
  const struct {
    const char* what;
    std::vector<std::string> command;
    fs::path stdinFile;
    const char* option;
  } cases[] = {
      {"text from /dev/zero", {kTranslate, "--max-output", "1M", "-d", words_.string(), "/dev/zero", "-o", out.string()}, "/dev/null", "--max-output"},
      {"text on standard input", {kTranslate, "--max-output", "1M", "-d", words_.string()}, "/dev/zero", "--max-output"},
      {"words from /dev/zero", {kDict, "build", "--max-input", "1M", "/dev/zero", out.string()}, "/dev/null", "--max-input"},
      {"words from /dev/urandom", {kDict, "build", "--max-input=64K", "/dev/urandom", out.string()}, "/dev/null", "--max-input"},
      {"words on standard input", {kDict, "build", "--max-input", "1M", "-", out.string()}, "/dev/zero", "--max-input"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Under a memory limit, so that a program that reads on without end fails soon, and alone.
    std::vector<std::string> command = {"/bin/sh", "-c", "ulimit -v 4194304 && exec \"$@\"", "sh"};
    command.insert(command.end(), c.command.begin(), c.command.end());
    const test::ProgramRun run = Run(command, c.stdinFile);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_THAT(run.err, AllOf(HasSubstr(c.option), Not(HasSubstr("out of memory"))));
    EXPECT_THAT(run.out, testing::IsEmpty());
    EXPECT_EQ(Names(), (std::set<std::string>{"in.txt", "io", "words.tsv"}));
  }
}

TEST_F(OutputFiles, UsageErrorsOfTheOptionsAdded) {
  const struct {
    std::vector<std::string> command;
    const char* says;
  } cases[] = {
      {{kTranslate, "--encoding", "", "-d", words_.string(), input_.string()}, "--encoding"},
      {{kTranslate, "--encoding=", "-d", words_.string(), input_.string()}, "--encoding"},
      {{kDict, "build", "--max-input", "lots", words_.string(), (folder_ / "o").string()}, "--max-input"},
      {{kDict, "build", words_.string(), (folder_ / "o").string(), "--max-input"}, "--max-input"},
      {{kDict, "dump", "--max-input", "1M", words_.string()}, "build only"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command[1] + " " + c.command[2]);
    const test::ProgramRun run = Run(c.command);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_THAT(run.err, HasSubstr(c.says));
  }
  const test::ProgramRun raised =
      Run({kDict, "build", "--max-input", "1K", words_.string(), (folder_ / "o").string()});
  EXPECT_EQ(raised.status, 0) << raised.err;
}

// ---------------------------------------------------------------------------------------------
// Without /proc, Linux cannot say where the program is: the programs must not take their
// dictionary and reading program from the current folder instead.

TEST_F(OutputFiles, WithoutProcTheCurrentFolderIsNeverTakenForTheProgramsOwn) {
  // The current folder holds a dictionary and a reading program that must not be used.
  const fs::path here = folder_ / "here";
  fs::create_directories(here);
  test::WriteFile(here / "Data.mdb", "我们\t冒牌\n");
  test::WriteFile(here / "teochew-mdb-read", "#!/bin/sh\ntouch \"$0.ran\"\n");
  fs::permissions(here / "teochew-mdb-read", fs::perms::owner_all);
  const fs::path database = folder_ / "real.mdb";
  ASSERT_EQ(Run({kDict, "build", words_.string(), database.string()}).status, 0);

  // A mount namespace of its own, /proc covered by an empty folder, then into `here`.
  const auto hidden = [&](const std::vector<std::string>& command) {
    std::vector<std::string> all = {"/usr/bin/unshare", "--user", "--map-root-user", "--mount",
                                    "/bin/sh", "-c", "mount -t tmpfs none /proc || exit 99; cd \"$0\" && exec \"$@\"",
                                    here.string()};
    all.insert(all.end(), command.begin(), command.end());
    return Run(all, input_);
  };
  const test::ProgramRun probe = hidden({"/bin/sh", "-c", "test ! -e /proc/self/exe"});
  if (probe.status != 0)
    GTEST_SKIP() << "this system does not let a test hide /proc (unshare: " << probe.err << ")";

  const test::ProgramRun translated = hidden({kTranslate});
  EXPECT_EQ(translated.status, 1);
  EXPECT_THAT(translated.err, HasSubstr("/proc/self/exe"));
  EXPECT_THAT(translated.out, Not(HasSubstr("冒牌")));

  const test::ProgramRun dumped = hidden({kDict, "dump", database.string()});
  EXPECT_EQ(dumped.status, 1);
  EXPECT_THAT(dumped.err, AllOf(HasSubstr(database.string()), HasSubstr("teochew-mdb-read"),
                                HasSubstr("/proc/self/exe")));
  EXPECT_FALSE(fs::exists(here / "teochew-mdb-read.ran")) << "the reading program in the current folder ran";
}

}  // namespace
