// A WebView2 runtime for the Windows tests, in place of WebView2Loader.dll:
// the loader's two entry points and the objects behind them, without a
// browser. Pages "load" through the host's WebResourceRequested answer,
// messages the host posts are recorded, and a test (control.h) plays the
// page and the browser's processes.
//
// Written to the SDK's documented contracts, not to what the host expects:
// creation completes later, on the calling thread's message loop; the
// calling thread must be a single-threaded apartment and stay the same;
// TrySuspend fails while the controller is visible, and showing the view or
// navigating resumes it; DefaultBackgroundColor takes alpha 0 or 255 only;
// a closed controller refuses further calls; after the browser process
// exited its environment makes no more controllers.

#include <objbase.h>

#include <WebView2.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "com_object.h"
#include "control.h"

namespace kv::testing::webview2 {
namespace {

constexpr wchar_t kDispatcherClass[] = L"KvWebView2TestRuntime";
// Private message in the WM_APP range. Each post() queues one job and sends one of these, and each
// delivery runs at most one job, so jobs run in the order they were queued.
constexpr UINT kRunJobs = WM_APP + 7;
// Result given for calls on a closed controller or web view, for controller creation once the
// environment's browser has ended, and for TrySuspend while the view is visible.
const HRESULT kInvalidState = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);

// Declared ahead because Runtime keeps weak pointers to pages, and Page itself needs Event, which
// needs runtime().
struct Page;

// The process-wide state of the runtime.
struct Runtime {
  // Thread that first created an environment. It is zero until then, and CheckThread reports
  // nothing while it is zero.
  DWORD thread = 0;
  // Message-only window created on that thread. post() targets it, so queued jobs run only when
  // that thread pumps its messages.
  HWND dispatcher = nullptr;
  // Pending completions and events, oldest first. dispatcherProc takes exactly one per kRunJobs
  // message.
  std::deque<std::function<void()>> jobs;
  std::vector<std::string> faults;
  // Net sum of every CountReference delta. LiveReferences returns it and the detach report prints
  // it.
  long references = 0;
  // Raised only when an environment creation succeeds. A forced environment failure leaves it
  // unchanged.
  int environments = 0;
  // At most one pending forced failure per stage. Setting it again replaces the code, and the next
  // creation at that stage consumes it.
  std::map<Stage, HRESULT> failNext;
  bool holdControllers = false;
  // Controller completions kept back while holdControllers is true, in call order. They run only
  // after HoldControllers(false) posts them.
  std::vector<std::function<void()>> held;
  // State per view id, kept after Close and after the objects die, so a test can still read a
  // finished view. std::map keeps ids ascending, which is creation order.
  std::map<int, ViewState> views;
  // Weak pointers, so the runtime never keeps a page alive. An entry whose page is gone fails
  // lock() in openPage.
  std::map<int, std::weak_ptr<Page>> pages;
  // One token source shared by every event of every page. The first token handed out is 1, so no
  // token is zero.
  INT64 nextToken = 0;
};

// Function-local static, built on first use and single for the process. Every helper reaches the
// shared state through it.
Runtime& runtime() {
  static Runtime r;
  return r;
}

LRESULT CALLBACK dispatcherProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Only kRunJobs is handled here. Every other message goes to default processing.
  if (msg != kRunJobs) return DefWindowProcW(hwnd, msg, wParam, lParam);
  Runtime& r = runtime();
  // Guards against a kRunJobs message that finds the queue already drained.
  if (!r.jobs.empty()) {
    // The job is moved out and popped before it runs. A job that posts more jobs, or pumps
    // messages itself, therefore never sees itself at the front again.
    auto job = std::move(r.jobs.front());
    r.jobs.pop_front();
    job();
  }
  return 0;
}

// Runs fn later from the creating thread's message loop, as the runtime's
// completions and events arrive.
void post(std::function<void()> fn) {
  Runtime& r = runtime();
  r.jobs.push_back(std::move(fn));
  // Pages, environments and held jobs exist only after an environment creation made the
  // dispatcher, so every caller has a window to post to.
  PostMessageW(r.dispatcher, kRunJobs, 0, 0);
}

// Looks up the module that contains runtime(), which is this DLL, without changing its load count.
// The window class is then registered under the DLL rather than the host executable.
HMODULE thisModule() {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&runtime), &module);
  return module;
}

