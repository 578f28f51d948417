#pragma once
// The two records of the update check: the manifest published beside each
// release, and the result handed to the settings view.

#include <map>
#include <string>
#include <string_view>

#include "base/error.h"
#include "shell/json.h"

namespace kv::updates {

// "version.json" on the download server. Unknown keys are ignored; a known
// key may be absent or null, but never of another type.
struct VersionManifest {
  std::string version;      // with or without a leading "v"
  std::string tag;          // read, not used
  std::string publishedAt;  // "published_at", passed on unchanged
  std::string changelog;
  std::map<std::string, std::string> changelogs;  // by language code, e.g. "en-US"
  std::map<std::string, std::string> downloads;   // by platform key, e.g. "windows"
};

// The manifest in the text; the error says what was wrong with it.
Result<VersionManifest> ParseManifest(std::string_view text);

struct UpdateInfo {
  std::string currentVersion;
  std::string latestVersion;
  bool updateAvailable = false;
  std::string changelog;
  std::map<std::string, std::string> changelogs;  // left out of the JSON when empty
  std::string publishedAt;
  std::string downloadURL;
  std::string releasePageURL;
  std::string platform;

  bool operator==(const UpdateInfo&) const = default;
};

// Keys in the order the settings view reads them.
void to_json(shell::Json& j, const UpdateInfo& info);

}  // namespace kv::updates
