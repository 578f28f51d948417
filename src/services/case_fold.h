#pragma once
// Letter case ignored where names are compared as the system compares them:
// excluded application paths ("C:\Program Files\Ÿ.exe" against
// "c:\program files\ÿ.EXE"). Simple (one code point to one code point)
// foldings only, so lengths in code points never change.

#include <string_view>

namespace kv::services {

// True when both texts have the same code points after the simple case
// folding (fold::Simple). Invalid UTF-8 bytes match only the same bytes.
bool EqualFold(std::string_view a, std::string_view b);

}  // namespace kv::services
