/*
 * Hosts WebView2 controllers for the shell's windows. WebViewEnvironment loads the loader library
 * at run time and asks it for one environment; each WebView made through NewView is created from
 * that environment at once, or waits in waiting_ until the environment's completion handler runs.
 * A WebView keeps its settings in Impl, so calls made before its controller exists are applied in
 * controllerCreated, which then subscribes to the runtime's events and navigates to the view's
 * path under kPageOrigin. Requests under that origin are answered from the embedded assets, and
 * other navigations are cancelled and reported as external. A failed renderer remakes one view; a
 * failed browser process remakes the environment and then every live view.
 */
#include "platform/windows/webview_host.h"

#include <objbase.h>
#include <shlwapi.h>

#include <WebView2.h>

#include <atomic>
#include <string_view>
#include <type_traits>
#include <utility>

#include <fmt/format.h>

#include "applog/applog.h"
#include "assets/assets.h"
#include "platform/windows/win_text.h"

namespace kv::platform::windows {

const wchar_t kPageOrigin[] = L"https://kelvarine.invalid";

namespace {

// MinGW has no __uuidof for the SDK's interfaces: their identifiers, as the
// SDK declares them.
IID iid(const wchar_t* text) {
  IID id{};
  IIDFromString(text, &id);
  return id;
}
// Parsed once during static initialisation; each id is compared in Handler::QueryInterface or
// passed to Ref::query.
const IID kEnvironmentCompleted = iid(L"{4e8a3389-c9d8-4bd2-b6b5-124fee6cc14d}");
const IID kControllerCompleted = iid(L"{6c4819f3-c9b7-4260-8127-c9f5bde7f68c}");
const IID kWebResourceRequested = iid(L"{ab00b74c-15f1-4646-80e8-e76341d25d71}");
const IID kNavigationStarting = iid(L"{9adbe429-f36d-432b-9ddc-f8881fbd76e3}");
const IID kNavigationCompleted = iid(L"{d33a35bf-1c49-4f98-93ab-006e0533fe1c}");
const IID kNewWindowRequested = iid(L"{d4c185fe-c81c-4989-97af-2d3fa7ab5651}");
const IID kWebMessageReceived = iid(L"{57213f19-00e6-49fa-8e07-898ea01ecbd2}");
const IID kProcessFailed = iid(L"{79e0aea4-990b-42d9-aa1d-0fcc2e5bc7f1}");
const IID kTrySuspendCompleted = iid(L"{00f206a7-9d17-4605-91f6-4e8e4de192e3}");
const IID kWebView2_3 = iid(L"{A0D6DF20-3B92-416D-AA0C-437A9C727857}");
const IID kController2 = iid(L"{c979903e-d4ca-4228-92eb-47ee3fa96eab}");
const IID kSettings9 = iid(L"{0528a73b-e92d-49f4-927a-e547dddaa37d}");

// A COM reference that releases itself.
template <typename T>
class Ref {
 public:
  Ref() = default;
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  ~Ref() { reset(); }

  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // Releases any held pointer first, so passing put() to a COM getter does not leak the previous
  // interface; the getter writes a reference that this Ref then owns.
  T** put() {
    reset();
    return &p_;
  }
  void reset() {
    // p_ is cleared before Release runs, so the Ref is already empty whatever Release does.
    if (p_) std::exchange(p_, nullptr)->Release();
  }
  // Another interface of the same object; empty when it has none.
  template <typename U>
  void query(const IID& id, Ref<U>& out) const {
    // out is reset by put() first, so when the object lacks the interface out stays empty, and
    // callers test it with operator bool.
    if (p_) p_->QueryInterface(id, reinterpret_cast<void**>(out.put()));
  }

