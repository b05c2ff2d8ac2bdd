// teochew-translate: translates a text file (or standard input) with a dictionary, as the
// window does with its upper pane.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <exception>
#include <filesystem>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "AtomicFile.h"
#include "DictionaryFile.h"
#include "ExecutablePath.h"
#include "Messages.h"
#include "Progress.h"
#include "TextEncoding.h"
#include "ToolSupport.h"
#include "Translate.h"
#include "teochew/Version.h"

namespace {

namespace fs = std::filesystem;
using teochew::Format;
using teochew::UsageError;

constexpr std::string_view kProgram = "teochew-translate";

constexpr std::string_view kHelp =
    N_(R"(Usage:
  teochew-translate [OPTIONS] [FILE]
  teochew-translate --help | --version

Translates the Mandarin text in FILE (standard input when FILE is missing or "-") into
Teochew wording with a dictionary, and writes the translation to standard output.
Every entry of the dictionary is applied in turn, in the dictionary's order, to the text
that the entries before it left. The bytes of the text pass through unchanged except where
an entry applies: line ends stay as they are, and no line end is added or removed.

Options:
  -d, --dictionary DICT  the dictionary: an Access database (table Data with the columns
                         PName and CName) or a TSV file, told apart by content; default:
                         Data.mdb beside this program
  -o, --output FILE      write the translation to FILE instead of standard output; FILE
                         is written under a temporary name and renamed into place only
                         when complete, so a failure leaves any earlier FILE as it was
                         (a link is followed; a device or FIFO is written directly); FILE
                         may not be the input or the dictionary
      --encoding NAME    the text's encoding (GB18030, GBK, BIG5, UTF-16 ... whatever
                         iconv knows); the translation is written in the same encoding,
                         and a character it cannot hold is an error; default: UTF-8
      --max-output BYTES stop with an error when the text, as UTF-8, would grow beyond
                         BYTES during the translation (a suffix K, M or G multiplies by
                         1024, 1024^2, 1024^3); default: 1G; longer input is not read
  -h, --help             show this help and exit
      --version          show the version and exit
  --                     treat every later argument as a file name

The input must be valid in its encoding; a leading byte-order mark is kept as it is.

Exit status: 0 on success, 1 on an error (one line on standard error: the file and what
is wrong), 2 on a usage error.
)");

// A failure that names the file it concerns; exit status 1.
class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Options {
  std::optional<std::string> dictionary;
  std::optional<std::string> output;
  std::string encoding = "UTF-8";
  std::size_t maxOutput = teochew::kDefaultMaxOutputBytes;
  std::string input = "-";
};

std::size_t ParseSize(std::string_view text) {
  std::size_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  std::string_view suffix(end, static_cast<std::size_t>(text.data() + text.size() - end));
  int shift = 0;
  if (suffix == "K" || suffix == "k") shift = 10;
  else if (suffix == "M" || suffix == "m") shift = 20;
  else if (suffix == "G" || suffix == "g") shift = 30;
  else if (!suffix.empty()) shift = -1;
  if (ec != std::errc() || shift < 0 || text.empty() || text[0] == '+' || text[0] == '-')
    throw UsageError(Format(_("--max-output needs a number of bytes, such as 1000000 or 200M; got '{0}'"), {text}));
  if (shift > 0 && value > (static_cast<std::size_t>(-1) >> shift))
    throw UsageError(Format(_("--max-output {0} is too large"), {text}));
  return value << shift;
}

Options ParseArguments(int argc, char** argv) {
  Options options;
  std::vector<std::string> operands;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (optionsEnded || arg == "-" || !arg.starts_with("-")) {
      operands.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    // --name=value or --name value; -d value.
    std::string name = arg;
    std::optional<std::string> value;
    if (const std::size_t eq = arg.find('='); arg.starts_with("--") && eq != std::string::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
    }
    auto takeValue = [&]() -> std::string {
      if (value) return *value;
      if (i + 1 >= argc) throw UsageError(Format(_("option '{0}' needs a value"), {name}));
      return argv[++i];
    };
    if (name == "-d" || name == "--dictionary") {
      options.dictionary = takeValue();
      if (options.dictionary->empty()) throw UsageError(_("--dictionary needs a file name"));
    } else if (name == "-o" || name == "--output") {
      options.output = takeValue();
      if (options.output->empty() || *options.output == "-")
        throw UsageError(_("--output needs a file name (without it, the translation goes to standard output)"));
    } else if (name == "--encoding") {
      options.encoding = takeValue();
      if (options.encoding.empty()) throw UsageError("--encoding needs an encoding name, such as GB18030");
      if (!teochew::IsKnownEncoding(options.encoding))
        throw UsageError(Format(_("unknown encoding '{0}' (see 'iconv --list')"), {options.encoding}));
    } else if (name == "--max-output") {
      options.maxOutput = ParseSize(takeValue());
    } else {
      throw UsageError(Format(_("unknown option '{0}'"), {arg}));
    }
  }
  if (operands.size() > 1) throw UsageError(Format(_("one input file at most; got {0}"), {std::to_string(operands.size())}));
  if (!operands.empty()) options.input = operands[0];
  return options;
}

