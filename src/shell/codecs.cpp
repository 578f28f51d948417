/*
 * Writes a Clip as an ordered JSON object with its keys in a fixed order; lastUsedAt is left out,
 * not written as null, when the clip has none.
 */
#include "shell/codecs.h"

namespace nlohmann {

void adl_serializer<kv::store::Clip>::to_json(ordered_json& j, const kv::store::Clip& clip) {
  j = ordered_json::object();
  j["id"] = clip.ID;
  j["content"] = clip.Content;
  j["contentHash"] = clip.ContentHash;
  j["createdAt"] = clip.CreatedAt;
  if (clip.LastUsedAt) j["lastUsedAt"] = *clip.LastUsedAt;
  j["useCount"] = clip.UseCount;
  j["pinned"] = clip.Pinned;
  j["source"] = clip.Source;
  j["isSensitive"] = clip.IsSensitive;
}

}  // namespace nlohmann