 private:
  T* p_ = nullptr;
};

// A completion or event handler around a function: the one COM object kind
// the SDK asks its callers to implement. COM objects end through Release,
// never through a virtual destructor.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
template <typename Interface, typename... Args>
class Handler final : public Interface {
 public:
  // refs_ starts at 1 for the creator's reference, which withHandler drops once the runtime holds
  // its own.
  Handler(const IID& id, std::function<HRESULT(Args...)> fn) : id_(id), fn_(std::move(fn)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    // Answers only for id_ and IUnknown, so id_ must be the IID of Interface or the runtime's
    // query fails.
    if (IsEqualIID(riid, id_) || IsEqualIID(riid, IID_IUnknown)) {
      *out = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs_;
    // The last Release is the only way a Handler ends: the private destructor rules out stack
    // objects and any outside delete.
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return fn_(args...); }

 private:
  ~Handler() = default;

  const IID id_;
  std::function<HRESULT(Args...)> fn_;
  std::atomic<ULONG> refs_{1};
};
#pragma GCC diagnostic pop

// Hands a new handler to `add` (which takes its own reference) and drops ours.
template <typename Interface, typename... Args, typename Add>
HRESULT withHandler(const IID& id, std::type_identity_t<std::function<HRESULT(Args...)>> fn, Add add) {
  // If add fails and keeps no reference, the Release below takes the count to zero and deletes the
  // handler; otherwise the runtime's reference keeps it alive.
  auto* handler = new Handler<Interface, Args...>(id, std::move(fn));
  const HRESULT hr = add(handler);
  handler->Release();
  return hr;
}

// Takes a string the SDK allocated.
std::string takeString(LPWSTR text) {
  // A null pointer becomes an empty string, which pathInOrigin treats as outside the origin.
  if (!text) return {};
  std::string out = Narrow(text);
  // SDK out strings belong to the caller and are freed only after the copy.
  CoTaskMemFree(text);
  return out;
}

std::string_view originOf() {
  // Converted once, on first use; every later call views the same static string.
  static const std::string origin = Narrow(kPageOrigin);
  return origin;
}

// The path of an address inside the origin ("/" for the origin itself); empty
// for any other address.
std::string pathInOrigin(std::string_view url) {
  const std::string_view origin = originOf();
  // A plain prefix test; a longer host or a port after the origin is rejected below because the
  // next character is not '/'.
  if (!url.starts_with(origin)) return {};
  std::string_view rest = url.substr(origin.size());
  // The bare origin maps to "/", so a navigation to it counts as inside and a request for it looks
  // up the "/" asset.
  if (rest.empty()) return "/";
  if (rest.front() != '/') return {};  // "https://kelvarine.invalid.example"
  // Query and fragment are cut: kPageOrigin followed by "/app.js?v=2#x" gives "/app.js", the key
  // looked up in the assets.
  return std::string(rest.substr(0, rest.find_first_of("?#")));
}

// Cast to unsigned so a failure code prints as eight hex digits, e.g. E_NOINTERFACE as 0x80004002
// rather than a negative number.
std::string hresultText(HRESULT hr) { return fmt::format("0x{:08x}", static_cast<uint32_t>(hr)); }

using CreateEnvironmentFn = HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                                                     ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);
using VersionFn = HRESULT(STDAPICALLTYPE*)(PCWSTR, LPWSTR*);

template <typename Fn>
Fn loaderFunction(HMODULE loader, const char* name) {
  // Goes through void* instead of casting FARPROC directly; a missing export gives null, which
  // Start checks.
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(loader, name)));
}

}  // namespace

struct WebView::Impl {
  // The environment that made the view; processFailed posts through its post_ and reads its
  // environment_.
  WebViewEnvironment* owner = nullptr;
  // Weak so Impl does not keep its own view alive; the posted renderer remake checks that the view
  // still exists.
  std::weak_ptr<WebView> self;
  HWND parent = nullptr;
  // Appended to kPageOrigin for the first navigation, so it must start with "/": otherwise
  // navigationStarting sees an address outside the origin and cancels it.
  std::string path;
  shell::Rgba background;
  WebViewEnvironment::ViewEvents events;
  bool visible = false;
  // Kept so controllerCreated can apply the last SetBounds made before the controller existed.
  RECT bounds{};
  bool focusWanted = false;  // Focus() came before the controller
  bool failed = false;
  bool loaded = false;       // the first navigation completed
  uint64_t generation = 0;   // counts creations: a late answer to an older one is dropped

  // The environment this controller came from; serve creates responses through it and
  // processFailed compares it with the owner's current one.
  Ref<ICoreWebView2Environment> environment;
  Ref<ICoreWebView2Controller> controller;
  Ref<ICoreWebView2> view;

  void fail() {
    // Set before the callback so Failed() already answers true inside it.
    failed = true;
    if (events.failed) events.failed();
  }

