#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "Entry.h"

namespace teochew {

// Names used in the file. Other names than the defaults make the broken dictionaries that tests
// need (no table Data, no column CName).
struct AccessLayout {
  std::string table = "Data";
  std::string patternColumn = "PName";
  std::string replacementColumn = "CName";
};

// Writes a new Access (Jet 4, "Access 2000") database at `file` holding one table Data with an
// autonumber ID and the columns PName and CName, one row per entry in the given order (a
// reader meets them in that order). Nulls stay null, every Unicode character is kept, a column
// becomes Memo when one of its values is longer than 255 characters. Overwrites `file`; callers
// that must not leave half a file behind write to a temporary file (WriteFileAtomically).
// Throws std::runtime_error naming the file, before touching it, for what the file cannot hold
// (text that is not UTF-8, a value over 8 million characters, names Access does not allow), and
// on an I/O failure. Access's own indexes on its catalog are not written: mdbtools and other
// readers that walk the tables read the file, Access itself may ask to repair it.
void WriteAccessDictionary(const std::vector<Entry>& entries, const std::filesystem::path& file,
                           const AccessLayout& layout = {});

// The same database as bytes, for a caller that writes them itself (through an AtomicFile);
// `file` is only named in the errors.
std::vector<std::uint8_t> AccessDictionaryBytes(const std::vector<Entry>& entries,
                                                const std::filesystem::path& file,
                                                const AccessLayout& layout = {});

}  // namespace teochew
