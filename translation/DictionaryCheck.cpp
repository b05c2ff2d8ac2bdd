#include "DictionaryCheck.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "Engine.h"
#include "PatternIndex.h"
#include "Placeholders.h"
#include "Utf8.h"

// Marks an English pattern or word for the message catalogue (xgettext looks for N_); the
// caller's lookup translates it where it is used.
#define N_(english) english

namespace teochew {

namespace {

constexpr std::uint32_t kNoRow = std::numeric_limits<std::uint32_t>::max();

// The value as a finding shows it: at most its first 100 characters.
ShownValue Show(std::string_view value) {
  constexpr std::size_t kShown = 100;
  if (value.empty()) return {"\"\"", 0};
  ShownValue out;
  std::size_t characters = 0;
  std::size_t i = 0;
  for (; i < value.size(); ++i) {
    const auto c = static_cast<unsigned char>(value[i]);
    if (!IsContinuationByte(c) && characters++ == kShown) break;
    switch (c) {
      case '\t': out.text += "\\t"; break;
      case '\n': out.text += "\\n"; break;
      case '\r': out.text += "\\r"; break;
      case '\\': out.text += "\\\\"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          constexpr char kHex[] = "0123456789ABCDEF";
          out.text += "\\x";
          out.text += kHex[c >> 4];
          out.text += kHex[c & 15];
        } else {
          out.text += static_cast<char>(c);
        }
    }
  }
  if (i < value.size()) out.characters = CountCharacters(value);
  return out;
}

// What a text translated alone gives: the text, or that it grew beyond the limit, or that it
// was not tried (only when a great many texts grow beyond the limit).
struct Alone {
  enum class Outcome { Text, TooLarge, NotTried } outcome = Outcome::NotTried;
  Text text;
  std::size_t limit = 0;
};

// Translates every one of `texts` alone by the whole dictionary, in a few runs of the engine:
// the texts are joined by a character that occurs in no PName and no CName, which no entry can
// therefore match, remove or write, so every text between two of them is translated exactly as
// if it stood alone, and the result splits back at those characters.
class AloneTranslator {
 public:
  AloneTranslator(const std::vector<Entry>& entries, bool utf8) : entries_(entries), utf8_(utf8) {
    if (utf8) {
      std::vector<bool> used(0x110000);
      for (const Entry& e : entries)
        for (const Text* t : {&e.pname, &e.cname}) MarkCharacters(*t, used);
      // Code points from the top of the last private plane down; one of them is free.
      for (std::uint32_t cp = 0x10FFFF; cp >= 0xE000 && separator_.empty(); --cp)
        if (!used[cp]) separator_ = EncodeUtf8(cp);
    } else {
      std::vector<bool> used(256);
      for (const Entry& e : entries)
        for (const Text* t : {&e.pname, &e.cname})
          for (const char c : *t) used[static_cast<unsigned char>(c)] = true;
      for (int b = 255; b >= 0 && separator_.empty(); --b)
        if (!used[static_cast<std::size_t>(b)]) separator_ = std::string(1, static_cast<char>(b));
    }
  }

  // limits[i]: the size beyond which texts[i] counts as growing without bound.
  std::vector<Alone> Translate(const std::vector<std::string_view>& texts,
                               const std::vector<std::size_t>& limits) {
    std::vector<Alone> out(texts.size());
    if (separator_.empty()) {
      // Every byte occurs in the dictionary: one run per text.
      for (std::size_t i = 0; i < texts.size(); ++i) Run(texts, limits, i, i + 1, out);
    } else {
      Run(texts, limits, 0, texts.size(), out);
    }
    return out;
  }

 private:
  static constexpr std::size_t kBatchLimit = std::size_t{64} << 20;
  // Runs that overflow cost time in proportion to their limit; beyond this much in all, texts
  // still unresolved are left untried rather than searched one by one.
  static constexpr std::size_t kOverflowBudget = std::size_t{1} << 30;

