// teochew-mdb-read: reads the table Data of an Access database through libmdb and sends its rows
// to the program that started it (AccessReader) over a pipe on file descriptor 3.
//
// libmdb runs only here, in a short-lived process of its own: Debian's libmdb 1.0 crashes on
// some damaged files, loops or grows memory without end on others, and prints to stdout and
// stderr; none of that may touch the window or the translator. The caller bounds this process's
// CPU time and memory and treats its death as "the file is damaged".

// mdbtools.h includes glib.h inside extern "C", where glib's C++ parts cannot be: include it
// first, so that its include guard keeps it out of there.
#include <glib.h>
#include <mdbtools.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "AccessReaderText.h"
#include "File.h"
#include "HelperProcess.h"
#include "Messages.h"
#include "ReadProtocol.h"
#include "UsageMap.h"
#include "teochew/Version.h"

namespace {

using teochew::BadValue;
using teochew::Entry;
using teochew::readprotocol::FailureKind;
using teochew::readprotocol::FrameWriter;

constexpr std::size_t kFlushBytes = 256 * 1024;

// The frames on their way to the caller, written in chunks.
class Channel {
 public:
  // A pipe larger than the default 64 KiB (where the system allows it) takes a chunk at once,
  // so that this process and its caller do not take turns at every 64 KiB.
  explicit Channel(int fd) : pipe_(teochew::File::Borrow(fd)) { pipe_.WidenPipe(4 * kFlushBytes); }

  FrameWriter& Frames() { return writer_; }

  void FlushIfFull() {
    if (writer_.Buffer().size() >= kFlushBytes) Flush();
  }

  void Flush() {
    std::string& buffer = writer_.Buffer();
    if (pipe_.WriteAll(buffer) != 0) std::_Exit(3);  // the caller has gone: nobody is left to tell
    buffer.clear();
  }

