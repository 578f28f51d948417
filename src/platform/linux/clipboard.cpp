#include "platform/linux/clipboard.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <utility>

#include "applog/applog.h"
#include "base/utf8.h"
#include "platform/linux/gtk_loop.h"

namespace kv::platform::x11 {
namespace {

using SteadyClock = std::chrono::steady_clock;

// An owner that does not answer (hung, or gone without notice) must not stall
// the watcher; GTK's own conversion timeout is far longer.
constexpr std::chrono::seconds kAnswerBound{3};
// Once a newer owner is there, an older request still gets this long: owners
// answer within milliseconds, and each copy of a quick run is still read.
constexpr std::chrono::milliseconds kSupersededGrace{250};
// Owners answer within milliseconds; one silent this long when a newer owner
// comes is stuck.
constexpr std::chrono::milliseconds kSilentOwner{100};
// How long a program handing its clipboard over at exit waits for the
// watcher's verdict on its copy; GTK's own wait is 10 s.
constexpr guint kHandOverBoundMs = 2000;

// Text targets GTK's text request decodes right.
constexpr std::string_view kDecodedByGtk[] = {"UTF8_STRING", "COMPOUND_TEXT", "TEXT"};
// Text targets that do not say their encoding in practice: older programs put
// UTF-8 bytes under STRING (Latin-1 by definition) and text/plain.
constexpr std::string_view kUndeclaredText[] = {"text/plain;charset=utf-8", "STRING", "text/plain"};

GtkClipboard* asClipboard(void* p) { return static_cast<GtkClipboard*>(p); }

bool offers(const std::vector<std::string>& targets, std::string_view target) {
  return std::ranges::find(targets, target) != targets.end();
}

// UTF-8 when the bytes are valid UTF-8, Latin-1 otherwise.
std::string decodeUndeclaredText(const std::string& bytes) {
  if (g_utf8_validate(bytes.data(), static_cast<gssize>(bytes.size()), nullptr)) return bytes;
  std::string text;
  text.reserve(bytes.size() * 2);
  for (unsigned char byte : bytes) utf8::AppendCodePoint(text, byte);
  return text;
}

// The names of the targets the owner offers, on the GTK thread; empty when it
// refuses the request.
void requestTargetNames(GtkClipboard* clipboard, std::function<void(std::vector<std::string>)> done) {
  using Done = std::function<void(std::vector<std::string>)>;
  gtk_clipboard_request_targets(
      clipboard,
      [](GtkClipboard*, GdkAtom* atoms, gint count, gpointer p) {
        std::unique_ptr<Done> answer(static_cast<Done*>(p));
        std::vector<std::string> names;
        for (gint i = 0; i < count; ++i) {
          gchar* name = gdk_atom_name(atoms[i]);
          names.emplace_back(name);
          g_free(name);
        }
        (*answer)(std::move(names));
      },
      new Done(std::move(done)));
}

}  // namespace

// Wakes the readers waiting for owners: an answer came, or a newer owner.
struct X11Clipboard::AnswerSignal {
  std::mutex mu;
  std::condition_variable_any cv;
};

// One request; shared with the GTK callback, which may come after the waiter
// gave up.
template <typename T>
struct X11Clipboard::Pending {
  explicit Pending(std::shared_ptr<AnswerSignal> s) : signal(std::move(s)) {}

  void Answer(std::optional<T> value) {
    {
      std::lock_guard lock(signal->mu);
      answer = std::move(value);
      answered = true;
    }
    signal->cv.notify_all();
  }