// Returns at once once a window exists. After a failed creation the next call tries again, and
// RegisterClassExW's result is ignored, so an already registered class does not stop the retry.
bool ensureDispatcher() {
  Runtime& r = runtime();
  if (r.dispatcher) return true;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = dispatcherProc;
  wc.hInstance = thisModule();
  wc.lpszClassName = kDispatcherClass;
  RegisterClassExW(&wc);
  // HWND_MESSAGE makes a message-only window: never shown and not reached by broadcasts, but it
  // still receives posted messages.
  r.dispatcher = CreateWindowExW(0, kDispatcherClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
  // Pins the owning thread even if the window failed. From here on CheckThread reports calls made
  // from any other thread.
  r.thread = GetCurrentThreadId();
  return r.dispatcher != nullptr;
}

// The copy lives in CoTaskMemAlloc memory, which the COM caller frees, and the result is null if
// allocation fails. For "ab" it allocates 3 wide chars and copies the terminator too.
LPWSTR taskString(const std::wstring& text) {
  auto* out = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  if (out) std::copy(text.c_str(), text.c_str() + text.size() + 1, out);
  return out;
}

// --- Events ---

template <typename Handler>
class Event {
 public:
  Event() = default;
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;
  // Releases every handler still registered when the owning Page dies.
  ~Event() { clear(); }

  // Takes a reference on the handler, which the list owns until remove or clear. If nextToken was
  // 4, this handler gets token 5.
  HRESULT add(Handler* handler, EventRegistrationToken* token) {
    if (!handler || !token) return E_POINTER;
    handler->lpVtbl->AddRef(handler);
    token->value = ++runtime().nextToken;
    handlers_.emplace_back(token->value, handler);
    return S_OK;
  }

  // Unknown or already removed tokens are ignored and still return S_OK. The entry is erased
  // before Release, so a handler destroyed by that release is no longer listed.
  HRESULT remove(EventRegistrationToken token) {
    const auto found = std::ranges::find(handlers_, token.value, &std::pair<INT64, Handler*>::first);
    if (found != handlers_.end()) {
      Handler* handler = found->second;
      handlers_.erase(found);
      handler->lpVtbl->Release(handler);
    }
    return S_OK;
  }

  // Handlers may add, remove or close while they run: each call works on a
  // copy.
  template <typename... Args>
  void raise(Args... args) {
    // The snapshot holds its own references. A handler that removes itself or another handler, or
    // closes the page, therefore cannot free a handler still due in this round. Handlers added
    // during the round are not called until the next raise, and Invoke results are ignored.
    std::vector<Ref<Handler>> now;
    for (const auto& entry : handlers_) now.emplace_back(entry.second);
    for (const auto& handler : now) handler.get()->lpVtbl->Invoke(handler.get(), args...);
  }

  void clear() {
    // exchange empties the list first, so a Release that re-enters this event sees no handlers.
    for (const auto& entry : std::exchange(handlers_, {})) entry.second->lpVtbl->Release(entry.second);
  }

 private:
  // Kept in registration order, which is the order raise calls them in.
  std::vector<std::pair<INT64, Handler*>> handlers_;
};

// --- Objects ---

struct Environment : Object {
  Environment();
  // Set only by FailProcess with the browser-exited kind. createController refuses at once while
  // it is set, and completeController refuses later.
  bool dead = false;  // its browser process exited
};

// What a controller and its web view share; it lives as long as either.
struct Page {
  // Key into both runtime().views and runtime().pages, assigned in completeController.
  int id = 0;
  HWND parent = nullptr;
  // Counted reference taken in completeController and dropped in ~Page, so an environment outlives
  // all its pages.
  Environment* environment = nullptr;  // a reference
  bool closed = false;
  // TrySuspend's completion compares this counter with its value at call time. Any change means
  // the view was resumed before the suspension took effect.
  int resumes = 0;               // showing, navigating or Resume: a pending suspension is off
  // Back pointer only, not a reference: set by the Controller constructor and cleared by its
  // destructor.
  Object* controller = nullptr;  // while it lives
  // Back pointer only: set by the WebView constructor and cleared by its destructor. Posted jobs
  // test it to skip a page whose web view is gone.
  Object* view = nullptr;        // while it lives
  // Made in completeController and owned by the page. get_Settings hands out extra references to
  // the same object.
  Object* settings = nullptr;    // a reference
  // Patterns from AddWebResourceRequestedFilter, duplicates kept. navigate raises
  // WebResourceRequested only when at least one of them matches.
  std::vector<std::wstring> filters;
  // Each event owns its handlers' references until they are removed, the page is closed, or the
  // page is destroyed.
  Event<ICoreWebView2NavigationStartingEventHandler> navigationStarting;
  Event<ICoreWebView2NavigationCompletedEventHandler> navigationCompleted;
  Event<ICoreWebView2WebResourceRequestedEventHandler> resourceRequested;
  Event<ICoreWebView2NewWindowRequestedEventHandler> newWindowRequested;
  Event<ICoreWebView2WebMessageReceivedEventHandler> messageReceived;
  Event<ICoreWebView2ProcessFailedEventHandler> processFailed;

  // Runs when the last holder of the shared_ptr lets go: the controller, the web view, or a posted
  // job. completeController sets the environment on every page it makes, so it is released without
  // a check.
  ~Page() {
    if (settings) release(settings);
    release(environment);
  }
  // operator[] would create a missing entry. The id is set before the first call, so this always
  // addresses the page's own entry.
  ViewState& state() { return runtime().views[id]; }
  // The web view object is the sender given to handlers. Callers check page->view before raising,
  // since it is null once the web view is gone.
  ICoreWebView2* sender() const { return reinterpret_cast<ICoreWebView2*>(view); }

  // A second call does nothing. Dropping all handlers means no event reaches the host after Close,
  // while the COM objects live on until their references end.
  void close() {
    if (closed) return;
    closed = true;
    navigationStarting.clear();
    navigationCompleted.clear();
    resourceRequested.clear();
    newWindowRequested.clear();
    messageReceived.clear();
    processFailed.clear();
    state().closed = true;
  }
};

// Clears the suspended flag at once. The counter bump also turns any TrySuspend still pending into
// a "not suspended" result.
void resumeOf(Page& page) {
  ++page.resumes;
  page.state().suspended = false;
}

struct Controller : Object {
  explicit Controller(std::shared_ptr<Page> p);
  // Clears the page's back pointer, then drops its reference on the web view, which may destroy
  // the web view and then the page too.
  ~Controller() {
    page->controller = nullptr;
    if (view) release(view);
  }
  // Shared with the web view; either one keeps the page alive.
  std::shared_ptr<Page> page;
  Object* view = nullptr;  // a reference: the web view lives as long as its controller
};

struct WebView : Object {
  explicit WebView(std::shared_ptr<Page> p);
  // Clearing the back pointer makes later posted jobs for this page return without raising
  // anything.
  ~WebView() { page->view = nullptr; }
  std::shared_ptr<Page> page;
};

struct Settings : Object {
  Settings();
  // Only these two properties are stored, starting at these values.
  BOOL statusBar = TRUE;
  BOOL nonClientRegions = FALSE;
};

struct Response : Object {
  Response(IStream* body, int status, std::wstring reason, std::wstring headers);
  ~Response() {
    // Drops the stream reference the constructor took.
    if (content) content->lpVtbl->Release(content);
  }
  IStream* content = nullptr;
  // The value navigate reads to decide whether the document loaded.
  int status = 0;
  std::wstring reason;
  std::wstring headers;
};

struct Request : Object {
  explicit Request(std::wstring address);
  // Handed to handlers through get_Uri, as a fresh copy on each call.
  std::wstring uri;
};

struct ResourceRequestedArgs : Object {
  explicit ResourceRequestedArgs(Request* r);
  ~ResourceRequestedArgs() {
    // request is always set by the constructor. response is set only if a handler called
    // put_Response.
    release(request);
    if (response) release(response);
  }
  // Takes over the reference make<Request> returned in navigate and releases it in the destructor.
  Request* request;      // a reference
  Response* response = nullptr;  // a reference
};

struct NavigationStartingArgs : Object {
  NavigationStartingArgs(std::wstring address, UINT64 navigation);
  std::wstring uri;
  // The same id is given to NavigationCompletedArgs of that navigation, so handlers can pair the
  // two events.
  UINT64 navigationId;
  // Written by handlers through put_Cancel. navigate reads it once every NavigationStarting
  // handler has run.
  BOOL cancel = FALSE;
};

struct NavigationCompletedArgs : Object {
  NavigationCompletedArgs(BOOL success, UINT64 navigation);
  BOOL success;
  UINT64 navigationId;
};

struct MessageArgs : Object {
  MessageArgs(std::wstring from, std::wstring message);
  std::wstring source;
  std::wstring json;
};

struct ProcessFailedArgs : Object {
  explicit ProcessFailedArgs(COREWEBVIEW2_PROCESS_FAILED_KIND failed);
  COREWEBVIEW2_PROCESS_FAILED_KIND kind;
};

// Objects handed to event handlers live as long as the handlers keep them.
template <typename T, typename... A>
T* make(A&&... args) {
  // Each caller either releases the result once or passes it out through an out parameter. The
  // object is therefore owned from the start by whoever called make.
  return new T(std::forward<A>(args)...);
}

// --- Environment ---

HRESULT STDMETHODCALLTYPE createResponse(Environment*, IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                                         ICoreWebView2WebResourceResponse** out) {
  // CheckThread only reports a wrong thread; the call still goes on.
  CheckThread("ICoreWebView2Environment::CreateWebResourceResponse");
  // With a null out pointer no response is made. A null stream is kept as null, and null reason or
  // headers become empty strings.
  if (!out) return E_POINTER;
  *out = reinterpret_cast<ICoreWebView2WebResourceResponse*>(
      make<Response>(content, status, reason ? reason : L"", headers ? headers : L""));
  return S_OK;
}

void completeController(Environment* environment, HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler);

HRESULT STDMETHODCALLTYPE createController(Environment* self, HWND parent,
                                           ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) {
  // After the thread check the order is: null handler gives E_POINTER, a parent that is not a
  // window gives E_INVALIDARG, a dead environment gives invalid state. None of these cases calls
  // the handler.
  CheckThread("ICoreWebView2Environment::CreateCoreWebView2Controller");
  if (!handler) return E_POINTER;
  if (!IsWindow(parent)) return E_INVALIDARG;
  if (self->dead) return kInvalidState;
  // The lambda's copy keeps the handler alive until the job runs, however long it is held.
  Ref<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> keep(handler);
  // Extra reference dropped after the completion, so a host that releases the environment right
  // after this call does not free it first.
  addRef(self);
  auto complete = [self, parent, keep] {
    completeController(self, parent, keep.get());
    release(self);
  };
  // Held completions sit in r.held and never run until HoldControllers(false) posts them.
  if (runtime().holdControllers) {
    runtime().held.push_back(std::move(complete));
  } else {
    post(std::move(complete));
  }
  return S_OK;
}

void completeController(Environment* environment, HWND parent,
                        ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) {
  Runtime& r = runtime();
  // A forced failure wins over everything, even a dead environment, and is consumed by this one
  // creation. The handler gets that code with a null controller.
  if (const auto failure = r.failNext.find(Stage::Controller); failure != r.failNext.end()) {
    const HRESULT result = failure->second;
    r.failNext.erase(failure);
    handler->lpVtbl->Invoke(handler, result, nullptr);
    return;
  }
  // Checked again at completion because the browser may have ended, or the parent may have been
  // destroyed, since the call was made.
  if (environment->dead || !IsWindow(parent)) {
    handler->lpVtbl->Invoke(handler, kInvalidState, nullptr);
    return;
  }
  auto page = std::make_shared<Page>();
  // views never shrinks, so ids count every view ever made. The first controller gets 1, the third
  // gets 3, and a closed view's id is never reused.
  page->id = static_cast<int>(r.views.size()) + 1;
  page->parent = parent;
  page->environment = environment;
  // The page's own reference, released in ~Page.
  addRef(environment);
  page->settings = make<Settings>();
  ViewState& state = page->state();
  state.parent = parent;
  state.visible = true;  // a new controller is visible
  // Only a weak entry. openPage finds the page only while the controller or its web view keeps it
  // alive.
  r.pages[page->id] = page;
  auto* controller = make<Controller>(page);
  // The Controller holds the only reference the runtime keeps on the web view; the WebView
  // constructor points page->view at it.
  controller->view = make<WebView>(page);
  // The handler receives the controller only for the length of the call and must AddRef it to keep
  // it.
  handler->lpVtbl->Invoke(handler, S_OK, reinterpret_cast<ICoreWebView2Controller*>(controller));
  // Drops the creation reference. If the handler kept nothing, the controller, its web view and
  // the page go now, and only the ViewState remains.
  release(controller);
}

// Interface ids given to Object with this table, ended by a null entry.
const IID* const kEnvironmentIids[] = {&IID_ICoreWebView2Environment, nullptr};

// Built once during static initialisation. Only the two entries set here are implemented in this
// file.
const ICoreWebView2EnvironmentVtbl kEnvironmentTable = [] {
  auto table = tableOf<ICoreWebView2EnvironmentVtbl>();
  set(table.CreateCoreWebView2Controller, &createController);
  set(table.CreateWebResourceResponse, &createResponse);
  return table;
}();

Environment::Environment()
    : Object(&kEnvironmentTable, "ICoreWebView2Environment",
             "QueryInterface AddRef Release CreateCoreWebView2Controller CreateWebResourceResponse "
             "get_BrowserVersionString add_NewBrowserVersionAvailable remove_NewBrowserVersionAvailable",
             kEnvironmentIids, &destroyAs<Environment>) {}

// --- Controller ---

// The controller's own calls: checked for the thread and a closed controller.
template <typename Fn>
HRESULT onOpen(Controller* self, const char* what, Fn fn) {
  // The thread is checked first, so even a call on a closed controller is reported. A closed page
  // returns invalid state without running fn.
  CheckThread(what);
  if (self->page->closed) return kInvalidState;
  return fn(*self->page, self->page->state());
}

HRESULT STDMETHODCALLTYPE getIsVisible(Controller* self, BOOL* out) {
  return onOpen(self, "ICoreWebView2Controller::get_IsVisible", [&](Page&, ViewState& s) {
    if (!out) return E_POINTER;
    *out = s.visible;
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE putIsVisible(Controller* self, BOOL visible) {
  return onOpen(self, "ICoreWebView2Controller::put_IsVisible", [&](Page&, ViewState& s) {
    // Any nonzero BOOL counts as visible. Showing bumps the resume counter even when nothing was
    // suspended, so a TrySuspend posted while hidden then reports FALSE.
    s.visible = visible != FALSE;
    if (s.visible) resumeOf(*self->page);  // showing resumes
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE getBounds(Controller* self, RECT* out) {
  return onOpen(self, "ICoreWebView2Controller::get_Bounds", [&](Page&, ViewState& s) {
    if (!out) return E_POINTER;
    *out = s.bounds;
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE putBounds(Controller* self, RECT bounds) {
  return onOpen(self, "ICoreWebView2Controller::put_Bounds", [&](Page&, ViewState& s) {
    // Stored exactly as given, with no check on size or order of the edges.
    s.bounds = bounds;
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE moveFocus(Controller* self, COREWEBVIEW2_MOVE_FOCUS_REASON reason) {
  return onOpen(self, "ICoreWebView2Controller::MoveFocus", [&](Page&, ViewState& s) {
    // Only these three reasons are accepted. NEXT and PREVIOUS succeed without being counted.
    if (reason != COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC && reason != COREWEBVIEW2_MOVE_FOCUS_REASON_NEXT &&
        reason != COREWEBVIEW2_MOVE_FOCUS_REASON_PREVIOUS) {
      return E_INVALIDARG;
    }
    if (reason == COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC) ++s.focusMoves;
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE notifyPositionChanged(Controller* self) {
  // Only counted; nothing else changes with the parent's position.
  return onOpen(self, "ICoreWebView2Controller::NotifyParentWindowPositionChanged", [](Page&, ViewState& s) {
    ++s.positionNotices;
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE getParentWindow(Controller* self, HWND* out) {
  return onOpen(self, "ICoreWebView2Controller::get_ParentWindow", [&](Page& p, ViewState&) {
    if (!out) return E_POINTER;
    *out = p.parent;
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE closeController(Controller* self) {
  // Skips onOpen's closed check, so repeated Close calls succeed and page->close ignores them. The
  // objects stay alive until the host releases them.
  CheckThread("ICoreWebView2Controller::Close");
  self->page->close();
  return S_OK;
}

HRESULT STDMETHODCALLTYPE getCoreWebView2(Controller* self, ICoreWebView2** out) {
  return onOpen(self, "ICoreWebView2Controller::get_CoreWebView2", [&](Page& p, ViewState&) {
    if (!out) return E_POINTER;
    *out = reinterpret_cast<ICoreWebView2*>(p.view);
    if (p.view) addRef(p.view);
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE getBackground(Controller* self, COREWEBVIEW2_COLOR* out) {
  return onOpen(self, "ICoreWebView2Controller2::get_DefaultBackgroundColor", [&](Page&, ViewState& s) {
    if (!out) return E_POINTER;
    *out = COREWEBVIEW2_COLOR{s.backgroundAlpha, 255, 255, 255};
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE putBackground(Controller* self, COREWEBVIEW2_COLOR colour) {
  return onOpen(self, "ICoreWebView2Controller2::put_DefaultBackgroundColor", [&](Page&, ViewState& s) {
    // For example A=128 returns E_INVALIDARG and keeps the previous alpha. The RGB part is ignored
    // in every case.
    if (colour.A != 0 && colour.A != 255) return E_INVALIDARG;
    s.backgroundAlpha = colour.A;
    return S_OK;
  });
}

// One Controller2 table serves both ids, since the Controller2 vtable begins with all of
// Controller's methods.
const IID* const kControllerIids[] = {&IID_ICoreWebView2Controller, &IID_ICoreWebView2Controller2, nullptr};

const ICoreWebView2Controller2Vtbl kControllerTable = [] {
  auto table = tableOf<ICoreWebView2Controller2Vtbl>();
  set(table.get_IsVisible, &getIsVisible);
  set(table.put_IsVisible, &putIsVisible);
  set(table.get_Bounds, &getBounds);
  set(table.put_Bounds, &putBounds);
  set(table.MoveFocus, &moveFocus);
  set(table.NotifyParentWindowPositionChanged, &notifyPositionChanged);
  set(table.get_ParentWindow, &getParentWindow);
  set(table.Close, &closeController);
  set(table.get_CoreWebView2, &getCoreWebView2);
  set(table.get_DefaultBackgroundColor, &getBackground);
  set(table.put_DefaultBackgroundColor, &putBackground);
  return table;
}();

Controller::Controller(std::shared_ptr<Page> p)
    : Object(&kControllerTable, "ICoreWebView2Controller2",
             "QueryInterface AddRef Release get_IsVisible put_IsVisible get_Bounds put_Bounds get_ZoomFactor "
             "put_ZoomFactor add_ZoomFactorChanged remove_ZoomFactorChanged SetBoundsAndZoomFactor MoveFocus "
             "add_MoveFocusRequested remove_MoveFocusRequested add_GotFocus remove_GotFocus add_LostFocus "
             "remove_LostFocus add_AcceleratorKeyPressed remove_AcceleratorKeyPressed get_ParentWindow "
             "put_ParentWindow NotifyParentWindowPositionChanged Close get_CoreWebView2 get_DefaultBackgroundColor "
             "put_DefaultBackgroundColor",
             kControllerIids, &destroyAs<Controller>),
      page(std::move(p)) {
  // Back pointer that the Controller destructor clears.
  page->controller = this;
}

// --- Web view ---

template <typename Fn>
HRESULT onOpen(WebView* self, const char* what, Fn fn) {
  // Same order as the controller's check. Because both objects share the Page, a web view refuses
  // calls once its controller is closed.
  CheckThread(what);
  if (self->page->closed) return kInvalidState;
  return fn(*self->page, self->page->state());
}

// "https://host/*" and the like: a prefix before one trailing star, or the
// whole address.
bool filterMatches(const std::wstring& filter, const std::wstring& uri) {
  if (!filter.empty() && filter.back() == L'*') return uri.starts_with(filter.substr(0, filter.size() - 1));
  return uri == filter;
}

// The body's length, read from the host's stream.
size_t bodyLength(IStream* content) {
  // A null stream counts as 0 bytes. Otherwise it reads until Read fails or returns nothing: a
  // 5000-byte body reads 4096, then 904, then 0, for 5000. The stream's position ends at its end.
  if (!content) return 0;
  size_t total = 0;
  char buffer[4096];
  ULONG read = 0;
  while (SUCCEEDED(content->lpVtbl->Read(content, buffer, sizeof buffer, &read)) && read > 0) total += read;
  return total;
}

void navigate(const std::shared_ptr<Page>& page, std::wstring uri) {
  // One counter shared by every page, starting at 1. The id is fixed when Navigate is called,
  // before the job runs.
  static UINT64 navigations = 0;
  const UINT64 navigation = ++navigations;
  // Everything after this runs in a posted job, so Navigate returns before NavigationStarting
  // fires. The captured shared_ptr keeps the page alive until then.
  post([page, uri = std::move(uri), navigation] {
    // If the page was closed or its web view destroyed before the job ran, no event fires at all.
    if (page->closed || !page->view) return;
    auto* starting = make<NavigationStartingArgs>(uri, navigation);
    page->navigationStarting.raise(page->sender(), reinterpret_cast<ICoreWebView2NavigationStartingEventArgs*>(starting));
    // Read after every handler has run, so the last put_Cancel wins.
    const bool cancelled = starting->cancel != FALSE;
    release(starting);
    // A NavigationStarting handler may close the controller; then neither WebResourceRequested nor
    // NavigationCompleted fires.
    if (page->closed) return;
    int status = 0;
    // Without a matching filter, or when cancelled, status stays 0 and the navigation fails below.
    if (!cancelled && std::ranges::any_of(page->filters, [&](const auto& f) { return filterMatches(f, uri); })) {
      auto* args = make<ResourceRequestedArgs>(make<Request>(uri));
      page->resourceRequested.raise(page->sender(), reinterpret_cast<ICoreWebView2WebResourceRequestedEventArgs*>(args));
      // The status is read only if a handler called put_Response, and the response's content
      // stream is then read through to its end.
      if (args->response) {
        status = args->response->status;
        bodyLength(args->response->content);
      }
      release(args);
    }
    // A WebResourceRequested handler may also close the controller, which stops the navigation
    // here.
    if (page->closed) return;
    ViewState& state = page->state();
    // Without an answer the address is looked up, and no .invalid name resolves.
    const bool loaded = !cancelled && status == 200;
    if (!cancelled) state.servedStatus = status;
    if (loaded) {
      state.url = uri;
      ++state.loads;
    }
    // NavigationCompleted fires for cancelled and failed navigations too, with IsSuccess FALSE and
    // the same id as NavigationStarting.
    auto* completed = make<NavigationCompletedArgs>(loaded ? TRUE : FALSE, navigation);
    page->navigationCompleted.raise(page->sender(), reinterpret_cast<ICoreWebView2NavigationCompletedEventArgs*>(completed));
    release(completed);
  });
}

HRESULT STDMETHODCALLTYPE getSettings(WebView* self, ICoreWebView2Settings** out) {
  return onOpen(self, "ICoreWebView2::get_Settings", [&](Page& p, ViewState&) {
    if (!out) return E_POINTER;
    // The caller gets its own reference to the page's single settings object.
    addRef(p.settings);
    *out = reinterpret_cast<ICoreWebView2Settings*>(p.settings);
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE getSource(WebView* self, LPWSTR* out) {
  return onOpen(self, "ICoreWebView2::get_Source", [&](Page&, ViewState& s) {
    if (!out) return E_POINTER;
    *out = taskString(s.url.empty() ? L"about:blank" : s.url);
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE navigateTo(WebView* self, LPCWSTR uri) {
  return onOpen(self, "ICoreWebView2::Navigate", [&](Page&, ViewState&) {
    // A null address is refused before anything else. A valid call resumes the view at once,
    // before the navigation job runs.
    if (!uri) return E_INVALIDARG;
    resumeOf(*self->page);  // navigating resumes a suspended view
    navigate(self->page, uri);
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE postJson(WebView* self, LPCWSTR json) {
  return onOpen(self, "ICoreWebView2::PostWebMessageAsJson", [&](Page&, ViewState& s) {
    if (!json) return E_INVALIDARG;
    // The text is kept exactly as given, without parsing, and nothing is delivered to the page.
    s.posted.emplace_back(json);
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE addFilter(WebView* self, LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT) {
  return onOpen(self, "ICoreWebView2::AddWebResourceRequestedFilter", [&](Page& p, ViewState&) {
    if (!uri) return E_INVALIDARG;
    // The resource context is ignored, so a filter matches for every kind of request.
    p.filters.emplace_back(uri);
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE trySuspend(WebView* self, ICoreWebView2TrySuspendCompletedHandler* handler) {
  return onOpen(self, "ICoreWebView2_3::TrySuspend", [&](Page& p, ViewState& s) {
    // While visible, the call returns invalid state and the handler is never called.
    if (s.visible) return kInvalidState;
    Ref<ICoreWebView2TrySuspendCompletedHandler> keep(handler);
    // Snapshots the resume counter. If it was 2 here and Resume ran before the job, it reads 3 and
    // the handler gets FALSE with nothing suspended. A null handler is allowed: the view still
    // suspends, with no callback.
    post([page = self->page, keep, resumes = p.resumes] {
      // Resumed in between (shown, navigated): nothing is suspended.
      const bool suspended = !page->closed && page->resumes == resumes;
      if (suspended) page->state().suspended = true;
      if (keep) keep.get()->lpVtbl->Invoke(keep.get(), S_OK, suspended ? TRUE : FALSE);
    });
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE resume(WebView* self) {
  // Succeeds whether or not the view is suspended, and always bumps the counter.
  return onOpen(self, "ICoreWebView2_3::Resume", [](Page& p, ViewState&) {
    resumeOf(p);
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE getIsSuspended(WebView* self, BOOL* out) {
  return onOpen(self, "ICoreWebView2_3::get_IsSuspended", [&](Page&, ViewState& s) {
    if (!out) return E_POINTER;
    *out = s.suspended;
    return S_OK;
  });
}

// add_X and remove_X of one event.
template <auto Member, typename Handler>
HRESULT STDMETHODCALLTYPE addHandler(WebView* self, Handler* handler, EventRegistrationToken* token) {
  // add_ goes through onOpen, so a closed page refuses new handlers. The fault text is the same
  // for every event.
  return onOpen(self, "ICoreWebView2::add_*", [&](Page& p, ViewState&) { return (p.*Member).add(handler, token); });
}

template <auto Member>
HRESULT STDMETHODCALLTYPE removeHandler(WebView* self, EventRegistrationToken token) {
  // No closed check, so a host can unregister after Close. By then the lists are empty, so any
  // token is simply ignored.
  CheckThread("ICoreWebView2::remove_*");
  return (self->page.get()->*Member).remove(token);
}

// One _3 table serves all three ids, since it begins with the earlier interfaces' methods.
const IID* const kWebViewIids[] = {&IID_ICoreWebView2, &IID_ICoreWebView2_2, &IID_ICoreWebView2_3, nullptr};

const ICoreWebView2_3Vtbl kWebViewTable = [] {
  auto table = tableOf<ICoreWebView2_3Vtbl>();
  set(table.get_Settings, &getSettings);
  set(table.get_Source, &getSource);
  set(table.Navigate, &navigateTo);
  set(table.PostWebMessageAsJson, &postJson);
  set(table.AddWebResourceRequestedFilter, &addFilter);
  set(table.TrySuspend, &trySuspend);
  set(table.Resume, &resume);
  set(table.get_IsSuspended, &getIsSuspended);
  set(table.add_NavigationStarting, &addHandler<&Page::navigationStarting, ICoreWebView2NavigationStartingEventHandler>);
  set(table.remove_NavigationStarting, &removeHandler<&Page::navigationStarting>);
  set(table.add_NavigationCompleted, &addHandler<&Page::navigationCompleted, ICoreWebView2NavigationCompletedEventHandler>);
  set(table.remove_NavigationCompleted, &removeHandler<&Page::navigationCompleted>);
  set(table.add_WebResourceRequested, &addHandler<&Page::resourceRequested, ICoreWebView2WebResourceRequestedEventHandler>);
  set(table.remove_WebResourceRequested, &removeHandler<&Page::resourceRequested>);
  set(table.add_NewWindowRequested, &addHandler<&Page::newWindowRequested, ICoreWebView2NewWindowRequestedEventHandler>);
  set(table.remove_NewWindowRequested, &removeHandler<&Page::newWindowRequested>);
  set(table.add_WebMessageReceived, &addHandler<&Page::messageReceived, ICoreWebView2WebMessageReceivedEventHandler>);
  set(table.remove_WebMessageReceived, &removeHandler<&Page::messageReceived>);
  set(table.add_ProcessFailed, &addHandler<&Page::processFailed, ICoreWebView2ProcessFailedEventHandler>);
  set(table.remove_ProcessFailed, &removeHandler<&Page::processFailed>);
  return table;
}();

WebView::WebView(std::shared_ptr<Page> p)
    : Object(&kWebViewTable, "ICoreWebView2_3",
             "QueryInterface AddRef Release get_Settings get_Source Navigate NavigateToString add_NavigationStarting "
             "remove_NavigationStarting add_ContentLoading remove_ContentLoading add_SourceChanged "
             "remove_SourceChanged add_HistoryChanged remove_HistoryChanged add_NavigationCompleted "
             "remove_NavigationCompleted add_FrameNavigationStarting remove_FrameNavigationStarting "
             "add_FrameNavigationCompleted remove_FrameNavigationCompleted add_ScriptDialogOpening "
             "remove_ScriptDialogOpening add_PermissionRequested remove_PermissionRequested add_ProcessFailed "
             "remove_ProcessFailed AddScriptToExecuteOnDocumentCreated RemoveScriptToExecuteOnDocumentCreated "
             "ExecuteScript CapturePreview Reload PostWebMessageAsJson PostWebMessageAsString add_WebMessageReceived "
             "remove_WebMessageReceived CallDevToolsProtocolMethod get_BrowserProcessId get_CanGoBack "
             "get_CanGoForward GoBack GoForward GetDevToolsProtocolEventReceiver Stop add_NewWindowRequested "
             "remove_NewWindowRequested add_DocumentTitleChanged remove_DocumentTitleChanged get_DocumentTitle "
             "AddHostObjectToScript RemoveHostObjectFromScript OpenDevToolsWindow "
             "add_ContainsFullScreenElementChanged remove_ContainsFullScreenElementChanged "
             "get_ContainsFullScreenElement add_WebResourceRequested remove_WebResourceRequested "
             "AddWebResourceRequestedFilter RemoveWebResourceRequestedFilter add_WindowCloseRequested "
             "remove_WindowCloseRequested add_WebResourceResponseReceived remove_WebResourceResponseReceived "
             "NavigateWithWebResourceRequest add_DOMContentLoaded remove_DOMContentLoaded get_CookieManager "
             "get_Environment TrySuspend Resume get_IsSuspended SetVirtualHostNameToFolderMapping "
             "ClearVirtualHostNameToFolderMapping",
             kWebViewIids, &destroyAs<WebView>),
      page(std::move(p)) {
  // Back pointer that the WebView destructor clears.
  page->view = this;
}

// --- Settings ---

HRESULT STDMETHODCALLTYPE getStatusBar(Settings* self, BOOL* out) {
  // Settings calls check the thread only. Settings has no link to a page, so they still work after
  // Close.
  CheckThread("ICoreWebView2Settings::get_IsStatusBarEnabled");
  if (!out) return E_POINTER;
  *out = self->statusBar;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE putStatusBar(Settings* self, BOOL on) {
  CheckThread("ICoreWebView2Settings::put_IsStatusBarEnabled");
  // The BOOL is stored as given, so a nonzero value other than TRUE is reported back unchanged.
  self->statusBar = on;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE getNonClientRegions(Settings* self, BOOL* out) {
  CheckThread("ICoreWebView2Settings9::get_IsNonClientRegionSupportEnabled");
  if (!out) return E_POINTER;
  *out = self->nonClientRegions;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE putNonClientRegions(Settings* self, BOOL on) {
  CheckThread("ICoreWebView2Settings9::put_IsNonClientRegionSupportEnabled");
  self->nonClientRegions = on;
  return S_OK;
}

// One Settings9 table answers for every Settings version from 1 to 9.
const IID* const kSettingsIids[] = {&IID_ICoreWebView2Settings,  &IID_ICoreWebView2Settings2, &IID_ICoreWebView2Settings3,
                                    &IID_ICoreWebView2Settings4, &IID_ICoreWebView2Settings5, &IID_ICoreWebView2Settings6,
                                    &IID_ICoreWebView2Settings7, &IID_ICoreWebView2Settings8, &IID_ICoreWebView2Settings9,
                                    nullptr};

const ICoreWebView2Settings9Vtbl kSettingsTable = [] {
  auto table = tableOf<ICoreWebView2Settings9Vtbl>();
  set(table.get_IsStatusBarEnabled, &getStatusBar);
  set(table.put_IsStatusBarEnabled, &putStatusBar);
  set(table.get_IsNonClientRegionSupportEnabled, &getNonClientRegions);
  set(table.put_IsNonClientRegionSupportEnabled, &putNonClientRegions);
  return table;
}();

Settings::Settings()
    : Object(&kSettingsTable, "ICoreWebView2Settings9",
             "QueryInterface AddRef Release get_IsScriptEnabled put_IsScriptEnabled get_IsWebMessageEnabled "
             "put_IsWebMessageEnabled get_AreDefaultScriptDialogsEnabled put_AreDefaultScriptDialogsEnabled "
             "get_IsStatusBarEnabled put_IsStatusBarEnabled get_AreDevToolsEnabled put_AreDevToolsEnabled "
             "get_AreDefaultContextMenusEnabled put_AreDefaultContextMenusEnabled get_AreHostObjectsAllowed "
             "put_AreHostObjectsAllowed get_IsZoomControlEnabled put_IsZoomControlEnabled "
             "get_IsBuiltInErrorPageEnabled put_IsBuiltInErrorPageEnabled get_UserAgent put_UserAgent "
             "get_AreBrowserAcceleratorKeysEnabled put_AreBrowserAcceleratorKeysEnabled "
             "get_IsPasswordAutosaveEnabled put_IsPasswordAutosaveEnabled get_IsGeneralAutofillEnabled "
             "put_IsGeneralAutofillEnabled get_IsPinchZoomEnabled put_IsPinchZoomEnabled "
             "get_IsSwipeNavigationEnabled put_IsSwipeNavigationEnabled get_HiddenPdfToolbarItems "
             "put_HiddenPdfToolbarItems get_IsReputationCheckingRequired put_IsReputationCheckingRequired "
             "get_IsNonClientRegionSupportEnabled put_IsNonClientRegionSupportEnabled",
             kSettingsIids, &destroyAs<Settings>) {}

// --- Resource request and response ---

HRESULT STDMETHODCALLTYPE getRequestUri(Request* self, LPWSTR* out) {
  CheckThread("ICoreWebView2WebResourceRequest::get_Uri");
  // Each call returns a fresh copy that the caller frees.
  if (!out) return E_POINTER;
  *out = taskString(self->uri);
  return S_OK;
}

const IID* const kRequestIids[] = {&IID_ICoreWebView2WebResourceRequest, nullptr};

const ICoreWebView2WebResourceRequestVtbl kRequestTable = [] {
  auto table = tableOf<ICoreWebView2WebResourceRequestVtbl>();
  set(table.get_Uri, &getRequestUri);
  return table;
}();

Request::Request(std::wstring address)
    : Object(&kRequestTable, "ICoreWebView2WebResourceRequest",
             "QueryInterface AddRef Release get_Uri put_Uri get_Method put_Method get_Content put_Content get_Headers",
             kRequestIids, &destroyAs<Request>),
      uri(std::move(address)) {}

HRESULT STDMETHODCALLTYPE getStatus(Response* self, int* out) {
  CheckThread("ICoreWebView2WebResourceResponse::get_StatusCode");
  if (!out) return E_POINTER;
  *out = self->status;
  return S_OK;
}

const IID* const kResponseIids[] = {&IID_ICoreWebView2WebResourceResponse, nullptr};

const ICoreWebView2WebResourceResponseVtbl kResponseTable = [] {
  auto table = tableOf<ICoreWebView2WebResourceResponseVtbl>();
  set(table.get_StatusCode, &getStatus);
  return table;
}();

Response::Response(IStream* body, int code, std::wstring reasonPhrase, std::wstring headerText)
    : Object(&kResponseTable, "ICoreWebView2WebResourceResponse",
             "QueryInterface AddRef Release get_Content put_Content get_Headers get_StatusCode put_StatusCode "
             "get_ReasonPhrase put_ReasonPhrase",
             kResponseIids, &destroyAs<Response>),
      content(body),
      status(code),
      reason(std::move(reasonPhrase)),
      headers(std::move(headerText)) {
  // The response holds its own stream reference, released in its destructor. A null body is
  // allowed and reads as 0 bytes.
  if (content) content->lpVtbl->AddRef(content);
}

// --- Event arguments ---

HRESULT STDMETHODCALLTYPE getRequest(ResourceRequestedArgs* self, ICoreWebView2WebResourceRequest** out) {
  CheckThread("ICoreWebView2WebResourceRequestedEventArgs::get_Request");
  if (!out) return E_POINTER;
  // The caller gets its own reference. The args keep theirs until they are destroyed.
  addRef(self->request);
  *out = reinterpret_cast<ICoreWebView2WebResourceRequest*>(self->request);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE putResponse(ResourceRequestedArgs* self, ICoreWebView2WebResourceResponse* response) {
  CheckThread("ICoreWebView2WebResourceRequestedEventArgs::put_Response");
  // A response is accepted only if it is one createResponse made, recognised by its table pointer;
  // anything else gets E_INVALIDARG.
  if (!response) return E_INVALIDARG;
  // Only a response the environment made is one this runtime can read.
  auto* object = reinterpret_cast<Object*>(response);
  if (object->vtbl != &kResponseTable) return E_INVALIDARG;
  // The new reference is taken before the old one is released, so setting the same response twice
  // cannot free it. The last put wins.
  addRef(object);
  if (self->response) release(self->response);
  self->response = static_cast<Response*>(object);
  return S_OK;
}

const IID* const kResourceArgsIids[] = {&IID_ICoreWebView2WebResourceRequestedEventArgs, nullptr};

const ICoreWebView2WebResourceRequestedEventArgsVtbl kResourceArgsTable = [] {
  auto table = tableOf<ICoreWebView2WebResourceRequestedEventArgsVtbl>();
  set(table.get_Request, &getRequest);
  set(table.put_Response, &putResponse);
  return table;
}();

ResourceRequestedArgs::ResourceRequestedArgs(Request* r)
    : Object(&kResourceArgsTable, "ICoreWebView2WebResourceRequestedEventArgs",
             "QueryInterface AddRef Release get_Request get_Response put_Response GetDeferral get_ResourceContext",
             kResourceArgsIids, &destroyAs<ResourceRequestedArgs>),
      request(r) {}

HRESULT STDMETHODCALLTYPE getStartingUri(NavigationStartingArgs* self, LPWSTR* out) {
  CheckThread("ICoreWebView2NavigationStartingEventArgs::get_Uri");
  if (!out) return E_POINTER;
  *out = taskString(self->uri);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE putCancel(NavigationStartingArgs* self, BOOL cancel) {
  CheckThread("ICoreWebView2NavigationStartingEventArgs::put_Cancel");
  // Any BOOL is stored; navigate treats every nonzero value as cancelled.
  self->cancel = cancel;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE getStartingId(NavigationStartingArgs* self, UINT64* out) {
  CheckThread("ICoreWebView2NavigationStartingEventArgs::get_NavigationId");
  if (!out) return E_POINTER;
  *out = self->navigationId;
  return S_OK;
}

const IID* const kStartingIids[] = {&IID_ICoreWebView2NavigationStartingEventArgs, nullptr};

const ICoreWebView2NavigationStartingEventArgsVtbl kStartingTable = [] {
  auto table = tableOf<ICoreWebView2NavigationStartingEventArgsVtbl>();
  set(table.get_Uri, &getStartingUri);
  set(table.put_Cancel, &putCancel);
  set(table.get_NavigationId, &getStartingId);
  return table;
}();

NavigationStartingArgs::NavigationStartingArgs(std::wstring address, UINT64 navigation)
    : Object(&kStartingTable, "ICoreWebView2NavigationStartingEventArgs",
             "QueryInterface AddRef Release get_Uri get_IsUserInitiated get_IsRedirected get_RequestHeaders "
             "get_Cancel put_Cancel get_NavigationId",
             kStartingIids, &destroyAs<NavigationStartingArgs>),
      uri(std::move(address)),
      navigationId(navigation) {}

HRESULT STDMETHODCALLTYPE getIsSuccess(NavigationCompletedArgs* self, BOOL* out) {
  CheckThread("ICoreWebView2NavigationCompletedEventArgs::get_IsSuccess");
  if (!out) return E_POINTER;
  *out = self->success;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE getCompletedId(NavigationCompletedArgs* self, UINT64* out) {
  CheckThread("ICoreWebView2NavigationCompletedEventArgs::get_NavigationId");
  if (!out) return E_POINTER;
  *out = self->navigationId;
  return S_OK;
}

const IID* const kCompletedIids[] = {&IID_ICoreWebView2NavigationCompletedEventArgs, nullptr};

const ICoreWebView2NavigationCompletedEventArgsVtbl kCompletedTable = [] {
  auto table = tableOf<ICoreWebView2NavigationCompletedEventArgsVtbl>();
  set(table.get_IsSuccess, &getIsSuccess);
  set(table.get_NavigationId, &getCompletedId);
  return table;
}();

NavigationCompletedArgs::NavigationCompletedArgs(BOOL ok, UINT64 navigation)
    : Object(&kCompletedTable, "ICoreWebView2NavigationCompletedEventArgs",
             "QueryInterface AddRef Release get_IsSuccess get_WebErrorStatus get_NavigationId", kCompletedIids,
             &destroyAs<NavigationCompletedArgs>),
      success(ok),
      navigationId(navigation) {}

HRESULT STDMETHODCALLTYPE getMessageSource(MessageArgs* self, LPWSTR* out) {
  CheckThread("ICoreWebView2WebMessageReceivedEventArgs::get_Source");
  if (!out) return E_POINTER;
  *out = taskString(self->source);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE getMessageJson(MessageArgs* self, LPWSTR* out) {
  CheckThread("ICoreWebView2WebMessageReceivedEventArgs::get_WebMessageAsJson");
  if (!out) return E_POINTER;
  *out = taskString(self->json);
  return S_OK;
}

const IID* const kMessageIids[] = {&IID_ICoreWebView2WebMessageReceivedEventArgs, nullptr};

const ICoreWebView2WebMessageReceivedEventArgsVtbl kMessageTable = [] {
  auto table = tableOf<ICoreWebView2WebMessageReceivedEventArgsVtbl>();
  set(table.get_Source, &getMessageSource);
  set(table.get_WebMessageAsJson, &getMessageJson);
  return table;
}();

MessageArgs::MessageArgs(std::wstring from, std::wstring message)
    : Object(&kMessageTable, "ICoreWebView2WebMessageReceivedEventArgs",
             "QueryInterface AddRef Release get_Source get_WebMessageAsJson TryGetWebMessageAsString", kMessageIids,
             &destroyAs<MessageArgs>),
      source(std::move(from)),
      json(std::move(message)) {}

HRESULT STDMETHODCALLTYPE getFailedKind(ProcessFailedArgs* self, COREWEBVIEW2_PROCESS_FAILED_KIND* out) {
  CheckThread("ICoreWebView2ProcessFailedEventArgs::get_ProcessFailedKind");
  if (!out) return E_POINTER;
  *out = self->kind;
  return S_OK;
}

const IID* const kFailedIids[] = {&IID_ICoreWebView2ProcessFailedEventArgs, nullptr};

const ICoreWebView2ProcessFailedEventArgsVtbl kFailedTable = [] {
  auto table = tableOf<ICoreWebView2ProcessFailedEventArgsVtbl>();
  set(table.get_ProcessFailedKind, &getFailedKind);
  return table;
}();

ProcessFailedArgs::ProcessFailedArgs(COREWEBVIEW2_PROCESS_FAILED_KIND failed)
    : Object(&kFailedTable, "ICoreWebView2ProcessFailedEventArgs",
             "QueryInterface AddRef Release get_ProcessFailedKind", kFailedIids, &destroyAs<ProcessFailedArgs>),
      kind(failed) {}

// --- The test's side ---

std::shared_ptr<Page> openPage(int id) {
  // Returns null for an unknown id, for a page whose controller and web view are both gone, or for
  // a closed page.
  const auto found = runtime().pages.find(id);
  if (found == runtime().pages.end()) return nullptr;
  auto page = found->second.lock();
  return page && !page->closed ? page : nullptr;
}

void raiseProcessFailed(const std::shared_ptr<Page>& page, COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
  // Queued like every event. It is skipped if the page was closed or its web view destroyed before
  // the job runs, and it never closes the page itself.
  post([page, kind] {
    if (page->closed || !page->view) return;
    auto* args = make<ProcessFailedArgs>(kind);
    page->processFailed.raise(page->sender(), reinterpret_cast<ICoreWebView2ProcessFailedEventArgs*>(args));
    release(args);
  });
}

class TestControl final : public Control {
 public:
  // Replaces any pending code for that stage. The code is passed to the handler as is, without
  // checking that it is a failure.
  void FailNextCreation(Stage stage, HRESULT result) override { runtime().failNext[stage] = result; }

  void HoldControllers(bool hold) override {
    Runtime& r = runtime();
    // Holding affects only creations called after it. Releasing posts the held completions in call
    // order, and each still checks forced failures, the environment and the parent when it runs.
    r.holdControllers = hold;
    if (hold) return;
    for (auto& job : std::exchange(r.held, {})) post(std::move(job));
  }

  std::vector<int> Views() override {
    std::vector<int> ids;
    // Includes closed views; map order makes the list oldest first.
    for (const auto& entry : runtime().views) ids.push_back(entry.first);
    return ids;
  }

  std::optional<ViewState> View(int id) override {
    const auto found = runtime().views.find(id);
    if (found == runtime().views.end()) return std::nullopt;
    // A copy taken now; later changes to the view do not show in it.
    return found->second;
  }

  bool PageMessage(int id, const std::wstring& json) override {
    auto page = openPage(id);
    // true means only that the message was queued. It reaches the handlers only if the page is
    // still open when the job runs.
    if (!page) return false;
    post([page, json] {
      if (page->closed || !page->view) return;
      auto* args = make<MessageArgs>(page->state().url, json);
      page->messageReceived.raise(page->sender(), reinterpret_cast<ICoreWebView2WebMessageReceivedEventArgs*>(args));
      release(args);
    });
    return true;
  }

  bool FailProcess(int id, int kind) override {
    auto page = openPage(id);
    if (!page) return false;
    // kind is cast without a range check. Any kind other than browser-exited reaches only this
    // view and leaves the environment alive.
    const auto failed = static_cast<COREWEBVIEW2_PROCESS_FAILED_KIND>(kind);
    if (failed != COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) {
      raiseProcessFailed(page, failed);
      return true;
    }
    // The browser takes every view of its environment with it.
    Environment* environment = page->environment;
    // Marked dead at once. New CreateCoreWebView2Controller calls fail immediately, and
    // completions already posted or held fail with invalid state when they run.
    environment->dead = true;
    // The loop covers this page too, so it gets its event along with every other open page of the
    // same environment.
    for (const auto& entry : runtime().pages) {
      if (auto other = entry.second.lock(); other && !other->closed && other->environment == environment) {
        raiseProcessFailed(other, failed);
      }
    }
    return true;
  }

  int EnvironmentsCreated() override { return runtime().environments; }
  long LiveReferences() override { return runtime().references; }
  // All three return copies of the current values.
  std::vector<std::string> Faults() override { return runtime().faults; }
};

}  // namespace

void ReportFault(std::string text) {
  // Each fault goes to the debugger output and stderr, then is kept in order for Faults and the
  // report.
  OutputDebugStringA(("webview2 test runtime: " + text + "\n").c_str());
  std::fprintf(stderr, "webview2 test runtime: %s\n", text.c_str());
  runtime().faults.push_back(std::move(text));
}

void CheckThread(const char* what) {
  const DWORD thread = runtime().thread;
  // Only reports, and the call goes on. Before the first environment creation the thread is 0, so
  // nothing is checked.
  if (thread != 0 && thread != GetCurrentThreadId()) ReportFault(std::string(what) + " called from another thread");
}

// The net count LiveReferences returns and the detach report prints.
void CountReference(long delta) { runtime().references += delta; }

}  // namespace kv::testing::webview2

using namespace kv::testing::webview2;

extern "C" {

HRESULT STDAPICALLTYPE KvCreateEnvironment(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                                           ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  // The two paths and the options are ignored. A null handler is refused before anything else.
  if (!handler) return E_POINTER;
  APTTYPE type{};
  APTTYPEQUALIFIER qualifier{};
  // A failed apartment query, or any apartment other than STA or main STA, is reported and refused
  // with RPC_E_CHANGED_MODE.
  if (FAILED(CoGetApartmentType(&type, &qualifier)) || (type != APTTYPE_STA && type != APTTYPE_MAINSTA)) {
    ReportFault("CreateCoreWebView2EnvironmentWithOptions called outside a single-threaded apartment");
    return RPC_E_CHANGED_MODE;
  }
  // Runs before ensureDispatcher, so the first call pins the thread. Later calls from another
  // thread are reported but still go on.
  CheckThread("CreateCoreWebView2EnvironmentWithOptions");
  // If the message window cannot be made, the result carries the last Win32 error and the handler
  // is never called.
  if (!ensureDispatcher()) return HRESULT_FROM_WIN32(GetLastError());
  Ref<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> keep(handler);
  post([keep] {
    Runtime& r = runtime();
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* h = keep.get();
    // A forced environment failure gives the handler that code and a null environment, and the
    // creation count stays the same.
    if (const auto failure = r.failNext.find(Stage::Environment); failure != r.failNext.end()) {
      const HRESULT result = failure->second;
      r.failNext.erase(failure);
      h->lpVtbl->Invoke(h, result, nullptr);
      return;
    }
    ++r.environments;
    auto* environment = make<Environment>();
    // The handler gets the environment during the call and must AddRef it to keep it; the
    // following release drops the creation reference.
    h->lpVtbl->Invoke(h, S_OK, reinterpret_cast<ICoreWebView2Environment*>(environment));
    release(environment);
  });
  return S_OK;
}

HRESULT STDAPICALLTYPE KvBrowserVersion(PCWSTR, LPWSTR* version) {
  if (!version) return E_POINTER;
  *version = taskString(L"131.0.2903.40 (test runtime)");
  return S_OK;
}

Control* KvWebView2TestControl() {
  // One instance for the whole process. Control's protected destructor keeps callers from deleting
  // it through the pointer.
  static TestControl control;
  return &control;
}

// A program run with the runtime beside it (not a test that reads the
// Control) leaves its account in the file KV_WEBVIEW2_TEST_REPORT names:
// "references N", "environments N", then one line per fault.
BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  // Acts only at process detach; every other reason returns TRUE at once.
  if (reason != DLL_PROCESS_DETACH) return TRUE;
  wchar_t path[MAX_PATH];
  const DWORD length = GetEnvironmentVariableW(L"KV_WEBVIEW2_TEST_REPORT", path, MAX_PATH);
  // An unset or empty variable returns 0. A path that does not fit returns MAX_PATH or more.
  // Either way no report is written.
  if (length == 0 || length >= MAX_PATH) return TRUE;
  Runtime& r = runtime();
  std::string report = "references " + std::to_string(r.references) + "\nenvironments " +
                       std::to_string(r.environments) + "\n";
  // Each fault line starts with "fault ", and the counts are the values at detach.
  for (const std::string& fault : r.faults) report += "fault " + fault + "\n";
  // CREATE_ALWAYS replaces any earlier report, and the file is opened without sharing.
  const HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return TRUE;
  DWORD written = 0;
  // The report is written as the bytes of the narrow string.
  WriteFile(file, report.data(), static_cast<DWORD>(report.size()), &written, nullptr);
  CloseHandle(file);
  return TRUE;
}

}  // extern "C"
