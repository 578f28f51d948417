/*
 * Runs GTK message and file dialogs modally, each in its own nested loop, and registers each with
 * OpenDialogs while that loop runs so that CancelAll can end it with a cancel response or by
 * hiding it. Before a message dialog is built, the parent web view's background decides whether
 * GTK's dark variant stays on for as long as that dialog is up. Each dialog is destroyed or
 * unreferenced only after its registration has ended, so a later CancelAll cannot reach it.
 */
#include "platform/linux/dialog_gtk.h"

#include <webkit2/webkit2.h>

namespace kv::platform::gtk {
namespace {

// Whether the parent shows a dark page: the page paints its window's
// background in its theme's colour.
bool overDarkPage(GtkWindow* parent) {
  if (!parent) return false;
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(parent));
  if (!child || !WEBKIT_IS_WEB_VIEW(child)) return false;
  GdkRGBA background{};
  webkit_web_view_get_background_color(WEBKIT_WEB_VIEW(child), &background);
  // Rec. 709 luma weights: a grey of 0.1 in every channel gives 0.1 and counts as dark, while
  // white gives 1.0; a fully transparent background never counts.
  const double luminance = 0.2126 * background.red + 0.7152 * background.green + 0.0722 * background.blue;
  return background.alpha > 0 && luminance < 0.5;
}

// GTK's dark variant for as long as a dialog over a dark page is up. The
// setting is GTK's own and global, so it goes back to what it was.
class DarkVariantWhileUp {
 public:
  explicit DarkVariantWhileUp(bool dark) {
    // When not dark, or without default settings, settings_ stays null and the destructor leaves
    // the setting alone.
    if (!dark) return;
    settings_ = gtk_settings_get_default();
    if (!settings_) return;
    g_object_get(settings_, "gtk-application-prefer-dark-theme", &previous_, nullptr);
    g_object_set(settings_, "gtk-application-prefer-dark-theme", TRUE, nullptr);
  }
  ~DarkVariantWhileUp() {
    if (settings_) g_object_set(settings_, "gtk-application-prefer-dark-theme", previous_, nullptr);
  }
  DarkVariantWhileUp(const DarkVariantWhileUp&) = delete;
  DarkVariantWhileUp& operator=(const DarkVariantWhileUp&) = delete;

 private:
  GtkSettings* settings_ = nullptr;
  gboolean previous_ = FALSE;
};

// The user's documents folder; the home folder where there is none.
const gchar* startFolder() {
  const gchar* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
  // The documents folder is used only when it exists as a directory.
  if (documents && g_file_test(documents, G_FILE_TEST_IS_DIR)) return documents;
  return g_get_home_dir();
}

GtkMessageType messageType(shell::DialogKind kind) {
  switch (kind) {
    case shell::DialogKind::Info:
      return GTK_MESSAGE_INFO;
    case shell::DialogKind::Warning:
      return GTK_MESSAGE_WARNING;
    case shell::DialogKind::Error:
      return GTK_MESSAGE_ERROR;
    case shell::DialogKind::Question:
      return GTK_MESSAGE_QUESTION;
  }
  // Reached only for a value outside the enumeration.
  return GTK_MESSAGE_OTHER;
}

}  // namespace

OpenDialogs::Registration::Registration(OpenDialogs& owner, std::function<void()> cancel)
    : owner_(owner), entry_(owner.cancels_.insert(owner.cancels_.end(), std::move(cancel))) {}

OpenDialogs::Registration::~Registration() { owner_.cancels_.erase(entry_); }

void OpenDialogs::CancelAll() {
  // Iterates a copy so that a cancel leading to a registration's removal cannot invalidate the
  // iteration.
  for (const auto& cancel : std::list(cancels_)) cancel();
}

std::optional<size_t> RunMessageDialog(GtkWindow* parent, const shell::MessageDialogOptions& options, OpenDialogs& open) {
  const DarkVariantWhileUp dark(overDarkPage(parent));
  GtkWidget* dialog = gtk_message_dialog_new(parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                             messageType(options.kind), GTK_BUTTONS_NONE, "%s", options.message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), options.title.c_str());
  // A parentless dialog still comes to the front, above an always-on-top panel.
  if (!parent) gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  // Without buttons, a single OK answers with index 0 and is the default.
  if (options.buttons.empty()) {
    gtk_dialog_add_button(GTK_DIALOG(dialog), "OK", 0);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), 0);
  } else {
    for (size_t i = 0; i < options.buttons.size(); ++i) {
      gtk_dialog_add_button(GTK_DIALOG(dialog), options.buttons[i].c_str(), static_cast<gint>(i));
    }
    // An out-of-range default button is ignored.
    if (options.defaultButton && *options.defaultButton < options.buttons.size()) {
      gtk_dialog_set_default_response(GTK_DIALOG(dialog), static_cast<gint>(*options.defaultButton));
    }
  }
  gint response = GTK_RESPONSE_NONE;
  {
    // The registration's scope ends before the dialog is destroyed, so CancelAll never calls into
    // a destroyed dialog.
    OpenDialogs::Registration registered(open, [dialog] { gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL); });
    response = gtk_dialog_run(GTK_DIALOG(dialog));
  }
  gtk_widget_destroy(dialog);
  // GTK's own responses are negative, so any non-negative one is a button index.
  if (response >= 0) return static_cast<size_t>(response);
  // Escape (and the close box) answer with the cancel button when there is one.
  if (options.cancelButton && *options.cancelButton < std::max<size_t>(options.buttons.size(), 1)) {
    return *options.cancelButton;
  }
  return std::nullopt;
}

std::optional<std::string> RunFileDialog(GtkWindow* parent, const shell::FileDialogOptions& options, FileDialogMode mode,
                                         OpenDialogs& open) {
  const bool save = mode == FileDialogMode::Save;
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(options.title.c_str(), parent, save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN,
                                  nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_current_folder(chooser, startFolder());
  if (save) {
    // Saving asks before overwriting and lets the user create folders.
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    gtk_file_chooser_set_create_folders(chooser, TRUE);
    if (!options.defaultName.empty()) gtk_file_chooser_set_current_name(chooser, options.defaultName.c_str());
  }
  for (const shell::FileFilter& wanted : options.filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, wanted.displayName.c_str());
    // Each filter carries exactly one pattern.
    gtk_file_filter_add_pattern(filter, wanted.pattern.c_str());
    gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
  }
  std::optional<std::string> chosen;
  gint response = GTK_RESPONSE_NONE;
  {
    // Hiding ends the dialog's loop without a response.
    OpenDialogs::Registration registered(open, [dialog] { gtk_native_dialog_hide(GTK_NATIVE_DIALOG(dialog)); });
    response = gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog));
  }
  // Only an accepted dialog gives a path; a hidden or cancelled one gives nothing, as does a
  // choice with no local filename.
  if (response == GTK_RESPONSE_ACCEPT) {
    if (gchar* path = gtk_file_chooser_get_filename(chooser)) {
      chosen = path;
      g_free(path);
    }
  }
  // Unreferenced after the registration has ended, whatever the response.
  g_object_unref(dialog);
  return chosen;
}

}  // namespace kv::platform::gtk
