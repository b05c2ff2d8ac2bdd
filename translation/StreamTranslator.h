#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Engine.h"
#include "Entry.h"

namespace teochew {

class CompiledDictionary;

// ApplyEntries for a text that arrives in parts, so that only a window of it need ever be held:
// the text is translated in stretches cut where a separator (a character that occurs in no
// pattern) starts, and the translations, one after another, are exactly what ApplyOneByOne gives
// for the whole text. The text and the entries are well-formed UTF-8.
class StreamTranslator {
 public:
  // The index over the patterns is built once, here, with everything it needs from `entries`:
  // they may be let go as soon as the translator is made.
  StreamTranslator(const std::vector<Entry>& entries, const ApplyLimits& limits = {});
  // With the index compiled before, read from its file or built by the caller.
  explicit StreamTranslator(std::shared_ptr<const CompiledDictionary> dictionary, const ApplyLimits& limits = {});
  ~StreamTranslator();
  StreamTranslator(const StreamTranslator&) = delete;
  StreamTranslator& operator=(const StreamTranslator&) = delete;

  // The last place in `text` at or after `from` where it may be cut: where a separator starts,
  // not at 0; 0 when there is none. `from` lies on a character's start.
  std::size_t LastCut(std::string_view text, std::size_t from = 0) const;

  // Translates the next stretch of the text and hands its translation to `write`, in parts of
  // whole characters, in order. A stretch starts where the one before it ended and ends where
  // LastCut allows or where the whole text ends. Throws OutputTooLarge as soon as the text so far
  // is known to pass the limit after some entry (the whole text then passes it as well), and
  // never for a text that ApplyOneByOne takes; what was written before then stays written.
  void Translate(std::string_view stretch, const std::function<void(std::string_view)>& write);
  // The same, appending the translation to `out`.
  void Translate(std::string_view stretch, std::string& out) {
    Translate(stretch, [&out](std::string_view part) { out.append(part); });
  }

  // Bytes of text taken so far.
  std::size_t InputBytes() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace teochew
