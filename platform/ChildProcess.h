#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace teochew {

// A build with AddressSanitizer (the fuzzing builds) reserves terabytes of address space for its
// shadow memory, so its helpers could not start under an address-space limit.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr std::uint64_t kDefaultChildMemoryBytes = 0;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr std::uint64_t kDefaultChildMemoryBytes = 0;
#else
inline constexpr std::uint64_t kDefaultChildMemoryBytes = std::uint64_t{1536} << 20;
#endif
#else
inline constexpr std::uint64_t kDefaultChildMemoryBytes = std::uint64_t{1536} << 20;
#endif

// Bounds on a helper process. The CPU time and memory (address space) are the kernel's limits on
// the process; the silence is how long the caller waits for its next byte before it gives up on
// it. A memory limit of 0 sets none.
struct ChildLimits {
  std::chrono::seconds cpuTime{15};
  std::uint64_t memoryBytes = kDefaultChildMemoryBytes;
  std::chrono::milliseconds silence{30000};
};

// How a helper process ended.
struct ChildExit {
  bool exited = false;  // by exit(): `code` holds its status
  int code = 0;
  int signal = 0;       // by a signal (0 when it exited)
  bool killedByUs = false;
};

// A helper process that sends its caller bytes over a pipe of its own (file descriptor 3 in the
// child). It starts with an empty environment, with stdin, stdout and stderr on /dev/null, so
// nothing it prints reaches the caller's terminal or window, and with no other descriptor. The object owns the process: it is
// killed and reaped when the object goes, whatever happened.
//
// This is the one place that knows how the operating system starts processes.
class ChildProcess {
 public:
  static constexpr int kChannelFd = 3;

  // Starts `program` with `arguments` (argv[1..]) under `limits`. Throws std::system_error when
  // the process cannot be started.
  ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
               const ChildLimits& limits);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  enum class ReadStatus { Data, EndOfStream, Silent };

  // Reads what has arrived, up to `capacity` bytes, waiting up to the silence limit for the first
  // byte. `received` is set for Data.
  ReadStatus Read(char* buffer, std::size_t capacity, std::size_t& received);

  // After the end of the stream: waits for the process to end, up to the silence limit, then
  // kills it. Returns how it ended.
  ChildExit Wait();

  // Kills the process if it still runs and reaps it. Safe to call more than once.
  ChildExit Stop() noexcept;

 private:
  void Reap(bool block) noexcept;

  std::int64_t id_ = -1;  // the system's number for the process
  int channel_ = -1;
  bool reaped_ = false;
  ChildExit exit_;
  std::chrono::milliseconds silence_;
};

// The running process's id, as a helper is told it to watch its parent.
long long CurrentProcessId();

}  // namespace teochew