 private:
  teochew::File pipe_;
  FrameWriter writer_;
};

// A failure that ends the run, sent as one Failure frame.
struct Failure {
  FailureKind kind;
  std::string detail;
};

using teochew::LittleEndianU32;
std::uint16_t U16(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

// The checks that libmdb leaves out or gets wrong: it reports every one of these as "file not
// found" or not at all, and blocks for ever on a named pipe.
void CheckFile(const char* file) {
  teochew::File in;
  if (const int e = in.OpenForReading(file, /*noWait=*/true)) {
    if (e == ENOENT || e == ENOTDIR) throw Failure{FailureKind::NotFound, ""};
    if (e == EACCES || e == EPERM) throw Failure{FailureKind::NoPermission, ""};
    throw Failure{FailureKind::Io, std::strerror(e)};
  }
  teochew::FileStatus st;
  if (const int e = in.Status(st)) throw Failure{FailureKind::Io, std::strerror(e)};
  if (st.kind == teochew::FileKind::Directory) throw Failure{FailureKind::IsDirectory, ""};
  if (st.kind != teochew::FileKind::Regular) throw Failure{FailureKind::NotRegularFile, ""};
  // Every Jet and ACE database starts with its version page: 00 01 00 00 and a signature.
  char head[19] = {};
  std::size_t n = 0;
  if (const int e = in.ReadAt(0, head, sizeof head, n)) throw Failure{FailureKind::Io, std::strerror(e)};
  in.Close();
  const std::string_view h(head, n);
  if (h.size() < sizeof head || h.substr(0, 4) != std::string_view("\0\1\0\0", 4) ||
      (h.substr(4, 15) != "Standard Jet DB" && h.substr(4, 15) != "Standard ACE DB"))
    throw Failure{FailureKind::NotAccess, ""};
}

struct HandleCloser {
  void operator()(MdbHandle* mdb) const { mdb_close(mdb); }
};
struct TableFreer {
  void operator()(MdbTableDef* table) const { mdb_free_tabledef(table); }
};

// Whether the page in libmdb's page buffer is a data page of `table`.
bool OnDataPageOf(const MdbHandle* mdb, const MdbTableDef* table) {
  return mdb->pg_buf[0] == MDB_PAGE_DATA &&
         LittleEndianU32(mdb->pg_buf + 4) == static_cast<std::uint32_t>(table->entry->table_pg);
}

// The data pages of table Data, in the order its usage map lists them (UsageMap.h), each read
// into libmdb's page buffer. libmdb's own walk (mdb_read_next_dpg) reads the map's page again
// before every data page, and every page with three system calls (a status, a seek, a read):
// most of the time of a reading of 50,000 rows. This one reads each page once, with one call. As
// in libmdb's walk, a listed page that holds no data of the table is passed over; a page that
// cannot be read whole (beyond the file's end) ends the walk, and the count of rows read then
// tells that the file is damaged. A usage map of a kind it does not know is left to libmdb.
class PageWalk {
 public:
  PageWalk(MdbHandle* mdb, MdbTableDef* table)
      : mdb_(mdb),
        table_(table),
        file_(teochew::File::Borrow(fileno(mdb->f->stream))),
        pageSize_(static_cast<std::size_t>(mdb->fmt->pg_size)),
        map_(table->usage_map == nullptr ? std::span<const unsigned char>()
                                         : std::span<const unsigned char>(table->usage_map, table->map_sz),
             pageSize_) {
    if (map_.kind() == teochew::UsageMapWalk::Kind::Unknown) mdb_rewind_table(table);
  }

  // Reads the next data page of the table into libmdb's page buffer; false at the end.
  bool Next() {
    if (map_.kind() == teochew::UsageMapWalk::Kind::Unknown) return mdb_read_next_dpg(table_) != 0;
    const auto read = [this](std::uint64_t page, unsigned char* into) { return Read(page, into); };
    for (;;) {
      const std::optional<std::uint64_t> page = map_.Next(read);
      if (!page || !Read(*page, mdb_->pg_buf)) return false;
      mdb_->cur_pg = static_cast<guint32>(*page);
      mdb_->cur_pos = 0;
      if (OnDataPageOf(mdb_, table_)) return true;
    }
  }

 private:
  // Reads page `page` whole into `into`; false when the file holds no whole page there.
  bool Read(std::uint64_t page, unsigned char* into) const {
    std::size_t done = 0;
    while (done < pageSize_) {
      std::size_t got = 0;
      if (const int e = file_.ReadAt(page * pageSize_ + done, reinterpret_cast<char*>(into) + done,
                                     pageSize_ - done, got))
        throw Failure{FailureKind::Io, std::strerror(e)};
      if (got == 0) return false;
      done += got;
    }
    return true;
  }

  MdbHandle* mdb_;
  MdbTableDef* table_;
  teochew::File file_;
  std::size_t pageSize_;
  teochew::UsageMapWalk map_;
};

// Walks the rows of table Data page by page, as Access stores them. libmdb's own walk
// (mdb_fetch_row) reads the row flags the wrong way round: it skips the header row of an updated
// row whose data had to move to another place (flag 0x4000), and reads the moved data where it
// lies (flag 0x8000, which marks it as no row of its own), so such a row arrives out of its
// place. Here the header row is followed to its data, and rows flagged 0x8000 (deleted, or
// moved data) are skipped.
class RowReader {
 public:
  RowReader(MdbHandle* mdb, MdbTableDef* table)
      : mdb_(mdb), table_(table), saved_(static_cast<std::size_t>(mdb->fmt->pg_size)) {
    if (IS_JET3(mdb_)) jet3_.emplace(mdb_->f->code_page);
    fields_.resize(table_->num_cols);
  }

  static constexpr std::uint16_t kDeletedOrMoved = 0x8000;
  static constexpr std::uint16_t kMovedElsewhere = 0x4000;

  // The rows on the data page in libmdb's page buffer.
  unsigned RowsOnPage() const {
    const unsigned rco = mdb_->fmt->row_count_offset;
    const unsigned rows = U16(mdb_->pg_buf + rco);
    if (rco + 2 + 2 * rows > static_cast<unsigned>(mdb_->fmt->pg_size))
      throw Failure{FailureKind::Damaged, teochew::Detail(N_("the number of rows on a data page is wrong"))};
    return rows;
  }

  std::uint16_t Flags(unsigned row) const {
    return U16(mdb_->pg_buf + mdb_->fmt->row_count_offset + 2 + 2 * row) & 0xC000;
  }

  // Takes row `row` of the current page apart, following it to its data if it moved.
  void Crack(unsigned row) {
    if ((Flags(row) & kMovedElsewhere) == 0) {
      CrackHere(row);
      return;
    }
    // The header row holds the data's address: its row number, then its page in three bytes.
    Locate(row);
    if (rowEnd_ - rowStart_ < 4) throw Failure{FailureKind::Damaged, teochew::Detail(N_("the address of a moved row is incomplete"))};
    const unsigned char* p = mdb_->pg_buf + rowStart_;
    const unsigned target = p[0];
    const unsigned long page = p[1] | p[2] << 8 | static_cast<unsigned long>(p[3]) << 16;
    std::memcpy(saved_.data(), mdb_->pg_buf, saved_.size());
    savedPage_ = mdb_->cur_pg;
    moved_ = true;
    mdb_->cur_pg = 0;  // mdb_read_pg skips a page it believes loaded
    if (page == 0 || mdb_read_pg(mdb_, page) != mdb_->fmt->pg_size || !OnDataPageOf(mdb_, table_))
      throw Failure{FailureKind::Damaged, teochew::Detail(N_("a moved row is not on a data page of table Data"))};
    if (target >= RowsOnPage() || (Flags(target) & kMovedElsewhere) != 0)
      throw Failure{FailureKind::Damaged, teochew::Detail(N_("the address of a moved row is wrong"))};
    CrackHere(target);
  }

  // Puts back the page that the walk is on, after a row that was read where it had moved to.
  void Return() {
    if (!moved_) return;
    std::memcpy(mdb_->pg_buf, saved_.data(), saved_.size());
    mdb_->cur_pg = savedPage_;
    moved_ = false;
  }

  // The value of column `index` (in table->columns) in the row cracked last.
  std::optional<std::string> Value(unsigned index) {
    auto* column = static_cast<MdbColumn*>(g_ptr_array_index(table_->columns, index));
    MdbField* field = &fields_[index];  // mdb_crack_row fills them in column order
    try {
      // A yes/no column keeps its value in the null mask and is never null.
      if (column->col_type == MDB_BOOL) return std::string(field->is_null ? "False" : "True");
      if (field->is_null) return std::nullopt;
      if (field->siz < 0 || field->start < rowStart_ || field->start + field->siz > rowEnd_)
        throw BadValue(teochew::Detail(N_("a value lies outside its row")));
      const std::string_view bytes(reinterpret_cast<const char*>(mdb_->pg_buf) + field->start,
                                   static_cast<std::size_t>(field->siz));
      return Convert(column, bytes, field->start);
    } catch (const BadValue& e) {
      throw Failure{FailureKind::Damaged, teochew::Detail(N_("a value of column {0} cannot be read: {1}"), {column->name, e.what()})};
    }
  }

 private:
  // Finds row `row` of the current page: rows lie back to front, each ending where the one
  // before it starts.
  void Locate(unsigned row) {
    const unsigned rco = mdb_->fmt->row_count_offset;
    const unsigned pageSize = static_cast<unsigned>(mdb_->fmt->pg_size);
    const unsigned rows = RowsOnPage();
    const unsigned start = U16(mdb_->pg_buf + rco + 2 + 2 * row) & 0x1FFF;
    const unsigned end = row == 0 ? pageSize : U16(mdb_->pg_buf + rco + 2 * row) & 0x1FFF;
    if (start < rco + 2 + 2 * rows || start >= end || end > pageSize)
      throw Failure{FailureKind::Damaged, teochew::Detail(N_("a row's place on a data page is wrong"))};
    rowStart_ = static_cast<int>(start);
    rowEnd_ = static_cast<int>(end);
  }

  void CrackHere(unsigned row) {
    Locate(row);
    if (mdb_crack_row(table_, rowStart_, static_cast<std::size_t>(rowEnd_ - rowStart_),
                      fields_.data()) < 0)
      throw Failure{FailureKind::Damaged, teochew::Detail(N_("a row cannot be taken apart"))};
  }

  std::string Text(std::string_view bytes) {
    return jet3_ ? jet3_->Decode(bytes) : teochew::DecodeJet4Text(bytes);
  }

  static void Need(std::string_view bytes, std::size_t size) {
    if (bytes.size() < size) throw BadValue(teochew::Detail(N_("a value has the wrong length")));
  }

  std::string Convert(MdbColumn* column, std::string_view bytes, int start) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    switch (column->col_type) {
      case MDB_TEXT:
        return Text(bytes);
      case MDB_MEMO:
        return Text(Memo(bytes));
      case MDB_BYTE:
        Need(bytes, 1);
        return std::to_string(p[0]);
      case MDB_INT:
        Need(bytes, 2);
        return std::to_string(static_cast<std::int16_t>(U16(p)));
      case MDB_LONGINT:
        Need(bytes, 4);
        return std::to_string(static_cast<std::int32_t>(LittleEndianU32(p)));
      case MDB_MONEY:
        Need(bytes, 8);
        return teochew::FormatMoney(static_cast<std::int64_t>(
            static_cast<std::uint64_t>(LittleEndianU32(p)) | static_cast<std::uint64_t>(LittleEndianU32(p + 4)) << 32));
      case MDB_FLOAT: {
        Need(bytes, 4);
        const std::uint32_t bits = LittleEndianU32(p);
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return teochew::FormatSingle(f);
      }
      case MDB_DOUBLE:
      case MDB_DATETIME: {
        Need(bytes, 8);
        const std::uint64_t bits =
            static_cast<std::uint64_t>(LittleEndianU32(p)) | static_cast<std::uint64_t>(LittleEndianU32(p + 4)) << 32;
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return column->col_type == MDB_DOUBLE ? teochew::FormatDouble(d)
                                              : teochew::FormatAccessDate(d);
      }
      case MDB_NUMERIC: {
        Need(bytes, 17);
        char* s = mdb_numeric_to_string(mdb_, start, column->col_scale, column->col_prec);
        std::string text = s != nullptr ? s : "";
        g_free(s);
        return text;
      }
      case MDB_REPID: {
        Need(bytes, 16);
        char* s = mdb_uuid_to_string(mdb_->pg_buf, start);
        std::string text = s != nullptr ? s : "";
        g_free(s);
        return text;
      }
      default: {
        const std::string kind = column->col_type == MDB_OLE      ? teochew::Detail(N_("OLE object"))
                                  : column->col_type == MDB_BINARY ? teochew::Detail(N_("binary data"))
                                                                   : teochew::Detail(N_("type {0}"), {std::to_string(column->col_type)});
        throw Failure{FailureKind::Unsupported,
                      teochew::Detail(N_("column {0} is of a type with no text form ({1})"), {column->name, kind})};
      }
    }
  }

  // The bytes of a memo value of any length. libmdb's own memo reader cuts at the bind size and
  // misreads chains it does not expect, so the three layouts are followed here:
  //   flag 0x80: the bytes follow the 12-byte header in the row;
  //   flag 0x40: they are one row of an LVAL page;
  //   no flag:   they are a chain of LVAL rows, each starting with the next row's address.
  std::string Memo(std::string_view field) {
    if (field.empty()) return {};
    if (field.size() < MDB_MEMO_OVERHEAD) throw BadValue(teochew::Detail(N_("the head of a long text is incomplete")));
    const auto* p = reinterpret_cast<const unsigned char*>(field.data());
    const std::uint32_t header = LittleEndianU32(p);
    const std::size_t length = header & 0x3FFFFFFF;
    const std::uint32_t where = LittleEndianU32(p + 4);
    switch (header >> 30) {
      case 2: {
        const std::string_view inline_ = field.substr(MDB_MEMO_OVERHEAD);
        if (inline_.size() != length) throw BadValue(teochew::Detail(N_("the length of a long text does not match its record")));
        return std::string(inline_);
      }
      case 1: {
        const std::string_view row = LongValueRow(where);
        if (row.size() < length) throw BadValue(teochew::Detail(N_("the length of a long text does not match its record")));
        return std::string(row.substr(0, length));
      }
      case 0: {
        std::string out;
        out.reserve(length);
        std::uint32_t next = where;
        while (next != 0) {
          const std::string_view row = LongValueRow(next);
          if (row.size() <= 4) throw BadValue(teochew::Detail(N_("a piece of a long text is empty")));
          next = LittleEndianU32(reinterpret_cast<const unsigned char*>(row.data()));
          if (out.size() + (row.size() - 4) > length) throw BadValue(teochew::Detail(N_("a long text is longer than its record says")));
          out.append(row.substr(4));
        }
        if (out.size() != length) throw BadValue(teochew::Detail(N_("a long text is shorter than its record says")));
        return out;
      }
      default:
        throw BadValue(teochew::Detail(N_("the kind mark of a long text is wrong")));
    }
  }

  // One row of a long-value (LVAL) page, read into libmdb's spare page buffer so that the
  // current data page stays where mdb_fetch_row expects it.
  std::string_view LongValueRow(std::uint32_t pageRow) {
    const unsigned long page = pageRow >> 8;
    const unsigned row = pageRow & 0xFF;
    const auto pageSize = static_cast<unsigned>(mdb_->fmt->pg_size);
    if (page == 0 || mdb_read_alt_pg(mdb_, page) != mdb_->fmt->pg_size)
      throw BadValue(teochew::Detail(N_("the page of a long text does not exist")));
    const unsigned char* pg = mdb_->alt_pg_buf;
    if (pg[0] != MDB_PAGE_DATA || std::memcmp(pg + 4, "LVAL", 4) != 0)
      throw BadValue(teochew::Detail(N_("the page of a long text is not a long-text page")));
    const unsigned rco = mdb_->fmt->row_count_offset;
    const unsigned rows = U16(pg + rco);
    if (row >= rows || rco + 2 + 2 * rows > pageSize) throw BadValue(teochew::Detail(N_("the row of a long text does not exist")));
    const unsigned start = U16(pg + rco + 2 + 2 * row) & 0x1FFF;
    const unsigned end = row == 0 ? pageSize : U16(pg + rco + 2 * row) & 0x1FFF;
    if (start < rco + 2 + 2 * rows || start > end || end > pageSize)
      throw BadValue(teochew::Detail(N_("the place of a long text's row is wrong")));
    return std::string_view(reinterpret_cast<const char*>(pg) + start, end - start);
  }

  MdbHandle* mdb_;
  MdbTableDef* table_;
  std::optional<teochew::CodePageDecoder> jet3_;
  std::vector<MdbField> fields_;
  int rowStart_ = 0;
  int rowEnd_ = 0;
  std::vector<unsigned char> saved_;  // the walk's page while a moved row is read
  guint32 savedPage_ = 0;
  bool moved_ = false;
};

int FindColumn(MdbTableDef* table, const char* name) {
  for (unsigned i = 0; i < table->num_cols; ++i) {
    auto* column = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, i));
    if (g_ascii_strcasecmp(column->name, name) == 0) return static_cast<int>(i);
  }
  return -1;
}

