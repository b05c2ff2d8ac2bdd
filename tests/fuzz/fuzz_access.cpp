// Any bytes as an Access dictionary, read the way a translation reads it: through AccessReader and
// the separate reading process beside this program. A DictionaryError that names the file and
// says what is wrong is the right answer to damage; anything else is a finding: another exception
// (uncaught, it aborts), a crash or a hang here, an error that does not say what is wrong, text
// that is not UTF-8, a fault that UndefinedBehaviorSanitizer finds in our own code in the reading
// process, or a reading process still alive or unreaped once the reader is gone.
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <random>

#include "AccessReader.h"
#include "Text.h"

namespace {

namespace fs = std::filesystem;

// Tighter than the defaults, so that inputs on which libmdb spins cost a few seconds, not fifteen.
teochew::ChildLimits Limits() {
  teochew::ChildLimits limits;
  limits.cpuTime = std::chrono::seconds(2);
  limits.memoryBytes = std::uint64_t{512} << 20;
  limits.silence = std::chrono::seconds(10);
  return limits;
}

// The reading process built with UndefinedBehaviorSanitizer, which the fuzzing build puts beside
// this program; the ordinary one where it is missing.
fs::path ReadingProgram() {
  const fs::path checked = teochew::AccessReader::DefaultReadingProgram().parent_path() / "teochew-mdb-read-checked";
  return fs::exists(checked) ? checked : teochew::AccessReader::DefaultReadingProgram();
}
// The exit code that CheckedReaderOptions.cpp gives the sanitizer.
constexpr const char* kSanitizerExit = "退出码 86";

[[noreturn]] void Finding(const char* what, const std::string& detail = {}) {
  std::fprintf(stderr, "fuzz_access: %s %s\n", what, detail.c_str());
  std::abort();
}

// One file per fuzzing process, removed when the process ends.
struct InputFile {
  fs::path path = fs::temp_directory_path() / ("teochew-fuzz-access-" + std::to_string(::getpid()) + ".mdb");
  ~InputFile() {
    std::error_code ignored;
    fs::remove(path, ignored);
  }
};

// The reading processes among this process's children, as "pid state" pairs; a zombie (Z) is one
// that nobody reaped.
std::string ReadingProcesses() {
  std::string found;
  std::error_code ec;
  for (const fs::directory_entry& task : fs::directory_iterator("/proc/self/task", ec)) {
    std::ifstream children(task.path() / "children");
    for (pid_t child; children >> child;) {
      std::ifstream stat("/proc/" + std::to_string(child) + "/stat");
      std::string line;
      std::getline(stat, line);
      // pid (comm) state ...; comm is the program's name cut to 15 bytes.
      const std::size_t open = line.find('('), close = line.rfind(')');
      if (open == std::string::npos || close == std::string::npos || close + 2 >= line.size()) continue;
      if (std::string_view(line).substr(open + 1, close - open - 1) != "teochew-mdb-rea") continue;
      found += std::to_string(child) + " " + line[close + 2] + "; ";
    }
  }
  return found;
}

void CheckText(const std::string& text, bool isNull) {
  if (isNull && !text.empty()) Finding("a null value with text:", text);
  if (teochew::FindInvalidUtf8(text)) Finding("a value that is not UTF-8:", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static InputFile input;
  {
    std::FILE* out = std::fopen(input.path.c_str(), "wb");
    if (!out || std::fwrite(data, 1, size, out) != size || std::fclose(out) != 0)
      Finding("cannot write", input.path.string());
  }
  {
    static const fs::path program = ReadingProgram();
    teochew::AccessReader reader(input.path, program, Limits());
    try {
      reader.OpenDictionary();
      reader.OpenRows();
      while (!reader.AtEnd()) {
        const teochew::Entry entry = reader.ReadEntry();
        CheckText(entry.pname, entry.pnameNull);
        CheckText(entry.cname, entry.cnameNull);
        reader.Advance();
      }
      reader.CloseRows();
      reader.ReleaseRows();
      reader.CloseDictionary();
    } catch (const teochew::DictionaryError& e) {
      reader.ReleaseRows();
      const std::string message = e.what();
      if (message.find("“" + input.path.string() + "”") == std::string::npos)
        Finding("an error that does not name the file:", message);
      // Descriptions are sentences in Chinese; a bare name after the colon says nothing.
      const std::string said = "时出错：";
      if (const std::size_t at = message.find(said); at != std::string::npos &&
          std::all_of(message.begin() + static_cast<std::ptrdiff_t>(at + said.size()), message.end(),
                      [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        Finding("an error that does not say what is wrong:", message);
      if (message.find(kSanitizerExit) != std::string::npos)
        Finding("undefined behaviour in the reading process; report in /tmp/teochew-mdb-read-checked.*:",
                message);
    }
  }
  // The reader is gone: its reading process must be dead and reaped. Other children (the
  // sanitizers' symbolizer) are not ours to judge.
  if (const std::string left = ReadingProcesses(); !left.empty())
    Finding("a reading process outlived its reader:", left);
  return 0;
}

// Blind byte changes to a valid file almost never hurt libmdb; damage where the format keeps its
// structure does. Half the mutations are libFuzzer's own, the rest aim at that structure: the
// header of a page (in a table definition: row counts, usage-map pointers, column counts), the
// table of row offsets of a data page, a pointer (row byte and 3-byte page number) to another
// page of the file, a whole page copied over another, and a file cut short.
extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
  constexpr std::size_t kPage = 4096;
  std::minstd_rand random(seed);
  const std::size_t pages = size / kPage;
  if (pages < 2 || random() % 2 == 0) return LLVMFuzzerMutate(data, size, maxSize);
  uint8_t* const page = data + (random() % pages) * kPage;
  switch (random() % 5) {
    case 0:  // page header
      for (int n = 1 + static_cast<int>(random() % 4); n > 0; --n) page[random() % 64] = static_cast<uint8_t>(random());
      break;
    case 1: {  // a row offset of a data page: flags in the top bits, the position below
      const std::size_t rows = page[12] | (page[13] << 8);
      const std::size_t slot = 14 + 2 * (random() % (std::min<std::size_t>(rows, 200) + 1));
      const auto value = static_cast<uint16_t>(random());
      page[slot] = static_cast<uint8_t>(value);
      page[slot + 1] = static_cast<uint8_t>(value >> 8);
      break;
    }
    case 2: {  // a pointer to some page, anywhere in the first part of a page
      const std::size_t at = random() % (kPage - 4);
      const std::size_t target = random() % (pages + 2);
      page[at] = static_cast<uint8_t>(random() % 4 == 0 ? 0xFF : random() % 8);
      for (int i = 0; i < 3; ++i) page[at + 1 + i] = static_cast<uint8_t>(target >> (8 * i));
      break;
    }
    case 3:  // one page over another
      std::memmove(page, data + (random() % pages) * kPage, kPage);
      break;
    default: {  // cut short, at a page boundary or anywhere
      const std::size_t cut = random() % size;
      return random() % 2 ? cut - cut % kPage : cut;
    }
  }
  return size;
}

