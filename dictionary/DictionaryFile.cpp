#include "DictionaryFile.h"

#include <fstream>
#include <string_view>

#include "AccessReader.h"
#include "TsvDictionary.h"

namespace teochew {

DictionaryFormat DetectDictionaryFormat(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return DictionaryFormat::Access;
  char head[19] = {};
  in.read(head, sizeof head);
  if (in.gcount() < static_cast<std::streamsize>(sizeof head)) return DictionaryFormat::Tsv;
  // Every Jet and ACE database starts with its version page: 00 01 00 00 and a signature.
  const std::string_view h(head, sizeof head);
  if (h.substr(0, 4) == std::string_view("\0\1\0\0", 4) &&
      (h.substr(4, 15) == "Standard Jet DB" || h.substr(4, 15) == "Standard ACE DB"))
    return DictionaryFormat::Access;
  return DictionaryFormat::Tsv;
}

std::unique_ptr<DictionaryReader> MakeDictionaryReader(const std::filesystem::path& file) {
  if (DetectDictionaryFormat(file) == DictionaryFormat::Access)
    return std::make_unique<AccessReader>(file);
  return std::make_unique<TsvReader>(file);
}

}  // namespace teochew
