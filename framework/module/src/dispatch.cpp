// Late binding for the dual interfaces: names and argument types come from
// the type library, and each method is reached through a typed call bound
// to its vtable slot. A generic slot call would depend on the calling
// convention of each processor; a typed call is plain C++ and is checked
// against the library's parameter types before it runs, so a description
// that drifted from the code fails cleanly instead of calling wrongly.
#include "dravik/framework/dispatch.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <span>
#include <string>

#include "dravik/contract/interfaces.h"
#include "dravik/framework/module_state.h"
#include "dravik/platform/com_ptr.h"
#include "dravik/platform/typelib.h"

namespace dravik {

namespace {

// What a parameter is, as far as the typed calls need to know.
enum class Kind { I4, R4, R8, Unknown, PtrI4, PtrR8, PtrBstr, PtrUnknown, PtrGuid, Other };

// One argument, stored in the member that the Kind at the same position names. The union carries
// no tag, so DispatchInvoke compares both lists of kinds before a typed call reads it.
union Arg {
  LONG i4;
  float r4;
  double r8;
  IUnknown* unk;
  LONG* pi4;
  double* pr8;
  BSTR* pbstr;
  IUnknown** ppunk;
  GUID* pguid;
};

using TypedCall = HRESULT (*)(void* itf, const Arg* a);

// Joins a vtable slot to the parameter kinds its typed call expects. kinds is a view, so its array
// must last as long as the table. call gets itf as a void pointer and casts it back without
// adjustment, so it must have been made from a pointer to exactly that interface.
struct Binding {
  const IID* iid;
  int slot;  // counted from QueryInterface as 0
  std::span<const Kind> kinds;
  TypedCall call;
};

constexpr Kind kNone[] = {Kind::Other};  // only its empty subspan is used
constexpr Kind kStart[] = {Kind::R4, Kind::I4};
constexpr Kind kProcessFrame[] = {Kind::Unknown, Kind::Unknown, Kind::Unknown, Kind::Unknown,
                                  Kind::Unknown, Kind::Unknown, Kind::R4,      Kind::I4};
constexpr Kind kPtrI4[] = {Kind::PtrI4};
constexpr Kind kPtrR8[] = {Kind::PtrR8};
constexpr Kind kPluginInfo[] = {Kind::PtrBstr, Kind::PtrBstr, Kind::PtrBstr,
                                Kind::PtrBstr, Kind::PtrGuid, Kind::PtrGuid};
constexpr Kind kVersion[] = {Kind::PtrI4, Kind::PtrI4, Kind::PtrI4};
constexpr Kind kPtrGuid[] = {Kind::PtrGuid};
constexpr Kind kPtrUnknown[] = {Kind::PtrUnknown};

constexpr std::span<const Kind> kNoArgs(kNone, 0);

template <class I>
I* As(void* p) {
  return static_cast<I*>(p);
}

// Slots 0 to 2 belong to IUnknown and 3 to 6 to IDispatch, so an interface's own methods start at
// 7. A method without a row, or one whose kinds differ from the library's, gives
// DISP_E_MEMBERNOTFOUND in DispatchInvoke; a new late-bound method therefore needs a row here too.
const Binding kBindings[] = {
    // IDRVideoEffectPlugin
    {&IID_IDRVideoEffectPlugin, 7, kNoArgs,
     [](void* p, const Arg*) { return As<IDRVideoEffectPlugin>(p)->Init(); }},
    {&IID_IDRVideoEffectPlugin, 8, kStart,
     [](void* p, const Arg* a) { return As<IDRVideoEffectPlugin>(p)->Start(a[0].r4, a[1].i4); }},
    {&IID_IDRVideoEffectPlugin, 9, kProcessFrame,
     [](void* p, const Arg* a) {
       return As<IDRVideoEffectPlugin>(p)->ProcessFrame(a[0].unk, a[1].unk, a[2].unk, a[3].unk,
                                                        a[4].unk, a[5].unk, a[6].r4, a[7].i4);
     }},
    {&IID_IDRVideoEffectPlugin, 10, kPtrI4,
     [](void* p, const Arg* a) { return As<IDRVideoEffectPlugin>(p)->End(a[0].pi4); }},
    {&IID_IDRVideoEffectPlugin, 11, kNoArgs,
     [](void* p, const Arg*) { return As<IDRVideoEffectPlugin>(p)->Shutdown(); }},
    {&IID_IDRVideoEffectPlugin, 12, kPtrR8,
     [](void* p, const Arg* a) { return As<IDRVideoEffectPlugin>(p)->GetDuration(a[0].pr8); }},
    {&IID_IDRVideoEffectPlugin, 13, kPtrR8,
     [](void* p, const Arg* a) {
       return As<IDRVideoEffectPlugin>(p)->GetEffectBeginOffset(a[0].pr8);
     }},
    {&IID_IDRVideoEffectPlugin, 14, kPtrR8,
     [](void* p, const Arg* a) { return As<IDRVideoEffectPlugin>(p)->GetEffectEndOffset(a[0].pr8); }},
    // IDRPluginInfo
    {&IID_IDRPluginInfo, 7, kPluginInfo,
     [](void* p, const Arg* a) {
       return As<IDRPluginInfo>(p)->GetPluginInfo(a[0].pbstr, a[1].pbstr, a[2].pbstr, a[3].pbstr,
                                                  a[4].pguid, a[5].pguid);
     }},
    {&IID_IDRPluginInfo, 8, kVersion,
     [](void* p, const Arg* a) {
       return As<IDRPluginInfo>(p)->GetPluginVersion(a[0].pi4, a[1].pi4, a[2].pi4);
     }},
    {&IID_IDRPluginInfo, 9, kPtrGuid,
     [](void* p, const Arg* a) { return As<IDRPluginInfo>(p)->GetPluginType(a[0].pguid); }},
    {&IID_IDRPluginInfo, 10, kNoArgs,
     [](void* p, const Arg*) { return As<IDRPluginInfo>(p)->DoPluginProperties(); }},
    {&IID_IDRPluginInfo, 11, kPtrUnknown,
     [](void* p, const Arg* a) { return As<IDRPluginInfo>(p)->GetPluginIcon(a[0].ppunk); }},
    {&IID_IDRPluginInfo, 12, kPtrUnknown,
     [](void* p, const Arg* a) { return As<IDRPluginInfo>(p)->MakeDuplicateInstance(a[0].ppunk); }},
    // IPluginEntry, described by the host's library when that is present.
    {&IID_IPluginEntry, 7, kPtrGuid,
     [](void* p, const Arg* a) { return As<IPluginEntry>(p)->GetInfoInterfaceId(a[0].pguid); }},
    {&IID_IPluginEntry, 8, kPtrUnknown,
     [](void* p, const Arg* a) { return As<IPluginEntry>(p)->GetIcon(a[0].ppunk); }},
    {&IID_IPluginEntry, 9, kNoArgs,
     [](void* p, const Arg*) { return As<IPluginEntry>(p)->ShowProperties(); }},
};

const Binding* FindBinding(REFIID iid, int slot) {
  for (const auto& b : kBindings) {
    if (*b.iid == iid && b.slot == slot) return &b;
  }
  return nullptr;
}

// ---- Type information ---------------------------------------------------

std::mutex g_libraryMutex;
// The last module library loaded and the module it came from, both guarded by g_libraryMutex. They
// change together, and only after a successful load, so a module set later gets its own library at
// the next request.
ComPtr<ITypeLib> g_moduleLibrary;
HMODULE g_libraryModule = nullptr;

HRESULT ModuleLibrary(ComPtr<ITypeLib>* out) {
  HMODULE module = ModuleInstance();
  std::lock_guard lock(g_libraryMutex);
  if (!g_moduleLibrary || g_libraryModule != module) {
    ComPtr<ITypeLib> lib;
    const HRESULT hr = platform::LoadTypeLibFromModule(module, lib.Put());
    if (FAILED(hr)) return hr;
    g_moduleLibrary = lib;
    g_libraryModule = module;
  }
  *out = g_moduleLibrary;
  return S_OK;
}

// Follows the reference to its target and accepts a record whose name is GUID. A failed lookup
// counts as no match, so KindOf gives Kind::Other and the call is refused.
bool IsGuidRecord(ITypeInfo* owner, HREFTYPE ref) {
  ComPtr<ITypeInfo> target;
  if (FAILED(owner->GetRefTypeInfo(ref, target.Put()))) return false;
  TYPEATTR* attr = nullptr;
  if (FAILED(target->GetTypeAttr(&attr))) return false;
  const bool record = attr->typekind == TKIND_RECORD;
  target->ReleaseTypeAttr(attr);
  if (!record) return false;
  BSTR name = nullptr;
  target->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr);
  const bool guid = name && OleStringView(name) == OLESTR("GUID");
  SysFreeString(name);
  return guid;
}

// Maps the library's type to a Kind by exact variant type, one pointer level deep. Whatever has no
// case, VT_INT for instance, becomes Other, which no row in kBindings expects, so such a method is
// not called.
Kind KindOf(ITypeInfo* info, const TYPEDESC& t) {
  switch (t.vt) {
    case VT_I4: return Kind::I4;
    case VT_R4: return Kind::R4;
    case VT_R8: return Kind::R8;
    case VT_UNKNOWN: return Kind::Unknown;
    case VT_PTR:
      if (!t.lptdesc) return Kind::Other;
      switch (t.lptdesc->vt) {
        case VT_I4: return Kind::PtrI4;
        case VT_R8: return Kind::PtrR8;
        case VT_BSTR: return Kind::PtrBstr;
        case VT_UNKNOWN: return Kind::PtrUnknown;
        case VT_USERDEFINED:
          return IsGuidRecord(info, t.lptdesc->hreftype) ? Kind::PtrGuid : Kind::Other;
        default: return Kind::Other;
      }
    default: return Kind::Other;
  }
}

// ---- Argument coercion --------------------------------------------------

// The value a by-reference variant refers to, for in-parameters.
const VARIANT& Deref(const VARIANT& v, VARIANT* scratch) {
  // A plain value is used in place. A reference with a null address also comes back as it is; its
  // type still carries VT_BYREF, so the conversions report a type mismatch. The same happens when
  // a referenced VARIANT is itself a reference, as one level is followed.
  if (!(v.vt & VT_BYREF) || !v.byref) return v;
  const VARTYPE base = v.vt & ~VT_BYREF;
  if (base == VT_VARIANT) return *v.pvarVal;
  std::memset(scratch, 0, sizeof *scratch);
  // scratch borrows what it holds: a string or interface pointer is copied without a new
  // allocation or reference, so it must not be cleared.
  scratch->vt = base;
  switch (base) {
    case VT_I1:
    case VT_UI1: scratch->bVal = *v.pbVal; break;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL: scratch->iVal = *v.piVal; break;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_ERROR: scratch->lVal = *v.plVal; break;
    case VT_I8:
    case VT_UI8: scratch->llVal = *v.pllVal; break;
    case VT_R4: scratch->fltVal = *v.pfltVal; break;
    case VT_R8:
    case VT_DATE: scratch->dblVal = *v.pdblVal; break;
    case VT_BSTR: scratch->bstrVal = *v.pbstrVal; break;
    case VT_UNKNOWN:
    case VT_DISPATCH: scratch->punkVal = *v.ppunkVal; break;
    default: scratch->vt = v.vt; scratch->byref = v.byref; break;
  }
  return *scratch;
}

// Reads a number the way the standard coercion does for text: the whole
// string, surrounding blanks allowed.
HRESULT ParseNumber(BSTR s, double* out) {
  if (!s) return DISP_E_TYPEMISMATCH;
  std::string text;
  for (const OLECHAR* p = s; *p; ++p) {
    if (*p > 0x7F) return DISP_E_TYPEMISMATCH;
    text.push_back(static_cast<char>(*p));
  }
  const auto b = text.find_first_not_of(" \t");
  if (b == std::string::npos) return DISP_E_TYPEMISMATCH;
  const auto e = text.find_last_not_of(" \t");
  text = text.substr(b, e - b + 1);
  // Only plain decimal notation: no hexadecimal floats, infinities or NaN.
  for (char c : text) {
    if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+' ||
          c == 'e' || c == 'E')) {
      return DISP_E_TYPEMISMATCH;
    }
  }
  // strtod must consume the whole text: "12.5" passes, while "1.2.3" stops at the second point and
  // is a mismatch. A well-formed "1e400" comes back infinite and is overflow instead.
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size()) return DISP_E_TYPEMISMATCH;
  if (!std::isfinite(v)) return DISP_E_OVERFLOW;
  *out = v;
  return S_OK;
}

