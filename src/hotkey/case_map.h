#pragma once
// Letter-case mapping for binding tokens. Bindings are compared against ASCII
// names, so only the code points whose simple Unicode case mapping is ASCII
// matter besides A-Z: U+0130 and U+212A lower to 'i' and 'k', U+0131 and
// U+017F upper to 'I' and 'S'. Every other byte is copied unchanged, invalid
// UTF-8 included.

#include <string>
#include <string_view>

namespace kv::hotkey {

std::string UpperCase(std::string_view s);
std::string LowerCase(std::string_view s);
// LowerCase(s) == lower for an ASCII `lower`, without building the lowered
// copy: a binding is matched against a few dozen names per keystroke.
bool LowersTo(std::string_view s, std::string_view lower);

}  // namespace kv::hotkey
