#include "secrets/redact.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "../store/store_fixture.h"

namespace kv::secrets {
namespace {

using store::Clip;

constexpr const char* kToken = "ghp_abcdefghijklmnopqrstuvwxyz0123456789";  // 40 chars, one line

class RedactTest : public store::testing::StoreTest {};

TEST_F(RedactTest, SensitiveClipsAreMaskedPerLineWhileTheSettingIsOn) {
  const Clip secret = Add(std::string("pw12\n") + kToken, /*sensitive=*/true);
  const Clip plain = Add(kToken);  // not flagged: clips are masked by their flag alone

  auto shown = redactClips(store.get(), {secret, plain});
  EXPECT_EQ(shown[0].Content, "****\nghp_********6789");
  EXPECT_EQ(shown[1].Content, kToken);
  EXPECT_EQ(redactClip(store.get(), secret).Content, shown[0].Content);

  ASSERT_TRUE(store->SetBoolSetting("redact_secrets", false));
  EXPECT_EQ(redactClips(store.get(), {secret})[0].Content, secret.Content);
  EXPECT_EQ(redactClip(store.get(), secret).Content, secret.Content);
  EXPECT_TRUE(store->GetByID(secret.ID)->IsSensitive);  // the flag stays for later
}

TEST_F(RedactTest, QueueTextsAreMaskedByContent) {
  EXPECT_EQ(redactQueueText(store.get(), kToken), "ghp_********6789");
  EXPECT_EQ(redactQueueText(store.get(), "hello"), "hello");
  ASSERT_TRUE(store->SetBoolSetting("redact_secrets", false));
  EXPECT_EQ(redactQueueText(store.get(), kToken), kToken);
}

TEST(Redact, WithoutAStoreClipsStayAndQueueTextsAreMasked) {
  Clip sensitive;
  sensitive.Content = "secret";
  sensitive.IsSensitive = true;
  EXPECT_EQ(redactClip(nullptr, sensitive).Content, "secret");
  EXPECT_EQ(redactClips(nullptr, {sensitive})[0].Content, "secret");
  EXPECT_EQ(redactQueueText(nullptr, kToken), "ghp_********6789");
  EXPECT_EQ(redactSecretText(kToken, false), kToken);
}

}  // namespace
}  // namespace kv::secrets