  void Run(const std::vector<std::string_view>& texts, const std::vector<std::size_t>& limits,
           std::size_t begin, std::size_t end, std::vector<Alone>& out) {
    if (begin == end) return;
    std::string joined;
    std::size_t limit = 0;
    for (std::size_t i = begin; i < end; ++i) {
      if (i > begin) joined += separator_;
      joined += texts[i];
      limit += limits[i] + separator_.size();
    }
    limit = std::min(limit, std::max(kBatchLimit, limits[begin]));
    ApplyLimits applyLimits;
    applyLimits.maxOutputBytes = limit;
    try {
      // The texts are the dictionary's own PNames, joined by a character: UTF-8 when it is.
      const Text result = utf8_ ? ApplyEntries(joined, entries_, applyLimits) : ApplyOneByOne(joined, entries_, applyLimits);
      std::size_t from = 0;
      for (std::size_t i = begin; i < end; ++i) {
        const std::size_t to = i + 1 < end ? result.find(separator_, from) : result.size();
        out[i].outcome = Alone::Outcome::Text;
        out[i].text = result.substr(from, to - from);
        from = to + separator_.size();
      }
    } catch (const OutputTooLarge&) {
      spent_ += limit;
      if (end - begin == 1) {
        out[begin].outcome = Alone::Outcome::TooLarge;
        out[begin].limit = limit;
        return;
      }
      if (spent_ > kOverflowBudget) return;  // left NotTried
      const std::size_t middle = begin + (end - begin) / 2;
      Run(texts, limits, begin, middle, out);
      Run(texts, limits, middle, end, out);
    }
  }

  static void MarkCharacters(std::string_view text, std::vector<bool>& used) {
    for (std::size_t i = 0; i < text.size();) {
      const DecodedCharacter c = DecodeCharacter(text, i);
      used[c.codePoint] = true;
      i += c.length;
    }
  }

  const std::vector<Entry>& entries_;
  const bool utf8_;  // the entries, and hence the texts, are well-formed UTF-8
  std::string separator_;
  std::size_t spent_ = 0;
};

// Strongly connected components of a graph given as sorted, distinct edges (from, to) over
// nodes 0..count-1 (Tarjan's algorithm without recursion). component[node] numbers them.
std::vector<std::uint32_t> Components(std::size_t count,
                                      const std::vector<std::pair<std::uint32_t, std::uint32_t>>& edges) {
  std::vector<std::uint32_t> begin(count + 1, 0);
  for (const auto& e : edges) ++begin[e.first + 1];
  for (std::size_t v = 0; v < count; ++v) begin[v + 1] += begin[v];

  std::vector<std::uint32_t> order(count, kNoRow), low(count, 0), component(count, kNoRow);
  std::vector<std::uint32_t> stack;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> calls;  // node, next edge
  std::uint32_t counter = 0, components = 0;
  for (std::uint32_t root = 0; root < count; ++root) {
    if (order[root] != kNoRow) continue;
    calls.push_back({root, begin[root]});
    order[root] = low[root] = counter++;
    stack.push_back(root);
    while (!calls.empty()) {
      auto& [v, next] = calls.back();
      if (next < begin[v + 1]) {
        const std::uint32_t w = edges[next++].second;
        if (order[w] == kNoRow) {
          order[w] = low[w] = counter++;
          stack.push_back(w);
          calls.push_back({w, begin[w]});
        } else if (component[w] == kNoRow) {
          low[v] = std::min(low[v], order[w]);
        }
        continue;
      }
      const std::uint32_t done = v;
      calls.pop_back();
      if (low[done] == order[done]) {
        std::uint32_t w;
        do {
          w = stack.back();
          stack.pop_back();
          component[w] = components;
        } while (w != done);
        ++components;
      }
      if (!calls.empty()) low[calls.back().first] = std::min(low[calls.back().first], low[done]);
    }
  }
  return component;
}

}  // namespace

namespace {

std::string_view Look(MessageLookup lookup, const char* english) { return lookup ? lookup(english) : english; }

std::string Shown(const ShownValue& value, MessageLookup lookup) {
  if (value.characters == 0) return value.text;
  // TRANSLATORS: a long dictionary value cut after its first characters, and its length.
  return FillPlaceholders(Look(lookup, N_("{0}… ({1} characters)")), {value.text, std::to_string(value.characters)});
}

std::string OtherRow(const Finding& f, MessageLookup lookup) {
  // TRANSLATORS: a row of the dictionary, its PName and its CName.
  return FillPlaceholders(Look(lookup, N_("row {0} ({1} → {2})")),
                          {std::to_string(f.otherRow), Shown(f.otherPName, lookup), Shown(f.otherCName, lookup)});
}

}  // namespace

