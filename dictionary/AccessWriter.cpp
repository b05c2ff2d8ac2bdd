#include "AccessWriter.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "FileName.h"
#include "Messages.h"
#include "Text.h"

// Layout of a Jet 4 ("Access 2000") database, as far as this writer uses it.
//
// The file is a sequence of 4096-byte pages. Page 0 describes the database, page 1 is the
// database-wide page map Access keeps, page 2 is the table definition (TDEF) of the catalog
// MSysObjects, pages 3 to 5 those of the other system tables Access expects. Every table has a
// TDEF page, data pages that hold its rows (from the end of the page towards its start, with a
// table of row offsets after the page header), and two page usage maps: the pages it owns and the
// pages with free room. A usage map is a row on a map page: either a bitmap of 512 pages after a
// start page (type 0), or the numbers of up to 17 bitmap pages (type 1) that each cover 32,736
// pages. Readers walk a table through its usage map in page order, and each page's rows in row
// order, so rows are written in the order given onto ascending pages.
//
// Long values (Memo, OLE) sit in the row when short (flag 0x80), else on LVAL pages: in one LVAL
// row (flag 0x40) or in a chain of LVAL rows each starting with the page and row of the next
// (flag 0x00). LVAL pages belong to a column and are listed in that column's own usage map.
//
// Text is UTF-16LE, as Access stores it; characters beyond U+FFFF become surrogate pairs.

