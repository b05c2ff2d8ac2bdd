#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace teochew {

// A command line that does not make sense; the program exits with status 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Input longer than the bound its reader was given: "LABEL: longer than N bytes"; the program
// adds which option raises the bound.
class InputTooLarge : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr std::uint64_t kNoInputBound = ~std::uint64_t{0};

// Everything that can be read from standard input; errors name it. Reading stops as soon as
// more than `maxBytes` have arrived (InputTooLarge), so an endless input such as /dev/zero ends
// too.
std::string ReadStandardInput(std::uint64_t maxBytes = kNoInputBound);

// A number of bytes as options take it: digits with an optional suffix K, M or G (1024,
// 1024^2, 1024^3). A UsageError naming `option` otherwise.
std::uint64_t ParseByteCount(std::string_view text, std::string_view option);

// Whether the output file `output` is the regular file `input` ("-": standard input) under
// any name: the same device and inode. Files that are not there, and anything that is not a
// regular file (a terminal, /dev/null), are never the same.
bool SameRegularFile(const std::string& input, const std::string& output);

// Write all of `bytes` unchanged to standard output or standard error; errors name the stream.
void WriteStandardOutput(std::string_view bytes);
void WriteStandardError(std::string_view bytes);

// The frame of every command-line program: runs `run`, and turns what escapes it into one
// line on standard error ("program: message") and the exit status: 2 for a UsageError (with a
// hint to --help), 1 for any other failure. A stopping signal removes the temporary file of an
// output being written, and a file-size limit is an error, not a silent death.
int RunTool(std::string_view program, int argc, char** argv, int (*run)(int, char**));

}  // namespace teochew