// The numeric value of a variant as a double, with a flag for integers
// (kept exact through the 64-bit path).
HRESULT NumericValue(const VARIANT& v, double* real, long long* integer, bool* isInteger) {
  *isInteger = true;
  // Integer cases fill integer and the others fill real, so the caller must look at isInteger
  // before reading either. VT_NULL has no case and is a mismatch, unlike VT_EMPTY, which counts as
  // 0.
  switch (v.vt) {
    case VT_EMPTY: *integer = 0; return S_OK;
    case VT_I1: *integer = static_cast<signed char>(v.bVal); return S_OK;
    case VT_UI1: *integer = v.bVal; return S_OK;
    case VT_I2: *integer = v.iVal; return S_OK;
    // The cast undoes the signed field: with all bits set the value is 65535, not -1.
    case VT_UI2: *integer = static_cast<USHORT>(v.iVal); return S_OK;
    case VT_BOOL: *integer = v.boolVal ? -1 : 0; return S_OK;
    case VT_I4:
    case VT_INT: *integer = v.lVal; return S_OK;
    case VT_UI4:
    case VT_UINT: *integer = static_cast<std::uint32_t>(v.lVal); return S_OK;
    case VT_I8: *integer = v.llVal; return S_OK;
    case VT_UI8:
      // Values above 9223372036854775807 do not fit long long and go out as doubles. ToR8 then
      // yields the nearest double, and ToI4 reports overflow.
      if (static_cast<ULONGLONG>(v.llVal) > static_cast<ULONGLONG>(std::numeric_limits<long long>::max())) {
        *isInteger = false;
        *real = static_cast<double>(static_cast<ULONGLONG>(v.llVal));
        return S_OK;
      }
      *integer = v.llVal;
      return S_OK;
    case VT_R4: *isInteger = false; *real = v.fltVal; return S_OK;
    case VT_R8:
    case VT_DATE: *isInteger = false; *real = v.dblVal; return S_OK;
    case VT_BSTR: *isInteger = false; return ParseNumber(v.bstrVal, real);
    default: return DISP_E_TYPEMISMATCH;
  }
}

