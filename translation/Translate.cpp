#include "Translate.h"

#include <vector>

namespace teochew {

namespace {

// Releases the row cursor however the run ends.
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

namespace {

// The entries of the open dictionary, the rows opened and closed.
std::vector<Entry> WalkRows(DictionaryReader& reader) {
  RowsGuard rows(reader);
  reader.OpenRows();
  std::vector<Entry> entries;
  while (!reader.AtEnd()) {
    Entry entry = reader.ReadEntry();
    if (!entry.pname.empty()) entries.push_back(std::move(entry));
    reader.Advance();
  }
  reader.CloseRows();
  return entries;
}

}  // namespace

std::vector<Entry> ReadEntries(DictionaryReader& reader) {
  reader.OpenDictionary();
  std::vector<Entry> entries = WalkRows(reader);
  reader.CloseDictionary();
  return entries;
}

void Translate(std::string_view source, DictionaryReader& reader, const ResultSink& sink,
               const TranslateOptions& options) {
  reader.OpenDictionary();
  Text result;
  {
    // Entries are collected in row order and applied together: the result is the same as
    // applying each in turn, at a fraction of the work.
    const std::vector<Entry> entries = WalkRows(reader);
    result = ApplyEntries(source, entries, options.limits);
  }
  sink(result);
  reader.CloseDictionary();
}

}  // namespace teochew
