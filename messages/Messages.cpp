#include "Messages.h"

#include <libintl.h>

#include <clocale>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "Placeholders.h"

namespace teochew {

namespace {

namespace fs = std::filesystem;

constexpr const char* kDomain = "teochew";

// The folder holding <language>/LC_MESSAGES/teochew.mo: share/locale beside bin/ in the build
// tree (bin/teochew-translate), or under the install prefix (lib/teochew/teochew-translate),
// else the folder the build was configured to install to. Only the system's word on where the
// executable lies is used.
fs::path CatalogueFolder() {
  std::error_code ec;
  const fs::path executable = fs::read_symlink("/proc/self/exe", ec);
  if (!ec && executable.has_parent_path()) {
    const fs::path folder = executable.parent_path();
    for (const fs::path& candidate : {folder.parent_path() / "share" / "locale",
                                      folder.parent_path().parent_path() / "share" / "locale"}) {
      if (fs::exists(candidate / "zh_CN" / "LC_MESSAGES" / "teochew.mo", ec)) return candidate;
    }
  }
  return TEOCHEW_LOCALEDIR;
}

// A catalogue read from its .mo file, for the language chosen by the program itself.
struct ForcedCatalogue {
  std::unordered_map<std::string, std::string> messages;
  bool active = false;
};

ForcedCatalogue& Forced() {
  static ForcedCatalogue catalogue;
  return catalogue;
}

// Reads a GNU .mo file: a header, then two tables of (length, offset) pairs for the original
// strings and their translations. Plural forms and contexts are not used by this program.
bool ParseMo(std::string_view data, std::unordered_map<std::string, std::string>& out) {
  auto word = [&](std::size_t at, bool swap) -> std::uint64_t {
    if (at + 4 > data.size()) return UINT64_MAX;
    std::uint32_t v;
    std::memcpy(&v, data.data() + at, 4);
    return swap ? __builtin_bswap32(v) : v;
  };
  bool swap = false;
  if (word(0, false) != 0x950412deu) {
    if (word(0, true) != 0x950412deu) return false;
    swap = true;
  }
  const std::uint64_t count = word(8, swap), originals = word(12, swap), translations = word(16, swap);
  if (count == UINT64_MAX || originals == UINT64_MAX || translations == UINT64_MAX) return false;
  auto text = [&](std::uint64_t table, std::uint64_t i, std::string& s) {
    const std::uint64_t length = word(table + 8 * i, swap), offset = word(table + 8 * i + 4, swap);
    if (length == UINT64_MAX || offset == UINT64_MAX || offset + length > data.size()) return false;
    s.assign(data.substr(offset, length));
    return true;
  };
  for (std::uint64_t i = 0; i < count; ++i) {
    std::string original, translation;
    if (!text(originals, i, original) || !text(translations, i, translation)) return false;
    if (!original.empty()) out.emplace(std::move(original), std::move(translation));
  }
  return true;
}

[[maybe_unused]] bool ReadMo(const fs::path& file, std::unordered_map<std::string, std::string>& out) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return ParseMo(data, out);
}

}  // namespace

void InitMessages() {
  // Only the messages follow the locale; numbers and character classes stay as they were.
  std::setlocale(LC_MESSAGES, "");
  ::bindtextdomain(kDomain, CatalogueFolder().c_str());
  // The messages are UTF-8 whatever the locale's own character set; so are the system's own
  // reasons (strerror) inside them, which would otherwise be converted to the character set of
  // the character classes left as they were, ASCII, and come out as question marks.
  ::bind_textdomain_codeset(kDomain, "UTF-8");
  ::bind_textdomain_codeset("libc", "UTF-8");
}

bool UseChineseMessages() {
  static std::once_flag once;
  std::call_once(once, [] {
    ForcedCatalogue& forced = Forced();
#ifdef TEOCHEW_EMBEDDED_CATALOGUE
    // A build without files (the web page) carries the Chinese catalogue inside itself.
    static constexpr unsigned char kCatalogue[] = {
#include TEOCHEW_EMBEDDED_CATALOGUE
    };
    forced.active = ParseMo(std::string_view(reinterpret_cast<const char*>(kCatalogue), sizeof kCatalogue),
                            forced.messages);
#else
    forced.active =
        ReadMo(CatalogueFolder() / "zh_CN" / "LC_MESSAGES" / "teochew.mo", forced.messages);
#endif
  });
  return Forced().active;
}

const char* Tr(const char* english) {
  const ForcedCatalogue& forced = Forced();
  if (forced.active) {
    const auto found = forced.messages.find(english);
    return found != forced.messages.end() && !found->second.empty() ? found->second.c_str()
                                                                    : english;
  }
  return ::dgettext(kDomain, english);
}

std::string Format(std::string_view pattern, std::initializer_list<std::string_view> arguments) {
  return FillPlaceholders(pattern, arguments);
}

namespace {

// Translates the message that starts just after the kDetailStart at `at`, up to its kDetailEnd,
// and moves `at` past it.
std::string TranslateDetailAt(std::string_view text, std::size_t& at, int depth);

// Messages nest no deeper than this; deeper, the marks are plain text (the text comes from
// another process and may be anything).
constexpr int kMaxDepth = 4;

// Copies plain text and translates the messages in it, up to one of `stops` or the end.
std::string TranslateUntil(std::string_view text, std::size_t& at, std::string_view stops,
                           int depth) {
  std::string out;
  while (at < text.size() && stops.find(text[at]) == std::string_view::npos) {
    if (text[at] == kDetailStart && depth < kMaxDepth) {
      ++at;
      out += TranslateDetailAt(text, at, depth + 1);
    } else {
      out.push_back(text[at++]);
    }
  }
  return out;
}

std::string TranslateDetailAt(std::string_view text, std::size_t& at, int depth) {
  const std::size_t patternEnd = text.find_first_of(std::string{kDetailNext, kDetailEnd}, at);
  if (patternEnd == std::string_view::npos) {  // not one of ours after all: keep it as it is
    std::string rest(text.substr(at));
    at = text.size();
    return rest;
  }
  const std::string pattern(text.substr(at, patternEnd - at));
  at = patternEnd;
  std::vector<std::string> arguments;
  while (at < text.size() && text[at] == kDetailNext) {
    ++at;
    arguments.push_back(TranslateUntil(text, at, std::string{kDetailNext, kDetailEnd}, depth));
  }
  if (at < text.size() && text[at] == kDetailEnd) ++at;
  const std::vector<std::string_view> views(arguments.begin(), arguments.end());
  return FillPlaceholders(Tr(pattern.c_str()), views.data(), views.size());
}

}  // namespace

std::string TrDetail(std::string_view text) {
  std::size_t at = 0;
  return TranslateUntil(text, at, {}, 0);
}

}  // namespace teochew