HRESULT ToI4(const VARIANT& in, LONG* out) {
  VARIANT scratch;
  const VARIANT& v = Deref(in, &scratch);
  double real = 0;
  long long integer = 0;
  bool isInteger = false;
  if (HRESULT hr = NumericValue(v, &real, &integer, &isInteger); FAILED(hr)) return hr;
  if (!isInteger) {
    // A NaN would slip through the range check below, because comparisons with it are false.
    if (!std::isfinite(real)) return DISP_E_OVERFLOW;
    // Halves go to the even neighbour, as the standard coercion rounds.
    const double r = std::nearbyint(real);
    // Checked after rounding and before the cast, since casting an out-of-range double is
    // undefined. 2147483647.4 rounds to 2147483647 and passes; 2147483647.5 rounds to 2147483648
    // and overflows.
    if (r < -2147483648.0 || r > 2147483647.0) return DISP_E_OVERFLOW;
    integer = static_cast<long long>(r);
  }
  if (integer < std::numeric_limits<LONG>::min() || integer > std::numeric_limits<LONG>::max()) {
    return DISP_E_OVERFLOW;
  }
  *out = static_cast<LONG>(integer);
  return S_OK;
}

HRESULT ToR8(const VARIANT& in, double* out) {
  VARIANT scratch;
  const VARIANT& v = Deref(in, &scratch);
  double real = 0;
  long long integer = 0;
  bool isInteger = false;
  if (HRESULT hr = NumericValue(v, &real, &integer, &isInteger); FAILED(hr)) return hr;
  *out = isInteger ? static_cast<double>(integer) : real;
  return S_OK;
}

