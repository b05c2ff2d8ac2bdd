#include "FileName.h"

#include "Utf8.h"

namespace teochew {

std::string FileNameText(const std::filesystem::path& file) { return ToShowableUtf8(file.native()); }

std::string QuotedFileName(const std::filesystem::path& file) { return "“" + FileNameText(file) + "”"; }

}  // namespace teochew
