#include "Progress.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "File.h"
#include "Messages.h"

namespace teochew {

namespace {

void WriteError(const std::string& text) {
  File::Standard(StandardStream::Error).WriteAll(text);
}

}  // namespace

Progress::Progress(std::string program) : program_(std::move(program)) {
  if (!File::Standard(StandardStream::Error).IsTerminal()) return;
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

namespace {

// 1234567 bytes as "1.2 MB".
std::string Bytes(double bytes) {
  char text[32];
  if (bytes < 1e3)
    std::snprintf(text, sizeof text, "%.0f B", bytes);
  else if (bytes < 1e6)
    std::snprintf(text, sizeof text, "%.1f kB", bytes / 1e3);
  else if (bytes < 1e9)
    std::snprintf(text, sizeof text, "%.1f MB", bytes / 1e6);
  else
    std::snprintf(text, sizeof text, "%.2f GB", bytes / 1e9);
  return text;
}

std::string Duration(double seconds) {
  const auto s = static_cast<long long>(seconds + 0.5);
  char text[32];
  if (s >= 3600)
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
  else
    std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
  return text;
}

}  // namespace

void Progress::Draw(std::chrono::steady_clock::duration elapsed) {
  static constexpr int kWidth = 20;
  const auto tenths = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() / 100;
  const std::string time = Duration(static_cast<double>(tenths) / 10);
  std::string line = "\r" + program_ + ": ";
  if (!translating_.load(std::memory_order_acquire)) {
    // The dictionary's length is unknown until it ends: a moving block, with the facts known.
    const int at = static_cast<int>((tenths / 2) % (2 * (kWidth - 4)));
    const int pos = at < kWidth - 4 ? at : 2 * (kWidth - 4) - at;
    std::string bar(kWidth, ' ');
    for (int k = 0; k < 4; ++k) bar[static_cast<std::size_t>(pos + k)] = '=';
    line += "[" + bar + "] ";
    // TRANSLATORS: the entries read so far and the time since the start (as m:ss).
    line += Format(_("reading the dictionary, {0} entries, {1}"),
                   {std::to_string(entries_.load(std::memory_order_relaxed)), time});
  } else {
    const std::chrono::steady_clock::duration since(translatingSince_.load(std::memory_order_relaxed));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch() - since).count();
    const double done = static_cast<double>(inputDone_.load(std::memory_order_relaxed));
    const std::size_t size = inputSize_.load(std::memory_order_relaxed);
    const double rate = seconds > 0 ? done / seconds : 0;
    if (size != kUnknown && size > 0) {
      const double share = std::min(1.0, done / static_cast<double>(size));
      std::string bar(kWidth, ' ');
      for (int k = 0; k < static_cast<int>(share * kWidth); ++k) bar[static_cast<std::size_t>(k)] = '=';
      char percent[16];
      std::snprintf(percent, sizeof percent, "%3.0f%%", share * 100);
      line += "[" + bar + "] ";
      if (rate > 0) {
        const std::string left = Duration((static_cast<double>(size) - done) / rate);
        // TRANSLATORS: the share done, the bytes a second, the time still needed and the time
        // since the start (as m:ss).
        line += Format(_("{0}, {1}/s, {2} left, {3}"), {percent, Bytes(rate), left, time});
      } else {
        // TRANSLATORS: the share done, the bytes a second and the time since the start (as m:ss).
        line += Format(_("{0}, {1}/s, {2}"), {percent, Bytes(rate), time});
      }
    } else {
      // TRANSLATORS: the bytes done, the bytes a second and the time since the start (as m:ss).
      line += Format(_("translating, {0} done, {1}/s, {2}"), {Bytes(done), Bytes(rate), time});
    }
  }
  line += "\033[K";
  WriteError(line);
  drawn_ = true;
}

}  // namespace teochew