HRESULT ToR4(const VARIANT& in, float* out) {
  double d = 0;
  if (HRESULT hr = ToR8(in, &d); FAILED(hr)) return hr;
  // A finite value too large for float, such as 1e39, is overflow; an infinity or NaN is let
  // through.
  if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max()) return DISP_E_OVERFLOW;
  *out = static_cast<float>(d);
  return S_OK;
}

// Hands on the caller's pointer without AddRef, so the argument's own reference must keep the
// object alive during the call. Empty and null variants give a null pointer, not an error.
HRESULT ToUnknown(const VARIANT& in, IUnknown** out) {
  VARIANT scratch;
  const VARIANT& v = Deref(in, &scratch);
  switch (v.vt) {
    case VT_EMPTY:
    case VT_NULL: *out = nullptr; return S_OK;
    case VT_UNKNOWN: *out = v.punkVal; return S_OK;
    case VT_DISPATCH: *out = v.pdispVal; return S_OK;  // every IDispatch is an IUnknown
    default: return DISP_E_TYPEMISMATCH;
  }
}

// Out-parameters: the caller's variable, of exactly the declared type.
HRESULT ToPointer(const VARIANT& v, Kind kind, Arg* out) {
  // Nothing is converted here, because the callee writes through the pointer: a variable of type
  // VT_I2 has two bytes where a LONG needs four. Hence the exact type comparisons.
  switch (kind) {
    case Kind::PtrI4:
      if (v.vt != (VT_BYREF | VT_I4)) return DISP_E_TYPEMISMATCH;
      out->pi4 = v.plVal;
      return S_OK;
    case Kind::PtrR8:
      if (v.vt != (VT_BYREF | VT_R8)) return DISP_E_TYPEMISMATCH;
      out->pr8 = v.pdblVal;
      return S_OK;
    case Kind::PtrBstr:
      if (v.vt != (VT_BYREF | VT_BSTR)) return DISP_E_TYPEMISMATCH;
      out->pbstr = v.pbstrVal;
      return S_OK;
    case Kind::PtrUnknown:
      if (v.vt != (VT_BYREF | VT_UNKNOWN)) return DISP_E_TYPEMISMATCH;
      out->ppunk = v.ppunkVal;
      return S_OK;
    case Kind::PtrGuid:
      // A structure travels as a record: its address and its description.
      if (v.vt != (VT_BYREF | VT_RECORD) && v.vt != VT_RECORD) return DISP_E_TYPEMISMATCH;
      out->pguid = static_cast<GUID*>(v.pvRecord);
      return S_OK;
    default: return DISP_E_TYPEMISMATCH;
  }
}

