/*
 * Turns the downloaded manifest text into a VersionManifest, and turns an UpdateInfo into the JSON
 * the settings view reads. Parsing goes through nlohmann::json. Each known key is read by one of
 * two helpers that treat absent and null alike as empty and turn a wrong type into an error naming
 * the key. The caller therefore gets either a whole manifest or a single message.
 */
#include "updates/manifest.h"

#include <exception>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "shell/binding.h"

namespace kv::updates {
namespace {

using nlohmann::json;

Result<std::string> readString(const json& doc, const char* key) {
  const auto it = doc.find(key);
  if (it == doc.end() || it->is_null()) return std::string();
  // The message names the key and the type found, e.g. "version": expected string, got number.
  if (!it->is_string()) return Fail(fmt::format("\"{}\": expected string, got {}", key, it->type_name()));
  return it->get<std::string>();
}

Result<std::map<std::string, std::string>> readStringMap(const json& doc, const char* key) {
  std::map<std::string, std::string> out;
  const auto it = doc.find(key);
  if (it == doc.end() || it->is_null()) return out;
  if (!it->is_object()) return Fail(fmt::format("\"{}\": expected object, got {}", key, it->type_name()));
  // Every value must be a string. The first one that is not fails the whole map with both names,
  // e.g. "downloads"."windows": expected string, got null. So a null entry fails even though a
  // null map does not.
  for (const auto& [name, value] : it->items()) {
    if (!value.is_string()) {
      return Fail(fmt::format("\"{}\".\"{}\": expected string, got {}", key, name, value.type_name()));
    }
    out.emplace(name, value.get<std::string>());
  }
  return out;
}

}  // namespace

Result<VersionManifest> ParseManifest(std::string_view text) {
  json doc;
  try {
    doc = json::parse(text);
  } catch (const std::exception& e) {
    // The parser quotes the token it stopped at, which may be most of the body.
    std::string message = shell::binding::CleanMessage(e);
    // Keeps only the text before "; last read: ". When that marker is absent, find returns npos
    // and the whole message stays.
    message = message.substr(0, message.find("; last read: "));
    return Fail(message);
  }
  // Valid JSON of another kind, such as an array or a bare string, is rejected here before any key
  // is read.
  if (!doc.is_object()) return Fail(fmt::format("expected object, got {}", doc.type_name()));

  VersionManifest m;
  // Each read fails only on a wrong type; the first one found is reported.
  for (auto [key, field] : {std::pair{"version", &m.version}, std::pair{"tag", &m.tag},
                            std::pair{"published_at", &m.publishedAt}, std::pair{"changelog", &m.changelog}}) {
    auto value = readString(doc, key);
    if (!value) return Fail(value.error());
    *field = std::move(*value);
  }
  for (auto [key, field] : {std::pair{"changelogs", &m.changelogs}, std::pair{"downloads", &m.downloads}}) {
    auto value = readStringMap(doc, key);
    if (!value) return Fail(value.error());
    *field = std::move(*value);
  }
  return m;
}

void to_json(shell::Json& j, const UpdateInfo& info) {
  j = shell::Json::object();
  j["currentVersion"] = info.currentVersion;
  j["latestVersion"] = info.latestVersion;
  j["updateAvailable"] = info.updateAvailable;
  j["changelog"] = info.changelog;
  // An empty map is left out entirely rather than written as {}. Every other key is always
  // written.
  if (!info.changelogs.empty()) j["changelogs"] = info.changelogs;
  j["publishedAt"] = info.publishedAt;
  j["downloadURL"] = info.downloadURL;
  j["releasePageURL"] = info.releasePageURL;
  j["platform"] = info.platform;
}

}  // namespace kv::updates
