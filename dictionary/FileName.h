#pragma once

#include <filesystem>
#include <string>

namespace teochew {

// The one way a file's name goes into a message of this library: the name's bytes as they are
// when they are UTF-8, each byte that is not shown as U+FFFD, so that every message stays text
// the window and a terminal can show.
std::string FileNameText(const std::filesystem::path& file);

// The same inside the quotation marks of the dictionary's messages: “Data.mdb”.
std::string QuotedFileName(const std::filesystem::path& file);

// How a message about a dictionary file names it: the dictionary file “Data.mdb”.
std::string DictionaryFileLabel(const std::filesystem::path& file);

}  // namespace teochew
