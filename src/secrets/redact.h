#pragma once
// What the user interface shows of clips and queue texts: sensitive content
// masked while the `redact_secrets` setting is on (the default).

#include <string>
#include <string_view>
#include <vector>

#include "store/clip.h"

namespace kv::store {
class Store;
}

namespace kv::secrets {

// The clip with its content masked when it is flagged sensitive and the
// setting is on; unchanged without a store.
store::Clip redactClip(store::Store* store, store::Clip clip);

// Copies of the clips, the sensitive ones masked when the setting is on.
std::vector<store::Clip> redactClips(store::Store* store, const std::vector<store::Clip>& clips);

// Queue entries carry no flag: their content decides. Masks when the setting
// is on, or when there is no store to ask.
std::string redactQueueText(store::Store* store, std::string_view text);

// The text masked when `redact` is set and it holds a secret.
std::string redactSecretText(std::string_view text, bool redact);

}  // namespace kv::secrets
