#pragma once

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "DictionaryReader.h"

namespace teochew {

// Our plain-text dictionary format: UTF-8 (a leading byte-order mark is ignored), one entry a
// line, PName<TAB>CName, LF or CRLF line ends (the last line may lack one; nothing after the
// final line end is an entry); inside a field \t \n \r and \\ stand for a tab, a line feed, a
// carriage return and a backslash, and a field that is exactly \N is null. A raw carriage
// return anywhere but right before a line end is an error, so a file saved with old Mac line
// ends is reported instead of being read as one long line.

// Parses a whole file's content; `fileName` is only used in error messages. Throws
// DictionaryError naming the file and the line (and the column or byte) on a line without
// exactly two fields, a bad escape or bytes that are not UTF-8.
std::vector<Entry> ParseTsv(std::string_view content, const std::string& fileName);

// A TSV file longer than the bound it was read with.
class DictionaryTooLarge : public DictionaryError {
 public:
  using DictionaryError::DictionaryError;
};

// Reads and parses a TSV file; a file that cannot be read is a DictionaryError naming it and
// the reason. Reading stops as soon as the file passes `maxBytes` (DictionaryTooLarge), so
// that a device that never ends (/dev/urandom) ends too.
std::vector<Entry> ReadTsvFile(const std::filesystem::path& file,
                               std::uint64_t maxBytes = ~std::uint64_t{0});

// Formats entries so that ParseTsv gives them back exactly: null as \N, an empty value as an
// empty field, tab, line feed, carriage return and backslash escaped (so a value that is
// literally \N comes out as \\N). Every line ends in LF. No byte-order mark is written, except
// before a first pattern that itself begins with U+FEFF, which would otherwise be taken for one.
std::string FormatTsv(const std::vector<Entry>& entries);
void WriteTsv(std::ostream& out, const std::vector<Entry>& entries);

// The reader over a TSV file: the file is read and every line checked at OpenDictionary; each
// entry is made from its line when it is read, so that the file's text is all that is held.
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
  // Every line is checked for UTF-8 as the file is read.
  bool GivesCheckedText() const override { return true; }
  std::size_t RowCount() const override { return rows_; }

 private:
  std::filesystem::path file_;
  std::string content_;
  std::size_t rows_ = 0;
  std::size_t row_ = 0;
  std::size_t pos_ = 0;  // where the current row's line starts
  std::size_t next_ = 0;  // where the next one starts, once the current one has been read
};

}  // namespace teochew
