#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "DictionaryReader.h"

namespace teochew {

enum class DictionaryFormat { Access, Tsv, Compiled };

// Tells an Access database from a TSV dictionary (and from a compiled one, which begins with
// CompiledDictionary::kMagic) by its first bytes, not by its name: a file that begins with
// 00 01 00 00 (the start of every Jet and ACE database, whether or not the
// rest of the signature survived) is Access, any other content is TSV. A file that cannot be
// read, and anything that is not a regular file (a folder, a pipe, a device), counts as Access,
// whose reader then reports what is wrong with it. An empty file has no
// bytes to go by: it is an empty TSV dictionary only when its name ends in .tsv, and otherwise
// an Access file cut short, so that an empty Data.mdb is reported rather than silently
// translating nothing.
DictionaryFormat DetectDictionaryFormat(const std::filesystem::path& file);

// A reader of the right kind for `file`, not yet opened; with `format`, as DetectDictionaryFormat
// told it already.
std::unique_ptr<DictionaryReader> MakeDictionaryReader(const std::filesystem::path& file);
std::unique_ptr<DictionaryReader> MakeDictionaryReader(const std::filesystem::path& file, DictionaryFormat format);

// Every entry of `file`, read through the same operations a translation uses, in the order a
// translation applies them. Throws what the reader throws.
std::vector<Entry> ReadDictionary(const std::filesystem::path& file);

}  // namespace teochew
