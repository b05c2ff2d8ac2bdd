#include "AccessReader.h"

namespace teochew {

// Placeholder until the reading process lands.
struct AccessReader::Impl {};

AccessReader::AccessReader(std::filesystem::path database) : database_(std::move(database)) {}
AccessReader::~AccessReader() = default;

void AccessReader::OpenDictionary() {
  throw DictionaryError(database_.string() + ": 尚不支持读取 Access 数据库");
}
void AccessReader::OpenRows() {}
bool AccessReader::AtEnd() { return true; }
Entry AccessReader::ReadEntry() { return {}; }
void AccessReader::Advance() {}
void AccessReader::CloseRows() {}
void AccessReader::CloseDictionary() {}
void AccessReader::ReleaseRows() noexcept {}

}  // namespace teochew
