/*
 * Holds every interface message in Chinese and English in one table, which Text indexes by the Msg
 * value. The side is picked from the language setting: only "en", "en-US" and "en_US" choose
 * English, and every other value, empty included, chooses Chinese. The tray and dialog texts are
 * built as whole structs per language rather than read from the table. A compile-time check ties
 * the table's order to the enum, so Text never has to search.
 */
#include "i18n/texts.h"

#include <array>
#include <cstddef>

namespace kv::i18n {
namespace {

// Every language choice goes through NormalizeLang, so the helpers and Text agree on what counts
// as English.
bool isEnglish(std::string_view language) { return NormalizeLang(language) == kLangEnglish; }

// One row of the table. The "{}" marks are the places for the values a formatted message receives,
// such as the queue position and the cut text in EnqueuedToast.
struct Entry {
  Msg msg;
  std::string_view zh;
  std::string_view en;
};

// Each row's position must equal its message's number, so a new message is inserted at its enum
// position rather than appended; the check below fails otherwise. ContentCutNotice starts with two
// line breaks so that it stands apart from the cut text in the wrapped preview.
constexpr std::array kEntries{
    Entry{Msg::SettingsWindowTitle, "Kelvarine 设置", "Kelvarine Settings"},
    Entry{Msg::EnqueuedToast, "✓  已入队 #{} · {}", "✓  Queued #{} · {}"},
    Entry{Msg::ContentCutNotice, "\n\n…（内容过长，已截断）", "\n\n… (too long, cut here)"},
    Entry{Msg::QueueDrainedToast, "队列已清空 · 已退出队列模式", "Queue empty · queue mode off"},
    Entry{Msg::StoreFailingToast, "剪贴板记录无法保存（磁盘已满或数据库不可写），恢复后会自动继续",
          "Copies cannot be saved (disk full or database not writable); saving resumes once it recovers"},
    Entry{Msg::ActionTogglePanel, "打开/关闭面板", "Open/close panel"},
    Entry{Msg::ActionPlainPaste, "纯文本粘贴", "Paste as plain text"},
    Entry{Msg::ActionPastePrevious, "粘贴上一项", "Paste previous item"},
    Entry{Msg::BindingRequired, "请为「{}」设置快捷键", "Set a shortcut for “{}”"},
    Entry{Msg::BindingNeedsModifier, "「{}」需包含修饰键（Alt / Control / Command / Shift），或使用双击 Alt / Ctrl",
          "“{}” needs a modifier (Alt / Control / Command / Shift) or a double-tapped Alt / Ctrl"},
    Entry{Msg::BindingReserved, "Command/Control+V 已用于队列粘贴，「{}」请换一个组合",
          "Command/Control+V pastes the queue; choose another combination for “{}”"},
    Entry{Msg::BindingUnrecognised, "「{}」快捷键无法识别：{}", "The shortcut for “{}” is not recognised: {}"},
    Entry{Msg::BindingNoDoubleTap, "「{}」不支持双击修饰键，请使用修饰键+字母",
          "“{}” cannot use a double-tapped modifier; use a modifier and a letter"},
    Entry{Msg::BindingConflict, "「{}」与「{}」快捷键冲突（{}）", "“{}” and “{}” have the same shortcut ({})"},
    Entry{Msg::MaxTextRange, "文本大小上限必须在 0–512 MB 之间", "The text size limit must be between 0 and 512 MB"},
    Entry{Msg::MaxHistoryRange, "历史记录上限必须在 10–1000000 条之间",
          "The history limit must be between 10 and 1000000 entries"},
    Entry{Msg::HotkeyRegisterFailed, "快捷键注册失败（可能被占用）：{}",
          "The shortcuts could not be registered (one may be in use): {}"},
    Entry{Msg::LaunchAtLoginFailed, "设置开机自启失败：{}", "Launch at login could not be changed: {}"},
    Entry{Msg::HotkeysRegistering, "快捷键注册中…", "Registering shortcuts…"},
    Entry{Msg::HotkeysReady, "快捷键可用", "Shortcuts ready"},
    Entry{Msg::HotkeysPartlyFailed, "部分快捷键注册失败：{}", "Some shortcuts could not be registered: {}"},
    Entry{Msg::NoPreviousPaste, "没有可粘贴的上一项", "No previous item to paste"},
    Entry{Msg::NoRestorablePaste, "没有可恢复的粘贴项", "No pasted item to restore"},
    Entry{Msg::ClipboardNothingToImport, "剪贴板没有可导入的内容", "The clipboard has nothing to import"},
    Entry{Msg::QueueEmpty, "队列为空", "The queue is empty"},
    Entry{Msg::ClipboardNoText, "剪贴板没有文本", "The clipboard holds no text"},
    Entry{Msg::SearchTooLong, "搜索内容过长（上限 {} 个字符）", "The search is too long (at most {} characters)"},
    Entry{Msg::SearchPatternInvalid, "正则表达式无效：{}", "Invalid pattern: {}"},
    Entry{Msg::ImportTooLarge, "导入文件过大（上限 {} MiB）", "The import file is too large (at most {} MiB)"},
    Entry{Msg::ImportInvalidJSON, "无效的 JSON 格式", "The file is not valid JSON"},
    Entry{Msg::ImportNoEntries, "导入文件中没有条目", "The import file has no entries"},
    Entry{Msg::ImportEntryTooLarge, "导入文件中有条目过大（单条上限 {} MiB）",
          "An entry in the import file is too large (at most {} MiB each)"},
    Entry{Msg::WebViewRuntimeMissing,
          "Kelvarine 需要 Microsoft Edge WebView2 运行时才能显示面板和设置窗口。\n\n"
          "请从 Microsoft 官方网站下载并安装 WebView2 运行时（Evergreen 常青版），然后重新启动 Kelvarine。\n\n"
          "在此之前，Kelvarine 仍在托盘中运行，并照常记录复制的文本。",
          "Kelvarine needs the Microsoft Edge WebView2 Runtime to show its panel and settings window.\n\n"
          "Download and install the WebView2 Runtime (Evergreen) from Microsoft's website, then start "
          "Kelvarine again.\n\n"
          "Until then, Kelvarine keeps running in the tray and records the texts you copy."},
    Entry{Msg::DatabaseRepaired,
          "历史数据库已损坏，已重新建立。\n\n损坏的文件保存为：{}\n从中恢复了 {} 条记录。",
          "The history database was damaged and has been rebuilt.\n\nThe damaged file was kept as: {}\n"
          "{} entries were saved from it."},
    Entry{Msg::DatabaseUnavailable, "无法打开历史数据库，Kelvarine 将退出。\n\n原因：{}",
          "The history database cannot be opened; Kelvarine will quit.\n\nCause: {}"},
};

// Text() indexes the table by the message's number.
consteval bool inEnumOrder() {
  // A missing, duplicated or swapped row puts some row off its number, including the first row,
  // which must be message 0.
  for (size_t i = 0; i < kEntries.size(); ++i) {
    if (static_cast<size_t>(kEntries[i].msg) != i) return false;
  }
  // Together with the loop, this proves that each message from the first through
  // DatabaseUnavailable has exactly its own row; a row for any later message fails the check.
  return kEntries.back().msg == Msg::DatabaseUnavailable;
}
static_assert(inEnumOrder(), "one entry per message, in the enum's order");

}  // namespace

std::string NormalizeLang(std::string_view language) {
  // Only exact, case-sensitive matches count: "EN", "en-GB" and an empty text all choose Chinese.
  // The result is always one of the two constants.
  if (language == "en" || language == "en-US" || language == "en_US") return std::string(kLangEnglish);
  return std::string(kLangChinese);
}

TrayTexts TrayTextsFor(std::string_view language) {
  // The tray texts are built whole for each language, outside the table.
  if (isEnglish(language)) {
    return {.settingsItem = "Settings…", .quitItem = "Quit", .tooltip = "Kelvarine - Clipboard Manager"};
  }
  return {.settingsItem = "设置…", .quitItem = "退出", .tooltip = "Kelvarine - 剪切板管理器"};
}

DialogTexts DialogTextsFor(std::string_view language) {
  if (isEnglish(language)) {
    return {.confirm = "OK",
            .cancel = "Cancel",
            .clearTitle = "Clear history",
            .clearMessage = "Clear the unpinned history? Favorites are kept.",
            .clearConfirm = "Clear",
            .clearAllTitle = "Clear everything",
            .clearAllMessage = "Clear the whole history, favorites included? This cannot be undone.",
            .clearAllConfirm = "Clear everything",
            .exportTitle = "Export history",
            .importTitle = "Import history"};
  }
  return {.confirm = "确定",
          .cancel = "取消",
          .clearTitle = "清空历史",
          .clearMessage = "确定清空未固定的历史记录？常用条目会保留。",
          .clearConfirm = "清空",
          .clearAllTitle = "清空全部",
          .clearAllMessage = "确定清空全部历史（含常用）？此操作不可撤销。",
          .clearAllConfirm = "清空全部",
          .exportTitle = "导出历史",
          .importTitle = "导入历史"};
}

std::string_view Text(Msg msg, std::string_view language) {
  // There is no range check here: msg must lie within the table, which the static_assert
  // guarantees for every message up to DatabaseUnavailable.
  const Entry& entry = kEntries[static_cast<size_t>(msg)];
  // Any language that does not normalise to English gets the Chinese text.
  return isEnglish(language) ? entry.en : entry.zh;
}

}  // namespace kv::i18n
