#include "secrets/detect.h"

#include <re2/re2.h>

#include <initializer_list>
#include <string>

#include "base/utf8.h"

namespace kv::secrets {
namespace {

// Each pattern carries its own case flag, so the five can also be joined into
// one expression. \b is RE2's ASCII word boundary and \s is [\t\n\f\r ].

constexpr std::string_view kPrivateKeyBlock = R"(-----BEGIN (?:[A-Z0-9 ]* )?PRIVATE KEY-----)";

constexpr std::string_view kKnownPrefixedToken =
    R"((?i:\b(?:)"
    R"(gh[pousr]_[A-Za-z0-9_]{36,})"
    R"(|github_pat_[A-Za-z0-9_]{40,})"
    R"(|sk-(?:proj-)?[A-Za-z0-9_-]{32,})"
    R"(|xox[abprs]-[A-Za-z0-9-]{20,})"
    R"(|(?:api|access|refresh|secret)[_-]?token_[A-Za-z0-9_-]{24,})"
    R"()\b))";

constexpr std::string_view kAWSAccessKey = R"(\b(?:AKIA|ASIA)[A-Z0-9]{16}\b)";

// "eyJ" is what base64url makes of `{"`, the start of every token header.
constexpr std::string_view kJWT = R"(\beyJ[A-Za-z0-9_-]{8,}\.[A-Za-z0-9_-]{8,}\.[A-Za-z0-9_-]{8,}\b)";

// A closing quote after the value is allowed but cannot change whether the
// text matches, so the pattern ends with the value.
constexpr std::string_view kLabeledSecret =
    R"((?i:\b(?:(?:api|secret)[_-]?key|client[_-]?secret|(?:access|refresh|auth)[_-]?token|bearer)\b)"
    R"(\s*[:=]\s*['"]?[A-Za-z0-9][A-Za-z0-9._~+/=-]{23,}))";

// The patterns are pure ASCII; matching bytes as Latin-1 keeps case folding to
// ASCII letters (no Kelvin sign standing in for "k") and the automaton small.
// Only existence is asked, so RE2 answers from its DFA in one linear pass.
RE2::Options PatternOptions() {
  RE2::Options options;
  options.set_encoding(RE2::Options::EncodingLatin1);
  options.set_never_capture(true);
  return options;
}

std::string JoinAlternatives(std::initializer_list<std::string_view> patterns) {
  std::string joined;
  for (std::string_view pattern : patterns) {
    if (!joined.empty()) joined += '|';
    joined.append("(?:").append(pattern).append(")");
  }
  return joined;
}

bool Search(std::string_view text, const RE2& pattern) { return RE2::PartialMatch(text, pattern); }

}  // namespace

// Each compiled pattern is a function-local static: built once on first use
// under the language's thread-safe initialisation, read-only afterwards.

bool hasPrivateKeyBlock(std::string_view text) {
  static const RE2 pattern(kPrivateKeyBlock, PatternOptions());
  return Search(text, pattern);
}

bool hasKnownPrefixedToken(std::string_view text) {
  static const RE2 pattern(kKnownPrefixedToken, PatternOptions());
  return Search(text, pattern);
}

bool hasAWSAccessKey(std::string_view text) {
  static const RE2 pattern(kAWSAccessKey, PatternOptions());
  return Search(text, pattern);
}

bool hasJWT(std::string_view text) {
  static const RE2 pattern(kJWT, PatternOptions());
  return Search(text, pattern);
}

bool hasLabeledSecret(std::string_view text) {
  static const RE2 pattern(kLabeledSecret, PatternOptions());
  return Search(text, pattern);
}

bool ContainsSecret(std::string_view text) {
  const std::string_view trimmed = kv::utf8::TrimSpace(text);
  if (trimmed.empty()) return false;
  // Trying the detectors in turn would read a text of several megabytes five
  // times; their union gives the same answer in a single pass.
  static const RE2 anyDetector(
      JoinAlternatives({kPrivateKeyBlock, kKnownPrefixedToken, kAWSAccessKey, kJWT, kLabeledSecret}),
      PatternOptions());
  return Search(trimmed, anyDetector);
}

}  // namespace kv::secrets
