#pragma once
// The native texts (tray, confirmation dialogs) in the two interface languages.

#include <string>
#include <string_view>

namespace kv::coordinator {

inline constexpr std::string_view kLangEnglish = "en-US";
inline constexpr std::string_view kLangChinese = "zh-CN";

// "en", "en-US" and "en_US" (exactly, case-sensitive) give "en-US"; anything
// else, the empty text included, gives "zh-CN".
std::string NormalizeLang(std::string_view language);

struct TrayTexts {
  std::string_view settingsItem;
  std::string_view quitItem;
  std::string_view tooltip;
};

// The texts for the language, normalised first.
TrayTexts TrayTextsFor(std::string_view language);

struct DialogTexts {
  std::string_view confirm;  // the confirm button when the caller names none
  std::string_view cancel;
  std::string_view clearTitle;
  std::string_view clearMessage;
  std::string_view clearConfirm;
  std::string_view clearAllTitle;
  std::string_view clearAllMessage;
  std::string_view clearAllConfirm;
};

DialogTexts DialogTextsFor(std::string_view language);

}  // namespace kv::coordinator
