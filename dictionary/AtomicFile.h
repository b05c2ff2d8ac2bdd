#pragma once

#include <filesystem>
#include <functional>

namespace teochew {

// Writes `target` all or nothing: `write` fills a temporary file beside it, which is flushed
// to disk and renamed into place only when `write` returns normally. On any failure the
// temporary file is removed, an existing target is left untouched, and the error propagates
// (std::runtime_error with the target's name and the reason).
// Refuses to replace an existing target unless `replaceExisting`.
void WriteFileAtomically(const std::filesystem::path& target,
                         const std::function<void(const std::filesystem::path& temporary)>& write,
                         bool replaceExisting);

}  // namespace teochew
