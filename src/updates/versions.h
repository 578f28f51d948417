#pragma once
// Version texts as the update manifest and the program write them: dotted
// decimal cores ("1.2.0"), optionally with a leading "v" or "V" and a
// pre-release after the first "-" ("1.2.0-beta.2").

#include <string_view>

namespace kv::updates {

// -1 when a is older than b, 0 when equal, 1 when newer. A missing or
// non-numeric core part counts as 0; a release is newer than its
// pre-releases; pre-release identifiers compare numerically when both are
// decimal, else byte-wise, and a shorter list of equal identifiers is older.
int CompareVersions(std::string_view a, std::string_view b);

// The text without one leading lower-case "v".
std::string_view StripLeadingV(std::string_view version);

}  // namespace kv::updates
