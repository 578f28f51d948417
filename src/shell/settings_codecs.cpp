/*
 * Converts the settings record to and from the pages' JSON and writes the permission status.
 * Writing assigns each field into a fresh object, fixing the key order. Reading uses
 * SettingsReader, which demands an object and each key's exact JSON type and throws
 * std::invalid_argument at the first bad key; fields read before it are already overwritten in the
 * target.
 */
#include "shell/settings_codecs.h"

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace nlohmann {
namespace {

using kv::services::SettingsData;

// Reads the keys of one settings object, naming the key in every complaint.
class SettingsReader {
 public:
  // Without this check a non-object would only surface as a misleading "missing" error for the
  // first key, since find on a non-object finds nothing.
  explicit SettingsReader(const ordered_json& j) : j_(j) {
    if (!j.is_object()) throw std::invalid_argument(fmt::format("settings must be an object, got {}", j.type_name()));
  }

  void read(std::string_view key, bool& out) const {
    const ordered_json& v = at(key);
    if (!v.is_boolean()) refuse(key, "a boolean", v);
    out = v.get<bool>();
  }

  void read(std::string_view key, std::string& out) const {
    const ordered_json& v = at(key);
    if (!v.is_string()) refuse(key, "a string", v);
    out = v.get<std::string>();
  }

  void read(std::string_view key, int64_t& out) const {
    const ordered_json& v = at(key);
    // is_number_integer is true for signed and unsigned values alike, so 1.0 is refused while 5,
    // stored unsigned by the parser, passes on to the range check.
    if (!v.is_number_integer()) refuse(key, "an integer", v);
    // Values above 2^63 − 1 can only be held as unsigned; 9223372036854775808 would wrap to a
    // negative int64_t in get, so it is refused as out of range instead.
    if (v.is_number_unsigned() && v.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
      throw std::invalid_argument(fmt::format("settings: \"{}\" is out of range", key));
    }
    out = v.get<int64_t>();
  }

 private:
  // Looks the key up exactly; an absent key throws, which is how a record missing a field is
  // refused rather than left at its default.
  const ordered_json& at(std::string_view key) const {
    const auto it = j_.find(key);
    if (it == j_.end()) throw std::invalid_argument(fmt::format("settings: \"{}\" is missing", key));
    return *it;
  }

  [[noreturn]] static void refuse(std::string_view key, std::string_view wanted, const ordered_json& v) {
    throw std::invalid_argument(fmt::format("settings: \"{}\" must be {}, got {}", key, wanted, v.type_name()));
  }

  // A reference: the reader must not outlive the JSON it was built on, which from_json ensures by
  // keeping it local.
  const ordered_json& j_;
};

}  // namespace

void adl_serializer<SettingsData>::to_json(ordered_json& j, const SettingsData& s) {
  j = ordered_json::object();
  j["queueEnabled"] = s.QueueEnabled;
  j["queuePinWindow"] = s.QueuePinWindow;
  j["queueMode"] = s.QueueMode;
  j["queueDedup"] = s.QueueDedup;
  j["maxHistory"] = s.MaxHistory;
  j["windowWidth"] = s.WindowWidth;
  j["windowHeight"] = s.WindowHeight;
  j["toggleHotkey"] = s.ToggleHotkey;
  j["plainPasteHotkey"] = s.PlainPasteHotkey;
  j["pastePreviousHotkey"] = s.PastePreviousHotkey;
  j["winV"] = s.WinV;
  j["launchAtLogin"] = s.LaunchAtLogin;
  j["excludedApps"] = s.ExcludedApps;
  j["historyRetention"] = s.HistoryRetention;
  j["clearHistoryOnQuit"] = s.ClearHistoryOnQuit;
  j["previewHoverEnabled"] = s.PreviewHoverEnabled;
  j["previewHoverDelayMs"] = s.PreviewHoverDelayMs;
  j["previewSpaceEnabled"] = s.PreviewSpaceEnabled;
  j["maxTextMb"] = s.MaxTextMb;
  j["collectSecrets"] = s.CollectSecrets;
  j["redactSecrets"] = s.RedactSecrets;
  j["updateOnReuse"] = s.UpdateOnReuse;
  j["language"] = s.Language;
  j["usageStatsEnabled"] = s.UsageStatsEnabled;
  j["theme"] = s.Theme;
}

void adl_serializer<SettingsData>::from_json(const ordered_json& j, SettingsData& s) {
  const SettingsReader r(j);
  // Each field must be exactly bool, std::string or int64_t, since read takes a non-const
  // reference; a field of another type needs a new overload.
  r.read("queueEnabled", s.QueueEnabled);
  r.read("queuePinWindow", s.QueuePinWindow);
  r.read("queueMode", s.QueueMode);
  r.read("queueDedup", s.QueueDedup);
  r.read("maxHistory", s.MaxHistory);
  r.read("windowWidth", s.WindowWidth);
  r.read("windowHeight", s.WindowHeight);
  r.read("toggleHotkey", s.ToggleHotkey);
  r.read("plainPasteHotkey", s.PlainPasteHotkey);
  r.read("pastePreviousHotkey", s.PastePreviousHotkey);
  r.read("winV", s.WinV);
  r.read("launchAtLogin", s.LaunchAtLogin);
  r.read("excludedApps", s.ExcludedApps);
  r.read("historyRetention", s.HistoryRetention);
  r.read("clearHistoryOnQuit", s.ClearHistoryOnQuit);
  r.read("previewHoverEnabled", s.PreviewHoverEnabled);
  r.read("previewHoverDelayMs", s.PreviewHoverDelayMs);
  r.read("previewSpaceEnabled", s.PreviewSpaceEnabled);
  r.read("maxTextMb", s.MaxTextMb);
  r.read("collectSecrets", s.CollectSecrets);
  r.read("redactSecrets", s.RedactSecrets);
  r.read("updateOnReuse", s.UpdateOnReuse);
  r.read("language", s.Language);
  r.read("usageStatsEnabled", s.UsageStatsEnabled);
  r.read("theme", s.Theme);
}

void adl_serializer<kv::services::PermissionStatus>::to_json(ordered_json& j,
                                                             const kv::services::PermissionStatus& status) {
  j = ordered_json::object();
  j["accessibility"] = status.Accessibility;
  j["inputMonitoring"] = status.InputMonitoring;
  j["hotkeysReady"] = status.HotkeysReady;
  j["permissionsGranted"] = status.PermissionsGranted;
  j["platform"] = status.Platform;
  j["message"] = status.Message;
  j["hint"] = status.Hint;
}

}  // namespace nlohmann
