#include "secrets/redact.h"

#include "secrets/detect.h"
#include "secrets/mask.h"
#include "store/settings_keys.h"
#include "store/store.h"

namespace kv::secrets {
namespace {

bool redactionOn(store::Store& store) { return store.GetBoolSetting(store::keys::kRedactSecrets, true).value; }

}  // namespace

store::Clip redactClip(store::Store* store, store::Clip clip) {
  if (store != nullptr && clip.IsSensitive && redactionOn(*store)) clip.Content = MaskSensitiveText(clip.Content);
  return clip;
}

std::vector<store::Clip> redactClips(store::Store* store, const std::vector<store::Clip>& clips) {
  if (store == nullptr || clips.empty() || !redactionOn(*store)) return clips;
  std::vector<store::Clip> shown = clips;
  for (auto& clip : shown) {
    if (clip.IsSensitive) clip.Content = MaskSensitiveText(clip.Content);
  }
  return shown;
}

std::string redactQueueText(store::Store* store, std::string_view text) {
  return redactSecretText(text, store == nullptr || redactionOn(*store));
}

std::string redactSecretText(std::string_view text, bool redact) {
  if (redact && ContainsSecret(text)) return MaskSensitiveText(text);
  return std::string(text);
}

}  // namespace kv::secrets
