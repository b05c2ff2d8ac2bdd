#pragma once

#include <filesystem>
#include <memory>

#include "DictionaryReader.h"

namespace teochew {

enum class DictionaryFormat { Access, Tsv };

// Tells an Access database from a TSV dictionary by its first bytes, not by its name. A file
// that cannot be read counts as Access, whose reader then reports what is wrong with it.
DictionaryFormat DetectDictionaryFormat(const std::filesystem::path& file);

// A reader of the right kind for `file`, not yet opened.
std::unique_ptr<DictionaryReader> MakeDictionaryReader(const std::filesystem::path& file);

}  // namespace teochew