std::string_view FindingKindName(FindingKind kind, MessageLookup lookup) {
  switch (kind) {
    case FindingKind::Shadowed: return Look(lookup, N_("shadowed"));
    case FindingKind::Duplicate: return Look(lookup, N_("duplicate"));
    case FindingKind::NoOp: return Look(lookup, N_("no-op"));
    case FindingKind::Rewrites: return Look(lookup, N_("rewrites"));
    case FindingKind::Cycle: return Look(lookup, N_("cycle"));
    case FindingKind::Result: return Look(lookup, N_("result"));
  }
  return "?";
}

std::string ExplainFinding(const Finding& f, MessageLookup lookup) {
  const auto t = [lookup](const ShownValue& value) { return Shown(value, lookup); };
  switch (f.reason) {
    case FindingReason::NullPName:
      return std::string(Look(lookup, N_("PName is null, so the entry never matches")));
    case FindingReason::EmptyPName:
      return std::string(Look(lookup, N_("PName is empty, so the entry never matches")));
    case FindingReason::SameAsCName:
      return FillPlaceholders(Look(lookup, N_("PName and CName are both {0}, so the entry changes nothing")), {t(f.pname)});
    case FindingReason::SamePName:
      return FillPlaceholders(Look(lookup, N_("same PName {0} as {1}, which has already replaced every occurrence")),
                              {t(f.pname), OtherRow(f, lookup)});
    case FindingReason::Inside:
      return FillPlaceholders(Look(lookup, N_("{0} rewrites {1} inside {2} first, so this entry cannot match it as written")),
                              {OtherRow(f, lookup), t(f.otherPName), t(f.pname)});
    case FindingReason::InWhatIsWritten:
      return FillPlaceholders(Look(lookup, N_("its PName {0} occurs in what {1} writes, so this entry changes it")),
                              {t(f.pname), OtherRow(f, lookup)});
    case FindingReason::Loop:
      return FillPlaceholders(Look(lookup, N_("its CName {0} holds the PName of {1}, whose replacement leads back to this "
                                              "row: a loop that grows the text")),
                              {t(f.cname), OtherRow(f, lookup)});
    case FindingReason::Gives:
      return FillPlaceholders(Look(lookup, N_("{0}: gives {1}, not {2}")), {t(f.pname), t(f.gives), t(f.cname)});
    case FindingReason::GivesTooMuch:
      return FillPlaceholders(Look(lookup, N_("{0}: gives more than {1} bytes, not {2}")),
                              {t(f.pname), std::to_string(f.limit), t(f.cname)});
    case FindingReason::NotTried:
      return FillPlaceholders(Look(lookup, N_("{0}: not translated (too many PNames grow without bound), expected {1}")),
                              {t(f.pname), t(f.cname)});
  }
  return {};
}

bool HasFault(const std::vector<Finding>& findings) {
  return std::any_of(findings.begin(), findings.end(), [](const Finding& f) {
    return f.kind == FindingKind::Shadowed || f.kind == FindingKind::Duplicate || f.kind == FindingKind::Cycle;
  });
}

std::string FormatFinding(std::string_view dictionary, const Finding& finding, MessageLookup lookup) {
  std::string line(dictionary);
  line += ':';
  line += std::to_string(finding.row);
  line += ": ";
  line += FindingKindName(finding.kind, lookup);
  line += ": ";
  line += ExplainFinding(finding, lookup);
  return line;
}

