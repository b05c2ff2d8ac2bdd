#include "Progress.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "Messages.h"

namespace teochew {

namespace {

// Tenths of a second as "12.3".
std::string Seconds(long long tenths) { return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10); }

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
  const std::size_t entries = entries_.load(std::memory_order_relaxed);
  const std::string what = translating_.load(std::memory_order_relaxed)
                               ? Format(_("translating, {0} entries, {1} s"), {std::to_string(entries), Seconds(tenths)})
                               : Format(_("reading the dictionary, {0} entries, {1} s"), {std::to_string(entries), Seconds(tenths)});
  WriteError("\r" + program_ + ": [" + bar + "] " + what + "\033[K");
  drawn_ = true;
}

}  // namespace teochew