namespace teochew {

namespace {

constexpr std::size_t kPageSize = 4096;
constexpr std::size_t kDataHeaderSize = 14;  // type, 1, free space, owner, 4 unknown, row count
constexpr std::size_t kMaxRowBytes = kPageSize - kDataHeaderSize - 2;
constexpr std::size_t kMaxRowsPerPage = 255;  // a page/row pointer keeps the row in one byte
constexpr std::size_t kInlineLongValueMax = 1024;  // longer values go to LVAL pages
constexpr std::size_t kLongValueChunk = kMaxRowBytes - 4;
// The length of a long value has 24 bits in the field readers decode (libmdb, mdb-reader).
constexpr std::uint32_t kMaxLongValueBytes = 0x00ffffff;
constexpr std::size_t kTextColumnBytes = 510;              // Text(255) in UTF-16
constexpr std::size_t kMapBitmapBytes = 64;                // type 0 map: 512 pages
constexpr std::size_t kMapRowSize = 1 + 4 + kMapBitmapBytes;
constexpr std::size_t kMapPagePointers = (kMapRowSize - 1) / 4;  // type 1 map: 17 bitmap pages
constexpr std::size_t kPagesPerBitmapPage = (kPageSize - 4) * 8;
constexpr std::size_t kMaxPages = std::size_t{1} << 19;  // 2 GiB, the limit of the format
constexpr std::uint32_t kTdefUnknown = 0x0659;             // constant Access puts in every TDEF
constexpr std::uint16_t kGeneralSortOrder = 0x0409;

enum ColumnType : std::uint8_t {
  kBoolean = 0x01,
  kByte = 0x02,
  kInteger = 0x03,
  kLong = 0x04,
  kDateTime = 0x08,
  kBinary = 0x09,
  kTextType = 0x0a,
  kOle = 0x0b,
  kMemo = 0x0c,
};

enum ColumnFlags : std::uint8_t {
  kFixedLength = 0x01,
  kNullable = 0x02,
  kAutoNumber = 0x04,
  kSystemColumn = 0x10,
  kReplicationColumn = 0x20,
};

[[noreturn]] void Fail(const std::filesystem::path& file, const std::string& what) {
  throw std::runtime_error(Format(_("{0}: {1}"), {FileNameText(file), what}));
}

void Put16(std::uint8_t* at, std::uint16_t v) {
  at[0] = static_cast<std::uint8_t>(v);
  at[1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(std::uint8_t* at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void Append16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v & 0xff));
  out.push_back(static_cast<char>(v >> 8));
}
void Append32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
void AppendDouble(std::string& out, double d) {
  std::uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((bits >> (8 * i)) & 0xff));
}

// UTF-16 code units of well-formed UTF-8.
std::u16string ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto [decoded, length] = DecodeCharacter(utf8, i);
    char32_t c = decoded;
    i += length;
    if (c >= 0x10000) {
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xd800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xdc00 + (c & 0x3ff)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

std::string Utf16Bytes(const std::u16string& units) {
  std::string out;
  out.reserve(units.size() * 2);
  for (char16_t u : units) Append16(out, u);
  return out;
}

// A value as Jet 4 stores text. Plain UTF-16LE, except that readers take a value starting with
// the bytes FF FE for "compressed unicode"; a value that starts with U+FEFF is therefore written
// in that form (marker, then each character as one byte when its high byte is zero, else as two
// bytes, a zero byte switching between the two). Returns nullopt for the rare value that form
// cannot hold (it starts with U+FEFF and holds a character whose low byte is zero).
std::optional<std::string> EncodeJetText(std::string_view utf8) {
  const std::u16string units = ToUtf16(utf8);
  if (units.empty() || units.front() != 0xfeff) return Utf16Bytes(units);
  std::string out = "\xff\xfe";
  bool compressed = true;
  for (char16_t u : units) {
    const auto low = static_cast<std::uint8_t>(u & 0xff);
    const auto high = static_cast<std::uint8_t>(u >> 8);
    if (low == 0) return std::nullopt;
    const bool one = high == 0;
    if (one != compressed) {
      out.push_back('\0');
      compressed = one;
    }
    out.push_back(static_cast<char>(low));
    if (!one) out.push_back(static_cast<char>(high));
  }
  return out;
}

// Days since 1899-12-30, the Access date.
double AccessNow() {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
  return 25569.0 + static_cast<double>(seconds) / 86400.0;
}

void Rc4(const std::uint8_t* key, std::size_t keyLength, std::uint8_t* data, std::size_t n) {
  std::array<std::uint8_t, 256> s;
  for (int i = 0; i < 256; ++i) s[i] = static_cast<std::uint8_t>(i);
  for (int i = 0, j = 0; i < 256; ++i) {
    j = (j + s[i] + key[i % keyLength]) & 0xff;
    std::swap(s[i], s[j]);
  }
  for (std::size_t k = 0, i = 0, j = 0; k < n; ++k) {
    i = (i + 1) & 0xff;
    j = (j + s[i]) & 0xff;
    std::swap(s[i], s[j]);
    data[k] ^= s[(s[i] + s[j]) & 0xff];
  }
}

struct Column {
  std::string name;  // UTF-8
  std::uint8_t type;
  std::uint8_t flags;
  std::uint16_t length;  // bytes; 0 for long values
  std::uint16_t sortOrder = kGeneralSortOrder;
  // Filled in by Table.
  std::uint16_t number = 0;
  std::uint16_t fixedOffset = 0;
  std::uint16_t varIndex = 0;
  bool IsFixed() const { return flags & kFixedLength; }
  bool IsLong() const { return type == kMemo || type == kOle; }
};

// One value of a row: absent for null, else the stored bytes (the exact width for fixed
// columns, the encoded text or the long value's data for the others).
using Value = std::optional<std::string>;

// The whole file, built in memory and written in one go.
class PageFile {
 public:
  explicit PageFile(const std::filesystem::path& file) : file_(file) {}

  std::uint32_t AddPage() {
    if (bytes_.size() / kPageSize >= kMaxPages)
      Fail(file_, _("the dictionary is too large for an Access file (2 GB at most)"));
    bytes_.resize(bytes_.size() + kPageSize, 0);
    return static_cast<std::uint32_t>(bytes_.size() / kPageSize - 1);
  }
  std::uint8_t* Page(std::uint32_t page) { return bytes_.data() + std::size_t{page} * kPageSize; }
  std::uint32_t PageCount() const { return static_cast<std::uint32_t>(bytes_.size() / kPageSize); }
  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
  const std::filesystem::path& File() const { return file_; }

  // A new page of rows (type 1), owned by `owner`: a TDEF page number, or the tag LVAL.
  std::uint32_t AddRowPage(std::uint32_t owner) {
    const std::uint32_t page = AddPage();
    std::uint8_t* p = Page(page);
    p[0] = 0x01;
    p[1] = 0x01;
    Put32(p + 4, owner);
    Put16(p + 2, static_cast<std::uint16_t>(kPageSize - kDataHeaderSize));
    return page;
  }

  static std::size_t RowCount(const std::uint8_t* p) { return p[12] | (p[13] << 8); }
  static std::size_t RowsStart(const std::uint8_t* p) {
    const std::size_t n = RowCount(p);
    return n == 0 ? kPageSize : ((p[kDataHeaderSize + 2 * (n - 1)] |
                                  (p[kDataHeaderSize + 2 * (n - 1) + 1] << 8)) &
                                 0x1fff);
  }
  bool Fits(std::uint32_t page, std::size_t rowSize) {
    const std::uint8_t* p = Page(page);
    const std::size_t n = RowCount(p);
    return n < kMaxRowsPerPage && RowsStart(p) >= kDataHeaderSize + 2 * (n + 1) + rowSize;
  }
  // Places a row (which must fit) and returns its number on the page.
  std::uint8_t AddRow(std::uint32_t page, std::string_view row) {
    std::uint8_t* p = Page(page);
    const std::size_t n = RowCount(p);
    const std::size_t start = RowsStart(p) - row.size();
    std::memcpy(p + start, row.data(), row.size());
    Put16(p + kDataHeaderSize + 2 * n, static_cast<std::uint16_t>(start));
    Put16(p + 12, static_cast<std::uint16_t>(n + 1));
    Put16(p + 2, static_cast<std::uint16_t>(start - kDataHeaderSize - 2 * (n + 1)));
    return static_cast<std::uint8_t>(n);
  }
  std::uint8_t* RowAt(std::uint32_t page, std::uint8_t row) {
    std::uint8_t* p = Page(page);
    return p + (p[kDataHeaderSize + 2 * row] | ((p[kDataHeaderSize + 2 * row + 1] & 0x1f) << 8));
  }

 private:
  std::filesystem::path file_;
  std::vector<std::uint8_t> bytes_;
};

std::uint32_t PageRow(std::uint32_t page, std::uint8_t row) { return (page << 8) | row; }

// Rows of fixed size reserved on the map page, filled in once the pages are known.
class UsageMaps {
 public:
  UsageMaps(PageFile& file, std::uint32_t mapPage) : file_(file), mapPage_(mapPage) {}

  std::uint32_t Reserve() {
    const std::string empty(kMapRowSize, '\0');
    return PageRow(mapPage_, file_.AddRow(mapPage_, empty));
  }

  void Fill(std::uint32_t pageRow, const std::vector<std::uint32_t>& pages) {
    std::uint8_t* row = file_.RowAt(pageRow >> 8, static_cast<std::uint8_t>(pageRow & 0xff));
    if (pages.empty()) return;  // type 0, from page 0, nothing set
    const std::uint32_t first = pages.front();
    if (pages.back() - first < kMapBitmapBytes * 8) {
      row[0] = 0x00;
      Put32(row + 1, first);
      for (std::uint32_t page : pages) row[5 + (page - first) / 8] |= 1u << ((page - first) % 8);
      return;
    }
    row[0] = 0x01;
    std::array<std::uint32_t, kMapPagePointers> bitmapPages{};
    for (std::uint32_t page : pages) {
      const std::size_t index = page / kPagesPerBitmapPage;
      if (index >= kMapPagePointers)
        Fail(file_.File(), _("the dictionary is too large for an Access file (2 GB at most)"));
      if (bitmapPages[index] == 0) {
        bitmapPages[index] = file_.AddPage();
        std::uint8_t* bitmap = file_.Page(bitmapPages[index]);
        bitmap[0] = 0x05;
        bitmap[1] = 0x01;
        row = file_.RowAt(pageRow >> 8, static_cast<std::uint8_t>(pageRow & 0xff));
        Put32(row + 1 + 4 * index, bitmapPages[index]);
      }
      const std::size_t bit = page % kPagesPerBitmapPage;
      file_.Page(bitmapPages[index])[4 + bit / 8] |= static_cast<std::uint8_t>(1u << (bit % 8));
    }
  }

 private:
  PageFile& file_;
  std::uint32_t mapPage_;
};

// One table: its definition page, rows added in order, long values on LVAL pages.
class Table {
 public:
  Table(PageFile& file, UsageMaps& maps, std::uint32_t tdefPage, std::string name,
        std::vector<Column> columns, bool system)
      : file_(file), maps_(maps), name_(std::move(name)), columns_(std::move(columns)),
        system_(system), tdefPage_(tdefPage) {
    std::uint16_t fixedOffset = 0;
    std::uint16_t varIndex = 0;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      Column& c = columns_[i];
      c.number = static_cast<std::uint16_t>(i);
      if (c.IsFixed()) {
        c.fixedOffset = fixedOffset;
        c.varIndex = varIndex;  // Access records the variable columns before a fixed one
        if (c.type != kBoolean) fixedOffset = static_cast<std::uint16_t>(fixedOffset + c.length);
      } else {
        c.varIndex = varIndex++;
      }
    }
    fixedSize_ = fixedOffset;
    varCount_ = varIndex;
    usedMap_ = maps_.Reserve();
    freeMap_ = maps_.Reserve();
    for (const Column& c : columns_)
      if (c.IsLong()) longColumns_.push_back({c.number, maps_.Reserve(), maps_.Reserve(), 0, {}});
  }

  std::uint32_t DefinitionPage() const { return tdefPage_; }

  // `values` holds one value per column, in column order.
  void AddRow(const std::vector<Value>& values) {
    std::string row;
    Append16(row, static_cast<std::uint16_t>(columns_.size()));
    row.append(fixedSize_, '\0');
    std::vector<std::uint16_t> offsets(varCount_, 0);
    std::string nullMask((columns_.size() + 7) / 8, '\0');
    for (const Column& c : columns_) {
      const Value& v = values[c.number];
      if (v) nullMask[c.number / 8] = static_cast<char>(nullMask[c.number / 8] | (1 << (c.number % 8)));
      if (c.IsFixed()) {
        if (v && c.type != kBoolean) row.replace(2 + c.fixedOffset, v->size(), *v);
        continue;
      }
      offsets[c.varIndex] = static_cast<std::uint16_t>(row.size());
      if (!v) continue;
      if (c.IsLong())
        AppendLongValue(row, c, *v);
      else
        row += *v;
    }
    Append16(row, static_cast<std::uint16_t>(row.size()));  // end of the variable data
    for (std::size_t i = varCount_; i-- > 0;) Append16(row, offsets[i]);
    Append16(row, static_cast<std::uint16_t>(varCount_));
    row += nullMask;
    if (row.size() > kMaxRowBytes) Fail(file_.File(), _("a row is too long for a page"));
    if (dataPages_.empty() || !file_.Fits(dataPages_.back(), row.size()))
      dataPages_.push_back(file_.AddRowPage(tdefPage_));
    file_.AddRow(dataPages_.back(), row);
    ++rowCount_;
  }

  // Writes the definition page and the usage maps; call after the last row.
  void Finish(std::uint32_t autoNumber) {
    // Rows went onto a new page only when the last one was full, so the last page is the one
    // with room for more.
    const auto last = [](const std::vector<std::uint32_t>& pages) {
      return pages.empty() ? std::vector<std::uint32_t>{} : std::vector{pages.back()};
    };
    maps_.Fill(usedMap_, dataPages_);
    maps_.Fill(freeMap_, last(dataPages_));
    for (LongColumn& lc : longColumns_) {
      std::vector<std::uint32_t> sorted = lc.pages;
      std::sort(sorted.begin(), sorted.end());
      maps_.Fill(lc.usedMap, sorted);
      maps_.Fill(lc.freeMap, lc.currentPage ? std::vector{lc.currentPage} : std::vector<std::uint32_t>{});
    }
    WriteDefinition(autoNumber);
  }

 private:
  struct LongColumn {
    std::uint16_t number;
    std::uint32_t usedMap;
    std::uint32_t freeMap;
    std::uint32_t currentPage;  // LVAL page with room, 0 for none
    std::vector<std::uint32_t> pages;
  };

  LongColumn& LongOf(const Column& c) {
    for (LongColumn& lc : longColumns_)
      if (lc.number == c.number) return lc;
    throw std::logic_error("not a long value column");
  }

  // An LVAL row of `size` bytes: on the column's current LVAL page when it fits, else on a new one.
  std::uint32_t PlaceLongRow(LongColumn& lc, std::string_view bytes) {
    if (lc.currentPage == 0 || !file_.Fits(lc.currentPage, bytes.size())) {
      lc.currentPage = file_.AddRowPage(0x4c41564c);  // "LVAL"
      lc.pages.push_back(lc.currentPage);
    }
    return PageRow(lc.currentPage, file_.AddRow(lc.currentPage, bytes));
  }

  void AppendLongValue(std::string& row, const Column& c, const std::string& data) {
    if (data.size() > kMaxLongValueBytes) throw std::logic_error("long value too long");
    std::string field;
    const auto length = static_cast<std::uint32_t>(data.size());
    if (data.size() <= kInlineLongValueMax) {
      Append32(field, length | 0x80000000u);
      Append32(field, 0);
      Append32(field, 0);
      row += field;
      row += data;
      return;
    }
    LongColumn& lc = LongOf(c);
    std::uint32_t pointer;
    if (data.size() <= kMaxRowBytes) {
      pointer = PlaceLongRow(lc, data);
      Append32(field, length | 0x40000000u);
    } else {
      // A chain of rows, each starting with the page and row of the next. Full chunks fill a
      // page of their own; placed last to first so that each knows its successor.
      const std::size_t chunks = (data.size() + kLongValueChunk - 1) / kLongValueChunk;
      std::vector<std::uint32_t> chunkPages(chunks);
      for (std::size_t k = 0; k < chunks; ++k) {
        chunkPages[k] = file_.AddRowPage(0x4c41564c);
        lc.pages.push_back(chunkPages[k]);
      }
      std::uint32_t next = 0;
      for (std::size_t k = chunks; k-- > 0;) {
        std::string chunk;
        Append32(chunk, next);
        chunk.append(data, k * kLongValueChunk, kLongValueChunk);
        next = PageRow(chunkPages[k], file_.AddRow(chunkPages[k], chunk));
      }
      pointer = next;
      Append32(field, length);
    }
    Append32(field, pointer);
    Append32(field, 0);
    row += field;
  }

  void WriteDefinition(std::uint32_t autoNumber) {
    std::string d;
    d.push_back(0x02);
    d.push_back(0x01);
    Append16(d, 0);  // free space, below
    Append32(d, 0);  // no further definition page
    Append32(d, 0);  // length, below
    Append32(d, kTdefUnknown);
    Append32(d, rowCount_);
    Append32(d, autoNumber);
    d.push_back(0x01);  // autonumbers in use
    d.append(3, '\0');
    Append32(d, 0);  // complex-column autonumber
    d.append(8, '\0');
    d.push_back(system_ ? 0x53 : 0x4e);
    Append16(d, static_cast<std::uint16_t>(columns_.size()));  // most columns a row has
    Append16(d, varCount_);
    Append16(d, static_cast<std::uint16_t>(columns_.size()));
    Append32(d, 0);  // logical indexes
    Append32(d, 0);  // index entries
    Append32(d, usedMap_);
    Append32(d, freeMap_);
    for (const Column& c : columns_) {
      d.push_back(static_cast<char>(c.type));
      Append32(d, kTdefUnknown);
      Append16(d, c.number);
      Append16(d, c.varIndex);
      Append16(d, c.number);
      Append16(d, c.sortOrder);
      Append16(d, 0);
      d.push_back(static_cast<char>(c.flags));
      d.push_back(0);
      Append32(d, 0);
      Append16(d, c.IsFixed() ? c.fixedOffset : 0);
      Append16(d, c.length);
    }
    for (const Column& c : columns_) {
      const std::string name = Utf16Bytes(ToUtf16(c.name));
      Append16(d, static_cast<std::uint16_t>(name.size()));
      d += name;
    }
    for (const LongColumn& lc : longColumns_) {
      Append16(d, lc.number);
      Append32(d, lc.usedMap);
      Append32(d, lc.freeMap);
    }
    Append16(d, 0xffff);
    if (d.size() > kPageSize) Fail(file_.File(), Format(_("the definition of table {0} is too long"), {name_}));
    std::uint8_t* p = file_.Page(tdefPage_);
    std::memcpy(p, d.data(), d.size());
    Put16(p + 2, static_cast<std::uint16_t>(kPageSize - d.size() - 8));
    Put32(p + 8, static_cast<std::uint32_t>(d.size()));
  }

  PageFile& file_;
  UsageMaps& maps_;
  std::string name_;
  std::vector<Column> columns_;
  bool system_;
  std::uint32_t tdefPage_;
  std::uint32_t usedMap_ = 0;
  std::uint32_t freeMap_ = 0;
  std::uint16_t fixedSize_ = 0;
  std::uint16_t varCount_ = 0;
  std::uint32_t rowCount_ = 0;
  std::vector<std::uint32_t> dataPages_;
  std::vector<LongColumn> longColumns_;
};

void WriteHeaderPage(PageFile& file, double created) {
  std::uint8_t* p = file.Page(file.AddPage());
  p[1] = 0x01;
  std::memcpy(p + 4, "Standard Jet DB", 15);
  p[0x14] = 0x01;  // Jet 4
  // What Access puts in a new database; partly unexplained.
  static constexpr std::uint8_t kStart[] = {0x00, 0x01, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00,
                                            0x02, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00,
                                            0x04, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00};
  std::memcpy(p + 0x18, kStart, sizeof kStart);
  Put16(p + 0x3c, 1252);  // code page
  // 0x3e: database key 0, pages are not encrypted.
  std::uint8_t date[8];
  std::uint64_t bits;
  std::memcpy(&bits, &created, sizeof bits);
  for (int i = 0; i < 8; ++i) date[i] = static_cast<std::uint8_t>(bits >> (8 * i));
  // The empty password, masked with the creation day.
  const auto day = static_cast<std::uint32_t>(std::floor(created));
  for (int i = 0; i < 40; ++i) p[0x42 + i] = static_cast<std::uint8_t>(day >> (8 * (i % 4)));
  Put32(p + 0x6e, kGeneralSortOrder);
  std::memcpy(p + 0x72, date, 8);
  static constexpr std::uint8_t kKey[] = {0xc7, 0xda, 0x39, 0x6b};
  Rc4(kKey, sizeof kKey, p + 0x18, 128);
}

// Page 1: the database-wide page map, as Access leaves it in a new database.
void WriteDatabaseMapPage(PageFile& file) {
  const std::uint32_t page = file.AddRowPage(1);
  std::string first(kMapRowSize, '\0');
  first[5] = static_cast<char>(0xf0);
  for (std::size_t i = 6; i < kMapRowSize; ++i) first[i] = static_cast<char>(0xff);
  file.AddRow(page, first);
  file.AddRow(page, std::string(kMapRowSize, '\0'));
}

bool IsControl(char32_t c) { return c < 0x20 || c == 0x7f; }

std::string AsciiLower(std::string s) {
  for (char& ch : s)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return s;
}

enum class NameOf { Table, Column };

// Fails unless Access allows `name` for a table or a column.
void CheckName(const std::filesystem::path& file, NameOf what, const std::string& name) {
  const bool table = what == NameOf::Table;
  if (FindInvalidUtf8(name)) Fail(file, table ? _("the table name is not valid UTF-8") : _("a column name is not valid UTF-8"));
  const std::u16string units = ToUtf16(name);
  if (units.empty() || units.size() > 64)
    Fail(file, Format(table ? _("table name \"{0}\" must have 1 to 64 characters")
                            : _("column name \"{0}\" must have 1 to 64 characters"),
                      {name}));
  if (units.front() == u' ')
    Fail(file, Format(table ? _("table name \"{0}\" starts with a space") : _("column name \"{0}\" starts with a space"),
                      {name}));
  for (char16_t u : units)
    if (IsControl(u) || u == u'.' || u == u'!' || u == u'`' || u == u'[' || u == u']')
      Fail(file, Format(table ? _("table name \"{0}\" holds a character Access does not allow in names")
                              : _("column name \"{0}\" holds a character Access does not allow in names"),
                        {name}));
}

Value Long32(std::uint32_t v) {
  std::string s;
  Append32(s, v);
  return s;
}
Value Int16(std::uint16_t v) {
  std::string s;
  Append16(s, v);
  return s;
}
Value Date(double d) {
  std::string s;
  AppendDouble(s, d);
  return s;
}

// The properties of the database object MSysDb, in the property list form of LvProp ("MR2",
// then a block of names and a block of values): the Access file version, as Access 2000-format
// databases carry it.
std::string DatabaseProperties() {
  const std::string name = Utf16Bytes(u"AccessVersion");
  const std::string version = Utf16Bytes(u"08.50");
  std::string names;
  Append16(names, static_cast<std::uint16_t>(name.size()));
  names += name;
  std::string value;
  Append16(value, static_cast<std::uint16_t>(8 + version.size()));
  value.push_back(0);  // not a DDL property
  value.push_back(static_cast<char>(kTextType));
  Append16(value, 0);  // first name
  Append16(value, static_cast<std::uint16_t>(version.size()));
  value += version;
  std::string out = "MR2";
  out.push_back(0);
  Append32(out, static_cast<std::uint32_t>(6 + names.size()));
  Append16(out, 0x0080);
  out += names;
  Append32(out, static_cast<std::uint32_t>(6 + 6 + value.size()));
  Append16(out, 0x0000);
  Append32(out, 6);  // block header: its length and an empty object name
  Append16(out, 0);
  out += value;
  return out;
}

Column Fixed(std::string name, std::uint8_t type, std::uint16_t length) {
  return {std::move(name), type, kFixedLength | kNullable | kSystemColumn, length};
}
Column Variable(std::string name, std::uint8_t type, std::uint8_t extra = 0) {
  const bool isLong = type == kMemo || type == kOle;
  return {std::move(name), type, static_cast<std::uint8_t>(kNullable | kSystemColumn | extra),
          static_cast<std::uint16_t>(isLong ? 0 : kTextColumnBytes)};
}

std::vector<Column> CatalogColumns() {
  return {Fixed("Id", kLong, 4),
          Fixed("ParentId", kLong, 4),
          Variable("Name", kTextType),
          Fixed("Type", kInteger, 2),
          Fixed("DateCreate", kDateTime, 8),
          Fixed("DateUpdate", kDateTime, 8),
          Variable("Owner", kBinary, kReplicationColumn),
          Fixed("Flags", kLong, 4),
          Variable("Database", kMemo),
          Variable("Connect", kMemo),
          Variable("ForeignName", kTextType),
          Variable("RmtInfoShort", kBinary),
          Variable("RmtInfoLong", kOle),
          Variable("Lv", kOle),
          Variable("LvProp", kOle),
          Variable("LvModule", kOle),
          Variable("LvExtra", kOle)};
}

}  // namespace