  void applyBackground() {
    Ref<ICoreWebView2Controller2> controller2;
    // Needs ICoreWebView2Controller2; on a runtime without it the call is skipped and the
    // runtime's default background stays.
    controller.query(kController2, controller2);
    if (!controller2) return;
    // COREWEBVIEW2_COLOR lists alpha first, then red, green and blue.
    controller2->put_DefaultBackgroundColor(
        COREWEBVIEW2_COLOR{background.alpha, background.red, background.green, background.blue});
  }

  void applyVisible() {
    // Callers only get here once controller exists: SetVisible checks it and controllerCreated
    // sets it first.
    controller->put_IsVisible(visible ? TRUE : FALSE);
    // Suspension goes further than invisibility: timers and script stop
    // until the view is shown again (or the page is sent a message). A page
    // still loading is suspended once it has loaded.
    if (visible || !loaded) return;
    Ref<ICoreWebView2_3> view3;
    view.query(kWebView2_3, view3);
    if (!view3) return;
    // The completion result is ignored, so a refused suspension leaves the view only invisible.
    withHandler<ICoreWebView2TrySuspendCompletedHandler, HRESULT, BOOL>(
        kTrySuspendCompleted, [](HRESULT, BOOL) { return S_OK; },
        [&](auto* handler) { return view3->TrySuspend(handler); });
  }

  void applyFocus() {
    // Cleared so a request remembered before creation is honoured once.
    focusWanted = false;
    controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
  }

  // Answers requests matched by the filter added in subscribe: a found asset is sent with 200 and
  // its MIME type, and anything else gets an empty 404.
  HRESULT serve(ICoreWebView2WebResourceRequestedEventArgs* args) {
    Ref<ICoreWebView2WebResourceRequest> request;
    args->get_Request(request.put());
    if (!request) return S_OK;
    LPWSTR uri = nullptr;
    request->get_Uri(&uri);
    const std::string requested = pathInOrigin(takeString(uri));
    // An empty path means the address lies outside the origin, so no lookup is made.
    const assets::Asset* asset = requested.empty() ? nullptr : assets::FindAsset(requested);

    Ref<IStream> body;
    // These two headers go with both the 200 and the 404; Content-Type is put in front only when
    // an asset was found.
    std::wstring headers = L"Cache-Control: no-store\r\nX-Content-Type-Options: nosniff";
    if (asset) {
      *body.put() = SHCreateMemStream(reinterpret_cast<const BYTE*>(asset->data.data()),
                                      static_cast<UINT>(asset->data.size()));
      headers = L"Content-Type: " + Widen(asset->mime) + L"\r\n" + headers;
    }
    Ref<ICoreWebView2WebResourceResponse> response;
    // For a 404 the body is null, giving a response with no content.
    environment->CreateWebResourceResponse(body.get(), asset ? 200 : 404, asset ? L"OK" : L"Not Found",
                                           headers.c_str(), response.put());
    // Without a response object the request is left unanswered by this handler.
    if (response) args->put_Response(response.get());
    return S_OK;
  }

  HRESULT navigationStarting(ICoreWebView2NavigationStartingEventArgs* args) {
    LPWSTR uri = nullptr;
    args->get_Uri(&uri);
    std::string url = takeString(uri);
    // Any address inside the origin proceeds and reports loading; every other one is cancelled
    // here and handed to events.external, which decides what to do with it.
    if (!pathInOrigin(url).empty()) {
      if (events.loading) events.loading();
      return S_OK;
    }
    args->put_Cancel(TRUE);
    if (events.external) events.external(std::move(url));
    return S_OK;
  }

  HRESULT newWindow(ICoreWebView2NewWindowRequestedEventArgs* args) {
    // Handled with no new window given, so the runtime opens nothing.
    args->put_Handled(TRUE);  // never a second browser window inside the program
    LPWSTR uri = nullptr;
    args->get_Uri(&uri);
    std::string url = takeString(uri);
    // An address inside the origin is dropped silently; only outside addresses reach
    // events.external.
    if (pathInOrigin(url).empty() && events.external) events.external(std::move(url));
    return S_OK;
  }

  HRESULT message(ICoreWebView2WebMessageReceivedEventArgs* args) {
    // Only the embedded page may call the services, never a frame of
    // another origin inside it.
    LPWSTR source = nullptr;
    args->get_Source(&source);
    // The source is the sending document's address, so a frame from another origin fails
    // pathInOrigin and its message is ignored.
    if (pathInOrigin(takeString(source)).empty()) return S_OK;
    LPWSTR json = nullptr;
    args->get_WebMessageAsJson(&json);
    // Forwarded as JSON text, already serialised by the runtime.
    if (events.message) events.message(takeString(json));
    return S_OK;
  }

