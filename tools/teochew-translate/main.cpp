// teochew-translate: translates a text file (or standard input) with a dictionary, as the
// window does with its upper pane.

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "AtomicFile.h"
#include "CompiledFile.h"
#include "DictionaryFile.h"
#include "ExecutablePath.h"
#include "File.h"
#include "Heap.h"
#include "Messages.h"
#include "Progress.h"
#include "StreamTranslator.h"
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
                         PName and CName), a TSV file, or a dictionary compiled from
                         either by 'teochew-dict compile' (which starts at once), told
                         apart by content; default: Data.mdb beside this program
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

The input must be valid in its encoding; a leading byte-order mark is kept as it is. The
text is read, translated and written a part at a time, so a long text or a pipe needs no
more memory than a short one; a failure far into the text leaves on standard output what
was written before it (with -o, nothing).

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
  const std::uint64_t value = teochew::ParseByteCount(text, "--max-output");
  if (value > static_cast<std::size_t>(-1))
    throw UsageError(Format(_("{0} {1} is too large"), {"--max-output", text}));
  return static_cast<std::size_t>(value);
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
      if (options.encoding.empty()) throw UsageError(_("--encoding needs an encoding name, such as GB18030"));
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

// Where the translation goes, in parts as it is made: standard output, or the file of -o through
// an AtomicFile, opened before the input is read (so that a file that cannot be written is
// reported first) and put in place only at Commit, so that a failure leaves the target as it
// was. The one place that knows how output is written.
class OutputSink {
 public:
  explicit OutputSink(const std::optional<std::string>& file)
      : label_(file ? *file : std::string(_("standard output"))) {
    if (file) file_.emplace(*file, /*replaceExisting=*/true);
  }
  void Write(std::string_view bytes) {
    if (file_) file_->Write(bytes);
    else teochew::WriteStandardOutput(bytes);
  }
  void Commit() {
    if (file_) file_->Commit();
  }
  const std::string& Label() const { return label_; }

 private:
  std::string label_;
  std::optional<teochew::AtomicFile> file_;
};

// The input file (or standard input), read a part at a time.
class Input {
 public:
  explicit Input(const std::string& path) : label_(Label(path)) {
    if (path == "-") {
      file_ = teochew::File::Standard(teochew::StandardStream::Input);
    } else if (const int err = file_.OpenForReading(path)) {
      throw FileError(Format(_("{0}: cannot open: {1}"), {path, std::strerror(err)}));
    }
    teochew::FileStatus st;
    if (file_.Status(st) == 0) {
      if (st.kind == teochew::FileKind::Directory) throw FileError(Format(_("{0}: is a directory"), {path}));
      if (st.kind == teochew::FileKind::Regular) size_ = static_cast<std::size_t>(st.size);
    }
  }
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  // Reads what is there, up to `buffer.size()` bytes; 0 at the end.
  std::size_t Read(std::string& buffer) {
    if (given_ < pending_.size()) {
      const std::size_t n = std::min(buffer.size(), pending_.size() - given_);
      std::copy_n(pending_.data() + given_, n, buffer.data());
      given_ += n;
      return n;
    }
    return ReadFile(buffer);
  }
  // Reads from the file itself, up to `buffer.size()` bytes; 0 at the end.
  std::size_t ReadFile(std::string& buffer) {
    std::size_t n = 0;
    if (const int err = file_.Read(buffer.data(), buffer.size(), n))
      throw FileError(Format(_("{0}: cannot read: {1}"), {label_, std::strerror(err)}));
    return n;
  }
  // A file of at most `most` bytes is read whole here, so that the text is known before the
  // dictionary is read (a short text needs only the entries that can change it); Read gives it out
  // again, to a caller that could not use it so. Nothing for a pipe or a longer file. The bytes
  // stay held here: the view is good for as long as this Input is.
  std::optional<std::string_view> ReadShortFile(std::size_t most) {
    if (!size_ || *size_ > most) return std::nullopt;
    std::string part(std::size_t{1} << 16, '\0');
    while (pending_.size() <= most) {
      const std::size_t n = ReadFile(part);
      if (n == 0) return std::string_view(pending_);
      pending_.append(part, 0, n);
    }
    return std::nullopt;  // it grew meanwhile: what was read is given out all the same
  }
  // Whether more can be read at once, without waiting.
  bool Ready() const {
    return given_ < pending_.size() || file_.InputReady();
  }
  std::optional<std::size_t> Size() const { return size_; }
  const std::string& Name() const { return label_; }

