#pragma once
// The native side's texts in the two interface languages: the tray, the
// confirmation dialogs, the overlays, the settings window's title and the
// messages of the services that reach the user. Internal errors stay short
// English texts and are not listed here.

#include <fmt/format.h>

#include <string>
#include <string_view>
#include <utility>

namespace kv::i18n {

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
  std::string_view exportTitle;  // the file dialogs of the history's export and import
  std::string_view importTitle;
};

DialogTexts DialogTextsFor(std::string_view language);

// Single texts; "{}" marks where Format puts its arguments, in order.
enum class Msg {
  SettingsWindowTitle,
  // Overlays.
  EnqueuedToast,  // {} position from 1, {} the entry
  ContentCutNotice,
  QueueDrainedToast,
  StoreFailingToast,
  // Shortcut actions, and what is wrong with a binding ({} an action).
  ActionTogglePanel,
  ActionPlainPaste,
  ActionPastePrevious,
  BindingRequired,
  BindingNeedsModifier,
  BindingReserved,
  BindingUnrecognised,  // {} action, {} cause
  BindingNoDoubleTap,
  BindingConflict,  // {} action, {} earlier action, {} binding
  // Settings.
  MaxTextRange,
  MaxHistoryRange,
  HotkeyRegisterFailed,  // {} cause
  LaunchAtLoginFailed,   // {} cause
  HotkeysRegistering,
  HotkeysReady,
  HotkeysPartlyFailed,  // {} the failed ones
  // Queue and paste.
  NoPreviousPaste,
  NoRestorablePaste,
  ClipboardNothingToImport,
  QueueEmpty,
  ClipboardNoText,
  // History search, import and export.
  SearchTooLong,  // {} limit
  SearchPatternInvalid,  // {} what is wrong
  ImportTooLarge,  // {} limit in MiB
  ImportInvalidJSON,
  ImportNoEntries,
  ImportEntryTooLarge,  // {} limit in MiB
  // The Windows program without the web-view runtime.
  WebViewRuntimeMissing,
  // The history database at start.
  DatabaseRepaired,     // {} where the damaged file was kept, {} entries saved
  DatabaseUnavailable,  // {} cause
};

// The text for the language, normalised first.
std::string_view Text(Msg msg, std::string_view language);

template <typename... Args>
std::string Format(Msg msg, std::string_view language, Args&&... args) {
  return fmt::format(fmt::runtime(Text(msg, language)), std::forward<Args>(args)...);
}

}  // namespace kv::i18n
