// teochew-dict: makes Access dictionaries from TSV files and prints any dictionary as TSV.

#include <unistd.h>

#include <cstdint>
#include <exception>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "AccessWriter.h"
#include "AtomicFile.h"
#include "DictionaryFile.h"
#include "ToolSupport.h"
#include "TsvDictionary.h"
#include "teochew/Version.h"

namespace {

namespace fs = std::filesystem;
using teochew::Entry;
using teochew::UsageError;

constexpr std::string_view kHelp =
    R"(Usage:
  teochew-dict build WORDS.tsv OUT.mdb [--force] [--max-input BYTES]
  teochew-dict dump DICT
  teochew-dict --help | --version

Commands:
  build  Reads the TSV dictionary WORDS.tsv ("-" reads standard input) and writes its
         entries, in file order, as the Access database OUT.mdb (table Data with the
         columns ID, PName and CName). The database is written under a temporary name
         beside OUT and renamed into place only when complete, so a failure never leaves
         a half-written OUT. An existing OUT is replaced only with --force; a link is
         followed and the file it points to replaced, and what is not a regular file (a
         device, a FIFO) is written as it is.
  dump   Prints the dictionary DICT, an Access database or a TSV file (told apart by
         content, not by name), as TSV on standard output, entries in the order a
         translation reads them.

Options:
  -f, --force    let build replace an existing OUT
      --max-input BYTES
                 stop build with an error when WORDS.tsv is longer than BYTES (a suffix
                 K, M or G multiplies by 1024, 1024^2, 1024^3); default: 256M
  -h, --help     show this help and exit
      --version  show the version and exit
  --             treat every later argument as a file name

TSV dictionaries: UTF-8, one entry a line, PName<TAB>CName, LF or CRLF line ends.
Inside a field \t \n \r and \\ stand for a tab, a line feed, a carriage return and a
backslash; a field that is exactly \N is null.

Exit status: 0 on success, 1 on an error, 2 on a usage error.
)";

// Unless raised with --max-input: far beyond any dictionary, well short of the memory a
// machine has.
constexpr std::uint64_t kDefaultMaxInput = std::uint64_t{256} << 20;

std::vector<Entry> ReadWords(const std::string& input, std::uint64_t maxInput) {
  if (input == "-")
    return teochew::ParseTsv(teochew::ReadAllFrom(STDIN_FILENO, "standard input", maxInput),
                             "standard input");
  const fs::path file = input;
  std::error_code ec;
  if (fs::is_regular_file(file, ec) && fs::file_size(file, ec) > 0 && !ec &&
      teochew::DetectDictionaryFormat(file) == teochew::DictionaryFormat::Access)
    throw std::runtime_error(input +
                             ": is an Access database; build reads a TSV dictionary "
                             "(make one with 'teochew-dict dump')");
  return teochew::ReadTsvFile(file, maxInput);
}

void Build(const std::string& input, const fs::path& out, bool force, std::uint64_t maxInput) {
  if (teochew::SameRegularFile(input, out.string()))
    throw UsageError(out.string() + ": is the input file itself; nothing written");
  try {
    // Opened first: a target that cannot be written is reported before the input is read.
    teochew::AtomicFile file(out, force);
    std::vector<Entry> entries;
    try {
      entries = ReadWords(input, maxInput);
    } catch (const teochew::InputTooLarge& e) {
      throw std::runtime_error(std::string(e.what()) + " (--max-input raises the limit)");
    } catch (const teochew::DictionaryTooLarge& e) {
      throw std::runtime_error(std::string(e.what()) + " (--max-input raises the limit)");
    }
    const std::vector<std::uint8_t> bytes = teochew::AccessDictionaryBytes(entries, out);
    file.Write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    file.Commit();
  } catch (const teochew::TargetExists& e) {
    throw std::runtime_error(std::string(e.what()) + " (use --force to replace it)");
  }
}

// Reads the whole dictionary through the same operations a translation uses, so that what
// dump prints is exactly what the translator would apply.
void Dump(const fs::path& file) {
  const auto reader = teochew::MakeDictionaryReader(file);
  std::vector<Entry> entries;
  reader->OpenDictionary();
  try {
    reader->OpenRows();
    while (!reader->AtEnd()) {
      entries.push_back(reader->ReadEntry());
      reader->Advance();
    }
    reader->CloseRows();
  } catch (...) {
    reader->ReleaseRows();
    throw;
  }
  reader->ReleaseRows();
  reader->CloseDictionary();
  // Nothing is printed unless the whole dictionary was read.
  teochew::WriteStandardOutput(teochew::FormatTsv(entries));
}

int Run(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  bool force = false;
  std::uint64_t maxInput = kDefaultMaxInput;
  bool maxInputGiven = false;
  bool optionsEnded = false;
  std::vector<std::string> operands;
  for (const std::string& a : args) {
    if (optionsEnded) {
      operands.push_back(a);
    } else if (a == "--") {
      optionsEnded = true;
    } else if (a == "-h" || a == "--help") {
      teochew::WriteStandardOutput(kHelp);
      return 0;
    } else if (a == "--version") {
      teochew::WriteStandardOutput(std::string("teochew-dict ") + teochew::kVersion + "\n");
      return 0;
    }
  }
  optionsEnded = false;
  operands.clear();
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (optionsEnded || a == "-" || !a.starts_with("-")) {
      operands.push_back(a);
    } else if (a == "--") {
      optionsEnded = true;
    } else if (a == "-f" || a == "--force") {
      force = true;
    } else if (a == "--max-input" || a.starts_with("--max-input=")) {
      std::string value;
      if (a != "--max-input") value = a.substr(a.find('=') + 1);
      else if (i + 1 < args.size()) value = args[++i];
      else throw UsageError("option '--max-input' needs a value");
      maxInput = teochew::ParseByteCount(value, "--max-input");
      maxInputGiven = true;
    } else {
      throw UsageError("unknown option '" + a + "'");
    }
  }

  if (operands.empty()) throw UsageError("missing command (build or dump)");
  const std::string& command = operands[0];
  if (command == "build") {
    if (operands.size() != 3)
      throw UsageError("build needs two files, WORDS.tsv and OUT.mdb; got " +
                       std::to_string(operands.size() - 1));
    if (operands[2] == "-") throw UsageError("build writes a file, not standard output");
    Build(operands[1], operands[2], force, maxInput);
    return 0;
  }
  if (command == "dump") {
    if (operands.size() != 2)
      throw UsageError("dump needs one dictionary file; got " +
                       std::to_string(operands.size() - 1));
    if (force) throw UsageError("--force applies to build only");
    if (maxInputGiven) throw UsageError("--max-input applies to build only");
    Dump(operands[1]);
    return 0;
  }
  throw UsageError("unknown command '" + command + "' (build or dump)");
}

}  // namespace

int main(int argc, char** argv) { return teochew::RunTool("teochew-dict", argc, argv, Run); }