// An out-parameter that arrived as a reference to the caller's VARIANT, as
// script engines pass them: the callee writes a local of the declared type,
// which goes into the VARIANT after a successful call.
struct VariantOut {
  // target is borrowed from the caller. The typed call gets the address of the value member that
  // kind selects, so a VariantOut must stay where it is until CompleteVariantOut or
  // DiscardVariantOut has run.
  VARIANT* target = nullptr;
  Kind kind = Kind::Other;
  union {
    LONG i4;
    double r8;
    BSTR text;
    IUnknown* unk;
  } value{};
};

bool IsVariantRef(const VARIANT& v) { return v.vt == (VT_BYREF | VT_VARIANT) && v.pvarVal; }

// Points arg into out, seeding numbers from the caller's value and strings and interfaces with
// null. Nothing is allocated, so when a later argument fails there is nothing to undo.
HRESULT PrepareVariantOut(const VARIANT& v, Kind kind, VariantOut* out, Arg* arg) {
  out->target = v.pvarVal;
  out->kind = kind;
  switch (kind) {
    case Kind::PtrI4:
      // A callee that writes nothing leaves the caller's value as it was.
      if (FAILED(ToI4(*v.pvarVal, &out->value.i4))) out->value.i4 = 0;
      arg->pi4 = &out->value.i4;
      return S_OK;
    case Kind::PtrR8:
      if (FAILED(ToR8(*v.pvarVal, &out->value.r8))) out->value.r8 = 0;
      arg->pr8 = &out->value.r8;
      return S_OK;
    case Kind::PtrBstr:
      out->value.text = nullptr;
      arg->pbstr = &out->value.text;
      return S_OK;
    case Kind::PtrUnknown:
      out->value.unk = nullptr;
      arg->ppunk = &out->value.unk;
      return S_OK;
    default:
      return DISP_E_TYPEMISMATCH;  // a structure has no VARIANT form
  }
}

// Runs after a successful call. The caller's VARIANT is cleared before the new value goes in, so a
// string or reference it held is freed.
void CompleteVariantOut(VariantOut* out) {
  VARIANT* v = out->target;
  switch (out->kind) {
    case Kind::PtrI4:
      VariantClear(v);
      v->vt = VT_I4;
      v->lVal = out->value.i4;
      break;
    case Kind::PtrR8:
      VariantClear(v);
      v->vt = VT_R8;
      v->dblVal = out->value.r8;
      break;
    case Kind::PtrBstr: {
      // The interfaces hand out task-allocator strings; a VARIANT holds a
      // system string, which its owner frees as one.
      OLECHAR* task = out->value.text;
      // With no string handed out, the caller's VARIANT keeps its old content, unlike the
      // interface case below, which stores a null VT_UNKNOWN.
      if (!task) break;
      BSTR text = SysAllocString(task);
      CoTaskMemFree(task);
      VariantClear(v);
      v->vt = VT_BSTR;
      v->bstrVal = text;
      break;
    }
    case Kind::PtrUnknown:
      VariantClear(v);
      v->vt = VT_UNKNOWN;
      v->punkVal = out->value.unk;  // the caller's reference
      break;
    default:
      break;
  }
}

