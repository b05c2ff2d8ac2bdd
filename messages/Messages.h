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

}  // namespace teochew

#define _(english) ::teochew::Tr(english)
// Marks a message that is translated where it is used, with _(...) on the variable.
#define N_(english) english
