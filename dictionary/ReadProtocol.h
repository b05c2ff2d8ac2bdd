#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "Entry.h"

namespace teochew::readprotocol {

// What the reading process (teochew-mdb-read) sends its caller over a pipe of its own, never over
// stdout (libmdb prints hex dumps there on some damaged files). A run is, in this order:
//
//   Opened                      the file is an Access database and its catalog was read
//   RowsOpened(rows)            table Data and its columns were read; the rows it records
//   Row*                        every row, in stored order
//   End(count) | MissingColumn  after the last row; or, on the first row, the column not found
//
// and a Failure may take the place of any of them and ends the run. Each frame is one tag byte
// and its payload; numbers are unsigned LEB128, text is a length and UTF-8 bytes.
enum class Tag : std::uint8_t {
  Opened = 'O',
  RowsOpened = 'R',     // the number of rows the table records
  Row = 'D',            // flags (bit 0: CName null, bit 1: PName null), CName, PName
  MissingColumn = 'M',  // the column's name
  End = 'E',            // the number of rows sent
  Failure = 'X',        // a FailureKind byte and a detail text
};

enum class FailureKind : std::uint8_t {
  NotFound = 1,     // no such file
  NoPermission,     // not allowed to read it
  IsDirectory,      // a folder, not a file
  NotRegularFile,   // a device, a pipe, a socket
  NotAccess,        // not an Access database, or damaged beyond opening
  NoTable,          // no table Data
  Damaged,          // damaged where the rows are read; the detail says what
  Unsupported,      // a value that has no text form (OLE object, binary)
  Io,               // the system refused to read; the detail is its reason
};

inline constexpr FailureKind kLastFailureKind = FailureKind::Io;

// Values longer than this are refused as malformed rather than allocated.
inline constexpr std::size_t kMaxTextBytes = std::size_t{1} << 30;

struct Frame {
  Tag tag = Tag::End;
  Entry entry;                          // Row
  std::string text;                     // MissingColumn: the column; Failure: the detail
  FailureKind kind = FailureKind::Io;   // Failure
  std::uint64_t count = 0;              // RowsOpened, End
};

// Appends frames to a buffer that the writer flushes when it grows past a chunk.
class FrameWriter {
 public:
  void Opened();
  void RowsOpened(std::uint64_t rows);
  void Row(const Entry& entry);
  void MissingColumn(std::string_view column);
  void End(std::uint64_t count);
  void Failure(FailureKind kind, std::string_view detail);

  std::string& Buffer() { return buffer_; }

 private:
  void Number(std::uint64_t value);
  void Bytes(std::string_view bytes);
  std::string buffer_;
};

class MalformedFrame : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A frame whose text would pass the limit set with FrameReader::LimitText.
class TextOverLimit : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Parses frames out of the bytes fed to it so far. Next() gives nullopt while the next frame is
// still incomplete, and throws MalformedFrame on bytes that no writer produces.
class FrameReader {
 public:
  void Feed(const char* data, std::size_t size);
  std::optional<Frame> Next();
  // Bytes fed but not yet parsed.
  std::size_t Pending() const { return buffer_.size() - pos_; }

  // Bounds what the frames may hold from here on: `rowText` bytes of text in all rows together,
  // `otherText` bytes in any other frame's text. A frame is refused (TextOverLimit) as soon as
  // its lengths are read, before its text is waited for, so what is buffered stays within them.
  void LimitText(std::uint64_t rowText, std::uint64_t otherText);

 private:
  std::uint64_t rowTextLeft_ = ~std::uint64_t{0};
  std::uint64_t otherTextMax_ = kMaxTextBytes;
  std::string buffer_;
  std::size_t pos_ = 0;
};

}  // namespace teochew::readprotocol
