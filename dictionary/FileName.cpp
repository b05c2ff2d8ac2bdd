/*
 * Builds the forms in which messages name a file: its native bytes made showable as UTF-8, quoted,
 * or labelled as the dictionary file.
 */
#include "FileName.h"

#include "Messages.h"
#include "Utf8.h"

namespace teochew {

std::string FileNameText(const std::filesystem::path& file) { return ToShowableUtf8(file.native()); }

std::string QuotedFileName(const std::filesystem::path& file) { return "“" + FileNameText(file) + "”"; }

std::string DictionaryFileLabel(const std::filesystem::path& file) {
  return Format(_("the dictionary file “{0}”"), {FileNameText(file)});
}

}  // namespace teochew