 private:
  std::string label_;
  teochew::File file_;
  std::optional<std::size_t> size_;
  std::string pending_;  // read ahead by ReadShortFile, given out first
  std::size_t given_ = 0;
};


// The input is read a part at a time and translated in stretches that end where a character of no
// pattern starts, as soon as a window's worth is held, or as soon as the input has nothing more
// to give at once (so that a pipe's output flows before its input ends); the translation is
// written as it is made. A stretch with no place to cut is held whole until one comes.
// The input passed --max-output before it was all read.
struct TextTooLong {};

constexpr std::size_t kReadBytes = std::size_t{1} << 20;
constexpr std::size_t kWindowBytes = std::size_t{2} << 20;

// A whole input read and decoded before the dictionary: its text, as UTF-8, and its bytes.
struct ReadAhead {
  std::string text;
  std::size_t bytes = 0;
};

// With `readAhead`, the input is all there already: its text is not read nor checked again.
void TranslateStream(Input& input, std::optional<ReadAhead> readAhead, const std::string& encoding,
                     teochew::StreamTranslator& stream, std::size_t maxOutput, teochew::Progress& progress,
                     OutputSink& sink) {
  teochew::InputDecoder decoder(encoding);
  teochew::OutputEncoder encoder(encoding);
  const bool utf8Output = teochew::IsUtf8Name(encoding);
  std::string part;  // made when the input is read here, not for a text read ahead
  std::string held;  // text read and not yet translated, as UTF-8
  // Room for all a window can hold at once, or for the whole of a shorter file, taken once: as
  // it grew by doubling, each step wrote a copy into fresh memory.
  if (!readAhead && input.Size()) held.reserve(std::min(*input.Size(), kWindowBytes + kReadBytes) + 4);
  std::size_t searched = 0;  // held holds no place to cut before this
  bool markDecided = false;
  std::string encoded;
  std::size_t readBytes = 0;

  const auto write = [&](std::string_view utf8, bool last) {
    if (utf8Output) {
      sink.Write(utf8);
      return;
    }
    encoded.clear();
    try {
      encoder.Feed(utf8, last, encoded);
    } catch (const teochew::EncodingError& e) {
      throw FileError(Format(_("{0}: {1}"), {sink.Label(), e.what()}));
    }
    sink.Write(encoded);
  };
  const auto translate = [&](std::size_t end, bool last) {
    stream.Translate(std::string_view(held).substr(0, end), [&](std::string_view part) { write(part, false); });
    if (last) write({}, true);
    held.erase(0, end);
    searched = held.size();
    progress.InputDone(readBytes);
  };

  for (;;) {
    std::size_t n = 0;
    bool last = true;
    if (readAhead) {
      held = std::move(readAhead->text);
      readBytes = readAhead->bytes;
      readAhead.reset();
    } else {
      if (part.empty()) part.resize(kReadBytes);
      n = input.Read(part);
      last = n == 0;
      readBytes += n;
      try {
        decoder.Feed(std::string_view(part).substr(0, n), last, held);
      } catch (const teochew::EncodingError& e) {
        throw FileError(Format(_("{0}: {1}"), {input.Name(), e.what()}));
      }
    }
    // A byte-order mark is no part of the text: it is put back in front of the translation
    // whatever the dictionary says.
    if (!markDecided && (held.size() >= teochew::kUtf8ByteOrderMark.size() || last)) {
      markDecided = true;
      if (std::string_view(held).starts_with(teochew::kUtf8ByteOrderMark)) {
        write(teochew::kUtf8ByteOrderMark, false);
        held.erase(0, teochew::kUtf8ByteOrderMark.size());
      }
    }
    // Text longer than the limit is refused before it is read any further.
    if (held.size() > maxOutput - std::min(stream.InputBytes(), maxOutput))
      throw TextTooLong();
    if (last) {
      translate(held.size(), true);
      return;
    }
    if (!markDecided || (held.size() < kWindowBytes && (n == part.size() || input.Ready()))) continue;
    const std::size_t cut = stream.LastCut(held, searched);
    if (cut != 0)
      translate(cut, false);
    else
      searched = held.size();
  }
}

