#pragma once

// The messages of the command-line tools and of the dictionary code, in the user's language:
// GNU gettext (glibc's), text domain "teochew", with English as written in the code as the
// fallback. Mark a message with _("...") where it is written.

#include <initializer_list>
#include <string>
#include <string_view>

namespace teochew {

// Chooses the language from the locale (LC_ALL, LC_MESSAGES, LANG and LANGUAGE) as every GNU
// program does, and finds the catalogues: share/locale beside the executable's folder in the
// build tree, under the install prefix, or where the build was configured to install them.
// A program calls it once, first thing.
void InitMessages();

// Every message in Simplified Chinese, whatever the locale (the window speaks only Chinese).
// False when the Chinese catalogue cannot be found; messages then stay English.
bool UseChineseMessages();

// The message in the chosen language; `english` itself when it has no translation.
const char* Tr(const char* english);

// The pattern with {0}, {1} ... replaced by the arguments, so that a translation can put
// them in its own order: Format(_("{0}: cannot read: {1}"), {file, reason}).
std::string Format(std::string_view pattern, std::initializer_list<std::string_view> arguments);

// A message made in another process (the Access reading process, which runs with no locale)
// travels as its English pattern and its arguments, so that the program that shows it can
// show it in its own language: Detail(N_("row {0} is damaged"), {"3"}) makes one (an argument
// may be another such message), TrDetail(text) gives it in the chosen language; text that is
// no such message passes unchanged.
inline constexpr char kDetailStart = '\x1e', kDetailNext = '\x1f', kDetailEnd = '\x1d';
inline std::string Detail(std::string_view pattern, std::initializer_list<std::string_view> arguments = {}) {
  std::string out(1, kDetailStart);
  out += pattern;
  for (std::string_view argument : arguments) (out += kDetailNext) += argument;
  out += kDetailEnd;
  return out;
}
std::string TrDetail(std::string_view text);

}  // namespace teochew

#define _(english) ::teochew::Tr(english)
// Marks a message that is translated where it is used, with _(...) on the variable.
#define N_(english) english