  std::shared_ptr<AnswerSignal> signal;
  std::optional<T> answer;  // guarded by signal->mu, as is answered
  bool answered = false;
};

X11Clipboard::X11Clipboard() : answers_(std::make_shared<AnswerSignal>()) {}

X11Clipboard::~X11Clipboard() {
  if (handler_ == 0) return;
  GtkClipboard* clipboard = asClipboard(clipboard_.load());
  gulong handler = handler_;
  RunOnGtkThread([&] {
    g_signal_handler_disconnect(clipboard, handler);
    if (orphanTimer_ != 0) g_source_remove(orphanTimer_);
    if (managerWindow_ != 0) {
      answerHandOversLocked(/*final=*/true);
      gdk_window_remove_filter(nullptr, reinterpret_cast<GdkFilterFunc>(filterManagerRequest), this);
      GdkDisplay* display = gtk_clipboard_get_display(clipboard);
      gdk_x11_display_error_trap_push(display);
      XDestroyWindow(gdk_x11_display_get_xdisplay(display), managerWindow_);
      gdk_x11_display_error_trap_pop_ignored(display);
    }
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
    becomeManagerLocked();
    ok = true;
  });
  if (!ok) return Fail("no X display for the clipboard");
  return {};
}

void X11Clipboard::onOwnerChange(void*, void* event, void* self) {
  auto* me = static_cast<X11Clipboard*>(self);
  GdkWindow* owner = static_cast<GdkEventOwnerChange*>(event)->owner;
  // Foreign windows of other clients; ours are GTK's own.
  const bool ownedByUs = owner != nullptr && gdk_window_get_window_type(owner) != GDK_WINDOW_FOREIGN;
  if (ownedByUs && me->takeOverEchoes_ > 0) {
    --me->takeOverEchoes_;
    return;
  }
  // The owner went: a recorded text stays, and for the user nothing changed.
  if (owner == nullptr) {
    if (me->takeOverRecordedLocked()) {
      applog::Log("clipboard: kept the text of an owner that went away");
      return;
    }
    if (me->settled_.sequence != me->sequence_.load() && me->orphaned_ == 0) {
      me->awaitVerdictOnOrphanLocked();
      return;
    }
  }
  if (me->orphaned_ != 0) me->endOrphanLocked(/*keptByVerdict=*/false);
  me->noteOwnerChange();
}

void X11Clipboard::awaitVerdictOnOrphanLocked() {
  orphaned_ = sequence_.load();
  orphanTimer_ = g_timeout_add(
      static_cast<guint>(std::chrono::milliseconds(kAnswerBound).count()),
      [](gpointer p) -> gboolean {
        auto* clipboard = static_cast<X11Clipboard*>(p);
        clipboard->orphanTimer_ = 0;
        clipboard->endOrphanLocked(/*keptByVerdict=*/false);
        clipboard->noteOwnerChange();
        return G_SOURCE_REMOVE;
      },
      this);
}

void X11Clipboard::endOrphanLocked(bool keptByVerdict) {
  if (orphanTimer_ != 0) g_source_remove(orphanTimer_);
  orphanTimer_ = 0;
  orphaned_ = 0;
  if (keptByVerdict) applog::Log("clipboard: kept the text of an owner that went away");
}

void X11Clipboard::noteOwnerChange() {
  {
    std::lock_guard lock(mu_);
    sequence_.fetch_add(1);
  }
  changed_.notify_all();
  // A reader waiting for the previous owner may give up on it now.
  { std::lock_guard lock(answers_->mu); }
  answers_->cv.notify_all();
}

uint32_t X11Clipboard::SequenceNumber() { return sequence_.load(); }

template <typename T>
std::optional<T> X11Clipboard::ask(std::function<void(std::shared_ptr<Pending<T>>)> start) {
  if (clipboard_.load() == nullptr || OnGtkThread()) return std::nullopt;
  const uint32_t asked = sequence_.load();
  if (asked == unanswered_.load()) return std::nullopt;
  auto pending = std::make_shared<Pending<T>>(answers_);
  PostToGtkThread([start = std::move(start), pending] { start(pending); });

  const auto asking = SteadyClock::now();
  const auto bound = asking + kAnswerBound;
  std::optional<SteadyClock::time_point> superseded;
  // A quit stops the loop that would answer: the wait ends with it.
  const std::stop_token ending = GtkLoopEnding();
  std::unique_lock lock(answers_->mu);
  while (!pending->answered && !ending.stop_requested()) {
    const auto now = SteadyClock::now();
    if (!superseded && sequence_.load() != asked) superseded = now;
    const auto deadline = superseded ? std::min(bound, *superseded + kSupersededGrace) : bound;
    if (now >= deadline) break;
    answers_->cv.wait_until(lock, ending, deadline,
                            [&] { return pending->answered || (!superseded && sequence_.load() != asked); });
  }
  // An owner that stayed silent until a newer one came did not answer,
  // whatever GTK hands over for the request afterwards.
  const bool silent = !pending->answered || (superseded && *superseded - asking >= kSilentOwner);
  if (!silent) return std::move(pending->answer);
  lock.unlock();
  if (unanswered_.exchange(asked) != asked) {
    applog::Log("clipboard: change {} skipped: its owner did not answer", asked);
  }
  return std::nullopt;
}

std::optional<std::vector<std::string>> X11Clipboard::requestTargets() {
  GtkClipboard* clipboard = asClipboard(clipboard_.load());
  return ask<std::vector<std::string>>([clipboard](std::shared_ptr<Pending<std::vector<std::string>>> pending) {
    requestTargetNames(clipboard, [pending](std::vector<std::string> names) { pending->Answer(std::move(names)); });
  });
}

std::optional<std::string> X11Clipboard::requestContents(std::string_view target) {
  GtkClipboard* clipboard = asClipboard(clipboard_.load());
  return ask<std::string>([clipboard, target = std::string(target)](std::shared_ptr<Pending<std::string>> pending) {
    using Owner = std::shared_ptr<Pending<std::string>>;
    gtk_clipboard_request_contents(
        clipboard, gdk_atom_intern(target.c_str(), FALSE),
        [](GtkClipboard*, GtkSelectionData* data, gpointer p) {
          std::unique_ptr<Owner> owner(static_cast<Owner*>(p));
          gint length = gtk_selection_data_get_length(data);
          if (length < 0) {
            (*owner)->Answer(std::nullopt);
            return;
          }
          auto bytes = reinterpret_cast<const char*>(gtk_selection_data_get_data(data));
          (*owner)->Answer(std::string(bytes, static_cast<size_t>(length)));
        },
        new Owner(std::move(pending)));
  });
}

bool X11Clipboard::HasPrivacyMarker() {
  // Some owners answer every target with their text: ask for the hint only
  // when it is on offer.
  auto targets = requestTargets();
  if (!targets || !offers(*targets, kPasswordManagerHintTarget)) return false;
  auto hint = requestContents(kPasswordManagerHintTarget);
  return hint && *hint == kPasswordManagerHintSecret;
}

std::string X11Clipboard::ReadText() {
  GtkClipboard* clipboard = asClipboard(clipboard_.load());
  const uint32_t sequence = sequence_.load();
  auto offer = ask<Offer>([this, clipboard](std::shared_ptr<Pending<Offer>> pending) {
    // The program's own write is answered here: through GTK it would count
    // as another client's fetch.
    if (ownsSelectionLocked()) {
      pending->Answer(Offer{{}, *ownText_});
      return;
    }
    requestTargetNames(clipboard, [pending](std::vector<std::string> names) {
      pending->Answer(Offer{std::move(names), std::nullopt});
    });
  });
  if (!offer) return {};
  if (offer->ownText) return *offer->ownText;
  std::string text = readOffered(offer->targets);
  std::lock_guard lock(lastReadMu_);
  lastRead_ = TextOfChange{sequence, text};
  return text;
}

std::string X11Clipboard::readOffered(const std::vector<std::string>& targets) {
  const bool decodedByGtk = std::ranges::any_of(kDecodedByGtk, [&](auto t) { return offers(targets, t); });
  if (!decodedByGtk) {
    for (std::string_view target : kUndeclaredText) {
      if (!offers(targets, target)) continue;
      auto bytes = requestContents(target);
      return bytes ? decodeUndeclaredText(*bytes) : std::string();
    }
  }
  // Also for owners that do not list their targets.
  GtkClipboard* clipboard = asClipboard(clipboard_.load());
  auto text = ask<std::string>([clipboard](std::shared_ptr<Pending<std::string>> pending) {
    using Owner = std::shared_ptr<Pending<std::string>>;
    gtk_clipboard_request_text(
        clipboard,
        [](GtkClipboard*, const gchar* received, gpointer p) {
          std::unique_ptr<Owner> owner(static_cast<Owner*>(p));
          (*owner)->Answer(received ? std::optional<std::string>(received) : std::nullopt);
        },
        new Owner(std::move(pending)));
  });
  return text.value_or(std::string());
}

// The server decides whether the own write is still ours: the owner-change of
// a newer copy may come before GTK has heard that the selection was taken.
bool X11Clipboard::ownsSelectionLocked() {
  GtkClipboard* clipboard = asClipboard(clipboard_.load());
  return ownText_ && gdk_selection_owner_get_for_display(gtk_clipboard_get_display(clipboard),
                                                         GDK_SELECTION_CLIPBOARD) != nullptr;
}

void X11Clipboard::WriteText(std::string_view text) {
  if (clipboard_.load() == nullptr) return;
  std::string copy(text);
  RunOnGtkThread([&] { setOwnTextLocked(std::move(copy), /*takeOver=*/false); });
}

bool X11Clipboard::setOwnTextLocked(std::string text, bool takeOver) {
  GtkClipboard* clipboard = asClipboard(clipboard_.load());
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
  if (!owned) return false;
  ownText_ = std::move(text);
  ownTextTakenOver_ = takeOver;
  if (takeOver) ++takeOverEchoes_;
  gtk_clipboard_set_can_store(clipboard, nullptr, 0);
  return true;
}

void X11Clipboard::provideOwnText(void*, void* selectionData, unsigned, void* self) {
  auto* me = static_cast<X11Clipboard*>(self);
  if (!me->ownText_) return;
  gtk_selection_data_set_text(static_cast<GtkSelectionData*>(selectionData), me->ownText_->data(),
                              static_cast<gint>(me->ownText_->size()));
  // A paste waits for the fetch of its own write, not of a kept copy.
  if (!me->ownTextTakenOver_) me->ownFetches_.fetch_add(1);
}

void X11Clipboard::onOwnTextCleared(void*, void* self) { static_cast<X11Clipboard*>(self)->ownText_.reset(); }

std::optional<uint64_t> X11Clipboard::OwnWriteFetches() { return ownFetches_.load(); }

void X11Clipboard::ChangeSettled(uint32_t sequence, std::optional<std::string_view> recorded) {
  if (clipboard_.load() == nullptr) return;
  std::optional<std::string> text;
  if (recorded) {
    // Offered on as it was copied, white space and all.
    std::lock_guard lock(lastReadMu_);
    text = lastRead_.sequence == sequence && lastRead_.text ? std::move(lastRead_.text) : std::string(*recorded);
    lastRead_ = {};
  }
  PostToGtkThread([this, sequence, text = std::move(text)]() mutable {
    // A verdict on a change that is already replaced keeps nothing.
    if (sequence != sequence_.load()) return;
    settled_ = TextOfChange{sequence, std::move(text)};
    if (orphaned_ == sequence) {
      const bool kept = takeOverRecordedLocked();
      endOrphanLocked(kept);
      if (!kept) noteOwnerChange();
    }
    answerHandOversLocked(/*final=*/false);
  });
}

bool X11Clipboard::takeOverRecordedLocked() {
  if (settled_.sequence != sequence_.load() || !settled_.text) return false;
  return setOwnTextLocked(*settled_.text, /*takeOver=*/true);
}

// Programs hand their clipboard over at exit to the owner of
// CLIPBOARD_MANAGER, if there is one. Another manager keeps the role.
void X11Clipboard::becomeManagerLocked() {
  GdkDisplay* display = gdk_display_get_default();
  if (!GDK_IS_X11_DISPLAY(display)) return;
  Display* d = gdk_x11_display_get_xdisplay(display);
  const Atom manager = gdk_x11_get_xatom_by_name_for_display(display, "CLIPBOARD_MANAGER");
  if (XGetSelectionOwner(d, manager) != None) return;
  managerWindow_ = XCreateSimpleWindow(d, DefaultRootWindow(d), -1, -1, 1, 1, 0, 0, 0);
  XSetSelectionOwner(d, manager, managerWindow_, CurrentTime);
  gdk_window_add_filter(nullptr, reinterpret_cast<GdkFilterFunc>(filterManagerRequest), this);
}

int X11Clipboard::filterManagerRequest(void* xevent, void*, void* self) {
  auto* me = static_cast<X11Clipboard*>(self);
  const auto* event = static_cast<XEvent*>(xevent);
  if (event->type != SelectionRequest || event->xselectionrequest.owner != me->managerWindow_) {
    return GDK_FILTER_CONTINUE;
  }
  const XSelectionRequestEvent& request = event->xselectionrequest;
  const HandOver handOver{request.requestor, request.property, request.target, request.time};
  GdkDisplay* display = gdk_x11_lookup_xdisplay(request.display);
  // The manager offers nothing else.
  if (request.target != gdk_x11_get_xatom_by_name_for_display(display, "SAVE_TARGETS")) {
    me->answerHandOverLocked(handOver, /*kept=*/false);
    return GDK_FILTER_REMOVE;
  }
  me->handOvers_.push_back(handOver);
  if (me->handOverTimer_ == 0) {
    me->handOverTimer_ = g_timeout_add(
        kHandOverBoundMs,
        [](gpointer p) -> gboolean {
          auto* clipboard = static_cast<X11Clipboard*>(p);
          clipboard->handOverTimer_ = 0;
          clipboard->answerHandOversLocked(/*final=*/true);
          return G_SOURCE_REMOVE;
        },
        me);
  }
  me->answerHandOversLocked(/*final=*/false);
  return GDK_FILTER_REMOVE;
}

// A hand-over succeeds once the program owns the text (its own write, or the
// recorded copy taken over now); it fails for a copy that was not recorded,
// and for one still undecided when `final`.
void X11Clipboard::answerHandOversLocked(bool final) {
  std::erase_if(handOvers_, [&](const HandOver& request) {
    std::optional<bool> kept;
    if (ownsSelectionLocked()) {
      kept = true;
    } else if (settled_.sequence == sequence_.load()) {
      kept = takeOverRecordedLocked();
    } else if (final) {
      kept = false;
    }
    if (!kept) return false;
    answerHandOverLocked(request, *kept);
    return true;
  });
  if (handOvers_.empty() && handOverTimer_ != 0) {
    g_source_remove(handOverTimer_);
    handOverTimer_ = 0;
  }
}

void X11Clipboard::answerHandOverLocked(const HandOver& request, bool kept) {
  GdkDisplay* display = gtk_clipboard_get_display(asClipboard(clipboard_.load()));
  Display* d = gdk_x11_display_get_xdisplay(display);
  XEvent reply{};
  reply.xselection.type = SelectionNotify;
  reply.xselection.display = d;
  reply.xselection.requestor = request.requestor;
  reply.xselection.selection = gdk_x11_get_xatom_by_name_for_display(display, "CLIPBOARD_MANAGER");
  reply.xselection.target = request.target;
  reply.xselection.property = kept ? (request.property != None ? request.property : request.target) : None;
  reply.xselection.time = request.time;
  // The requestor may be gone already.
  gdk_x11_display_error_trap_push(display);
  XSendEvent(d, request.requestor, False, NoEventMask, &reply);
  XFlush(d);
  gdk_x11_display_error_trap_pop_ignored(display);
}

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
