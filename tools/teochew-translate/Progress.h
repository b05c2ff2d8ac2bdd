#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>

#include "DictionaryReader.h"

namespace teochew {

// A status line on standard error while a translation runs: shown only when standard error is a
// terminal and the run has taken more than a second, and cleared before anything else is
// written there. While the text is translated it shows the share of the input done, the rate and
// the time left when the input's size is known (a file), else the bytes done and the rate. The
// translation itself is not slowed: a second thread draws the line.
class Progress {
 public:
  explicit Progress(std::string program);
  ~Progress();  // same as Finish()
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  void EntryRead() { entries_.fetch_add(1, std::memory_order_relaxed); }
  void Translating() {
    translatingSince_.store(std::chrono::steady_clock::now().time_since_epoch().count(), std::memory_order_relaxed);
    translating_.store(true, std::memory_order_release);
  }
  // The size of the input in bytes, when it is known; call before Translating().
  void InputSize(std::size_t bytes) { inputSize_.store(bytes, std::memory_order_relaxed); }
  // Bytes of input translated so far.
  void InputDone(std::size_t bytes) { inputDone_.store(bytes, std::memory_order_relaxed); }
  // Stops drawing and clears the line.
  void Finish();

 private:
  void Draw(std::chrono::steady_clock::duration elapsed);

  std::string program_;
  std::atomic<std::size_t> entries_{0};
  std::atomic<bool> translating_{false};
  std::atomic<std::chrono::steady_clock::rep> translatingSince_{0};
  static constexpr std::size_t kUnknown = static_cast<std::size_t>(-1);
  std::atomic<std::size_t> inputSize_{kUnknown};
  std::atomic<std::size_t> inputDone_{0};
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  bool drawn_ = false;
  std::thread thread_;
};

// Passes every operation on to `inner`, telling `progress` about each row.
class ProgressReader : public DictionaryReader {
 public:
  ProgressReader(DictionaryReader& inner, Progress& progress) : inner_(inner), progress_(progress) {}

  void OpenDictionary() override { inner_.OpenDictionary(); }
  void OpenRows() override { inner_.OpenRows(); }
  bool AtEnd() override { return inner_.AtEnd(); }
  Entry ReadEntry() override { return inner_.ReadEntry(); }
  void Advance() override {
    inner_.Advance();
    progress_.EntryRead();
  }
  void CloseRows() override {
    inner_.CloseRows();
    progress_.Translating();
  }
  void CloseDictionary() override { inner_.CloseDictionary(); }
  void ReleaseRows() noexcept override { inner_.ReleaseRows(); }
  bool GivesCheckedText() const override { return inner_.GivesCheckedText(); }
  std::size_t RowCount() const override { return inner_.RowCount(); }

 private:
  DictionaryReader& inner_;
  Progress& progress_;
};

}  // namespace teochew
