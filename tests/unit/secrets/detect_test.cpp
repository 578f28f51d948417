#include "secrets/detect.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

namespace kv::secrets {
namespace {

// A run of n token characters, cycling letters and digits so that no run is
// a single repeated character by accident.
std::string Body(size_t n, std::string_view alphabet = "aB3dE5gH7jK9mN0pQ2sT4vW6yZ8") {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += alphabet[i % alphabet.size()];
  return out;
}

std::string Cat(std::string_view a, std::string_view b, std::string_view c = "") {
  return std::string(a) + std::string(b) + std::string(c);
}

using Detector = bool (*)(std::string_view);

struct DetectorCase {
  const char* name;
  Detector detector;
  std::string text;
  bool matches;
};

void PrintTo(const DetectorCase& c, std::ostream* os) { *os << c.name; }

class DetectorTest : public testing::TestWithParam<DetectorCase> {};

TEST_P(DetectorTest, Matches) {
  const DetectorCase& c = GetParam();
  EXPECT_EQ(c.detector(c.text), c.matches) << "text: " << c.text;
}

// ContainsSecret runs all detectors in one pass; on every text of the tables
// it must answer exactly as trying them one by one.
TEST_P(DetectorTest, ContainsSecretAgreesWithDetectors) {
  const std::string& text = GetParam().text;
  const bool any = hasPrivateKeyBlock(text) || hasKnownPrefixedToken(text) || hasAWSAccessKey(text) ||
                   hasJWT(text) || hasLabeledSecret(text);
  EXPECT_EQ(ContainsSecret(text), any) << "text: " << text;
}

std::string CaseName(const testing::TestParamInfo<DetectorCase>& info) { return info.param.name; }

// --- private key blocks: exact markers, case-sensitive, anywhere in the text.
INSTANTIATE_TEST_SUITE_P(PrivateKeyBlock, DetectorTest, testing::Values(
    DetectorCase{"Pkcs8", hasPrivateKeyBlock, "-----BEGIN PRIVATE KEY-----", true},
    DetectorCase{"RsaInsideMultilineText", hasPrivateKeyBlock,
                 "id_rsa:\n-----BEGIN RSA PRIVATE KEY-----\nMIIEowIBAAKCAQEA\n-----END RSA PRIVATE KEY-----\n", true},
    DetectorCase{"TwoWordTypeWithDigits", hasPrivateKeyBlock, "-----BEGIN EC2 ENCRYPTED PRIVATE KEY-----", true},
    DetectorCase{"NoWordBoundaryNeeded", hasPrivateKeyBlock, "x-----BEGIN OPENSSH PRIVATE KEY-----x", true},
    DetectorCase{"PublicKey", hasPrivateKeyBlock, "-----BEGIN PUBLIC KEY-----", false},
    DetectorCase{"Certificate", hasPrivateKeyBlock, "-----BEGIN CERTIFICATE-----", false},
    DetectorCase{"LowerCaseType", hasPrivateKeyBlock, "-----BEGIN rsa PRIVATE KEY-----", false},
    DetectorCase{"LowerCaseMarker", hasPrivateKeyBlock, "-----begin private key-----", false},
    DetectorCase{"TypeNotEndingInSpace", hasPrivateKeyBlock, "-----BEGIN RSAPRIVATE KEY-----", false},
    DetectorCase{"FourLeadingHyphens", hasPrivateKeyBlock, "----BEGIN PRIVATE KEY-----", false},
    DetectorCase{"FourTrailingHyphens", hasPrivateKeyBlock, "-----BEGIN PRIVATE KEY----", false},
    DetectorCase{"MarkerSplitOverLines", hasPrivateKeyBlock, "-----BEGIN RSA\nPRIVATE KEY-----", false}),
    CaseName);

// --- vendor-prefixed tokens: minimum body lengths, word boundaries, any case.
INSTANTIATE_TEST_SUITE_P(KnownPrefixedToken, DetectorTest, testing::Values(
    DetectorCase{"GithubPersonal36", hasKnownPrefixedToken, Cat("token ghp_", Body(36)), true},
    DetectorCase{"GithubPersonal35", hasKnownPrefixedToken, Cat("token ghp_", Body(35)), false},
    DetectorCase{"GithubOAuth", hasKnownPrefixedToken, Cat("gho_", Body(40)), true},
    DetectorCase{"GithubUserToServer", hasKnownPrefixedToken, Cat("ghu_", Body(36)), true},
    DetectorCase{"GithubServerToServer", hasKnownPrefixedToken, Cat("ghs_", Body(36)), true},
    DetectorCase{"GithubRefresh", hasKnownPrefixedToken, Cat("ghr_", Body(36)), true},
    DetectorCase{"GithubUnknownTypeLetter", hasKnownPrefixedToken, Cat("ghx_", Body(40)), false},
    DetectorCase{"GithubUpperCase", hasKnownPrefixedToken, Cat("GHP_", Body(36)), true},
    DetectorCase{"GithubGlued", hasKnownPrefixedToken, Cat("xghp_", Body(36)), false},
    DetectorCase{"GithubBodyWithUnderscores", hasKnownPrefixedToken, Cat("ghp_", Body(36, "ab_12_")), true},
    DetectorCase{"GithubFineGrained40", hasKnownPrefixedToken, Cat("github_pat_", Body(40)), true},
    DetectorCase{"GithubFineGrained39", hasKnownPrefixedToken, Cat("github_pat_", Body(39)), false},
    DetectorCase{"OpenAI32", hasKnownPrefixedToken, Cat("OPENAI_KEY=sk-", Body(32)), true},
    DetectorCase{"OpenAI31", hasKnownPrefixedToken, Cat("OPENAI_KEY=sk-", Body(31)), false},
    DetectorCase{"OpenAIWithHyphens", hasKnownPrefixedToken, Cat("sk-", Body(32, "ab-cd_12")), true},
    // The body may hold hyphens, but the token must end at a word boundary:
    // 31 characters and a trailing hyphen are not enough.
    DetectorCase{"OpenAIEndsInHyphen", hasKnownPrefixedToken, Cat("sk-", Body(31), "- next"), false},
    DetectorCase{"OpenAIProject", hasKnownPrefixedToken, Cat("sk-proj-", Body(32)), true},
    DetectorCase{"OpenAIGlued", hasKnownPrefixedToken, Cat("task-", Body(40)), false},
    DetectorCase{"SlackBot20", hasKnownPrefixedToken, Cat("xoxb-", Body(20, "123456789-abc")), true},
    DetectorCase{"SlackBot19", hasKnownPrefixedToken, Cat("xoxb-", Body(19, "123456789-abc")), false},
    DetectorCase{"SlackUser", hasKnownPrefixedToken, Cat("xoxp-", Body(30)), true},
    DetectorCase{"SlackUnknownTypeLetter", hasKnownPrefixedToken, Cat("xoxc-", Body(30)), false},
    DetectorCase{"ApiToken24", hasKnownPrefixedToken, Cat("api_token_", Body(24)), true},
    DetectorCase{"ApiToken23", hasKnownPrefixedToken, Cat("api_token_", Body(23)), false},
    DetectorCase{"AccessTokenJoined", hasKnownPrefixedToken, Cat("accesstoken_", Body(24)), true},
    DetectorCase{"RefreshTokenHyphen", hasKnownPrefixedToken, Cat("refresh-token_", Body(24)), true},
    DetectorCase{"SecretTokenUpperCase", hasKnownPrefixedToken, Cat("SECRET_TOKEN_", Body(24)), true},
    DetectorCase{"UnlistedTokenWord", hasKnownPrefixedToken, Cat("user_token_", Body(30)), false},
    DetectorCase{"TokenWithoutUnderscore", hasKnownPrefixedToken, Cat("api_token-", Body(30)), false},
    DetectorCase{"Prose", hasKnownPrefixedToken, "the github token for the sk- project expired", false}),
    CaseName);

// --- AWS access key ids: exactly 16 characters after the prefix, whole word.
INSTANTIATE_TEST_SUITE_P(AWSAccessKey, DetectorTest, testing::Values(
    DetectorCase{"LongTerm", hasAWSAccessKey, "aws_access_key_id = AKIAQ3EGRF7NBZ2XK4LM\n", true},
    DetectorCase{"Temporary", hasAWSAccessKey, "ASIAQ3EGRF7NBZ2XK4LM", true},
    DetectorCase{"FollowedByPunctuation", hasAWSAccessKey, "(AKIAQ3EGRF7NBZ2XK4LM).", true},
    DetectorCase{"FifteenAfterPrefix", hasAWSAccessKey, "AKIAQ3EGRF7NBZ2XK4L", false},
    DetectorCase{"SeventeenAfterPrefix", hasAWSAccessKey, "AKIAQ3EGRF7NBZ2XK4LMP", false},
    DetectorCase{"PrecededByLetter", hasAWSAccessKey, "xAKIAQ3EGRF7NBZ2XK4LM", false},
    DetectorCase{"FollowedByUnderscore", hasAWSAccessKey, "AKIAQ3EGRF7NBZ2XK4LM_", false},
    DetectorCase{"LowerCasePrefix", hasAWSAccessKey, "akiaQ3EGRF7NBZ2XK4LM", false},
    DetectorCase{"LowerCaseInBody", hasAWSAccessKey, "AKIAQ3EGRF7NBZ2XK4Lm", false},
    DetectorCase{"OtherPrefix", hasAWSAccessKey, "AIDAQ3EGRF7NBZ2XK4LM", false}),
    CaseName);

// A well-formed token: header {"alg":"HS256","typ":"JWT"}, a small payload and
// a signature with both base64url extras.
const std::string kJWT =
    "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJzdWIiOiJ1LTQyIiwiaWF0IjoxNzAwMDAwMDAwfQ."
    "Xq3v_9kL-2mPzR8tYwN5cB1dF7hJ0aQe";

// --- JSON Web Tokens: three segments, minimum lengths, word boundaries.
INSTANTIATE_TEST_SUITE_P(JWT, DetectorTest, testing::Values(
    DetectorCase{"Complete", hasJWT, kJWT, true},
    DetectorCase{"InBearerHeader", hasJWT, "Authorization: Bearer " + kJWT + "\r\n", true},
    DetectorCase{"MinimumSegments", hasJWT, "eyJ12345678.abcdefgh.ABCDEFGH", true},
    DetectorCase{"FirstSegmentShort", hasJWT, "eyJ1234567.abcdefgh.ABCDEFGH", false},
    DetectorCase{"SecondSegmentShort", hasJWT, "eyJ12345678.abcdefg.ABCDEFGH", false},
    DetectorCase{"ThirdSegmentShort", hasJWT, "eyJ12345678.abcdefgh.ABCDEFG", false},
    DetectorCase{"TwoSegmentsOnly", hasJWT, "eyJ12345678.abcdefghijklmnop", false},
    DetectorCase{"DoubleFirstDot", hasJWT, "eyJ12345678..abcdefgh.ABCDEFGH", false},
    DetectorCase{"DoubleSecondDot", hasJWT, "eyJ12345678.abcdefgh..ABCDEFGH", false},
    DetectorCase{"WrongHeaderStart", hasJWT, "eyK12345678.abcdefgh.ABCDEFGH", false},
    DetectorCase{"UpperCaseHeaderStart", hasJWT, "EYJ12345678.abcdefgh.ABCDEFGH", false},
    DetectorCase{"GluedToWord", hasJWT, "xeyJ12345678.abcdefgh.ABCDEFGH", false},
    // The last segment's run must end in a word character: 7 and a hyphen fail.
    DetectorCase{"ThirdSegmentEndsInHyphen", hasJWT, "eyJ12345678.abcdefgh.ABCDEFG- x", false}),
    CaseName);

// --- labelled assignments: label as a whole word, ':' or '=', 24+ value.
INSTANTIATE_TEST_SUITE_P(LabeledSecret, DetectorTest, testing::Values(
    DetectorCase{"Value24", hasLabeledSecret, Cat("api_key=", Body(24)), true},
    DetectorCase{"Value23", hasLabeledSecret, Cat("api_key=", Body(23)), false},
    DetectorCase{"DoubleQuoted24", hasLabeledSecret, Cat("api_key=\"", Body(24), "\""), true},
    DetectorCase{"DoubleQuoted23", hasLabeledSecret, Cat("api_key=\"", Body(23), "\""), false},
    DetectorCase{"SingleQuoted24", hasLabeledSecret, Cat("api_key='", Body(24), "'"), true},
    DetectorCase{"SingleQuoted23", hasLabeledSecret, Cat("api_key='", Body(23), "'"), false},
    DetectorCase{"YamlStyleUpperCase", hasLabeledSecret, Cat("API-KEY:  ", Body(30)), true},
    DetectorCase{"JoinedLabel", hasLabeledSecret, Cat("apikey=", Body(24)), true},
    DetectorCase{"SecretKey", hasLabeledSecret, Cat("AWS secret-key = ", Body(40)), true},
    DetectorCase{"ClientSecretOverLines", hasLabeledSecret, Cat("client_secret:\r\n\t", Body(24)), true},
    DetectorCase{"AccessTokenCamelCase", hasLabeledSecret, Cat("accessToken = ", Body(24)), true},
    DetectorCase{"RefreshToken", hasLabeledSecret, Cat("refresh_token=", Body(24)), true},
    DetectorCase{"AuthToken", hasLabeledSecret, Cat("AUTH_TOKEN=", Body(24)), true},
    DetectorCase{"BearerAssigned", hasLabeledSecret, Cat("bearer: ", Body(24)), true},
    DetectorCase{"ValuePunctuation", hasLabeledSecret, "secret_key=a._~+/=-._~+/=-._~+/=-._~", true},
    // The header's value follows the word Bearer with a space, not ':' or '='.
    DetectorCase{"AuthorizationHeader", hasLabeledSecret, "Authorization: Bearer " + kJWT, false},
    DetectorCase{"LabelInsideWord", hasLabeledSecret, Cat("my_api_key=", Body(24)), false},
    DetectorCase{"LabelWithSuffix", hasLabeledSecret, Cat("api_keys=", Body(24)), false},
    DetectorCase{"LabelWordsSpaced", hasLabeledSecret, Cat("api key=", Body(24)), false},
    DetectorCase{"UnlistedLabel", hasLabeledSecret, Cat("password=", Body(30)), false},
    DetectorCase{"ValueStartsWithPunctuation", hasLabeledSecret, Cat("api_key=-", Body(30)), false},
    DetectorCase{"ValueBrokenBySpace", hasLabeledSecret, Cat("api_key=", Body(12), " ") + Body(12), false},
    DetectorCase{"NoSeparator", hasLabeledSecret, Cat("api_key ", Body(30)), false}),
    CaseName);

TEST(ContainsSecretTest, BlankTextIsNotASecret) {
  for (const char* blank : {"", " ", "\t\r\n\f ", "\u00a0\u3000\u2003"}) {
    EXPECT_FALSE(ContainsSecret(blank)) << "text: " << blank;
  }
}

TEST(ContainsSecretTest, OrdinaryTextIsNotASecret) {
  EXPECT_FALSE(ContainsSecret("Meeting moved to 3pm; bring the api key docs."));
  EXPECT_FALSE(ContainsSecret("const token = getToken();\nif (!token) return;\n"));
  EXPECT_FALSE(ContainsSecret("https://example.com/search?q=eyJ&page=2"));
}

TEST(ContainsSecretTest, AnyDetectorDecides) {
  const std::string secrets[] = {
      "-----BEGIN PRIVATE KEY-----",
      Cat("ghp_", Body(36)),
      "AKIAQ3EGRF7NBZ2XK4LM",
      kJWT,
      Cat("api_key=", Body(24)),
  };
  for (const std::string& secret : secrets) {
    EXPECT_TRUE(ContainsSecret(secret)) << secret;
    // Surrounding text, lines and Unicode white space do not hide it.
    EXPECT_TRUE(ContainsSecret("\u00a0 notes\n\nsee: " + secret + "\nthanks\u3000")) << secret;
  }
}

}  // namespace
}  // namespace kv::secrets