// Undoes what a failed call may still have handed out.
void DiscardVariantOut(VariantOut* out) {
  // Both pointers were seeded with null, so a non-null one was stored by the callee and has to be
  // freed here. Numbers need no release.
  if (out->kind == Kind::PtrBstr && out->value.text) CoTaskMemFree(out->value.text);
  if (out->kind == Kind::PtrUnknown && out->value.unk) out->value.unk->Release();
}

// Sends in-parameters to value conversion and the rest to ToPointer, which refuses Kind::Other.
HRESULT Coerce(const VARIANT& v, Kind kind, Arg* out) {
  switch (kind) {
    case Kind::I4: return ToI4(v, &out->i4);
    case Kind::R4: return ToR4(v, &out->r4);
    case Kind::R8: return ToR8(v, &out->r8);
    case Kind::Unknown: return ToUnknown(v, &out->unk);
    default: return ToPointer(v, kind, out);
  }
}

}  // namespace

// On success the caller owns a reference to release. The module's library comes from the cache,
// while the host's is looked up by its registration on each call, and a failure there is returned
// as it is.
HRESULT LoadInterfaceTypeInfo(TypeInfoSource source, REFIID iid, ITypeInfo** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  ComPtr<ITypeLib> lib;
  HRESULT hr;
  IID described = iid;
  if (source == TypeInfoSource::Host) {
    hr = LoadRegTypeLib(LIBID_HostLibrary, 1, 0, LOCALE_NEUTRAL, lib.Put());
    // The host's library describes its entry interface under its own
    // identifier.
    if (iid == IID_IPluginEntry) described = IID_HostPluginEntryTypeInfo;
  } else {
    hr = ModuleLibrary(&lib);
  }
  if (FAILED(hr)) return hr;
  return lib->GetTypeInfoOfGuid(described, out);
}

HRESULT DispatchGetIDsOfNames(TypeInfoSource source, REFIID iid, LPOLESTR* names, UINT count,
                              DISPID* ids) {
  if (count == 0) return S_OK;
  if (!names || !ids) return E_INVALIDARG;
  ComPtr<ITypeInfo> info;
  const HRESULT hr = LoadInterfaceTypeInfo(source, iid, info.Put());
  if (FAILED(hr)) {
    // A caller that reads the ids without checking the status finds DISPID_UNKNOWN, not leftover
    // values.
    for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
    return hr;
  }
  return info->GetIDsOfNames(names, count, ids);
}

