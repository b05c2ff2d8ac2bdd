#pragma once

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
// Throws std::runtime_error naming the file on an I/O failure.
void WriteAccessDictionary(const std::vector<Entry>& entries, const std::filesystem::path& file,
                           const AccessLayout& layout = {});

}  // namespace teochew
