#pragma once

#include <memory>
#include <string>

#include "Folder.h"

namespace teochew {

// The temporary files that a stopping signal removes before the program ends: a fixed table of
// (open folder, name), so that the signal handler needs nothing but the system's unlink.

// Holds off every signal of this thread while it lives: a file made (or removed, or renamed) and
// its entry in the table change together, never with a signal in between.
class SignalsBlocked {
 public:
  SignalsBlocked();
  ~SignalsBlocked();
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  struct Saved;
  std::unique_ptr<Saved> saved_;
};

// Call with signals blocked. Adds the file `name` in the open folder `folder`, which stays open
// until the slot is given back; returns its slot, or -1 when the table is full or the name too
// long: that file is then not removed on a signal, which costs nothing but a stray file.
int RegisterTemporaryFile(const Folder& folder, const std::string& name);

// Call with signals blocked. Takes the slot (-1: none) out of the table.
void UnregisterTemporaryFile(int slot);

// For command-line programs: SIGINT, SIGTERM, SIGHUP and SIGQUIT remove every temporary file
// in the table, then end the program as the signal would (one ignored at start, as under
// nohup, stays ignored). SIGXFSZ is ignored, so that a file-size limit is a write error that
// names the file instead of killing the program.
void RemoveTemporaryFilesOnSignals();

}  // namespace teochew
