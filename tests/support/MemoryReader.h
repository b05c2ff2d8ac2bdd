#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "DictionaryReader.h"

namespace teochew {

// A dictionary held in memory, for tests and benchmarks. It records every operation called on
// it, and can be told to fail at the n-th call of any operation.
class MemoryReader : public DictionaryReader {
 public:
  explicit MemoryReader(std::vector<Entry> entries = {});

  // Builds entries from (pname, cname) pairs; a null pointer stands for a null value.
  static std::vector<Entry> Rows(std::initializer_list<std::pair<const char*, const char*>> rows);

  // The n-th call (counting from 1) of operation `op` ("OpenDictionary", "ReadEntry", ...)
  // throws DictionaryError with `message` instead of doing its work.
  void FailAt(std::string op, int nth = 1, std::string message = "simulated failure");

  // Operation names in call order, ReleaseRows included.
  const std::vector<std::string>& Calls() const { return calls_; }
  bool IsOpen() const { return open_; }

  void OpenDictionary() override;
  void OpenRows() override;
  bool AtEnd() override;
  Entry ReadEntry() override;
  void Advance() override;
  void CloseRows() override;
  void CloseDictionary() override;
  void ReleaseRows() noexcept override;

 private:
  void Record(const char* op);

  std::vector<Entry> entries_;
  std::size_t row_ = 0;
  bool open_ = false;
  std::vector<std::string> calls_;
  std::string failOp_;
  int failNth_ = 0;
  std::string failMessage_;
};

}  // namespace teochew
