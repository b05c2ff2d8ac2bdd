/*
 * Encodes and decodes the frames of the read protocol. FrameWriter appends tag bytes, LEB128
 * numbers and length-prefixed bytes to one string. FrameReader collects fed bytes and parses one
 * frame at a time from a saved position through a Cursor. That position moves only once a whole
 * frame has been read, so an incomplete frame is parsed again from its tag after more bytes
 * arrive.
 */
#include "ReadProtocol.h"

namespace teochew::readprotocol {

// Seven bits per byte, low bits first, with the high bit set while more follow. For example, 300
// gives 0xAC then 0x02, and 0 gives the single byte 0x00 because the loop body runs once.
void FrameWriter::Number(std::uint64_t value) {
  do {
    auto byte = static_cast<unsigned char>(value & 0x7f);
    value >>= 7;
    if (value != 0) byte |= 0x80;
    buffer_.push_back(static_cast<char>(byte));
  } while (value != 0);
}

void FrameWriter::Bytes(std::string_view bytes) {
  Number(bytes.size());
  buffer_.append(bytes);
}

void FrameWriter::Opened() { buffer_.push_back(static_cast<char>(Tag::Opened)); }
void FrameWriter::RowsOpened(std::uint64_t rows) {
  buffer_.push_back(static_cast<char>(Tag::RowsOpened));
  Number(rows);
}

void FrameWriter::Row(const Entry& entry) {
  buffer_.push_back(static_cast<char>(Tag::Row));
  // Bit 0 marks CName null and bit 1 PName null; CName's text is then written before PName's.
  buffer_.push_back(static_cast<char>((entry.cnameNull ? 1 : 0) | (entry.pnameNull ? 2 : 0)));
  Bytes(entry.cname);
  Bytes(entry.pname);
}

void FrameWriter::MissingColumn(std::string_view column) {
  buffer_.push_back(static_cast<char>(Tag::MissingColumn));
  Bytes(column);
}

void FrameWriter::End(std::uint64_t count) {
  buffer_.push_back(static_cast<char>(Tag::End));
  Number(count);
}

void FrameWriter::Failure(FailureKind kind, std::string_view detail) {
  buffer_.push_back(static_cast<char>(Tag::Failure));
  buffer_.push_back(static_cast<char>(kind));
  Bytes(detail);
}

void FrameReader::Feed(const char* data, std::size_t size) {
  // Drop what has been parsed once it is the larger part, so the buffer stays small and the
  // copying stays linear in the bytes received.
  if (pos_ > 0 && pos_ >= buffer_.size() / 2) {
    buffer_.erase(0, pos_);
    pos_ = 0;
  }
  buffer_.append(data, size);
}

namespace {

// Reads from `pos` within `bytes`; false when the bytes run out first.
class Cursor {
 public:
  Cursor(std::string_view bytes, std::size_t pos) : bytes_(bytes), pos_(pos) {}

  bool Byte(unsigned char& out) {
    if (pos_ >= bytes_.size()) return false;
    out = static_cast<unsigned char>(bytes_[pos_++]);
    return true;
  }

  bool Number(std::uint64_t& out) {
    out = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      unsigned char byte;
      if (!Byte(byte)) return false;
      // At shift 63 only bit 0 still fits in 64 bits, so any of bits 1 to 6 would overflow.
      if (shift == 63 && (byte & 0x7e) != 0) throw MalformedFrame("number out of range");
      out |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
      if ((byte & 0x80) == 0) return true;
    }
    // Reached when a tenth byte still has its continuation bit set.
    throw MalformedFrame("number too long");
  }

  // Text of at most `limit` bytes.
  bool Text(std::string& out, std::uint64_t limit) {
    std::uint64_t size;
    if (!Number(size)) return false;
    // A length is judged as soon as it is read, before its bytes have arrived, so an oversized
    // frame is never buffered in full.
    if (size > kMaxTextBytes) throw MalformedFrame("value too long");
    if (size > limit) throw TextOverLimit("text beyond the limit");
    if (bytes_.size() - pos_ < size) return false;
    out.assign(bytes_.substr(pos_, size));
    pos_ += size;
    return true;
  }

  std::size_t Pos() const { return pos_; }

 private:
  std::string_view bytes_;
  std::size_t pos_;
};

}  // namespace

std::optional<Frame> FrameReader::Next() {
  // Parsing starts at the saved position; on nullopt pos_ stays where it was.
  Cursor in(buffer_, pos_);
  unsigned char tag;
  if (!in.Byte(tag)) return std::nullopt;
  Frame frame;
  frame.tag = static_cast<Tag>(tag);
  switch (frame.tag) {
    case Tag::Opened:
      break;
    case Tag::RowsOpened:
      if (!in.Number(frame.count)) return std::nullopt;
      break;
    case Tag::Row: {
      unsigned char flags;
      if (!in.Byte(flags)) return std::nullopt;
      if (flags > 3) throw MalformedFrame("bad row flags");
      frame.entry.cnameNull = (flags & 1) != 0;
      frame.entry.pnameNull = (flags & 2) != 0;
      if (!in.Text(frame.entry.cname, rowTextLeft_) ||
          !in.Text(frame.entry.pname, rowTextLeft_ - frame.entry.cname.size()))
        return std::nullopt;
      // Charged only once the whole row has been read, so a row parsed again after more bytes
      // arrive is not counted twice.
      rowTextLeft_ -= frame.entry.cname.size() + frame.entry.pname.size();
      if ((frame.entry.cnameNull && !frame.entry.cname.empty()) ||
          (frame.entry.pnameNull && !frame.entry.pname.empty()))
        throw MalformedFrame("null value with text");
      break;
    }
    case Tag::MissingColumn:
      if (!in.Text(frame.text, otherTextMax_)) return std::nullopt;
      break;
    case Tag::End:
      if (!in.Number(frame.count)) return std::nullopt;
      break;
    case Tag::Failure: {
      unsigned char kind;
      if (!in.Byte(kind)) return std::nullopt;
      // Kind 0 and anything after Io are refused.
      if (kind < 1 || kind > static_cast<unsigned char>(kLastFailureKind))
        throw MalformedFrame("unknown failure kind");
      frame.kind = static_cast<FailureKind>(kind);
      if (!in.Text(frame.text, otherTextMax_)) return std::nullopt;
      break;
    }
    default:
      throw MalformedFrame("unknown frame");
  }
  pos_ = in.Pos();
  return frame;
}

void FrameReader::LimitText(std::uint64_t rowText, std::uint64_t otherText) {
  rowTextLeft_ = rowText;
  otherTextMax_ = otherText;
}

}  // namespace teochew::readprotocol