std::vector<std::uint8_t> AccessDictionaryBytes(const std::vector<Entry>& entries,
                                                const std::filesystem::path& file,
                                                const AccessLayout& layout) {
  CheckName(file, NameOf::Table, layout.table);
  CheckName(file, NameOf::Column, layout.patternColumn);
  CheckName(file, NameOf::Column, layout.replacementColumn);
  for (const char* system : {"msysobjects", "msysaces", "msysqueries", "msysrelationships"})
    if (AsciiLower(layout.table) == system)
      Fail(file, Format(_("table name \"{0}\" is taken by an Access system table"), {layout.table}));
  {
    const std::string a = AsciiLower(layout.patternColumn), b = AsciiLower(layout.replacementColumn);
    if (a == b || a == "id" || b == "id")
      Fail(file, Format(_("column names ID, {0} and {1} are not distinct"),
                        {layout.patternColumn, layout.replacementColumn}));
  }
  if (entries.size() > 0x7fffffff) Fail(file, _("too many entries for an Access table"));

  // Encode every value first: the widest decides between Text and Memo.
  std::vector<Value> patterns(entries.size()), replacements(entries.size());
  std::size_t widestPattern = 0, widestReplacement = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    const auto encode = [&](const Text& text, bool isNull, const std::string& column,
                            std::size_t& widest) -> Value {
      if (isNull) return std::nullopt;
      if (FindInvalidUtf8(text))
        Fail(file, Format(_("entry {0}: {1} is not valid UTF-8"), {std::to_string(i + 1), column}));
      std::optional<std::string> bytes = EncodeJetText(text);
      if (!bytes)
        Fail(file, Format(_("entry {0}: {1} starts with U+FEFF and holds a character Access cannot store after it"),
                          {std::to_string(i + 1), column}));
      if (bytes->size() > kMaxLongValueBytes)
        Fail(file, Format(_("entry {0}: {1} is too long ({2} UTF-16 units, Access files hold {3})"),
                          {std::to_string(i + 1), column, std::to_string(bytes->size() / 2),
                           std::to_string(kMaxLongValueBytes / 2)}));
      widest = std::max(widest, bytes->size());
      return bytes;
    };
    patterns[i] = encode(e.pname, e.pnameNull, layout.patternColumn, widestPattern);
    replacements[i] = encode(e.cname, e.cnameNull, layout.replacementColumn, widestReplacement);
  }

  PageFile out(file);
  const double now = AccessNow();
  WriteHeaderPage(out, now);
  WriteDatabaseMapPage(out);

  // The system tables' definitions on pages 2 to 5 (readers find the catalog on page 2), the
  // usage maps of all tables on page 6, the dictionary table's definition on page 7, then the
  // catalog's rows and the dictionary's rows.
  std::vector<std::uint32_t> systemTdefs;
  for (int i = 0; i < 4; ++i) systemTdefs.push_back(out.AddPage());
  UsageMaps maps(out, out.AddRowPage(0));
  Table catalog(out, maps, systemTdefs[0], "MSysObjects", CatalogColumns(), true);
  Table aces(out, maps, systemTdefs[1], "MSysACEs",
             {Fixed("ObjectId", kLong, 4), Variable("SID", kBinary, kReplicationColumn),
              Fixed("ACM", kLong, 4),
              Column{"FInheritable", kBoolean, kFixedLength | kSystemColumn, 1}},
             true);
  Table queries(out, maps, systemTdefs[2], "MSysQueries",
                {Fixed("ObjectId", kLong, 4), Fixed("Attribute", kByte, 1),
                 Variable("Order", kBinary), Variable("Name1", kTextType),
                 Variable("Name2", kTextType), Variable("Expression", kMemo),
                 Fixed("Flag", kInteger, 2), Fixed("LvExtra", kLong, 4)},
                true);
  Table relationships(out, maps, systemTdefs[3], "MSysRelationships",
                      {Variable("szRelationship", kTextType), Fixed("grbit", kLong, 4),
                       Fixed("ccolumn", kLong, 4), Fixed("icolumn", kLong, 4),
                       Variable("szObject", kTextType), Variable("szColumn", kTextType),
                       Variable("szReferencedObject", kTextType),
                       Variable("szReferencedColumn", kTextType)},
                      true);
  const auto textOrMemo = [](std::size_t widest) {
    return widest > kTextColumnBytes ? Column{"", kMemo, kNullable, 0}
                                     : Column{"", kTextType, kNullable, kTextColumnBytes};
  };
  Column pattern = textOrMemo(widestPattern);
  pattern.name = layout.patternColumn;
  Column replacement = textOrMemo(widestReplacement);
  replacement.name = layout.replacementColumn;
  Column id{"ID", kLong, kFixedLength | kNullable | kAutoNumber, 4, 0};
  Table data(out, maps, out.AddPage(), layout.table, {id, pattern, replacement}, false);

  // The catalog: the containers Access makes, the system tables, the dictionary table.
  struct CatalogRow {
    std::uint32_t id;
    std::uint32_t parent;
    const char* name;
    std::uint16_t type;
    std::uint32_t flags;
  };
  constexpr std::uint32_t kRoot = 0x0f000000, kTables = 0x0f000001, kDatabases = 0x0f000002;
  constexpr std::uint32_t kSystem = 0x80000000, kDatabaseObject = 0x10000000;
  const std::vector<CatalogRow> catalogRows = {
      {kTables, kRoot, "Tables", 3, kSystem},
      {kDatabases, kRoot, "Databases", 3, kSystem},
      {0x0f000003, kRoot, "Relationships", 3, kSystem},
      {kDatabaseObject, kDatabases, "MSysDb", 2, kSystem},
      {systemTdefs[0], kTables, "MSysObjects", 1, kSystem},
      {systemTdefs[1], kTables, "MSysACEs", 1, kSystem},
      {systemTdefs[2], kTables, "MSysQueries", 1, kSystem},
      {systemTdefs[3], kTables, "MSysRelationships", 1, kSystem},
      {0x80000000, kRoot, "DataAccessPages", 3, 0},
      {0x80000001, kRoot, "Forms", 3, 0},
      {0x80000002, kRoot, "Modules", 3, 0},
      {0x80000003, kRoot, "Reports", 3, 0},
      {0x80000004, kRoot, "Scripts", 3, 0},
      {0x80000005, kRoot, "SysRel", 3, 0},
      {data.DefinitionPage(), kTables, layout.table.c_str(), 1, 0},
  };
  for (const CatalogRow& r : catalogRows) {
    std::vector<Value> values(17);
    values[0] = Long32(r.id);
    values[1] = Long32(r.parent);
    values[2] = *EncodeJetText(r.name);
    values[3] = Int16(r.type);
    values[4] = Date(now);
    values[5] = Date(now);
    values[7] = Long32(r.flags);
    if (r.id == kDatabaseObject) values[14] = DatabaseProperties();
    catalog.AddRow(values);
  }

  std::vector<Value> values(3);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    values[0] = Long32(static_cast<std::uint32_t>(i + 1));
    values[1] = std::move(patterns[i]);
    values[2] = std::move(replacements[i]);
    data.AddRow(values);
  }

  catalog.Finish(0);
  aces.Finish(0);
  queries.Finish(0);
  relationships.Finish(0);
  data.Finish(static_cast<std::uint32_t>(entries.size()));

  return out.Bytes();
}

void WriteAccessDictionary(const std::vector<Entry>& entries, const std::filesystem::path& file,
                           const AccessLayout& layout) {
  const std::vector<std::uint8_t> bytes = AccessDictionaryBytes(entries, file, layout);
  std::FILE* stream = std::fopen(file.c_str(), "wb");
  if (!stream) Fail(file, Format(_("cannot create: {0}"), {std::strerror(errno)}));
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
  const int writeError = errno;
  const bool closed = std::fclose(stream) == 0;
  if (!written || !closed) {
    const int err = !written ? writeError : errno;
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    Fail(file, Format(_("cannot write: {0}"), {std::strerror(err)}));
  }
}

}  // namespace teochew