// Finds the method by id in the type information, matches its slot to a Binding, compares
// parameter kinds, converts the arguments and runs the typed call. Every refusal comes before that
// call, so a rejected request runs no method and leaves result and excep untouched.
HRESULT DispatchInvoke(TypeInfoSource source, REFIID iid, void* itf, DISPID id, WORD flags,
                       DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep, UINT* argErr) {
  // A parameter block that counts entries its arrays do not hold would be
  // read past them; it is refused before anything else is looked at.
  if (!params) return E_INVALIDARG;
  if (params->cArgs > 0 && !params->rgvarg) return E_INVALIDARG;
  if (params->cNamedArgs > 0 && !params->rgdispidNamedArgs) return E_INVALIDARG;
  if (params->cNamedArgs > params->cArgs) return E_INVALIDARG;
  ComPtr<ITypeInfo> info;
  HRESULT hr = LoadInterfaceTypeInfo(source, iid, info.Put());
  if (FAILED(hr)) return hr;

  TYPEATTR* attr = nullptr;
  if (FAILED(hr = info->GetTypeAttr(&attr))) return hr;
  const UINT funcCount = attr->cFuncs;
  info->ReleaseTypeAttr(attr);
  FUNCDESC* func = nullptr;
  for (UINT i = 0; i < funcCount; ++i) {
    FUNCDESC* f = nullptr;
    if (FAILED(info->GetFuncDesc(i, &f))) continue;
    // A match keeps its FUNCDESC, as the break skips the release below. The invkind test passes
    // over property accessors that share the id.
    if (f->memid == id && f->invkind == INVOKE_FUNC) {
      func = f;
      break;
    }
    info->ReleaseFuncDesc(f);
  }
  if (!func) return DISP_E_MEMBERNOTFOUND;
  // Frees func on each return below. It is declared after info and so is destroyed first, while
  // the type information that must take func back is still held.
  struct FuncRelease {
    ITypeInfo* info;
    FUNCDESC* f;
    ~FuncRelease() { info->ReleaseFuncDesc(f); }
  } release{info.Get(), func};

  // The base interfaces' methods are not for late binding; methods are
  // called, not read as properties.
  if ((func->wFuncFlags & FUNCFLAG_FRESTRICTED) || !(flags & DISPATCH_METHOD)) {
    return DISP_E_MEMBERNOTFOUND;
  }
  if (params->cNamedArgs != 0) return DISP_E_NONAMEDARGS;
  if (params->cArgs != static_cast<UINT>(func->cParams)) return DISP_E_BADPARAMCOUNT;

  // oVft is a byte offset. With 8-byte pointers an oVft of 64 is slot 8, which is Start in
  // IDRVideoEffectPlugin.
  const Binding* binding = FindBinding(iid, func->oVft / static_cast<int>(sizeof(void*)));
  if (!binding || binding->kinds.size() != static_cast<std::size_t>(func->cParams)) {
    return DISP_E_MEMBERNOTFOUND;
  }
  // The size check keeps kinds, args and outs within bounds, as all three hold 16 entries. The
  // longest row, ProcessFrame, uses 8.
  Kind kinds[16];
  if (binding->kinds.size() > std::size(kinds)) return DISP_E_MEMBERNOTFOUND;
  for (SHORT i = 0; i < func->cParams; ++i) {
    kinds[i] = KindOf(info.Get(), func->lprgelemdescParam[i].tdesc);
    if (kinds[i] != binding->kinds[i]) return DISP_E_MEMBERNOTFOUND;
  }

  // Arguments arrive last first.
  Arg args[16];
  VariantOut outs[16];
  UINT outCount = 0;
  const UINT n = params->cArgs;
  for (UINT i = 0; i < n; ++i) {
    // For Start with two arguments, i = 0 reads rgvarg[1], the total time, and i = 1 reads
    // rgvarg[0], the frame count.
    const UINT slot = n - 1 - i;
    const VARIANT& v = params->rgvarg[slot];
    // Callers mark an omitted argument this way; no parameter here is
    // optional.
    if (v.vt == VT_ERROR && v.scode == DISP_E_PARAMNOTFOUND) {
      // argErr reports the index in rgvarg, which counts from the last argument, and not the
      // parameter position i.
      if (argErr) *argErr = slot;
      return DISP_E_PARAMNOTOPTIONAL;
    }
    const bool isPointer = kinds[i] != Kind::I4 && kinds[i] != Kind::R4 &&
                           kinds[i] != Kind::R8 && kinds[i] != Kind::Unknown;
    hr = isPointer && IsVariantRef(v) ? PrepareVariantOut(v, kinds[i], &outs[outCount++], &args[i])
                                      : Coerce(v, kinds[i], &args[i]);
    if (FAILED(hr)) {
      if (argErr) *argErr = slot;
      return hr;
    }
  }

  // The result stays empty: the bound methods return just a status, and their values come back
  // through out-parameters.
  if (result) VariantInit(result);
  hr = binding->call(itf, args);
  // Each prepared output is settled once, by either route; skipping one would leak the string or
  // reference the callee handed out.
  for (UINT i = 0; i < outCount; ++i) {
    if (SUCCEEDED(hr)) CompleteVariantOut(&outs[i]);
    else DiscardVariantOut(&outs[i]);
  }
  if (FAILED(hr)) {
    // The method's own status, for instance E_POINTER, travels in scode while the return value is
    // DISP_E_EXCEPTION. Without excep the caller learns only that the call failed. Success codes
    // such as S_FALSE end as S_OK below.
    if (excep) {
      std::memset(excep, 0, sizeof *excep);
      excep->scode = hr;
    }
    return DISP_E_EXCEPTION;
  }
  return S_OK;
}

}  // namespace dravik
