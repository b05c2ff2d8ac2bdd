#include "Progress.h"

#include <unistd.h>

#include <cstdio>

namespace teochew {

namespace {

void WriteError(const std::string& text) {
  [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, text.data(), text.size());
}

}  // namespace

Progress::Progress(std::string program) : program_(std::move(program)) {
  if (!::isatty(STDERR_FILENO)) return;
  thread_ = std::thread([this] {
    const auto start = std::chrono::steady_clock::now();
    std::unique_lock lock(mutex_);
    if (wake_.wait_for(lock, std::chrono::seconds(1), [this] { return done_; })) return;
    while (!done_) {
      Draw(std::chrono::steady_clock::now() - start);
      wake_.wait_for(lock, std::chrono::milliseconds(200), [this] { return done_; });
    }
  });
}

Progress::~Progress() { Finish(); }

void Progress::Finish() {
  {
    std::lock_guard lock(mutex_);
    if (done_) return;
    done_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
  if (drawn_) WriteError("\r\033[K");
}

void Progress::Draw(std::chrono::steady_clock::duration elapsed) {
  // The run's length is unknown until it ends, so the bar is a moving block, with the facts
  // that are known beside it.
  static constexpr int kWidth = 20;
  const auto tenths = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() / 100;
  const int at = static_cast<int>((tenths / 2) % (2 * (kWidth - 4)));
  const int pos = at < kWidth - 4 ? at : 2 * (kWidth - 4) - at;
  std::string bar(kWidth, ' ');
  for (int k = 0; k < 4; ++k) bar[static_cast<std::size_t>(pos + k)] = '=';
  char line[160];
  const std::size_t entries = entries_.load(std::memory_order_relaxed);
  std::snprintf(line, sizeof line, "\r%s: [%s] %s, %zu entries, %lld.%llds\033[K", program_.c_str(), bar.c_str(),
                translating_.load(std::memory_order_relaxed) ? "translating" : "reading the dictionary",
                entries, static_cast<long long>(tenths / 10), static_cast<long long>(tenths % 10));
  WriteError(line);
  drawn_ = true;
}

}  // namespace teochew
