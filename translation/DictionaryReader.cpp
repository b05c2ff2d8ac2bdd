#include "DictionaryReader.h"

namespace teochew {

namespace {

// Releases the row cursor however the walk ends.
class RowsGuard {
 public:
  explicit RowsGuard(DictionaryReader& reader) : reader_(reader) {}
  ~RowsGuard() { reader_.ReleaseRows(); }
  RowsGuard(const RowsGuard&) = delete;
  RowsGuard& operator=(const RowsGuard&) = delete;

 private:
  DictionaryReader& reader_;
};

}  // namespace

std::vector<Entry> ReadEntries(DictionaryReader& reader) {
  RowsGuard rows(reader);
  reader.OpenRows();
  std::vector<Entry> entries;
  while (!reader.AtEnd()) {
    entries.push_back(reader.ReadEntry());
    reader.Advance();
  }
  reader.CloseRows();
  return entries;
}

}  // namespace teochew
