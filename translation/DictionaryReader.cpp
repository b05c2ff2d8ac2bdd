#include "DictionaryReader.h"

#include <utility>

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

std::vector<Entry> ReadRows(DictionaryReader& reader, const std::function<bool(const Entry&)>& keep) {
  RowsGuard rows(reader);
  reader.OpenRows();
  std::vector<Entry> entries;
  // Every row is kept: room for all of them at once (with `keep`, most may be left out).
  if (!keep) entries.reserve(reader.RowCount());
  while (!reader.AtEnd()) {
    Entry entry = reader.ReadEntry();
    if (!keep || keep(entry)) entries.push_back(std::move(entry));
    reader.Advance();
  }
  reader.CloseRows();
  return entries;
}

}  // namespace teochew
