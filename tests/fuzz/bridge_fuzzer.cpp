// The bridge's argument decoding: a page call's body, as the devserver and the
// web views receive it, decoded for methods with every kind of parameter the
// services take. Any JSON decodes or fails with a text; nothing throws out.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "services/settings_record.h"
#include "shell/json.h"
#include "shell/service_registry.h"
#include "shell/settings_codecs.h"

namespace {

using kv::shell::Json;

struct Probe {
  int64_t List(int64_t offset, int64_t limit, std::string filter) { return offset + limit + int64_t(filter.size()); }
  kv::Result<> Pin(int64_t, bool) { return {}; }
  std::optional<std::string> Echo(std::optional<std::string> text) { return text; }
  int Narrow(int value, double ratio) { return ratio > 0 ? value : -value; }
  kv::Result<kv::services::SettingsData> Save(kv::services::SettingsData settings) { return settings; }
};

const kv::shell::ServiceRegistry& registry() {
  static Probe probe;
  static const auto made = [] {
    auto r = std::make_unique<kv::shell::ServiceRegistry>();
    r->Service("Probe", probe)
        .Method("List", &Probe::List)
        .Method("Pin", &Probe::Pin)
        .Method("Echo", &Probe::Echo)
        .Method("Narrow", &Probe::Narrow)
        .Method("Save", &Probe::Save);
    return r;
  }();
  return *made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  const Json call = Json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (call.is_discarded()) return 0;
  // A whole call names its method; a bare array goes to every method.
  const Json args = call.is_object() && call.contains("args") ? call["args"] : call;
  for (const char* method : {"Probe.List", "Probe.Pin", "Probe.Echo", "Probe.Narrow", "Probe.Save"}) {
    auto result = registry().Call(method, args);
    if (!result && result.error().message.empty()) std::abort();
    if (result) (void)result->dump(-1, ' ', false, Json::error_handler_t::replace);
  }
  return 0;
}
