#include "platform/linux/clipboard.h"

#include <gtk/gtk.h>

#include <chrono>
#include <memory>
#include <optional>

#include "platform/linux/gtk_loop.h"

namespace kv::platform::x11 {
namespace {

// An owner that does not answer (hung, or gone without notice) must not stall
// the watcher; GTK's own conversion timeout is far longer.
constexpr std::chrono::seconds kRequestTimeout{5};

// One pending request; shared with the GTK callback, which may arrive after
// the waiter gave up.
template <typename T>
struct Pending {
  std::mutex mu;
  std::condition_variable_any cv;
  std::optional<T> answer;
  bool answered = false;

  void Answer(std::optional<T> value) {
    std::lock_guard lock(mu);
    answer = std::move(value);
    answered = true;
    cv.notify_all();
  }
  std::optional<T> Wait() {
    std::unique_lock lock(mu);
    cv.wait_for(lock, GtkLoopEnding(), kRequestTimeout, [&] { return answered; });
    return answered ? std::move(answer) : std::nullopt;
  }
};

using PendingBytes = Pending<std::string>;

GtkClipboard* asClipboard(void* p) { return static_cast<GtkClipboard*>(p); }

}  // namespace

X11Clipboard::~X11Clipboard() {
  if (handler_ == 0) return;
  GtkClipboard* clipboard = asClipboard(clipboard_.load());
  gulong handler = handler_;
  RunOnGtkThread([&] {
    g_signal_handler_disconnect(clipboard, handler);
    // GTK keeps a copy of its own: the text stays on offer without this object.
    if (!ownText_) return;
    const std::string last = *ownText_;  // the replacement clears ownText_
    gtk_clipboard_set_text(clipboard, last.data(), static_cast<gint>(last.size()));
  });
}

Result<> X11Clipboard::Init() {
  std::lock_guard lock(initMu_);
  if (clipboard_.load() != nullptr) return {};
  bool ok = false;
  RunOnGtkThread([&] {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr) return;
    GtkClipboard* clipboard = gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD);
    handler_ = g_signal_connect(clipboard, "owner-change", G_CALLBACK(onOwnerChange), this);
    clipboard_.store(clipboard);
    ok = true;
  });
  if (!ok) return Fail("no X display for the clipboard");
  return {};
}

void X11Clipboard::onOwnerChange(void*, void*, void* self) {
  auto* me = static_cast<X11Clipboard*>(self);
  {
    std::lock_guard lock(me->mu_);
    me->sequence_.fetch_add(1);
  }
  me->changed_.notify_all();
}

uint32_t X11Clipboard::SequenceNumber() { return sequence_.load(); }

std::optional<std::string> X11Clipboard::requestContents(std::string_view target) {
  GtkClipboard* clipboard = asClipboard(clipboard_.load());
  if (clipboard == nullptr || OnGtkThread()) return std::nullopt;
  auto pending = std::make_shared<PendingBytes>();
  std::string targetName(target);
  PostToGtkThread([clipboard, targetName, pending] {
    gtk_clipboard_request_contents(
        clipboard, gdk_atom_intern(targetName.c_str(), FALSE),
        [](GtkClipboard*, GtkSelectionData* data, gpointer p) {
          std::unique_ptr<std::shared_ptr<PendingBytes>> owner(static_cast<std::shared_ptr<PendingBytes>*>(p));
          gint length = gtk_selection_data_get_length(data);
          if (length < 0) {
            (*owner)->Answer(std::nullopt);
            return;
          }
          auto bytes = reinterpret_cast<const char*>(gtk_selection_data_get_data(data));
          (*owner)->Answer(std::string(bytes, static_cast<size_t>(length)));
        },
        new std::shared_ptr<PendingBytes>(pending));
  });
  return pending->Wait();
}

bool X11Clipboard::offersTarget(std::string_view target) {
  GtkClipboard* clipboard = asClipboard(clipboard_.load());
  if (clipboard == nullptr || OnGtkThread()) return false;
  auto pending = std::make_shared<Pending<bool>>();
  std::string targetName(target);
  PostToGtkThread([clipboard, targetName, pending] {
    struct Request {
      std::shared_ptr<Pending<bool>> pending;
      std::string target;
    };
    gtk_clipboard_request_targets(
        clipboard,
        [](GtkClipboard*, GdkAtom* atoms, gint count, gpointer p) {
          std::unique_ptr<Request> request(static_cast<Request*>(p));
          bool found = false;
          for (gint i = 0; i < count && !found; ++i) {
            gchar* name = gdk_atom_name(atoms[i]);
            found = request->target == name;
            g_free(name);
          }
          request->pending->Answer(found);
        },
        new Request{pending, targetName});
  });
  return pending->Wait().value_or(false);
}

