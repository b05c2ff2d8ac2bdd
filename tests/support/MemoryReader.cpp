/*
 * Replays a fixed list of entries through the reader calls: OpenRows resets the row cursor,
 * Advance moves it, and AtEnd and ReadEntry read it. Every call but ReleaseRows goes through
 * Record, which logs its name and throws when the operation set by FailAt reaches its chosen
 * count.
 */
#include "MemoryReader.h"

#include <algorithm>
#include <utility>

namespace teochew {

MemoryReader::MemoryReader(std::vector<Entry> entries) : entries_(std::move(entries)) {}

std::vector<Entry> MemoryReader::Rows(
    std::initializer_list<std::pair<const char*, const char*>> rows) {
  std::vector<Entry> out;
  for (const auto& [p, c] : rows) {
    Entry e;
    e.pnameNull = p == nullptr;
    e.cnameNull = c == nullptr;
    if (p) e.pname = p;
    if (c) e.cname = c;
    out.push_back(std::move(e));
  }
  return out;
}

void MemoryReader::FailAt(std::string op, int nth, std::string message) {
  failOp_ = std::move(op);
  failNth_ = nth;
  failMessage_ = std::move(message);
}

// The count includes the call just logged, so nth 1 fails the first call, and the failing call
// still appears in Calls.
void MemoryReader::Record(const char* op) {
  calls_.emplace_back(op);
  if (failOp_ == op &&
      std::count(calls_.begin(), calls_.end(), failOp_) == static_cast<long>(failNth_))
    throw DictionaryError(failMessage_);
}

void MemoryReader::OpenDictionary() {
  Record("OpenDictionary");
  open_ = true;
}

void MemoryReader::OpenRows() {
  Record("OpenRows");
  row_ = 0;
}

bool MemoryReader::AtEnd() {
  Record("AtEnd");
  return row_ >= entries_.size();
}

// Reading past the last entry throws std::out_of_range from at.
Entry MemoryReader::ReadEntry() {
  Record("ReadEntry");
  return entries_.at(row_);
}

void MemoryReader::Advance() {
  Record("Advance");
  ++row_;
}

void MemoryReader::CloseRows() { Record("CloseRows"); }

void MemoryReader::CloseDictionary() {
  Record("CloseDictionary");
  open_ = false;
}

// Logged directly rather than through Record, so a FailAt on it can never make this noexcept call
// throw.
void MemoryReader::ReleaseRows() noexcept { calls_.emplace_back("ReleaseRows"); }

}  // namespace teochew
