#pragma once
// Display-only masking of sensitive text. Stored and pasted texts stay whole;
// only what the lists, previews and toasts show goes through these.

#include <string>
#include <string_view>

namespace kv::secrets {

// Masks every line of the text (lines split at line feeds, which are kept).
std::string MaskSensitiveText(std::string_view text);

// The mask form of one line, counted in code points: empty stays empty, up to
// 8 become that many asterisks, longer lines keep their first and last 4 with
// min(n - 8, 8) asterisks between. A carriage return counts as a character.
std::string maskSensitiveLine(std::string_view line);

}  // namespace kv::secrets
