#include "Translate.h"

#include <vector>

namespace teochew {

void Translate(std::string_view source, DictionaryReader& reader, const ResultSink& sink,
               const TranslateOptions& options) {
  reader.OpenDictionary();
  // Entries are collected in row order and applied together: the result is the same as
  // applying each in turn, at a fraction of the work. An empty PName matches nothing.
  std::vector<Entry> entries = ReadEntries(reader);
  std::erase_if(entries, [](const Entry& e) { return e.pname.empty(); });
  const Text result = ApplyEntries(source, entries, options.limits);
  sink(result);
  reader.CloseDictionary();
}

}  // namespace teochew
