#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "DictionaryReader.h"

namespace teochew {

// Our plain-text dictionary format: UTF-8 (a leading byte-order mark is ignored), one entry a
// line, PName<TAB>CName, LF or CRLF line ends; inside a field \t \n \r and \\ stand for a tab,
// a line feed, a carriage return and a backslash, and a field that is exactly \N is null.

// Parses a whole file's content; `fileName` is only used in error messages. Throws
// DictionaryError naming the file and the line on a malformed line, a bad escape or bytes
// that are not UTF-8.
std::vector<Entry> ParseTsv(std::string_view content, const std::string& fileName);
std::vector<Entry> ReadTsvFile(const std::filesystem::path& file);

// Writes entries so that ParseTsv gives them back exactly.
void WriteTsv(std::ostream& out, const std::vector<Entry>& entries);

// The reader over a TSV file: the file is read at OpenDictionary.
class TsvReader : public DictionaryReader {
 public:
  explicit TsvReader(std::filesystem::path file);
  void OpenDictionary() override;
  void OpenRows() override;
  bool AtEnd() override;
  Entry ReadEntry() override;
  void Advance() override;
  void CloseRows() override;
  void CloseDictionary() override;

 private:
  std::filesystem::path file_;
  std::vector<Entry> entries_;
  std::size_t row_ = 0;
};

}  // namespace teochew
