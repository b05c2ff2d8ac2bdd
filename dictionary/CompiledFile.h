#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "CompiledDictionary.h"
#include "DictionaryReader.h"

namespace teochew {

// The compiled dictionary in `file`, mapped from it and checked; a DictionaryError names the
// file and says what is wrong with it.
std::shared_ptr<const CompiledDictionary> OpenCompiledDictionary(const std::filesystem::path& file);

// The reader over a compiled dictionary: its entries, read back from the index (without the
// marks of null values, which a compiled dictionary does not keep).
class CompiledReader : public DictionaryReader {
 public:
  explicit CompiledReader(std::filesystem::path file);
  void OpenDictionary() override;
  void OpenRows() override { row_ = 0; }
  bool AtEnd() override { return row_ >= entries_.size(); }
  Entry ReadEntry() override;
  void Advance() override {
    if (row_ < entries_.size()) ++row_;
  }
  void CloseRows() override {}
  void CloseDictionary() override;
  bool GivesCheckedText() const override { return true; }
  std::size_t RowCount() const override { return entries_.size(); }

 private:
  std::filesystem::path file_;
  std::vector<Entry> entries_;
  std::size_t row_ = 0;
};

}  // namespace teochew