void Read(const char* file, Channel& channel) {
  FrameWriter& frames = channel.Frames();
  CheckFile(file);

  std::unique_ptr<MdbHandle, HandleCloser> mdb(mdb_open(file, MDB_NOFLAGS));
  if (!mdb) throw Failure{FailureKind::NotAccess, ""};
  if (mdb_read_catalog(mdb.get(), MDB_TABLE) == nullptr)
    throw Failure{FailureKind::NotAccess, ""};
  frames.Opened();
  channel.Flush();

  // Access finds tables by name without regard to case.
  MdbCatalogEntry* entry = nullptr;
  for (unsigned i = 0; i < mdb->num_catalog; ++i) {
    auto* e = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
    if (e->object_type == MDB_TABLE && g_ascii_strcasecmp(e->object_name, "Data") == 0) {
      entry = e;
      break;
    }
  }
  if (entry == nullptr) throw Failure{FailureKind::NoTable, ""};
  std::unique_ptr<MdbTableDef, TableFreer> table(mdb_read_table(entry));
  if (!table) throw Failure{FailureKind::Damaged, teochew::Detail(N_("the definition of table Data cannot be read"))};
  if (mdb_read_columns(table.get()) == nullptr || table->columns == nullptr)
    throw Failure{FailureKind::Damaged, teochew::Detail(N_("the columns of table Data cannot be read"))};
  const int cname = FindColumn(table.get(), "CName");
  const int pname = FindColumn(table.get(), "PName");
  frames.RowsOpened(table->num_rows);

  RowReader rows(mdb.get(), table.get());
  std::uint64_t count = 0;
  PageWalk pages(mdb.get(), table.get());
  while (pages.Next()) {
    const unsigned onPage = rows.RowsOnPage();
    for (unsigned row = 0; row < onPage; ++row) {
      if ((rows.Flags(row) & RowReader::kDeletedOrMoved) != 0) continue;
      // Columns are looked up when a row is read, CName first: a table without rows needs none.
      if (cname < 0 || pname < 0) {
        frames.MissingColumn(cname < 0 ? "CName" : "PName");
        return;
      }
      rows.Crack(row);
      Entry e;
      std::optional<std::string> c = rows.Value(static_cast<unsigned>(cname));
      std::optional<std::string> p = rows.Value(static_cast<unsigned>(pname));
      rows.Return();
      e.cnameNull = !c;
      e.pnameNull = !p;
      if (c) e.cname = std::move(*c);
      if (p) e.pname = std::move(*p);
      frames.Row(e);
      channel.FlushIfFull();
      ++count;
    }
  }
  // On a damaged file the page walk can miss pages or wander into other tables' pages without a
  // word: the row count kept in the table definition tells.
  if (count != table->num_rows)
    throw Failure{FailureKind::Damaged, teochew::Detail(N_("table Data records {0} rows, {1} were read"),
                                                        {std::to_string(table->num_rows), std::to_string(count)})};
  frames.End(count);
}

