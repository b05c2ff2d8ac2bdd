// Any bytes given as a compiled dictionary, with the size and the checksum in their header made to
// match (so that the fuzzer reaches the checks of the index itself): either refused with
// std::invalid_argument, or taken, and then a text translates and the entries read back without
// any fault.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "CompiledDictionary.h"
#include "Engine.h"
#include "StreamTranslator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size / 8 * 8);
  teochew::CompiledDictionary::Seal(bytes);
  // Where a mapped file would lie: on a page boundary.
  std::shared_ptr<char> copy(static_cast<char*>(std::aligned_alloc(4096, (bytes.size() / 4096 + 1) * 4096)), std::free);
  std::memcpy(copy.get(), bytes.data(), bytes.size());
  std::shared_ptr<const teochew::CompiledDictionary> dictionary;
  try {
    dictionary = std::make_shared<const teochew::CompiledDictionary>(std::string_view(copy.get(), bytes.size()), copy);
  } catch (const std::invalid_argument&) {
    return 0;
  }
  teochew::ApplyLimits limits;
  limits.maxOutputBytes = 1 << 16;
  limits.runStoreBytes = 1 << 14;
  teochew::StreamTranslator stream(dictionary, limits);
  std::string out;
  try {
    stream.Translate("你好，食饭硬足够妈妈 café 词1词22长文𤰉x我们hello", out);
  } catch (const teochew::OutputTooLarge&) {
  }
  (void)dictionary->Entries();
  return 0;
}
