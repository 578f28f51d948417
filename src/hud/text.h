#pragma once
// The texts the overlays show. Lengths are counted in Unicode code points, so
// a cut never splits a multi-byte character.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kv::hud {

// Queue texts in the enqueue toast are cut to this many characters.
inline constexpr int kEnqueuePreviewChars = 36;
// Message toasts are cut to this many characters.
inline constexpr int kMessagePreviewChars = 80;
// The content preview shows at most this many characters, then a notice.
inline constexpr size_t kContentPreviewChars = 40000;

// One line: every run of white space (line breaks included) becomes one space,
// leading and trailing white space goes. Longer than n characters: the first n
// and "…". Empty for n <= 0.
std::string truncatePreview(std::string_view text, int n);

// "✓  已入队 #<index + 1> · <text cut to 36>" in the interface language.
std::string enqueueToastText(int index, std::string_view text, std::string_view language);

// The text cut to one line of 80 characters.
std::string messageToastText(std::string_view text);

// The text for the content preview, cut after 40000 characters with a notice
// in the interface language; nothing for an empty text or one that the
// overlay cannot draw.
std::optional<std::string> contentPreviewText(std::string_view text, std::string_view language);

// An overlay draws a text only when it is non-empty and has no zero character
// (the drawing side's strings are zero-terminated).
bool isDrawableText(std::string_view text);

}  // namespace kv::hud