bool X11Clipboard::HasPrivacyMarker() {
  // Some owners answer every target with their text: ask for the hint only
  // when it is on offer.
  if (!offersTarget(kPasswordManagerHintTarget)) return false;
  auto hint = requestContents(kPasswordManagerHintTarget);
  return hint && *hint == kPasswordManagerHintSecret;
}

std::string X11Clipboard::ReadText() {
  GtkClipboard* clipboard = asClipboard(clipboard_.load());
  if (clipboard == nullptr || OnGtkThread()) return {};
  auto pending = std::make_shared<PendingBytes>();
  PostToGtkThread([this, clipboard, pending] {
    // The program's own write is answered here: through GTK it would count
    // as another client's fetch. The server decides whether it still is
    // ours: the owner-change of a newer copy may come before GTK has heard
    // that the selection was taken.
    if (ownText_ && gdk_selection_owner_get_for_display(gtk_clipboard_get_display(clipboard),
                                                        GDK_SELECTION_CLIPBOARD) != nullptr) {
      pending->Answer(*ownText_);
      return;
    }
    // request_text converts whatever text target the owner offers to UTF-8.
    gtk_clipboard_request_text(
        clipboard,
        [](GtkClipboard*, const gchar* text, gpointer p) {
          std::unique_ptr<std::shared_ptr<PendingBytes>> owner(static_cast<std::shared_ptr<PendingBytes>*>(p));
          (*owner)->Answer(text ? std::optional<std::string>(text) : std::nullopt);
        },
        new std::shared_ptr<PendingBytes>(pending));
  });
  return pending->Wait().value_or(std::string());
}

void X11Clipboard::WriteText(std::string_view text) {
  GtkClipboard* clipboard = asClipboard(clipboard_.load());
  if (clipboard == nullptr) return;
  std::string copy(text);
  RunOnGtkThread([&] {
    GtkTargetList* list = gtk_target_list_new(nullptr, 0);
    gtk_target_list_add_text_targets(list, 0);
    gint count = 0;
    GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &count);
    // Replacing an own write clears the previous one first, inside this call.
    const bool owned = gtk_clipboard_set_with_data(clipboard, targets, static_cast<guint>(count),
                                                   reinterpret_cast<GtkClipboardGetFunc>(provideOwnText),
                                                   reinterpret_cast<GtkClipboardClearFunc>(onOwnTextCleared), this);
    gtk_target_table_free(targets, count);
    gtk_target_list_unref(list);
    if (!owned) return;
    ownText_ = std::move(copy);
    gtk_clipboard_set_can_store(clipboard, nullptr, 0);
  });
}

void X11Clipboard::provideOwnText(void*, void* selectionData, unsigned, void* self) {
  auto* me = static_cast<X11Clipboard*>(self);
  if (!me->ownText_) return;
  gtk_selection_data_set_text(static_cast<GtkSelectionData*>(selectionData), me->ownText_->data(),
                              static_cast<gint>(me->ownText_->size()));
  me->ownFetches_.fetch_add(1);
}

void X11Clipboard::onOwnTextCleared(void*, void* self) { static_cast<X11Clipboard*>(self)->ownText_.reset(); }

std::optional<uint64_t> X11Clipboard::OwnWriteFetches() { return ownFetches_.load(); }

bool X11Clipboard::RunListener(std::stop_token stop, const std::function<void()>& onChange) {
  if (clipboard_.load() == nullptr) return false;
  std::unique_lock lock(mu_);
  uint32_t seen = sequence_.load();
  while (!stop.stop_requested()) {
    if (!changed_.wait(lock, stop, [&] { return sequence_.load() != seen; })) break;
    seen = sequence_.load();
    lock.unlock();
    onChange();
    lock.lock();
  }
  return true;
}

}  // namespace kv::platform::x11
