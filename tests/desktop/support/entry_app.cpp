// The desktop tests' GTK application: one window with a text entry, the paste
// target of the tests, and a clipboard owner on command. Protocol on stdout:
// "window <X window id>" once mapped, "text <content>" after every change,
// "copied" / "cleared" after a command. Commands on stdin, one per line:
// "copy <text>", "copy-secret <text>" (offers the password-manager hint),
// "copy-as <target> <text>" (the text's bytes under that one target),
// "copy-and-hang <text>" (owns the clipboard, then never answers again),
// "clear". "quit" (or the end of stdin) ends the application the usual way,
// which hands a copied text over to a clipboard manager if there is one.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

GtkWidget* entry = nullptr;
std::string clipboardText;

void say(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

std::string rawTarget;

void provide(GtkClipboard*, GtkSelectionData* data, guint info, gpointer) {
  if (info == 2) {
    gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8,
                           reinterpret_cast<const guchar*>(clipboardText.data()), static_cast<gint>(clipboardText.size()));
  } else if (info == 1) {
    gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8, reinterpret_cast<const guchar*>("secret"), 6);
  } else {
    gtk_selection_data_set_text(data, clipboardText.c_str(), static_cast<gint>(clipboardText.size()));
  }
}

void copy(const std::string& text, bool secret) {
  clipboardText = text;
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  if (!secret) {
    gtk_clipboard_set_text(clipboard, text.c_str(), static_cast<gint>(text.size()));
    return;
  }
  GtkTargetList* list = gtk_target_list_new(nullptr, 0);
  gtk_target_list_add_text_targets(list, 0);
  gtk_target_list_add(list, gdk_atom_intern_static_string("x-kde-passwordManagerHint"), 0, 1);
  gint count = 0;
  GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &count);
  gtk_clipboard_set_with_data(clipboard, targets, static_cast<guint>(count), provide, nullptr, nullptr);
  gtk_target_table_free(targets, count);
  gtk_target_list_unref(list);
}

// Offers the text's bytes as they are under one target only.
void copyAs(const std::string& target, const std::string& text) {
  clipboardText = text;
  rawTarget = target;
  GtkTargetEntry entry{rawTarget.data(), 0, 2};
  gtk_clipboard_set_with_data(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), &entry, 1, provide, nullptr, nullptr);
}

gboolean onCommand(GIOChannel* channel, GIOCondition, gpointer) {
  gchar* raw = nullptr;
  gsize length = 0;
  if (g_io_channel_read_line(channel, &raw, &length, nullptr, nullptr) != G_IO_STATUS_NORMAL) {
    gtk_main_quit();
    return G_SOURCE_REMOVE;
  }
  std::string line(raw, length);
  g_free(raw);
  if (!line.empty() && line.back() == '\n') line.pop_back();
  if (line.rfind("copy ", 0) == 0) {
    copy(line.substr(5), false);
    say("copied");
  } else if (line.rfind("copy-secret ", 0) == 0) {
    copy(line.substr(12), true);
    say("copied");
  } else if (line.rfind("copy-as ", 0) == 0) {
    const size_t space = line.find(' ', 8);
    copyAs(line.substr(8, space - 8), space == std::string::npos ? std::string() : line.substr(space + 1));
    say("copied");
  } else if (line.rfind("copy-and-hang ", 0) == 0) {
    copy(line.substr(14), false);
    gdk_display_sync(gdk_display_get_default());
    say("copied");
    for (;;) pause();
  } else if (line == "quit") {
    gtk_main_quit();
  } else if (line == "clear") {
    gtk_entry_set_text(GTK_ENTRY(entry), "");
    say("cleared");
  }
  return G_SOURCE_CONTINUE;
}

void onChanged(GtkEditable*, gpointer) { say(std::string("text ") + gtk_entry_get_text(GTK_ENTRY(entry))); }

gboolean onMapped(GtkWidget* window, GdkEvent*, gpointer) {
  say("window " + std::to_string(gdk_x11_window_get_xid(gtk_widget_get_window(window))));
  return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), argc > 1 ? argv[1] : "kv-entry");
  gtk_window_set_default_size(GTK_WINDOW(window), 400, 80);
  entry = gtk_entry_new();
  gtk_container_add(GTK_CONTAINER(window), entry);
  g_signal_connect(entry, "changed", G_CALLBACK(onChanged), nullptr);
  g_signal_connect(window, "map-event", G_CALLBACK(onMapped), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  GIOChannel* in = g_io_channel_unix_new(0);
  g_io_channel_set_encoding(in, nullptr, nullptr);  // commands may carry any bytes
  g_io_add_watch(in, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP), onCommand, nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
