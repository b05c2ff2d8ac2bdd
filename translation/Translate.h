#pragma once

#include <functional>
#include <string_view>

#include "DictionaryReader.h"
#include "Engine.h"
#include "Text.h"

namespace teochew {

// Receives the finished translation (the window's result pane, standard output, a file).
using ResultSink = std::function<void(const Text&)>;

struct TranslateOptions {
  ApplyLimits limits;
};

// One translation from end to end: walks the whole dictionary through the reader, applies
// every entry in row order to the source (each on the text that the entries before it left),
// hands the result to the sink after the rows are closed and before the dictionary is closed.
// Any failure propagates and the steps after it do not happen; the rows are released on every
// exit, and a reader that failed stays open with its owner.
void Translate(std::string_view source, DictionaryReader& reader, const ResultSink& sink,
               const TranslateOptions& options = {});

}  // namespace teochew