std::vector<Finding> CheckDictionary(const std::vector<Entry>& entries) {
  const std::size_t n = entries.size();
  std::vector<Finding> findings;
  // The finding about row `index`, naming row `other` when there is one.
  auto add = [&](std::size_t index, FindingKind kind, FindingReason reason,
                 std::size_t other = kNoRow) -> Finding& {
    Finding& f = findings.emplace_back();
    f.row = index + 1;
    f.kind = kind;
    f.reason = reason;
    f.pname = Show(entries[index].pname);
    f.cname = Show(entries[index].cname);
    if (other != kNoRow) {
      f.otherRow = other + 1;
      f.otherPName = Show(entries[other].pname);
      f.otherCName = Show(entries[other].cname);
    }
    return f;
  };

  const bool utf8 = EntriesAreUtf8(entries);

  // Entries that change something take part; the index holds their PNames only, so every
  // entry number it reports is one of them.
  std::vector<char> active(n, 0);
  std::vector<Entry> patterns(n);
  for (std::size_t i = 0; i < n; ++i) {
    const Entry& e = entries[i];
    if (e.pname.empty()) {
      add(i, FindingKind::NoOp, e.pnameNull ? FindingReason::NullPName : FindingReason::EmptyPName);
    } else if (e.pname == e.cname) {
      add(i, FindingKind::NoOp, FindingReason::SameAsCName);
    } else {
      active[i] = 1;
      patterns[i].pname = e.pname;
    }
  }
  PatternIndex index(patterns, utf8 ? PatternIndex::Unit::Utf8Character : PatternIndex::Unit::Byte);

  // The first active row of every PName.
  std::vector<std::uint32_t> firstOf(n, kNoRow);
  std::unordered_map<std::string_view, std::uint32_t> first;
  first.reserve(n);
  for (std::size_t i = 0; i < n; ++i)
    if (active[i]) firstOf[i] = first.emplace(entries[i].pname, static_cast<std::uint32_t>(i)).first->second;
  auto isFirst = [&](std::size_t i) { return firstOf[i] == i; };

  std::vector<PatternIndex::Symbol> symbols;
  std::vector<std::uint32_t> found;
  auto occurring = [&](std::string_view text, std::size_t from) {
    symbols.clear();
    found.clear();
    index.AppendSymbols(text, symbols);
    index.CollectOccurring(symbols.data(), 0, symbols.size(), from, found);
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
  };

  // duplicate and shadowed, for every entry with a PName: one that changes nothing is still
  // worth knowing about, since it was most likely meant to keep its wording as it is, and an
  // earlier entry inside it or with its PName has changed that wording before it.
  for (std::size_t i = 0; i < n; ++i) {
    const Entry& e = entries[i];
    if (e.pname.empty()) continue;
    std::uint32_t earlier = firstOf[i];
    if (!active[i]) {
      const auto it = first.find(e.pname);
      earlier = it == first.end() ? kNoRow : it->second;
    }
    if (earlier < i) {
      add(i, FindingKind::Duplicate, FindingReason::SamePName, earlier);
      continue;
    }
    // The first row of every PName that occurs inside this one; a shorter one is another PName.
    occurring(e.pname, 0);
    for (const std::uint32_t j : found) {
      if (j >= i) break;
      if (entries[j].pname.size() == e.pname.size()) continue;
      add(i, FindingKind::Shadowed, FindingReason::Inside, j);
      break;
    }
  }

  // rewrites, from the same look at every CName: the PNames in the CName of row j whose first
  // row comes after j change what j wrote (a later row with a PName whose first row comes
  // before j repeats it). Rows go in order, so the row named is the first whose output it
  // changes.
  std::vector<std::uint32_t> rewritten(n, kNoRow);

  // cycle: a graph over PNames (each the first row that has it), with an edge from P to Q when
  // some row with PName P holds Q in its CName. Row order plays no part: a loop in it means
  // replacements that feed one another. A row holding its own PName feeds only the other rows
  // with that PName, so it makes a loop when there are two such rows.
  std::vector<std::uint32_t> targetBegin(n + 1, 0);
  std::vector<std::uint32_t> targets;
  std::vector<char> feedsItself(n, 0);
  std::vector<std::uint32_t> selfFeeders(n, 0);  // per first row
  std::vector<std::pair<std::uint32_t, std::uint32_t>> edges;
  for (std::size_t r = 0; r < n; ++r) {
    targetBegin[r] = static_cast<std::uint32_t>(targets.size());
    if (!active[r]) continue;
    occurring(entries[r].cname, 0);
    for (const std::uint32_t t : found) {
      if (isFirst(r) && t > r && rewritten[t] == kNoRow) rewritten[t] = static_cast<std::uint32_t>(r);
      if (t == firstOf[r]) {
        feedsItself[r] = 1;
        ++selfFeeders[t];
      } else {
        targets.push_back(t);
        edges.push_back({firstOf[r], t});
      }
    }
  }
  targetBegin[n] = static_cast<std::uint32_t>(targets.size());
  for (std::size_t k = 0; k < n; ++k)
    if (rewritten[k] != kNoRow)
      add(k, FindingKind::Rewrites, FindingReason::InWhatIsWritten, rewritten[k]);
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  const std::vector<std::uint32_t> component = Components(n, edges);

  // For each row in a loop, the row it feeds: another PName of its component, or another row
  // with its own PName that holds it as well.
  std::vector<std::uint32_t> feeds(n, kNoRow);
  for (std::size_t r = 0; r < n; ++r) {
    if (!active[r]) continue;
    const std::uint32_t node = firstOf[r];
    for (std::uint32_t k = targetBegin[r]; k < targetBegin[r + 1]; ++k)
      if (component[targets[k]] == component[node]) feeds[r] = std::min(feeds[r], targets[k]);
  }
  {
    std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> feeders;  // per first row
    for (std::size_t r = 0; r < n; ++r)
      if (active[r] && feedsItself[r] && selfFeeders[firstOf[r]] >= 2)
        feeders[firstOf[r]].push_back(static_cast<std::uint32_t>(r));
    for (const auto& [node, rows] : feeders)
      for (std::size_t k = 0; k < rows.size(); ++k)
        if (feeds[rows[k]] == kNoRow) feeds[rows[k]] = rows[(k + 1) % rows.size()];
  }
  // A loop grows the text when one of its rows writes more than the PName it passes on: going
  // round, that row adds characters every time. A loop of rows that each write exactly the
  // next one's PName only renames (甲 → 乙, 乙 → 甲).
  std::vector<char> grows(n, 0);
  for (std::size_t r = 0; r < n; ++r) {
    if (!active[r]) continue;
    const std::uint32_t node = firstOf[r];
    if (feedsItself[r] && selfFeeders[node] >= 2) grows[component[node]] = 1;
    for (std::uint32_t k = targetBegin[r]; k < targetBegin[r + 1]; ++k)
      if (component[targets[k]] == component[node] && entries[r].cname != entries[targets[k]].pname)
        grows[component[node]] = 1;
  }
  for (std::size_t r = 0; r < n; ++r) {
    if (feeds[r] == kNoRow || !grows[component[firstOf[r]]]) continue;
    add(r, FindingKind::Cycle, FindingReason::Loop, feeds[r]);
  }

  // result: every PName translated alone, each distinct one once.
  {
    std::vector<std::string_view> texts;
    std::vector<std::size_t> limits;
    std::vector<std::uint32_t> textOf(n, kNoRow);
    std::unordered_map<std::string_view, std::uint32_t> seen;
    for (std::size_t i = 0; i < n; ++i) {
      const Entry& e = entries[i];
      if (e.pname.empty()) continue;
      const auto [it, inserted] = seen.emplace(e.pname, static_cast<std::uint32_t>(texts.size()));
      if (inserted) {
        texts.push_back(e.pname);
        limits.push_back(0);
      }
      textOf[i] = it->second;
      // Enough to tell every expected CName, and far more than a sound entry writes.
      limits[it->second] = std::max(limits[it->second], std::max<std::size_t>(std::size_t{1} << 20, 4 * e.cname.size()));
    }
    AloneTranslator translator(entries, utf8);
    const std::vector<Alone> alone = translator.Translate(texts, limits);
    for (std::size_t i = 0; i < n; ++i) {
      if (textOf[i] == kNoRow) continue;
      const Alone& a = alone[textOf[i]];
      const Entry& e = entries[i];
      switch (a.outcome) {
        case Alone::Outcome::Text:
          if (a.text != e.cname)
            add(i, FindingKind::Result, FindingReason::Gives).gives = Show(a.text);
          break;
        case Alone::Outcome::TooLarge:
          add(i, FindingKind::Result, FindingReason::GivesTooMuch).limit = a.limit;
          break;
        case Alone::Outcome::NotTried:
          add(i, FindingKind::Result, FindingReason::NotTried);
          break;
      }
    }
  }

  std::stable_sort(findings.begin(), findings.end(), [](const Finding& a, const Finding& b) {
    return a.row != b.row ? a.row < b.row : a.kind < b.kind;
  });
  return findings;
}

}  // namespace teochew
