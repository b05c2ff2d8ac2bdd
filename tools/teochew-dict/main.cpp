// teochew-dict: makes Access dictionaries from TSV files and prints any dictionary as TSV.

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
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
#include "Messages.h"
#include "ToolSupport.h"
#include "TsvDictionary.h"
#include "teochew/Version.h"

namespace {

namespace fs = std::filesystem;
using teochew::Entry;
using teochew::UsageError;

constexpr std::string_view kHelp =
    N_(R"(Usage:
  teochew-dict build WORDS.tsv OUT.mdb [--force]
  teochew-dict dump DICT
  teochew-dict --help | --version

Commands:
  build  Reads the TSV dictionary WORDS.tsv ("-" reads standard input) and writes its
         entries, in file order, as the Access database OUT.mdb (table Data with the
         columns ID, PName and CName). The database is written under a temporary name
         beside OUT and renamed into place only when complete, so a failure never leaves
         a half-written OUT. An existing OUT is replaced only with --force.
  dump   Prints the dictionary DICT, an Access database or a TSV file (told apart by
         content, not by name), as TSV on standard output, entries in the order a
         translation reads them.

Options:
  -f, --force    let build replace an existing OUT
  -h, --help     show this help and exit
      --version  show the version and exit
  --             treat every later argument as a file name

TSV dictionaries: UTF-8, one entry a line, PName<TAB>CName, LF or CRLF line ends.
Inside a field \t \n \r and \\ stand for a tab, a line feed, a carriage return and a
backslash; a field that is exactly \N is null.

Exit status: 0 on success, 1 on an error, 2 on a usage error.
)");

void ReplaceAllIn(std::string& text, const std::string& from, const std::string& to) {
  if (from.empty()) return;
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

std::vector<Entry> ReadWords(const std::string& input) {
  if (input == "-") return teochew::ParseTsv(teochew::ReadAllFrom(STDIN_FILENO, _("standard input")), _("standard input"));
  const fs::path file = input;
  std::error_code ec;
  if (fs::is_regular_file(file, ec) && fs::file_size(file, ec) > 0 && !ec &&
      teochew::DetectDictionaryFormat(file) == teochew::DictionaryFormat::Access)
    throw std::runtime_error(teochew::Format(_("{0}: is an Access database; build reads a TSV dictionary "
                                               "(make one with 'teochew-dict dump')"), {input}));
  return teochew::ReadTsvFile(file);
}

// The temporary file being written, removed if the user interrupts the build: an interrupted
// build leaves nothing behind either. Signals are blocked while the name changes.
char gTemporary[4096];

extern "C" void RemoveTemporaryAndStop(int signal) {
  if (gTemporary[0] != '\0') ::unlink(gTemporary);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void SetTemporary(const std::string& name) {
  sigset_t all, old;
  sigfillset(&all);
  ::sigprocmask(SIG_BLOCK, &all, &old);
  if (name.size() < sizeof gTemporary)
    std::memcpy(gTemporary, name.c_str(), name.size() + 1);
  else
    gTemporary[0] = '\0';
  ::sigprocmask(SIG_SETMASK, &old, nullptr);
}

// Signals that were ignored when the program started (nohup, a background job) stay ignored.
void RemoveTemporaryOnSignals() {
  for (const int signal : kStopSignals) {
    struct sigaction current {};
    if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
    std::signal(signal, RemoveTemporaryAndStop);
  }
}

void Build(const std::string& input, const fs::path& out, bool force) {
  std::error_code ec;
  if (!force && fs::symlink_status(out, ec).type() != fs::file_type::not_found && !ec)
    throw std::runtime_error(teochew::Format(_("{0}: already exists (use --force to replace it)"), {out.string()}));
  if (input != "-" && fs::equivalent(input, out, ec))
    throw std::runtime_error(teochew::Format(_("{0}: is the input file itself"), {out.string()}));

  const std::vector<Entry> entries = ReadWords(input);
  RemoveTemporaryOnSignals();
  struct Forget {
    ~Forget() { SetTemporary(""); }
  } forget;
  teochew::WriteFileAtomically(
      out,
      [&](const fs::path& temporary) {
        // Once written, the temporary is renamed into place; removing its name after that
        // finds nothing, so it stays registered until the build is over.
        SetTemporary(temporary.string());
        try {
          teochew::WriteAccessDictionary(entries, temporary);
        } catch (const std::runtime_error& e) {
          // The user knows OUT, not the temporary name it is written under.
          std::string message = e.what();
          ReplaceAllIn(message, temporary.string(), out.string());
          throw std::runtime_error(message);
        }
      },
      force);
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
  optionsEnded = false;
  operands.clear();
  for (const std::string& a : args) {
    if (optionsEnded || a == "-" || !a.starts_with("-")) {
      operands.push_back(a);
    } else if (a == "--") {
      optionsEnded = true;
    } else if (a == "-f" || a == "--force") {
      force = true;
    } else {
      throw UsageError(teochew::Format(_("unknown option '{0}'"), {a}));
    }
  }

  if (operands.empty()) throw UsageError(_("missing command (build or dump)"));
  const std::string& command = operands[0];
  if (command == "build") {
    if (operands.size() != 3)
      throw UsageError(teochew::Format(_("build needs two files, WORDS.tsv and OUT.mdb; got {0}"),
                                       {std::to_string(operands.size() - 1)}));
    if (operands[2] == "-") throw UsageError(_("build writes a file, not standard output"));
    Build(operands[1], operands[2], force);
    return 0;
  }
  if (command == "dump") {
    if (operands.size() != 2)
      throw UsageError(teochew::Format(_("dump needs one dictionary file; got {0}"),
                                       {std::to_string(operands.size() - 1)}));
    if (force) throw UsageError(_("--force applies to build only"));
    Dump(operands[1]);
    return 0;
  }
  throw UsageError(teochew::Format(_("unknown command '{0}' (build or dump)"), {command}));
}

}  // namespace

int main(int argc, char** argv) { return teochew::RunTool("teochew-dict", argc, argv, Run); }
