// The shortcut binding grammar: every text parses or is refused with a
// message, a stored (normalised) binding means the same when read back, and
// what a settings save stores passes a second save.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "hotkey/binding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kv::hotkey;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  // A stored binding is normalised once and normalised again when it is
  // read: both forms must mean the same shortcut. (Normalising is not
  // idempotent: "Win" becomes "Super", then "Command"; "double-ctrl+" becomes
  // "double-ctrl", then "DoubleControl".)
  const std::string normal = NormalizeBinding(text);
  const std::string twice = NormalizeBinding(normal);
  const auto parsed = ParseBinding(normal);
  const auto reparsed = ParseBinding(twice);
  if (parsed.has_value() != reparsed.has_value()) std::abort();
  if (parsed && (parsed->vk != reparsed->vk || parsed->modifiers != reparsed->modifiers)) std::abort();
  if (!parsed && parsed.error().message.empty()) std::abort();
  if (ParseDoubleTapBinding(normal) != ParseDoubleTapBinding(twice)) std::abort();

  // The three actions' bindings cut from the input at its first two '|'.
  const size_t first = text.find('|');
  const size_t second = first == std::string_view::npos ? first : text.find('|', first + 1);
  const std::string_view toggle = text.substr(0, first);
  const std::string_view plain = first == std::string_view::npos ? "" : text.substr(first + 1, second - first - 1);
  const std::string_view again = second == std::string_view::npos ? "" : text.substr(second + 1);
  (void)ValidateBinding(text, "toggle");
  (void)ValidateOptionalBinding(text, "paste");
  if (auto saved = NormalizeAndValidateBindings({toggle, plain, again})) {
    // What a save stores must pass the same checks when saved again.
    if (!NormalizeAndValidateBindings({(*saved)[0], (*saved)[1], (*saved)[2]})) std::abort();
  }
  return 0;
}
