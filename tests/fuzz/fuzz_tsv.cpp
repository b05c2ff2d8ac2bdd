// Any bytes given to the TSV parser either fail with a DictionaryError or give entries of UTF-8
// text that write back and parse again to the same entries, whether the written lines end in LF
// or CRLF and whether a byte-order mark goes before them.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "Text.h"
#include "TsvDictionary.h"

namespace {

[[noreturn]] void Finding(const char* what) {
  std::fprintf(stderr, "fuzz_tsv: %s\n", what);
  std::abort();
}

std::string WithCrlf(const std::string& lines) {
  std::string out;
  for (char c : lines) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<teochew::Entry> entries;
  try {
    entries = teochew::ParseTsv(input, "fuzz.tsv");
  } catch (const teochew::DictionaryError& e) {
    if (std::string_view(e.what()).find("fuzz.tsv") == std::string_view::npos)
      Finding("an error that does not name the file");
    return 0;
  }
  for (const teochew::Entry& e : entries) {
    if (teochew::FindInvalidUtf8(e.pname) || teochew::FindInvalidUtf8(e.cname))
      Finding("a value that is not UTF-8");
    if ((e.pnameNull && !e.pname.empty()) || (e.cnameNull && !e.cname.empty()))
      Finding("a null value with text");
  }
  const std::string written = teochew::FormatTsv(entries);
  if (teochew::ParseTsv(written, "again.tsv") != entries) Finding("LF lines parse differently");
  if (teochew::ParseTsv(WithCrlf(written), "crlf.tsv") != entries) Finding("CRLF lines parse differently");
  const std::string bom = "\xEF\xBB\xBF";
  if (written.rfind(bom, 0) != 0 && teochew::ParseTsv(bom + written, "bom.tsv") != entries)
    Finding("a byte-order mark changes the entries");
  return 0;
}
