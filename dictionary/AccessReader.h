#pragma once

#include <filesystem>
#include <memory>

#include "DictionaryReader.h"

namespace teochew {

// The reader over an Access database: every row of the table Data in stored order, CName and
// PName found by name without regard to case. The file is read by a separate short-lived
// process, so that a damaged file can never crash or freeze the caller; failures arrive here
// as DictionaryError with a description that names the file.
class AccessReader : public DictionaryReader {
 public:
  explicit AccessReader(std::filesystem::path database);
  ~AccessReader() override;

  void OpenDictionary() override;
  void OpenRows() override;
  bool AtEnd() override;
  Entry ReadEntry() override;
  void Advance() override;
  void CloseRows() override;
  void CloseDictionary() override;
  void ReleaseRows() noexcept override;

  const std::filesystem::path& Database() const { return database_; }

 private:
  struct Impl;
  std::filesystem::path database_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace teochew
