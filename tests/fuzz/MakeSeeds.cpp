// fuzz-seeds FOLDER: writes the fuzzers' starting corpora into FOLDER/<fuzzer>/, each input made
// by our own writers, so that the fuzzers start from well-formed files and mutate from there.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "AccessWriter.h"
#include "CompiledDictionary.h"
#include "ReadProtocol.h"
#include "TsvDictionary.h"

namespace {

namespace fs = std::filesystem;
using teochew::Entry;

// Builds an entry whose two fields are both non-null. The braced forms elsewhere set the null
// flags, pname's first and cname's second.
Entry E(std::string pname, std::string cname) { return {std::move(pname), std::move(cname)}; }

struct Dictionary {
  const char* name;
  std::vector<Entry> entries;
  // The last two dictionaries use layouts that put the entries under a table Words, or a second
  // column Teochew, as their names say. This gives seeds for a dictionary without a Data table or
  // without a CName column.
  teochew::AccessLayout layout;
};

// The many dictionary has 150 rows. The memo texts exceed a short text field: longText grows in
// 11-byte steps, "长文𤰉x" being 3+3+4+1 bytes, and stops at 1210 bytes. Its first 600 bytes end just
// after "长文" (594+6), so the cut leaves valid UTF-8.
std::vector<Dictionary> Dictionaries() {
  std::vector<Entry> many;
  for (int i = 0; i < 150; ++i) many.push_back(E("词" + std::to_string(i), "𠕆" + std::to_string(i)));
  std::string longText;
  while (longText.size() < 1200) longText += "长文𤰉x";
  return {
      {"empty", {}, {}},
      {"three", {E("你好", "汝好"), {"hello", "", false, true}, E("食饭", "食糜")}, {}},
      {"nulls", {{"", "无", true, false}, {"你们", "", false, true}, E("", "空"), E("我", "我")}, {}},
      {"astral", {E("硬", "𠕆"), E("足够", "𤰉"), E("妈妈", "阿𡟓"), E("café", "咖啡")}, {}},
      {"memo", {E("长", longText), E(longText.substr(0, 600), "短"), E("说", "呾")}, {}},
      {"many", many, {}},
      {"no-data-table", {E("我们", "阮")}, {"Words", "PName", "CName"}},
      {"missing-cname", {E("我们", "阮")}, {"Data", "PName", "Teochew"}},
  };
}

// The file is written in binary so that the bytes reach disk unchanged. A failed flush throws, and
// main turns that into exit code 1.
void Write(const fs::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary);
  out << bytes;
  if (!out.flush()) throw std::runtime_error("cannot write " + file.string());
}

// Produces the frame sequence for a successful read: Opened, RowsOpened with the row count, one
// Row per entry, then End with the same count.
std::string Frames(const std::vector<Entry>& entries) {
  teochew::readprotocol::FrameWriter out;
  out.Opened();
  out.RowsOpened(entries.size());
  for (const Entry& e : entries) out.Row(e);
  out.End(entries.size());
  return out.Buffer();
}

}  // namespace

// Exits with 2 on bad usage, 1 on any exception, and 0 once every seed is written.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz-seeds FOLDER\n");
    return 2;
  }
  try {
    const fs::path root = argv[1];
    // create_directories succeeds if a folder already exists, so the tool can be rerun on the same
    // root.
    for (const char* fuzzer : {"fuzz_access", "fuzz_tsv", "fuzz_protocol", "fuzz_engine", "fuzz_compiled"})
      fs::create_directories(root / fuzzer);

    // Each dictionary is written in four forms, one for each fuzzer that reads files: Access, TSV,
    // protocol frames and compiled bytes.
    for (const Dictionary& d : Dictionaries()) {
      teochew::WriteAccessDictionary(d.entries, root / "fuzz_access" / (std::string(d.name) + ".mdb"),
                                     d.layout);
      const std::string tsv = teochew::FormatTsv(d.entries);
      Write(root / "fuzz_tsv" / (std::string(d.name) + ".tsv"), tsv);
      Write(root / "fuzz_protocol" / d.name, Frames(d.entries));
      Write(root / "fuzz_compiled" / d.name, teochew::CompiledDictionary(d.entries, true).Bytes());
    }
    // What the writers never produce but the parsers must take or refuse.
    const struct {
      const char* name;
      const char* bytes;
    } tsv[] = {
        {"crlf.tsv", "我们\t阮\r\n什么\t乜个\r\n"},
        {"bom.tsv", "\xEF\xBB\xBF我们\t阮\nlast\tline"},
        {"escapes.tsv", "a\\tb\tc\\nd\\re\\\\\n\\N\t\\\\N\n"},
        {"one-field.tsv", "我们\n"},
        {"old-mac.tsv", "我们\t阮\r什么\t乜个\r"},
        {"bad-utf8.tsv", "\xE6\x88\t\xC0\xAF\n"},
    };
    // Write takes a std::string built from a C string, so a seed here must not contain a NUL byte.
    for (const auto& t : tsv) Write(root / "fuzz_tsv" / t.name, t.bytes);

    // Failure frames follow Opened directly, before any RowsOpened. This gives the protocol fuzzer
    // a failure path to start from.
    teochew::readprotocol::FrameWriter failure;
    failure.Opened();
    failure.Failure(teochew::readprotocol::FailureKind::Damaged, "row 3");
    Write(root / "fuzz_protocol" / "failure", failure.Buffer());
    // Announces one row and then reports a missing CName column in its place.
    teochew::readprotocol::FrameWriter missing;
    missing.Opened();
    missing.RowsOpened(1);
    missing.MissingColumn("CName");
    Write(root / "fuzz_protocol" / "missing-column", missing.Buffer());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fuzz-seeds: %s\n", e.what());
    return 1;
  }
  return 0;
}
