#include "TsvDictionary.h"

namespace teochew {

// Placeholder until the TSV format lands.
std::vector<Entry> ParseTsv(std::string_view, const std::string& fileName) {
  throw DictionaryError(fileName + ": TSV not supported yet");
}
std::vector<Entry> ReadTsvFile(const std::filesystem::path& file) { return ParseTsv("", file.string()); }
void WriteTsv(std::ostream&, const std::vector<Entry>&) {}

TsvReader::TsvReader(std::filesystem::path file) : file_(std::move(file)) {}
void TsvReader::OpenDictionary() { entries_ = ReadTsvFile(file_); }
void TsvReader::OpenRows() { row_ = 0; }
bool TsvReader::AtEnd() { return row_ >= entries_.size(); }
Entry TsvReader::ReadEntry() { return entries_.at(row_); }
void TsvReader::Advance() { ++row_; }
void TsvReader::CloseRows() {}
void TsvReader::CloseDictionary() { entries_.clear(); }

}  // namespace teochew