  // Runs once per controller, after configure and before Navigate, so the first navigation already
  // passes through navigationStarting and serve.
  void subscribe() {
    EventRegistrationToken token{};
    view->AddWebResourceRequestedFilter((std::wstring(kPageOrigin) + L"/*").c_str(),
                                        COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
    withHandler<ICoreWebView2WebResourceRequestedEventHandler, ICoreWebView2*,
                ICoreWebView2WebResourceRequestedEventArgs*>(
        kWebResourceRequested,
        [this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* a) { return serve(a); },
        [&](auto* h) { return view->add_WebResourceRequested(h, &token); });
    withHandler<ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs*>(
        kNavigationStarting,
        [this](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* a) { return navigationStarting(a); },
        [&](auto* h) { return view->add_NavigationStarting(h, &token); });
    withHandler<ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs*>(
        kNewWindowRequested,
        [this](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* a) { return newWindow(a); },
        [&](auto* h) { return view->add_NewWindowRequested(h, &token); });
    withHandler<ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*,
                ICoreWebView2WebMessageReceivedEventArgs*>(
        kWebMessageReceived,
        [this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* a) { return message(a); },
        [&](auto* h) { return view->add_WebMessageReceived(h, &token); });
    withHandler<ICoreWebView2NavigationCompletedEventHandler, ICoreWebView2*,
                ICoreWebView2NavigationCompletedEventArgs*>(
        kNavigationCompleted,
        [this](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs*) {
          // loaded gates suspension in applyVisible: a view hidden while its page loaded is
          // suspended now.
          loaded = true;
          if (!visible) applyVisible();
          return S_OK;
        },
        [&](auto* h) { return view->add_NavigationCompleted(h, &token); });
    withHandler<ICoreWebView2ProcessFailedEventHandler, ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs*>(
        kProcessFailed,
        [this](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* a) {
          COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
          a->get_ProcessFailedKind(&kind);
          processFailed(kind);
          return S_OK;
        },
        [&](auto* h) { return view->add_ProcessFailed(h, &token); });
  }

  // Without its renderer the page shows nothing until the view is made
  // again; without the browser process every view needs a new environment.
  // Both happen after the event, outside the runtime's call.
  void processFailed(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
    applog::Log("shell: web view process failed (kind {})", static_cast<int>(kind));
    WebViewEnvironment* env = owner;
    if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) {
      // Captures the environment that died: every view of it reports the exit, but once the first
      // report has replaced environment_, later ones no longer match and the browser is restarted
      // only once.
      owner->post_([env, dead = environment.get()] {
        if (env->environment_ == dead) env->browserExited();
      });
    } else if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED) {
      // Holds the view weakly, so a view whose window closed before the posted call runs is not
      // remade; with no environment nothing can be made now.
      owner->post_([env, weak = self] {
        const auto remade = weak.lock();
        if (!remade || !env->environment_) return;
        applog::Log("shell: web view renderer exited; making the view again");
        // close() first, since create() only replaces the references and would leave the old
        // controller open.
        remade->close();
        remade->create(env->environment_);
      });
    }
  }

  void configure() {
    Ref<ICoreWebView2Settings> settings;
    view->get_Settings(settings.put());
    if (settings) {
      settings->put_IsStatusBarEnabled(FALSE);
      // Lets the page mark its title bars with app-region: drag.
      Ref<ICoreWebView2Settings9> settings9;
      // Settings9 exists only on newer runtimes; without it the page's drag regions are not
      // honoured.
      settings.query(kSettings9, settings9);
      if (settings9) settings9->put_IsNonClientRegionSupportEnabled(TRUE);
    }
  }

  // Called only for the current creation; it applies the settings kept in Impl in this order:
  // settings, colour, bounds, visibility, events, navigation, then any remembered focus.
  HRESULT controllerCreated(HRESULT result, ICoreWebView2Controller* created) {
    if (FAILED(result) || !created) {
      applog::Log("shell: web view creation failed: {}", hresultText(result));
      fail();
      return S_OK;
    }
    // The handler's argument is only borrowed for the call; this extra reference is the one
    // controller owns.
    created->AddRef();
    *controller.put() = created;
    controller->get_CoreWebView2(view.put());
    if (!view) {
      applog::Log("shell: web view creation failed: the controller has no web view");
      fail();
      return S_OK;
    }
    configure();
    applyBackground();
    controller->put_Bounds(bounds);
    applyVisible();
    subscribe();
    // A path of "/index.html" navigates to kPageOrigin followed by it, which navigationStarting
    // lets through and serve answers from the assets.
    view->Navigate((std::wstring(kPageOrigin) + Widen(path)).c_str());
    if (focusWanted) applyFocus();
    return S_OK;
  }
};

