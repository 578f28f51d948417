#pragma once
// Recognition of credentials in copied text. Every detector searches the whole
// text (which may span lines) with a linear-time pattern, so texts of several
// megabytes are safe to test on the watcher's thread. All functions are pure and
// safe from any thread.

#include <string_view>

namespace kv::secrets {

// The opening line of a PEM private key ("-----BEGIN RSA PRIVATE KEY-----").
bool hasPrivateKeyBlock(std::string_view text);

// Tokens whose vendor prefix gives them away: GitHub, OpenAI, Slack and
// "<kind>_token_" style keys, each with a minimum body length.
bool hasKnownPrefixedToken(std::string_view text);

// An AWS access key id (long-term AKIA or temporary ASIA) as a whole word.
bool hasAWSAccessKey(std::string_view text);

// A JSON Web Token: three base64url segments, the first encoding a JSON object.
bool hasJWT(std::string_view text);

// An assignment such as `api_key = "..."` or `bearer: ...` with a long value.
bool hasLabeledSecret(std::string_view text);

// True when the text, trimmed of white space, is not empty and one of the
// detectors above matches.
bool ContainsSecret(std::string_view text);

}  // namespace kv::secrets