std::string Label(const std::string& input) { return input == "-" ? _("standard input") : input; }

// Where the translation goes: standard output, or FILE through an AtomicFile opened before the
// input is read (so that a FILE that cannot be written is reported first).
class Output {
 public:
  explicit Output(const std::optional<std::string>& file) {
    if (file) file_.emplace(*file, /*replaceExisting=*/true);
  }
  void Write(std::string_view bytes) {
    if (file_) file_->Write(bytes);
    else teochew::WriteAllTo(STDOUT_FILENO, bytes, _("standard output"));
  }
  void Commit() {
    if (file_) file_->Commit();
  }

 private:
  std::optional<teochew::AtomicFile> file_;
};

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

int Run(int argc, char** argv) {
  // --help and --version win wherever they stand before "--".
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") break;
    if (arg == "-h" || arg == "--help") {
      teochew::WriteAllTo(STDOUT_FILENO, _(kHelp.data()), _("standard output"));
      return 0;
    }
    if (arg == "--version") {
      teochew::WriteAllTo(STDOUT_FILENO, std::string(kProgram) + " " + teochew::kVersion + "\n", _("standard output"));
      return 0;
    }
  }
  const Options options = ParseArguments(argc, argv);
  const std::string inputLabel = Label(options.input);
  const bool utf8 = teochew::IsUtf8Name(options.encoding);
  const fs::path dictionary = options.dictionary ? fs::path(*options.dictionary) : teochew::DefaultDictionaryPath();
  if (options.output) {
    if (teochew::SameRegularFile(options.input, *options.output))
      throw UsageError("--output " + *options.output + " is the input file itself; nothing written");
    if (teochew::SameRegularFile(dictionary.string(), *options.output))
      throw UsageError("--output " + *options.output + " is the dictionary itself; nothing written");
  }
  Output output(options.output);

  // The text as UTF-8, checked before the dictionary is opened. Text longer than --max-output
  // as UTF-8 cannot be translated within it: reading stops there (another encoding takes up to
  // four bytes for one byte of UTF-8).
  const std::uint64_t inputBound =
      options.maxOutput > (teochew::kNoInputBound - 4) / 4
          ? teochew::kNoInputBound
          : (utf8 ? options.maxOutput : 4 * std::uint64_t{options.maxOutput}) + kByteOrderMark.size();
  std::string source;
  try {
    source = teochew::ReadInputFile(options.input, inputBound);
  } catch (const teochew::InputTooLarge& e) {
    throw FileError(std::string(e.what()) + ", more than the translation may grow to (--max-output sets the limit)");
  }
  if (utf8) {
    if (const auto bad = teochew::FindInvalidUtf8(source))
      throw FileError(Format(_("{0}: not valid UTF-8 at byte {1}"), {inputLabel, std::to_string(*bad)}));
  } else {
    try {
      source = teochew::DecodeToUtf8(source, options.encoding);
    } catch (const teochew::EncodingError& e) {
      throw FileError(Format(_("{0}: {1}"), {inputLabel, e.what()}));
    }
  }
  // A byte-order mark is no part of the text: it is put back in front of the translation
  // whatever the dictionary says.
  const bool byteOrderMark = std::string_view(source).starts_with(kByteOrderMark);
  const std::string_view text = std::string_view(source).substr(byteOrderMark ? kByteOrderMark.size() : 0);

  const std::unique_ptr<teochew::DictionaryReader> reader = teochew::MakeDictionaryReader(dictionary);
  teochew::Progress progress{std::string(kProgram)};
  teochew::ProgressReader watched(*reader, progress);
  teochew::TranslateOptions translateOptions;
  translateOptions.limits.maxOutputBytes = options.maxOutput;
  try {
    teochew::Translate(text, watched, [&](const teochew::Text& result) {
      progress.Finish();
      if (utf8 && !byteOrderMark) {
        output.Write(result);
        output.Commit();
        return;
      }
      std::string whole = byteOrderMark ? std::string(kByteOrderMark) + result : result;
      if (!utf8) {
        try {
          whole = teochew::EncodeFromUtf8(whole, options.encoding);
        } catch (const teochew::EncodingError& e) {
          throw FileError(Format(_("{0}: {1}"), {options.output.value_or(std::string(_("standard output"))), e.what()}));
        }
      }
      output.Write(whole);
      output.Commit();
    }, translateOptions);
  } catch (const teochew::OutputTooLarge& e) {
    progress.Finish();
    throw FileError(Format(_("{0}: the translation would grow beyond {1} bytes; the dictionary multiplies the text (--max-output sets the limit)"),
                           {inputLabel, std::to_string(options.maxOutput)}));
  } catch (...) {
    progress.Finish();
    throw;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return teochew::RunTool(kProgram, argc, argv, Run); }
