#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace teochew {

// A command line that does not make sense; the program exits with status 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Everything that can be read from `fd`; errors name `label`.
std::string ReadAllFrom(int fd, const std::string& label);

// The whole content of `path`, or of standard input for "-".
std::string ReadInputFile(const std::string& path);

// Writes all of `bytes` unchanged (POSIX has no text mode to undo; a Windows build switches the
// descriptor to binary mode here). Errors name `label`.
void WriteAllTo(int fd, std::string_view bytes, const std::string& label);
void WriteStandardOutput(std::string_view bytes);

// The frame of every command-line program: runs `run`, and turns what escapes it into one
// line on standard error ("program: message") and the exit status: 2 for a UsageError (with a
// hint to --help), 1 for any other failure.
int RunTool(std::string_view program, int argc, char** argv, int (*run)(int, char**));

}  // namespace teochew
