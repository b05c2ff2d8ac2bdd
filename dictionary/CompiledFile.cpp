/*
 * Opens a compiled dictionary by mapping its file and having CompiledDictionary check the bytes,
 * turning a failed read or a rejected content into a DictionaryError that names the file.
 * CompiledReader copies every entry into a vector when the dictionary is opened, then walks it by
 * index: ReadEntry gives the current row without moving, and Advance moves on.
 */
#include "CompiledFile.h"

#include <cstring>
#include <stdexcept>

#include "FileName.h"
#include "MappedFile.h"
#include "Messages.h"

namespace teochew {

std::shared_ptr<const CompiledDictionary> OpenCompiledDictionary(const std::filesystem::path& file) {
  auto mapped = std::make_shared<MappedFile>();
  // Every page is read by the checks at once.
  if (const int err = mapped->Open(file, /*prefault=*/true))
    throw DictionaryError(Format(_("{0}: cannot read it ({1})"), {DictionaryFileLabel(file), std::strerror(err)}));
  try {
    const std::string_view bytes = mapped->Bytes();
    // The mapping's shared pointer goes into the dictionary along with the view of its bytes.
    return std::make_shared<const CompiledDictionary>(bytes, std::move(mapped));
  } catch (const std::invalid_argument& e) {
    throw DictionaryError(Format(_("{0}: not a usable compiled dictionary: {1}"), {DictionaryFileLabel(file), e.what()}));
  }
}

CompiledReader::CompiledReader(std::filesystem::path file) : file_(std::move(file)) {}

void CompiledReader::OpenDictionary() {
  entries_ = OpenCompiledDictionary(file_)->Entries();
  row_ = 0;
}

Entry CompiledReader::ReadEntry() {
  if (row_ >= entries_.size())
    throw DictionaryError(Format(_("{0}: every entry has been read; there is no current one"), {DictionaryFileLabel(file_)}));
  return entries_[row_];
}

void CompiledReader::CloseDictionary() {
  // Swapping with an empty vector frees its memory, which clear alone would keep.
  std::vector<Entry>().swap(entries_);
  row_ = 0;
}

}  // namespace teochew