void PrintHelp() {
  std::printf(
      "用法：teochew-mdb-read [--fd N] [--parent-pid PID] 文件\n"
      "Usage: teochew-mdb-read [--fd N] [--parent-pid PID] FILE\n"
      "\n"
      "读取 Access 词典的表 Data，把每一行的 CName 和 PName 按存放顺序通过文件描述符 N（默认 3）\n"
      "发给启动它的程序。它由 teochew 的程序启动，不是给人直接用的；要查看词典请用 teochew-dict dump。\n"
      "Reads table Data of an Access dictionary and sends each row's CName and PName, in stored\n"
      "order, to the program that started it, over file descriptor N (default 3). teochew's\n"
      "programs start it; to look at a dictionary use `teochew-dict dump`.\n"
      "\n"
      "  --fd N            the descriptor to write to (default 3)\n"
      "  --parent-pid PID  end together with this process (the caller)\n"
      "  --help            show this help\n"
      "  --version         show the version\n");
}

}  // namespace

int main(int argc, char** argv) {
  int fd = 3;
  long parent = 0;
  const char* file = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      PrintHelp();
      return 0;
    }
    if (arg == "--version") {
      std::printf("teochew-mdb-read %s\n", teochew::kVersion);
      return 0;
    }
    if ((arg == "--fd" || arg == "--parent-pid") && i + 1 < argc) {
      char* end = nullptr;
      errno = 0;
      const long value = std::strtol(argv[++i], &end, 10);
      if (errno != 0 || *end != '\0' || value < 0 || value > 0x7fffffff) {
        std::fprintf(stderr, "teochew-mdb-read: %s 后面应是一个数 (%s needs a number)\n",
                     argv[i - 1], argv[i - 1]);
        return 2;
      }
      if (arg == "--fd") fd = static_cast<int>(value);
      else parent = value;
    } else if (arg == "--" && i + 2 == argc && file == nullptr) {
      file = argv[++i];
    } else if (!arg.empty() && arg[0] == '-') {
      std::fprintf(stderr, "teochew-mdb-read: 不认识的选项 %s (unknown option); see --help\n",
                   argv[i]);
      return 2;
    } else if (file == nullptr) {
      file = argv[i];
    } else {
      std::fprintf(stderr, "teochew-mdb-read: 只能读一个文件 (one file only); see --help\n");
      return 2;
    }
  }
  if (file == nullptr) {
    std::fprintf(stderr, "teochew-mdb-read: 缺少文件名 (no file named); see --help\n");
    return 2;
  }
  if (!teochew::IsOpenDescriptor(fd)) {
    std::fprintf(stderr,
                 "teochew-mdb-read: 文件描述符 %d 没有打开：本程序由 teochew 的程序启动 "
                 "(descriptor %d is not open; teochew's programs start this one)\n",
                 fd, fd);
    return 2;
  }

  // libmdb reads MDBPATH, MDBOPTS, MDBICONV and MDB_JET3_CHARSET (an MDBPATH with an empty part
  // makes it loop for ever on a missing file): the emptied environment keeps them from changing
  // what is read. libmdb prints warnings to stderr and, on some damaged files, hex dumps to
  // stdout, which go nowhere.
  if (!teochew::PrepareHelperProcess(parent, fd)) return 1;

  Channel channel(fd);
  try {
    Read(file, channel);
  } catch (const Failure& failure) {
    channel.Frames().Failure(failure.kind, failure.detail);
  } catch (const BadValue& e) {  // a code page that the system does not know
    channel.Frames().Failure(FailureKind::Unsupported, e.what());
  } catch (const std::exception& e) {
    channel.Frames().Failure(FailureKind::Damaged, e.what());
  }
  channel.Flush();
  return 0;
}
