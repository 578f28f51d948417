/*
 * Maps stored or submitted settings text onto each setting's fixed set of values, and turns a
 * retention choice into a purge cutoff; unrecognised input gets the default instead of an error.
 */
#include "services/settings_record.h"

#include <string>

#include "base/utf8.h"
#include "hotkey/case_map.h"

namespace kv::services {
namespace {

constexpr int64_t kHourSeconds = 60 * 60;

// Trimmed and lower-cased by the Unicode simple mapping, so that the few
// non-ASCII letters that lower to ASCII compare as they would elsewhere.
std::string folded(std::string_view text) { return hotkey::LowerCase(utf8::TrimSpace(text)); }

}  // namespace

std::string_view NormalizeRetention(std::string_view retention) {
  // Compared without trimming, so " 7d" becomes "forever". Only here does the result view the
  // caller's own text; every other return is a literal.
  if (retention == "24h" || retention == "7d" || retention == "30d") return retention;
  return "forever";
}

std::string_view NormalizePreviewDelay(std::string_view delay) {
  const std::string_view trimmed = utf8::TrimSpace(delay);
  if (trimmed == "ms300") return "ms300";
  if (trimmed == "ms1000") return "ms1000";
  return "ms500";
}

std::string_view NormalizeTheme(std::string_view theme) {
  const std::string lowered = folded(theme);
  if (lowered == "light") return "light";
  if (lowered == "dark") return "dark";
  return "system";
}

// " LIFO " is trimmed and lowered to "lifo" and stays; "stack" becomes "fifo".
std::string_view NormalizeQueueMode(std::string_view mode) { return folded(mode) == "lifo" ? "lifo" : "fifo"; }

int64_t RetentionCutoff(std::string_view retention, int64_t nowUnix) {
  // With nowUnix 1,000,000 this returns 1,000,000 - 86,400 = 913,600.
  if (retention == "24h") return nowUnix - 24 * kHourSeconds;
  if (retention == "7d") return nowUnix - 7 * 24 * kHourSeconds;
  if (retention == "30d") return nowUnix - 30 * 24 * kHourSeconds;
  return 0;
}

}  // namespace kv::services
