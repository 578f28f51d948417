#include "coordinator/i18n.h"

namespace kv::coordinator {

std::string NormalizeLang(std::string_view language) {
  if (language == "en" || language == "en-US" || language == "en_US") return std::string(kLangEnglish);
  return std::string(kLangChinese);
}

TrayTexts TrayTextsFor(std::string_view language) {
  if (NormalizeLang(language) == kLangEnglish) {
    return {.settingsItem = "Settings…", .quitItem = "Quit", .tooltip = "Kelvarine - Clipboard Manager"};
  }
  return {.settingsItem = "设置…", .quitItem = "退出", .tooltip = "Kelvarine - 剪切板管理器"};
}

}  // namespace kv::coordinator
