#pragma once
// COM objects of the test runtime in the SDK's C form (CINTERFACE): each
// object starts with its vtable pointer, and every vtable slot the runtime
// does not implement reports the call by name and answers E_NOTIMPL, so a
// host that relies on more than the runtime offers fails loudly.

#ifndef CINTERFACE
#error "the test runtime uses the SDK's C interfaces: build it with CINTERFACE"
#endif

#include <windows.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace kv::testing::webview2 {

// Records a fault (an unimplemented call, a call from another thread); the
// test reads them through the Control.
void ReportFault(std::string text);
// Every call must come from the thread that created the environment.
void CheckThread(const char* what);
// References held on all objects, for the leak check.
void CountReference(long delta);

struct Object {
  const void* vtbl;        // first: a pointer to the object is its interface pointer
  const char* name;        // the most derived interface, for faults
  std::string_view slots;  // the vtable's method names, space-separated, in order
  const IID* const* iids;  // the interfaces answered, null-terminated
  void (*destroy)(Object*);
  ULONG refs = 1;

  Object(const void* table, const char* interfaceName, std::string_view slotNames, const IID* const* answered,
         void (*destroyer)(Object*))
      : vtbl(table), name(interfaceName), slots(slotNames), iids(answered), destroy(destroyer) {
    CountReference(1);
  }
};

template <typename T>
void destroyAs(Object* object) {
  delete static_cast<T*>(object);
}

// The name of slot `index` in a space-separated list.
inline std::string_view slotName(std::string_view slots, size_t index) {
  for (; index > 0; --index) {
    const size_t space = slots.find(' ');
    if (space == std::string_view::npos) return "?";
    slots.remove_prefix(space + 1);
  }
  return slots.substr(0, slots.find(' '));
}

template <size_t Slot>
HRESULT STDMETHODCALLTYPE unimplemented(Object* self) {
  const std::string text = std::string(self->name) + "::" + std::string(slotName(self->slots, Slot)) + " is not implemented";
  ReportFault(text);
  return E_NOTIMPL;
}

inline HRESULT STDMETHODCALLTYPE queryInterface(Object* self, REFIID riid, void** out) {
  CheckThread("QueryInterface");
  if (!out) return E_POINTER;
  for (const IID* const* iid = self->iids; *iid; ++iid) {
    if (IsEqualIID(riid, **iid) || IsEqualIID(riid, IID_IUnknown)) {
      ++self->refs;
      CountReference(1);
      *out = self;
      return S_OK;
    }
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

inline ULONG STDMETHODCALLTYPE addRef(Object* self) {
  CountReference(1);
  return ++self->refs;
}

inline ULONG STDMETHODCALLTYPE release(Object* self) {
  CountReference(-1);
  const ULONG left = --self->refs;
  if (left == 0) self->destroy(self);
  return left;
}

// Puts a function into a vtable slot; the object's own type stands for the
// interface pointer the slot declares.
template <typename Slot, typename Fn>
void set(Slot& slot, Fn fn) {
  slot = reinterpret_cast<Slot>(reinterpret_cast<void*>(fn));
}

// A vtable whose every slot reports an unimplemented call, with IUnknown in
// place.
template <typename Vtbl>
Vtbl tableOf() {
  Vtbl table{};
  auto* slots = reinterpret_cast<void**>(&table);
  [&]<size_t... I>(std::index_sequence<I...>) {
    ((slots[I] = reinterpret_cast<void*>(&unimplemented<I>)), ...);
  }(std::make_index_sequence<sizeof(Vtbl) / sizeof(void*)>{});
  set(table.QueryInterface, &queryInterface);
  set(table.AddRef, &addRef);
  set(table.Release, &release);
  return table;
}

// Keeps a COM reference (the SDK's C form) and gives it back.
template <typename T>
class Ref {
 public:
  Ref() = default;
  explicit Ref(T* p) : p_(p) {
    if (p_) p_->lpVtbl->AddRef(p_);
  }
  Ref(const Ref& other) : Ref(other.p_) {}
  Ref& operator=(const Ref& other) {
    Ref copy(other);
    std::swap(p_, copy.p_);
    return *this;
  }
  ~Ref() { reset(); }
  void reset() {
    if (T* p = std::exchange(p_, nullptr)) p->lpVtbl->Release(p);
  }
  T* get() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

}  // namespace kv::testing::webview2