int Run(int argc, char** argv) {
  // --help and --version win wherever they stand before "--".
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") break;
    if (arg == "-h" || arg == "--help") {
      teochew::WriteStandardOutput(_(kHelp.data()));
      return 0;
    }
    if (arg == "--version") {
      teochew::WriteStandardOutput(std::string(kProgram) + " " + teochew::kVersion + "\n");
      return 0;
    }
  }
  const Options options = ParseArguments(argc, argv);
  // The dictionary's index and the translated runs take tens of megabytes at once.
  teochew::PrepareHeapForLargeTables(std::size_t{256} << 20);
  const fs::path dictionary = options.dictionary ? fs::path(*options.dictionary) : teochew::DefaultDictionaryPath();
  if (options.output) {
    if (teochew::SameRegularFile(options.input, *options.output))
      throw UsageError(Format(_("--output {0} is the input file itself; nothing written"), {*options.output}));
    if (teochew::SameRegularFile(dictionary.string(), *options.output))
      throw UsageError(Format(_("--output {0} is the dictionary itself; nothing written"), {*options.output}));
  }
  Input input(options.input);
  OutputSink sink(options.output);

  // A short file's text, as UTF-8, when it is known before the dictionary is read. A fault in it
  // is left for the translation to report, in its place.
  std::optional<ReadAhead> shortText;
  if (const std::optional<std::string_view> bytes = input.ReadShortFile(std::size_t{1} << 20)) {
    try {
      ReadAhead whole;
      teochew::InputDecoder(options.encoding).Feed(*bytes, true, whole.text);
      whole.bytes = bytes->size();
      shortText = std::move(whole);
    } catch (const teochew::EncodingError&) {
    }
  }

  const teochew::DictionaryFormat format = teochew::DetectDictionaryFormat(dictionary);
  const bool compiled = format == teochew::DictionaryFormat::Compiled;
  const std::unique_ptr<teochew::DictionaryReader> reader =
      compiled ? nullptr : teochew::MakeDictionaryReader(dictionary, format);
  teochew::Progress progress{std::string(kProgram)};
  try {
    {
      teochew::ApplyLimits limits;
      limits.maxOutputBytes = options.maxOutput;
      std::unique_ptr<teochew::StreamTranslator> translator;
      if (compiled) {
        translator = std::make_unique<teochew::StreamTranslator>(teochew::OpenCompiledDictionary(dictionary), limits);
      } else {
        // The entries go as soon as the translator is made: the memory they took is then taken
        // again by the translation.
        std::vector<teochew::Entry> entries;
        {
          teochew::ProgressReader watched(*reader, progress);
          entries = shortText ? teochew::ReadEntriesFor(watched, shortText->text) : teochew::ReadEntries(watched);
        }
        translator = std::make_unique<teochew::StreamTranslator>(entries, limits);
      }
      teochew::StreamTranslator& stream = *translator;
      if (input.Size()) progress.InputSize(*input.Size());
      progress.Translating();
      TranslateStream(input, std::move(shortText), options.encoding, stream, options.maxOutput, progress, sink);
      progress.Finish();
      sink.Commit();
    }
  } catch (const TextTooLong&) {
    progress.Finish();
    throw FileError(Format(_("{0}: the text is longer than {1} bytes (--max-output sets the limit)"),
                           {input.Name(), std::to_string(options.maxOutput)}));
  } catch (const teochew::OutputTooLarge&) {
    progress.Finish();
    throw FileError(Format(_("{0}: the translation would grow beyond {1} bytes; the dictionary multiplies the text (--max-output sets the limit)"),
                           {input.Name(), std::to_string(options.maxOutput)}));
  } catch (...) {
    progress.Finish();
    throw;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return teochew::RunTool(kProgram, argc, argv, Run); }
