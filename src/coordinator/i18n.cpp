/*
 * Maps a language tag onto one of two fixed text sets, English or Chinese, for the tray and the
 * confirmation dialogs. Each function normalises the tag first, so any tag other than the three
 * English spellings gets the Chinese texts. The views in the returned structs point at string
 * literals, which live for the whole program.
 */
#include "coordinator/i18n.h"

namespace kv::coordinator {

std::string NormalizeLang(std::string_view language) {
  // The match is exact, so "EN" or "en-GB" give "zh-CN".
  if (language == "en" || language == "en-US" || language == "en_US") return std::string(kLangEnglish);
  return std::string(kLangChinese);
}

TrayTexts TrayTextsFor(std::string_view language) {
  if (NormalizeLang(language) == kLangEnglish) {
    return {.settingsItem = "Settings…", .quitItem = "Quit", .tooltip = "Kelvarine - Clipboard Manager"};
  }
  return {.settingsItem = "设置…", .quitItem = "退出", .tooltip = "Kelvarine - 剪切板管理器"};
}

DialogTexts DialogTextsFor(std::string_view language) {
  if (NormalizeLang(language) == kLangEnglish) {
    return {.confirm = "OK",
            .cancel = "Cancel",
            .clearTitle = "Clear history",
            .clearMessage = "Clear the unpinned history? Favorites are kept.",
            .clearConfirm = "Clear",
            .clearAllTitle = "Clear everything",
            .clearAllMessage = "Clear the whole history, favorites included? This cannot be undone.",
            .clearAllConfirm = "Clear everything"};
  }
  return {.confirm = "确定",
          .cancel = "取消",
          .clearTitle = "清空历史",
          .clearMessage = "确定清空未固定的历史记录？常用条目会保留。",
          .clearConfirm = "清空",
          .clearAllTitle = "清空全部",
          .clearAllMessage = "确定清空全部历史（含常用）？此操作不可撤销。",
          .clearAllConfirm = "清空全部"};
}

}  // namespace kv::coordinator
