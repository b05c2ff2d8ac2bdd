#include "AccessWriter.h"

#include <stdexcept>

namespace teochew {

// Placeholder until the writer lands.
void WriteAccessDictionary(const std::vector<Entry>&, const std::filesystem::path& file,
                           const AccessLayout&) {
  throw std::runtime_error(file.string() + ": writing Access files is not supported yet");
}

}  // namespace teochew