WebView::WebView(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// close() runs so the controller is closed, not only released, when the view goes.
WebView::~WebView() { close(); }

void WebView::close() {
  if (impl_->controller) impl_->controller->Close();
  impl_->view.reset();
  impl_->controller.reset();
  impl_->environment.reset();
  // Cleared so a remade view is not suspended before its page has loaded again.
  impl_->loaded = false;
}

void WebView::create(ICoreWebView2Environment* environment) {
  // The caller keeps its own reference; impl_->environment owns this one.
  environment->AddRef();
  *impl_->environment.put() = environment;
  impl_->failed = false;
  // The handler may run after the window went, or after the view was made
  // again: it holds the view weakly and knows which creation it answers.
  Impl* impl = impl_.get();
  // alive_ dies with the WebView, so an expired copy tells the handler that impl is gone; impl, a
  // raw pointer, is read only after that check.
  std::weak_ptr<bool> alive = alive_;
  // Raised before each request; a remake raises it again, so the answer to the earlier request no
  // longer matches.
  const uint64_t generation = ++impl->generation;
  const HRESULT hr = withHandler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT,
                                 ICoreWebView2Controller*>(
      kControllerCompleted,
      [impl, alive, generation](HRESULT result, ICoreWebView2Controller* created) {
        if (alive.expired() || impl->generation != generation) {
          // A controller nobody will use is closed so its browser side does not stay open.
          if (SUCCEEDED(result) && created) created->Close();
          return S_OK;
        }
        return impl->controllerCreated(result, created);
      },
      [&](auto* h) { return environment->CreateCoreWebView2Controller(impl->parent, h); });
  // A refused request is reported here; an accepted one reports through controllerCreated.
  if (FAILED(hr)) {
    applog::Log("shell: web view creation refused: {}", hresultText(hr));
    impl->fail();
  }
}

void WebView::Post(const std::string& json) {
  // Before controllerCreated view is null and the message is dropped; unlike the settings below,
  // messages are not kept.
  if (impl_->view) impl_->view->PostWebMessageAsJson(Widen(json).c_str());
}

void WebView::SetVisible(bool visible) {
  // Stored first and applied now only if the controller exists; otherwise controllerCreated
  // applies the stored value, and the same holds for the colour and bounds below.
  impl_->visible = visible;
  if (impl_->controller) impl_->applyVisible();
}

void WebView::SetBackground(shell::Rgba colour) {
  impl_->background = colour;
  if (impl_->controller) impl_->applyBackground();
}

void WebView::SetBounds(const RECT& bounds) {
  impl_->bounds = bounds;
  if (impl_->controller) impl_->controller->put_Bounds(bounds);
}

void WebView::Focus() {
  if (impl_->controller) {
    impl_->applyFocus();
  } else {
    impl_->focusWanted = true;
  }
}

void WebView::ParentMoved() {
  if (impl_->controller) impl_->controller->NotifyParentWindowPositionChanged();
}

// Set by a failed or refused creation, or at once by NewView after the environment failed; the
// next create() clears it.
bool WebView::Failed() const { return impl_->failed; }

WebViewEnvironment::WebViewEnvironment(std::wstring userDataFolder, Post post)
    : userDataFolder_(std::move(userDataFolder)), post_(std::move(post)) {}

WebViewEnvironment::~WebViewEnvironment() {
  // Each view holds its own environment reference, so releasing this one does not take the
  // environment from views still alive.
  if (environment_) environment_->Release();
  // The loader stays loaded: the runtime may still call into it while the
  // process ends.
}

Result<> WebViewEnvironment::Start() {
  started_ = true;
  // Starts true so every early return leaves Available() false; only reaching the end clears it.
  failed_ = true;
  loader_ = LoadLibraryW(L"WebView2Loader.dll");
  if (!loader_) return Fail("WebView2Loader.dll not found: " + LastErrorText());
  const auto create = loaderFunction<CreateEnvironmentFn>(loader_, "CreateCoreWebView2EnvironmentWithOptions");
  const auto version = loaderFunction<VersionFn>(loader_, "GetAvailableCoreWebView2BrowserVersionString");
  if (!create || !version) return Fail(std::string("WebView2Loader.dll lacks its entry points"));

  LPWSTR found = nullptr;
  // A null browser folder asks about the installed runtime.
  const HRESULT hr = version(nullptr, &found);
  version_ = takeString(found);
  // Success with an empty version is also treated as no runtime.
  if (FAILED(hr) || version_.empty()) {
    return Fail(fmt::format("WebView2 runtime not installed ({})", hresultText(hr)));
  }

  // Stored as void* so the header needs no loader types; createEnvironment casts it back.
  create_ = reinterpret_cast<void*>(create);
  // Only the request is made here; its answer arrives later through environmentCreated, and until
  // then views queue in waiting_.
  if (const HRESULT created = createEnvironment(); FAILED(created)) {
    return Fail(fmt::format("WebView2 environment not created ({})", hresultText(created)));
  }
  failed_ = false;
  return {};
}

HRESULT WebViewEnvironment::createEnvironment() {
  const auto create = reinterpret_cast<CreateEnvironmentFn>(create_);
  // Also used after a browser exit; the handler captures this, so the environment must outlive any
  // request still pending.
  return withHandler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT, ICoreWebView2Environment*>(
      kEnvironmentCompleted,
      [this](HRESULT result, ICoreWebView2Environment* environment) {
        environmentCreated(result, environment);
        return S_OK;
      },
      [&](auto* h) { return create(nullptr, userDataFolder_.c_str(), nullptr, h); });
}

void WebViewEnvironment::environmentCreated(HRESULT result, ICoreWebView2Environment* environment) {
  if (FAILED(result) || !environment) {
    failed_ = true;
    environmentFailed_ = true;
    applog::Log("shell: WebView2 environment failed: {}", hresultText(result));
    // Every queued view is told it failed; views made later see environmentFailed_ in NewView and
    // are marked failed without a callback.
    for (const auto& weak : std::exchange(waiting_, {})) {
      if (const auto view = weak.lock()) view->impl_->fail();
    }
    return;
  }
  environment->AddRef();
  environment_ = environment;
  // std::exchange empties waiting_ before the loop, so creations started inside it work on a
  // separate list.
  for (const auto& weak : std::exchange(waiting_, {})) {
    if (const auto view = weak.lock()) view->create(environment_);
  }
}

void WebViewEnvironment::browserExited() {
  applog::Log("shell: WebView2 browser process exited; starting it again");
  // Entries of destroyed views are dropped so views_ does not keep growing as windows close.
  std::erase_if(views_, [](const auto& weak) { return weak.expired(); });
  // Each live view is closed and queued now, then remade by environmentCreated once the new
  // environment answers.
  for (const auto& weak : views_) {
    if (const auto view = weak.lock()) {
      view->close();
      waiting_.push_back(weak);
    }
  }
  std::exchange(environment_, nullptr)->Release();
  if (const HRESULT created = createEnvironment(); FAILED(created)) {
    // A refused request takes the same failure path, so the views just queued are told they
    // failed.
    environmentCreated(created, nullptr);
  }
}

std::shared_ptr<WebView> WebViewEnvironment::NewView(HWND parent, const std::string& path, shell::Rgba background,
                                                     ViewEvents events) {
  auto impl = std::make_unique<WebView::Impl>();
  impl->owner = this;
  impl->parent = parent;
  impl->path = path;
  impl->background = background;
  impl->events = std::move(events);
  auto view = std::shared_ptr<WebView>(new WebView(std::move(impl)));
  view->impl_->self = view;
  // Recorded for a browser restart whatever state the environment is in.
  views_.push_back(view);
  // With an environment, creation starts now; after Start succeeded but before the answer, the
  // view queues; after a failed answer it is failed at once. Without Start or without a runtime
  // none applies and Failed() stays false.
  if (environment_) {
    view->create(environment_);
  } else if (Available()) {
    waiting_.push_back(view);
  } else if (environmentFailed_) {
    view->impl_->failed = true;
  }
  return view;
}

}  // namespace kv::platform::windows
