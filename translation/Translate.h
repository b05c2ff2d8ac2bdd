#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "DictionaryReader.h"
#include "Engine.h"
#include "Text.h"

namespace teochew {

// Receives the finished translation (the window's result pane, standard output, a file).
using ResultSink = std::function<void(const Text&)>;

struct TranslateOptions {
  ApplyLimits limits;
};

// Walks the whole dictionary through the reader (open, rows, close) and gives its entries in row
// order, those with an empty pattern left out: they never match. Any failure propagates; the rows
// are released on every exit.
std::vector<Entry> ReadEntries(DictionaryReader& reader);

// The same, less the entries that can never change `source` (a pattern with a character that
// neither the source nor an earlier entry's replacement holds): for a short text and a large
// dictionary, nearly all of them. Translating `source` with these gives the same result.
// `source` is well-formed UTF-8, checked where it came in, and is not checked again.
std::vector<Entry> ReadEntriesFor(DictionaryReader& reader, std::string_view source);

// One translation from end to end: walks the whole dictionary through the reader, applies
// every entry in row order to the source (each on the text that the entries before it left),
// hands the result to the sink after the rows are closed and before the dictionary is closed.
// Any failure propagates and the steps after it do not happen; the rows are released on every
// exit, and a reader that failed stays open with its owner. `source` may hold any bytes: it
// is checked once, and so are the entries unless the reader checked them as it read them
// (GivesCheckedText); text or entries that are not UTF-8 are applied the one-by-one way, which
// works on bytes.
void Translate(std::string_view source, DictionaryReader& reader, const ResultSink& sink,
               const TranslateOptions& options = {});

}  // namespace teochew
