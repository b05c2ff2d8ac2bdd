// teochew-dict: makes Access dictionaries from TSV files, prints any dictionary as TSV, and
// checks and orders dictionaries for sequential substitution.

#include <cctype>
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
#include "CompiledDictionary.h"
#include "DictionaryCheck.h"
#include "DictionaryFile.h"
#include "DictionaryOrder.h"
#include "FileName.h"
#include "Messages.h"
#include "ToolSupport.h"
#include "TsvDictionary.h"
#include "teochew/Version.h"

namespace {

namespace fs = std::filesystem;
using teochew::Entry;
using teochew::UsageError;

// Marked with N_ and translated only when printed by _(kHelp.data()) in Run. data() can be passed
// as a C string because the view covers a whole literal. Keep this text in step with the command
// checks in Run.
constexpr std::string_view kHelp =
    N_(R"(Usage:
  teochew-dict build WORDS.tsv OUT.mdb [--force] [--max-input BYTES]
  teochew-dict dump DICT
  teochew-dict check DICT
  teochew-dict order IN OUT [--force]
  teochew-dict compile IN OUT [--force]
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
  check  Reads the dictionary DICT (Access or TSV) and prints one line per finding,
         DICT:ROW: KIND: explanation, naming the other row involved. ROW counts entries
         from 1 in the order a translation applies them (the order dump prints). Kinds:
           shadowed   an earlier entry's PName occurs inside this PName and rewrites it
                      first, so this entry cannot match it as written
           duplicate  the same PName as an earlier row, which has already replaced it
           no-op      PName equals CName, or PName is empty
           rewrites   this PName occurs in an earlier entry's CName, so this entry
                      changes what that one wrote (often meant, sometimes not)
           cycle      entries whose replacements hold one another's PNames in a loop
                      that grows the text
           result     this PName, translated alone by the whole dictionary, does not
                      give this CName
         Exit status 0 when there is no shadowed, duplicate or cycle finding, 1 when there
         is one (or on an error).
  order  Writes the entries of IN ("-" reads a TSV dictionary from standard input) to OUT
         in an order where no entry is shadowed by an earlier one: an entry moves before
         every earlier entry whose PName occurs in its own, all else keeps its relative
         order, nothing is dropped. OUT is an Access database when its name ends in .mdb or
         .accdb, a TSV file otherwise ("-" writes TSV to standard output); it is written
         under a temporary name and renamed into place when complete, and an existing OUT
         (IN itself included) is replaced only with --force. Says on standard error how
         many entries moved.
  compile
         Builds the index that a translation builds from the entries of IN (Access, TSV,
         or "-" for a TSV dictionary on standard input) before it starts, and writes it
         to OUT, which teochew-translate -d and the commands here take as they take IN:
         a translation with it starts at once, however large the dictionary. OUT is written and replaced as by build. It is read on machines of
         the same byte order, by versions of teochew that read its format (another one
         says so: compile IN again); it keeps the entries' wordings but not which of
         them were null.

Options:
  -f, --force    let build, order and compile replace an existing OUT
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
)");

// Unless raised with --max-input: far beyond any dictionary, well short of the memory a
// machine has.
constexpr std::uint64_t kDefaultMaxInput = std::uint64_t{256} << 20;

// Input for build only. "-" is parsed as TSV from standard input under the label "standard input";
// a named file goes to ReadTsvFile. Both use the same byte bound.
std::vector<Entry> ReadWords(const std::string& input, std::uint64_t maxInput) {
  if (input == "-")
    return teochew::ParseTsv(teochew::ReadStandardInput(maxInput),
                             _("standard input"));
  const fs::path file = input;
  std::error_code ec;
  // The format is sniffed only for a non-empty regular file. is_regular_file and file_size share
  // ec, and file_size returns a huge value on error, so the !ec test after it is needed. On any
  // error the sniff is skipped and ReadTsvFile reports the problem.
  if (fs::is_regular_file(file, ec) && fs::file_size(file, ec) > 0 && !ec &&
      teochew::DetectDictionaryFormat(file) == teochew::DictionaryFormat::Access)
    throw std::runtime_error(teochew::Format(
        _("{0}: is an Access database; build reads a TSV dictionary (make one with 'teochew-dict dump')"),
        {input}));
  return teochew::ReadTsvFile(file, maxInput);
}

void Build(const std::string& input, const fs::path& out, bool force, std::uint64_t maxInput) {
  // Refused before anything is opened: with --force, AtomicFile would replace the very file about
  // to be read. Because device and inode are compared, a hard link or a "-" input redirected from
  // OUT is caught too.
  if (teochew::SameRegularFile(input, out.string()))
    throw UsageError(teochew::Format(_("{0}: is the input file itself; nothing written"), {out.string()}));
  try {
    // Opened first: a target that cannot be written is reported before the input is read.
    teochew::AtomicFile file(out, force);
    std::vector<Entry> entries;
    // Both size errors keep their what() text and gain a hint at --max-input. They become plain
    // runtime errors, which give exit status 1.
    try {
      entries = ReadWords(input, maxInput);
    } catch (const teochew::InputTooLarge& e) {
      throw std::runtime_error(teochew::Format(_("{0} (--max-input raises the limit)"), {e.what()}));
    } catch (const teochew::DictionaryTooLarge& e) {
      throw std::runtime_error(teochew::Format(_("{0} (--max-input raises the limit)"), {e.what()}));
    }
    // The whole database is built in memory from the entries in file order. An exception here or
    // in Write leaves Commit uncalled.
    const std::vector<std::uint8_t> bytes = teochew::AccessDictionaryBytes(entries, out);
    file.Write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    file.Commit();
  } catch (const teochew::TargetExists&) {
    throw std::runtime_error(
        teochew::Format(_("{0}: already exists (use --force to replace it)"), {teochew::FileNameText(out)}));
  }
}

// Reads the whole dictionary through the same operations a translation uses, so that what
// dump prints is exactly what the translator would apply.
void Dump(const fs::path& file) {
  // ReadDictionary tells Access from TSV by content, and FormatTsv renders the entries in the
  // order they were read.
  const std::vector<Entry> entries = teochew::ReadDictionary(file);
  // Nothing is printed unless the whole dictionary was read.
  teochew::WriteStandardOutput(teochew::FormatTsv(entries));
}

// Prints every finding about DICT; 1 when one of them is a fault.
int Check(const std::string& file) {
  // Findings are printed whether or not any of them is a fault; the exit code is decided only
  // after all output is written.
  const std::vector<Entry> entries = teochew::ReadDictionary(file);
  const std::vector<teochew::Finding> findings = teochew::CheckDictionary(entries);
  // Written a megabyte at a time: a dictionary can have a finding for every row.
  std::string out;
  for (const teochew::Finding& f : findings) {
    out += teochew::FormatFinding(file, f, &teochew::Tr);
    out += '\n';
    // Example: many findings are written in 1 MiB chunks, then the remainder. An empty list writes
    // an empty string.
    if (out.size() >= (std::size_t{1} << 20)) {
      teochew::WriteStandardOutput(out);
      out.clear();
    }
  }
  teochew::WriteStandardOutput(out);
  // This 1 is returned from Run and passes through RunTool unchanged, so a fault and an error
  // share exit status 1.
  return teochew::HasFault(findings) ? 1 : 0;
}

bool NamesAccessFile(const fs::path& file) {
  std::string ext = file.extension().string();
  // The extension is compared without regard to case, so OUT.MDB and out.Accdb both pick Access.
  // No extension, or any other one, gives TSV.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".mdb" || ext == ".accdb";
}

// Writes OUT whole or not at all, as build does: an Access database or a TSV file by its name.
void WriteDictionaryFile(const std::vector<Entry>& entries, const fs::path& out, bool force) {
  // Used only by Order for a named OUT. The format follows OUT's name, not IN's, so ordering an
  // .mdb into out.tsv also converts it.
  try {
    teochew::AtomicFile file(out, force);
    if (NamesAccessFile(out)) {
      const std::vector<std::uint8_t> bytes = teochew::AccessDictionaryBytes(entries, out);
      file.Write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    } else {
      file.Write(teochew::FormatTsv(entries));
    }
    file.Commit();
  } catch (const teochew::TargetExists&) {
    throw std::runtime_error(
        teochew::Format(_("{0}: already exists (use --force to replace it)"), {teochew::FileNameText(out)}));
  }
}

// Same sequence as Build: same-file check, then open OUT, then read, then write and commit. IN may
// be Access or TSV here. Run refuses --max-input for compile, so standard input is bounded by
// kDefaultMaxInput.
void Compile(const std::string& input, const fs::path& out, bool force) {
  if (teochew::SameRegularFile(input, out.string()))
    throw UsageError(teochew::Format(_("{0}: is the input file itself; nothing written"), {out.string()}));
  try {
    teochew::AtomicFile file(out, force);
    const std::vector<Entry> entries =
        input == "-" ? teochew::ParseTsv(teochew::ReadStandardInput(kDefaultMaxInput), _("standard input"))
                     : teochew::ReadDictionary(input);
    // The compiled bytes are written whole before Commit; any exception before Commit skips it.
    file.Write(teochew::CompiledDictionary(entries, /*translateRuns=*/true).Bytes());
    file.Commit();
  } catch (const teochew::TargetExists&) {
    throw std::runtime_error(
        teochew::Format(_("{0}: already exists (use --force to replace it)"), {teochew::FileNameText(out)}));
  }
}

void Order(const std::string& input, const std::string& output, bool force) {
  // With a named OUT and no --force, an existing OUT is refused before IN is read. symlink_status
  // treats a dangling link or any file type as existing. On a stat error ec is set, no error is
  // thrown here, and WriteDictionaryFile's AtomicFile decides.
  if (output != "-") {
    std::error_code ec;
    if (!force && fs::symlink_status(output, ec).type() != fs::file_type::not_found && !ec)
      throw std::runtime_error(teochew::Format(_("{0}: already exists (use --force to replace it)"), {output}));
  }
  const std::vector<Entry> entries =
      input == "-" ? teochew::ParseTsv(teochew::ReadStandardInput(kDefaultMaxInput), _("standard input"))
                   : teochew::ReadDictionary(input);
  // OrderDictionary yields indexes into entries plus a moved count. Per the usage text, IN [a, ab]
  // has ab shadowed by a, so ab comes first.
  const teochew::DictionaryOrder order = teochew::OrderDictionary(entries);
  std::vector<Entry> ordered;
  ordered.reserve(entries.size());
  // Copied rather than moved, so entries keeps its size for the report below.
  for (const std::size_t i : order.order) ordered.push_back(entries[i]);
  // Only order writes TSV to standard output. There is no same-file check here, so IN is replaced
  // only through --force, as the usage text says.
  if (output == "-")
    teochew::WriteStandardOutput(teochew::FormatTsv(ordered));
  else
    WriteDictionaryFile(ordered, output, force);
  // Goes to standard error, and only after OUT was written, so it never mixes into TSV written to
  // standard output.
  const std::string report =
      "teochew-dict: " +
      teochew::Format(_("moved {0} of {1} entries"), {std::to_string(order.moved), std::to_string(entries.size())}) +
      "\n";
  teochew::WriteStandardError(report);
}

// Arguments are scanned twice. The first pass looks only for --help and --version before "--", so
// these win even beside an unknown option or a bad --max-input value. For example, "teochew-dict
// --bogus --help" prints help and exits 0.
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
      teochew::WriteStandardOutput(_(kHelp.data()));
      return 0;
    } else if (a == "--version") {
      teochew::WriteStandardOutput(std::string("teochew-dict ") + teochew::kVersion + "\n");
      return 0;
    }
  }
  // Reset because the first pass may have filled operands and set optionsEnded.
  optionsEnded = false;
  operands.clear();
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // A lone "-" is an operand naming standard input or output. Everything after "--" is an
    // operand too, so a file named -f is given as "-- -f".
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
      else throw UsageError(teochew::Format(_("option '{0}' needs a value"), {"--max-input"}));
      maxInput = teochew::ParseByteCount(value, "--max-input");
      maxInputGiven = true;
    } else {
      throw UsageError(teochew::Format(_("unknown option '{0}'"), {a}));
    }
  }

  // operands[0] is the command. Options may stand before or after it, since both passes collect
  // them from all arguments.
  if (operands.empty()) throw UsageError(_("missing command (build, dump, check, order or compile)"));
  const std::string& command = operands[0];
  if (command == "build") {
    if (operands.size() != 3)
      throw UsageError(teochew::Format(_("build needs two files, WORDS.tsv and OUT.mdb; got {0}"),
                                       {std::to_string(operands.size() - 1)}));
    // build and compile refuse "-" as OUT because they write through AtomicFile to a named path;
    // order alone can write TSV to standard output.
    if (operands[2] == "-") throw UsageError(_("build writes a file, not standard output"));
    Build(operands[1], operands[2], force, maxInput);
    return 0;
  }
  if (command == "dump") {
    if (operands.size() != 2)
      throw UsageError(teochew::Format(_("dump needs one dictionary file; got {0}"),
                                       {std::to_string(operands.size() - 1)}));
    // An option a command does not use is an error, not ignored: dump and check accept neither
    // option, and order takes --force but not --max-input.
    if (force) throw UsageError(_("--force applies to build, order and compile only"));
    if (maxInputGiven) throw UsageError(_("--max-input applies to build only"));
    Dump(operands[1]);
    return 0;
  }
  if (command == "check") {
    if (operands.size() != 2)
      throw UsageError(teochew::Format(_("check needs one dictionary file; got {0}"), {std::to_string(operands.size() - 1)}));
    if (force) throw UsageError(_("--force applies to build, order and compile only"));
    if (maxInputGiven) throw UsageError(_("--max-input applies to build only"));
    return Check(operands[1]);
  }
  if (command == "order") {
    if (operands.size() != 3)
      throw UsageError(teochew::Format(_("order needs two files, IN and OUT; got {0}"), {std::to_string(operands.size() - 1)}));
    if (maxInputGiven) throw UsageError(_("--max-input applies to build only"));
    Order(operands[1], operands[2], force);
    return 0;
  }
  if (command == "compile") {
    if (operands.size() != 3)
      throw UsageError(teochew::Format(_("compile needs two files, IN and OUT; got {0}"), {std::to_string(operands.size() - 1)}));
    if (operands[2] == "-") throw UsageError(_("compile writes a file, not standard output"));
    if (maxInputGiven) throw UsageError(_("--max-input applies to build only"));
    Compile(operands[1], operands[2], force);
    return 0;
  }
  // Reached only when operands[0] matched no command; names such as "Build" are unknown because
  // comparison is case-sensitive.
  throw UsageError(teochew::Format(_("unknown command '{0}' (build, dump, check, order or compile)"), {command}));
}

}  // namespace

// RunTool maps what Run throws to one line on standard error and exit status 2 or 1; Run's own
// return value passes through as the exit status.
int main(int argc, char** argv) { return teochew::RunTool("teochew-dict", argc, argv, Run); }
