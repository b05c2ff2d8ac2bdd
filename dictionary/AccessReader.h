#pragma once

#include <filesystem>
#include <memory>

#include "ChildProcess.h"
#include "DictionaryReader.h"

namespace teochew {

// The reader over an Access database: every row of the table Data in stored order, CName and
// PName found by name without regard to case. The file is read by a separate short-lived
// process (teochew-mdb-read, beside the running executable), so that a damaged file can never
// crash or freeze the caller; failures arrive here as DictionaryError with a description that
// names the file, at the operation where Access would report them:
//   OpenDictionary  file missing, unreadable, not an Access database, damaged
//   OpenRows        no table Data; damage in its definition or first row
//   ReadEntry       column CName (looked up first) or PName missing, on the first row only
//   Advance         a read that fails on a later row, or rows missing at the end
// The reading process runs from OpenDictionary to CloseDictionary; each run starts its own and
// nothing is kept between runs. Whatever happens, it is killed and reaped by CloseDictionary,
// on a failure, or at the latest when the reader is destroyed.
class AccessReader : public DictionaryReader {
 public:
  explicit AccessReader(std::filesystem::path database);
  // `readingProgram`: the program that reads the file (a test may put another in its place).
  AccessReader(std::filesystem::path database, std::filesystem::path readingProgram,
               ChildLimits limits = {});
  ~AccessReader() override;

  void OpenDictionary() override;
  void OpenRows() override;
  bool AtEnd() override;
  Entry ReadEntry() override;
  void Advance() override;
  void CloseRows() override;
  void CloseDictionary() override;
  void ReleaseRows() noexcept override;
  // Every row is checked for UTF-8 as it arrives from the reading process.
  bool GivesCheckedText() const override { return true; }

  // teochew-mdb-read beside the running executable. Throws ExecutableNotFound when the system
  // cannot say where that is; a reader made without a program then fails at OpenDictionary.
  static std::filesystem::path DefaultReadingProgram();

 private:
  struct Impl;
  std::filesystem::path database_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace teochew
