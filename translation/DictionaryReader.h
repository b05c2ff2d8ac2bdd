#pragma once

#include <stdexcept>
#include <string>
#include <functional>
#include <vector>

#include "Entry.h"

namespace teochew {

// Every failure to open or read a dictionary. The message is what the user reads: it names
// the file and says what is wrong.
class DictionaryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The operations a translation uses to walk a dictionary, in the order it calls them:
// OpenDictionary, OpenRows, then per row AtEnd / ReadEntry / Advance until AtEnd is true,
// CloseRows, and after the result has been delivered CloseDictionary. Any of them may throw.
//
// The reader's owner decides its lifetime: a run that fails leaves the reader (and whatever
// connection it holds) with its owner, which releases it when it is destroyed.
class DictionaryReader {
 public:
  virtual ~DictionaryReader() = default;

  virtual void OpenDictionary() = 0;
  virtual void OpenRows() = 0;
  virtual bool AtEnd() = 0;
  // Reads the current row: the CName value first, then the PName value.
  virtual Entry ReadEntry() = 0;
  virtual void Advance() = 0;
  virtual void CloseRows() = 0;
  virtual void CloseDictionary() = 0;

  // Lets go of the row cursor. Called on every exit from a translation, after CloseRows on
  // success and in its place after a failure; must not throw.
  virtual void ReleaseRows() noexcept {}

  // Whether every entry ReadEntry gives is well-formed UTF-8, checked where it was read (as the
  // readers of dictionary files check each row), so that a translation need not check it again.
  // A reader that cannot promise it keeps this answer: its entries are then checked, and any
  // bytes at all are translated right.
  virtual bool GivesCheckedText() const { return false; }

  // How many rows the open dictionary holds, when the reader knows before they are read (so that
  // room for all of them is taken at once, and not grown step by step); 0 when it does not.
  virtual std::size_t RowCount() const { return 0; }
};

// The one walk over the rows of an opened dictionary, which a translation, a dump and a check
// share: OpenRows, then every entry (empty PNames included) in row order, then CloseRows. The
// rows are released on every exit, after CloseRows or in its place after a failure; opening and
// closing the dictionary are left to the caller. With `keep`, only the entries it accepts are
// kept (each is still read, in order).
std::vector<Entry> ReadRows(DictionaryReader& reader, const std::function<bool(const Entry&)>& keep = {});

}  // namespace teochew
