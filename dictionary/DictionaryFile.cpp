#include "DictionaryFile.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <string>
#include <string_view>

#include "AccessReader.h"
#include "CompiledFile.h"
#include "TsvDictionary.h"

namespace teochew {

namespace {

bool NamedTsv(const std::filesystem::path& file) {
  std::string ext = file.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == ".tsv";
}

}  // namespace

DictionaryFormat DetectDictionaryFormat(const std::filesystem::path& file) {
  // Only a regular file is looked into: opening a pipe could wait for ever, and a device such
  // as /dev/zero never ends.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return DictionaryFormat::Access;
  std::ifstream in(file, std::ios::binary);
  if (!in) return DictionaryFormat::Access;
  char head[CompiledDictionary::kMagic.size()] = {};
  in.read(head, sizeof head);
  const auto got = static_cast<std::size_t>(in.gcount());
  if (got == 0 && in.eof()) return NamedTsv(file) ? DictionaryFormat::Tsv : DictionaryFormat::Access;
  if (got == 0) return DictionaryFormat::Access;  // a read error (a folder, say)
  // A shorter file that starts like a database is a database cut short.
  const std::string_view start(head, got);
  if (std::string_view("\0\1\0\0", 4).starts_with(start.substr(0, 4)))
    return DictionaryFormat::Access;
  if (CompiledDictionary::Begins(start)) return DictionaryFormat::Compiled;
  return DictionaryFormat::Tsv;
}

std::unique_ptr<DictionaryReader> MakeDictionaryReader(const std::filesystem::path& file) {
  return MakeDictionaryReader(file, DetectDictionaryFormat(file));
}

std::unique_ptr<DictionaryReader> MakeDictionaryReader(const std::filesystem::path& file, DictionaryFormat format) {
  switch (format) {
    case DictionaryFormat::Access: return std::make_unique<AccessReader>(file);
    case DictionaryFormat::Compiled: return std::make_unique<CompiledReader>(file);
    case DictionaryFormat::Tsv: break;
  }
  return std::make_unique<TsvReader>(file);
}

std::vector<Entry> ReadDictionary(const std::filesystem::path& file) {
  const auto reader = MakeDictionaryReader(file);
  reader->OpenDictionary();
  std::vector<Entry> entries = ReadRows(*reader);
  reader->CloseDictionary();
  return entries;
}

}  // namespace teochew
