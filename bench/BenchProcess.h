#pragma once

// Runs another program for a benchmark to compare with: standard output to a file or
// /dev/null, and, when asked, the child's own peak memory. That comes from /usr/bin/time when it
// is there: a child spawned straight from the benchmark shares its memory until exec, and Linux
// then reports the benchmark's peak as the child's. /usr/bin/time adds its own start and exit to
// the run's time, so a run that is timed is better run without it.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace teochew::bench {

struct ChildRun {
  bool ok = false;  // spawned and exited with status 0
  long peakKiB = 0;  // 0 when not asked for
};

inline ChildRun RunProgram(std::vector<std::string> args, const char* stdoutFile = "/dev/null", bool peak = true) {
  const std::string peakFile = "/tmp/teochew-bench-peak-" + std::to_string(::getpid());
  const bool timed = peak && ::access("/usr/bin/time", X_OK) == 0;
  if (timed) args.insert(args.begin(), {"/usr/bin/time", "-f", "%M", "-o", peakFile});
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, stdoutFile, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ChildRun run;
  if (spawned != 0) return run;
  int status = 0;
  rusage usage{};
  while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  run.peakKiB = peak ? usage.ru_maxrss : 0;
  if (timed) {
    std::ifstream(peakFile) >> run.peakKiB;
    std::remove(peakFile.c_str());
  }
  return run;
}

inline long OwnPeakKiB() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace teochew::bench
