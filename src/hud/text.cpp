/*
 * Builds the strings the overlays draw: one-line cut texts for the toasts and the long cut text
 * for the preview. It also holds the drawability test that both paths apply before a text reaches
 * the port.
 */
#include "hud/text.h"

#include <string>

#include "base/utf8.h"
#include "i18n/texts.h"

namespace kv::hud {

std::string truncatePreview(std::string_view text, int n) {
  if (n <= 0) return {};
  std::string line;
  line.reserve(text.size());
  bool pendingSpace = false;
  for (size_t i = 0; i < text.size();) {
    size_t len = 0;
    const char32_t cp = utf8::Decode(text, i, len);
    if (utf8::IsSpace(cp)) {
      // White space only marks a pending space, and only after some kept text, so leading runs
      // vanish and a trailing run is never written.
      pendingSpace = !line.empty();
    } else {
      if (pendingSpace) line.push_back(' ');
      pendingSpace = false;
      line.append(text.substr(i, len));
    }
    i += len;
  }
  const auto limit = static_cast<size_t>(n);
  const std::string_view head = utf8::PrefixCodePoints(line, limit);
  // Nothing was cut, so no ellipsis is added. For n = 3, "a  b\nc" collapses to "a b c" and comes
  // out as "a b…".
  if (head.size() == line.size()) return line;
  std::string out(head);
  out += "…";
  return out;
}

std::string enqueueToastText(int index, std::string_view text, std::string_view language) {
  // The index is widened before adding 1, so an index of INT_MAX cannot overflow.
  return i18n::Format(i18n::Msg::EnqueuedToast, language, static_cast<long long>(index) + 1,
                      truncatePreview(text, kEnqueuePreviewChars));
}

std::string messageToastText(std::string_view text) {
  return truncatePreview(text, kMessagePreviewChars);
}

std::optional<std::string> contentPreviewText(std::string_view text, std::string_view language) {
  if (text.empty()) return std::nullopt;
  // The cut comes first: a zero character beyond it is never drawn.
  const std::string_view head = utf8::PrefixCodePoints(text, kContentPreviewChars);
  std::string out(head);
  if (head.size() < text.size()) out += i18n::Text(i18n::Msg::ContentCutNotice, language);
  if (!isDrawableText(out)) return std::nullopt;
  return out;
}

bool isDrawableText(std::string_view text) {
  return !text.empty() && text.find('\0') == std::string_view::npos;
}

}  // namespace kv::hud
