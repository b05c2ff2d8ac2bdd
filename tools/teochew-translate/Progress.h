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
// written there. The translation itself is not slowed: a second thread draws the line.
class Progress {
 public:
  explicit Progress(std::string program);
  ~Progress();  // same as Finish()
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  void EntryRead() { entries_.fetch_add(1, std::memory_order_relaxed); }
  void Translating() { translating_.store(true, std::memory_order_relaxed); }
  // Stops drawing and clears the line.
  void Finish();

 private:
  void Draw(std::chrono::steady_clock::duration elapsed);

  std::string program_;
  std::atomic<std::size_t> entries_{0};
  std::atomic<bool> translating_{false};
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

 private:
  DictionaryReader& inner_;
  Progress& progress_;
};

}  // namespace teochew
