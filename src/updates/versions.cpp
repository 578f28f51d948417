/*
 * Orders version strings in a semver-like way. CompareVersions removes a leading v or V and
 * surrounding white space, then splits each version at the first '-' into a dotted numeric core
 * and a pre-release tag. Cores are compared first, and tags only when the cores tie. Numeric parts
 * are compared as digit strings, so their length is unbounded.
 */
#include "updates/versions.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "base/utf8.h"

namespace kv::updates {
namespace {

bool isDecimal(std::string_view s) {
  return !s.empty() && std::ranges::all_of(s, [](char c) { return c >= '0' && c <= '9'; });
}

int sign(int v) { return (v > 0) - (v < 0); }

// Both texts decimal; any length, so no part overflows.
int compareDecimal(std::string_view a, std::string_view b) {
  // Leading zeros are dropped, so "007" equals "7". An all-zero text becomes empty and equals any
  // other zero.
  a.remove_prefix(std::min(a.find_first_not_of('0'), a.size()));
  b.remove_prefix(std::min(b.find_first_not_of('0'), b.size()));
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return sign(a.compare(b));
}

std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  for (size_t start = 0;;) {
    const size_t end = s.find(sep, start);
    // Empty pieces are kept: "1..2" gives "1", "" and "2".
    parts.push_back(s.substr(start, end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

int compareCores(std::string_view a, std::string_view b) {
  const auto pa = split(a, '.');
  const auto pb = split(b, '.');
  for (size_t i = 0; i < std::max(pa.size(), pb.size()); ++i) {
    auto part = [i](const std::vector<std::string_view>& parts) {
      // A missing or non-numeric part reads as "0", so "1.2" equals "1.2.0" and "1.x" equals
      // "1.0".
      return i < parts.size() && isDecimal(parts[i]) ? parts[i] : std::string_view("0");
    };
    if (const int c = compareDecimal(part(pa), part(pb)); c != 0) return c;
  }
  return 0;
}

int comparePreReleases(std::string_view a, std::string_view b) {
  const auto pa = split(a, '.');
  const auto pb = split(b, '.');
  for (size_t i = 0; i < std::max(pa.size(), pb.size()); ++i) {
    // When all earlier identifiers are equal, the shorter tag ranks lower: "alpha" comes before
    // "alpha.1".
    if (i >= pa.size()) return -1;
    if (i >= pb.size()) return 1;
    // Two numeric identifiers compare by value, so "rc.2" comes before "rc.10". Otherwise they
    // compare byte-wise, so "beta" comes before "rc".
    const int c = isDecimal(pa[i]) && isDecimal(pb[i]) ? compareDecimal(pa[i], pb[i]) : sign(pa[i].compare(pb[i]));
    if (c != 0) return c;
  }
  return 0;
}

std::string_view normalize(std::string_view v) {
  if (v.starts_with('v')) v.remove_prefix(1);
  if (v.starts_with('V')) v.remove_prefix(1);
  return utf8::TrimSpace(v);
}

}  // namespace

std::string_view StripLeadingV(std::string_view version) {
  if (version.starts_with('v')) version.remove_prefix(1);
  return version;
}

int CompareVersions(std::string_view a, std::string_view b) {
  a = normalize(a);
  b = normalize(b);
  // An empty version ranks below any other. Texts that differ but have equal cores and no tags,
  // like "1.0" and "1.0.0", still return 0 further down.
  if (a == b) return 0;
  if (a.empty()) return -1;
  if (b.empty()) return 1;
  const size_t da = a.find('-');
  const size_t db = b.find('-');
  const std::string_view preA = da == std::string_view::npos ? std::string_view() : a.substr(da + 1);
  const std::string_view preB = db == std::string_view::npos ? std::string_view() : b.substr(db + 1);
  if (const int c = compareCores(a.substr(0, da), b.substr(0, db)); c != 0) return c;
  if (preA.empty() && preB.empty()) return 0;
  // A release ranks above its own pre-release: "1.0.0" is above "1.0.0-rc.1".
  if (preA.empty()) return 1;
  if (preB.empty()) return -1;
  return comparePreReleases(preA, preB);
}

}  // namespace kv::updates
