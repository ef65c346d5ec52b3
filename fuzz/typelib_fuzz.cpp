// The type-library text parser, and every query of the library it loads:
// the library's own, each type's description, functions, names, implemented
// interfaces and the types they refer to. The answers must agree with each
// other (a type's library and index lead back to it, every reference a
// description holds resolves, slots follow the function order), indexes past
// the end are refused, and once the caller lets go of everything it got,
// nothing holds the library or the automation library it imports.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dravik/platform/com_ptr.h"
#include "dravik/platform/typelib.h"
#include "fuzz_target.h"
#include "parser_check.h"

namespace {

using dravik::ComPtr;
using dravik::fuzz::Require;

// The automation library every text that imports it shares, for checking
// that a loaded library gives back the references it took on it.
ITypeLib* g_stdole = nullptr;

ULONG References(IUnknown* object) {
  object->AddRef();
  return object->Release();
}

void FreeName(BSTR s) {
  if (s) SysFreeString(s);
}

std::u16string NameOf(BSTR s) { return s ? std::u16string(s) : std::u16string(); }

void CheckRef(ITypeInfo* info, HREFTYPE ref, const char* what) {
  ComPtr<ITypeInfo> target;
  Require(SUCCEEDED(info->GetRefTypeInfo(ref, target.Put())) && target, what);
  TYPEATTR* attr = nullptr;
  Require(SUCCEEDED(target->GetTypeAttr(&attr)) && attr, "a referenced type has no attributes");
  target->ReleaseTypeAttr(attr);
}

// Follows a type through its pointers to a referenced type, if any.
void CheckTypeDesc(ITypeInfo* info, const TYPEDESC* desc) {
  for (int depth = 0; desc->vt == VT_PTR; ++depth) {
    Require(depth < 64 && desc->lptdesc, "a pointer type without its target");
    desc = desc->lptdesc;
  }
  if (desc->vt == VT_USERDEFINED) CheckRef(info, desc->hreftype, "a parameter's type does not resolve");
}

void CheckFunctions(ITypeInfo* info, const TYPEATTR& attr) {
  // Member ids are shared only by the accessors of one property.
  std::vector<std::pair<MEMBERID, INVOKEKIND>> ids;
  for (UINT f = 0; f < attr.cFuncs; ++f) {
    FUNCDESC* desc = nullptr;
    Require(SUCCEEDED(info->GetFuncDesc(f, &desc)) && desc, "a counted function is missing");
    for (const auto& [id, kind] : ids)
      Require(id != desc->memid || kind != desc->invkind, "two methods of one kind share an id");
    ids.emplace_back(desc->memid, desc->invkind);
    info->ReleaseFuncDesc(desc);
  }
  for (UINT f = 0; f < attr.cFuncs; ++f) {
    FUNCDESC* desc = nullptr;
    Require(SUCCEEDED(info->GetFuncDesc(f, &desc)) && desc, "a counted function is missing");
    // A dispatch view lists every method from the first slot on; a vtable
    // view the methods its interface adds, which end its table.
    const UINT slot = attr.typekind == TKIND_DISPATCH ? f : attr.cbSizeVft / sizeof(void*) - attr.cFuncs + f;
    Require(attr.typekind == TKIND_DISPATCH || attr.cbSizeVft >= attr.cFuncs * sizeof(void*),
            "a vtable view's table is smaller than its methods");
    Require(desc->oVft == static_cast<SHORT>(slot * sizeof(void*)), "a function's slot is out of order");
    Require(desc->cParams >= 0 && (desc->cParams == 0 || desc->lprgelemdescParam),
            "a function's parameters are missing");
    for (SHORT p = 0; p < desc->cParams; ++p) CheckTypeDesc(info, &desc->lprgelemdescParam[p].tdesc);
    CheckTypeDesc(info, &desc->elemdescFunc.tdesc);

    BSTR names[80] = {};
    UINT count = 0;
    std::size_t sharing = 0;
    for (const auto& entry : ids) sharing += entry.first == desc->memid;
    // The names of an id are its function's and its parameters'; a
    // property's accessors answer with the first one's.
    Require(SUCCEEDED(info->GetNames(desc->memid, names, 80, &count)) && count >= 1 &&
                (sharing > 1 || count == std::min<UINT>(static_cast<UINT>(desc->cParams) + 1, 80)),
            "an id's names are not its function's");
    // Late binding finds the function by its name again.
    MEMBERID id = DISPID_UNKNOWN;
    std::u16string name = NameOf(names[0]);
    LPOLESTR asked = name.data();
    Require(SUCCEEDED(info->GetIDsOfNames(&asked, 1, &id)), "a function's name does not bind");
    BSTR again = nullptr;
    UINT againCount = 0;
    Require(SUCCEEDED(info->GetNames(id, &again, 1, &againCount)) && againCount == 1,
            "a bound name gives no function");
    Require(dravik::platform::NamesEqual(NameOf(again), name), "a bound name gives another function");
    FreeName(again);
    for (UINT n = 0; n < count; ++n) FreeName(names[n]);

    BSTR doc = nullptr, shown = nullptr;
    Require(SUCCEEDED(info->GetDocumentation(desc->memid, &shown, &doc, nullptr, nullptr)),
            "a function has no documentation entry");
    FreeName(shown);
    FreeName(doc);
    info->ReleaseFuncDesc(desc);
  }
  FUNCDESC* past = reinterpret_cast<FUNCDESC*>(1);
  Require(FAILED(info->GetFuncDesc(attr.cFuncs, &past)) && !past, "a function past the end");
}

void CheckType(ITypeLib* lib, UINT index) {
  TYPEKIND kind{};
  Require(SUCCEEDED(lib->GetTypeInfoType(index, &kind)), "a counted type has no kind");
  ComPtr<ITypeInfo> info;
  Require(SUCCEEDED(lib->GetTypeInfo(index, info.Put())) && info, "a counted type is missing");
  TYPEATTR* attr = nullptr;
  Require(SUCCEEDED(info->GetTypeAttr(&attr)) && attr, "a type has no attributes");
  Require(attr->typekind == kind, "a type's kind differs from its library's answer");

  ComPtr<ITypeLib> home;
  UINT at = ~0u;
  Require(SUCCEEDED(info->GetContainingTypeLib(home.Put(), &at)) && home.Get() == lib && at == index,
          "a type does not lead back to its library and index");

  if (attr->guid != GUID_NULL) {
    ComPtr<ITypeInfo> byGuid;
    Require(SUCCEEDED(lib->GetTypeInfoOfGuid(attr->guid, byGuid.Put())) && byGuid,
            "a type is not found by its identifier");
    TYPEATTR* other = nullptr;
    Require(SUCCEEDED(byGuid->GetTypeAttr(&other)) && other->guid == attr->guid,
            "the type found by an identifier has another one");
    byGuid->ReleaseTypeAttr(other);
  }

  BSTR name = nullptr, doc = nullptr, listed = nullptr;
  Require(SUCCEEDED(info->GetDocumentation(MEMBERID_NIL, &name, &doc, nullptr, nullptr)),
          "a type has no documentation entry");
  Require(SUCCEEDED(lib->GetDocumentation(static_cast<INT>(index), &listed, nullptr, nullptr, nullptr)) &&
              NameOf(listed) == NameOf(name),
          "the library names a type otherwise");
  std::u16string asked = NameOf(name);
  BOOL found = FALSE;
  Require(SUCCEEDED(lib->IsName(asked.data(), 0, &found)) && found, "a type's name is not known");
  ITypeInfo* infos[4] = {};
  MEMBERID ids[4] = {};
  USHORT hits = 4;
  Require(SUCCEEDED(lib->FindName(asked.data(), 0, infos, ids, &hits)) && hits >= 1 && hits <= 4,
          "a type's name is not found");
  for (USHORT h = 0; h < hits; ++h) infos[h]->Release();
  FreeName(name);
  FreeName(doc);
  FreeName(listed);

  CheckFunctions(info.Get(), *attr);
  for (UINT k = 0; k < attr->cImplTypes; ++k) {
    HREFTYPE ref = 0;
    INT flags = 0;
    Require(SUCCEEDED(info->GetRefTypeOfImplType(k, &ref)), "a counted implemented type is missing");
    Require(SUCCEEDED(info->GetImplTypeFlags(k, &flags)), "an implemented type has no flags");
    CheckRef(info.Get(), ref, "an implemented type does not resolve");
  }
  HREFTYPE ref = 0;
  Require(FAILED(info->GetRefTypeOfImplType(attr->cImplTypes, &ref)), "an implemented type past the end");
  if (attr->wTypeFlags & TYPEFLAG_FDUAL) {
    Require(SUCCEEDED(info->GetRefTypeOfImplType(static_cast<UINT>(-1), &ref)),
            "a dual interface has no vtable half");
    CheckRef(info.Get(), ref, "a dual interface's vtable half does not resolve");
    // The other view describes the same interface, and leads back.
    ComPtr<ITypeInfo> other;
    TYPEATTR* otherAttr = nullptr;
    Require(SUCCEEDED(info->GetRefTypeInfo(ref, other.Put())) && SUCCEEDED(other->GetTypeAttr(&otherAttr)) &&
                otherAttr->guid == attr->guid && otherAttr->typekind != attr->typekind,
            "a dual interface's other view is another type");
    CheckFunctions(other.Get(), *otherAttr);
    HREFTYPE back = 0;
    ComPtr<ITypeInfo> again;
    Require(SUCCEEDED(other->GetRefTypeOfImplType(static_cast<UINT>(-1), &back)) &&
                SUCCEEDED(other->GetRefTypeInfo(back, again.Put())) && again.Get() == info.Get(),
            "a dual interface's other view does not lead back");
    other->ReleaseTypeAttr(otherAttr);
  }
  info->ReleaseTypeAttr(attr);
}

// Once per process: where the registry file lives, what is shared.
bool SetUp() {
  constexpr std::string_view kProbe =
      "[uuid(6C1D3A52-0000-4000-8000-000000000001)] library Probe {\n"
      "  importlib(\"stdole2.tlb\");\n"
      "  [uuid(6C1D3A52-0000-4000-8000-000000000002), dual, oleautomation]\n"
      "  interface IProbe : IDispatch { };\n"
      "};\n";
  ComPtr<ITypeLib> probe;
  ComPtr<ITypeInfo> info, base;
  HREFTYPE ref = 0;
  Require(SUCCEEDED(dravik::platform::LoadTypeLibFromText(kProbe, probe.Put())) &&
              SUCCEEDED(probe->GetTypeInfo(0, info.Put())) &&
              SUCCEEDED(info->GetRefTypeOfImplType(0, &ref)) &&
              SUCCEEDED(info->GetRefTypeInfo(ref, base.Put())) &&
              SUCCEEDED(base->GetContainingTypeLib(&g_stdole, nullptr)),
          "the probe library does not reach the automation library");
  return true;
}
}  // namespace

int dravik::fuzz::RunOne(const std::uint8_t* data, std::size_t size) {
  static const bool ready = SetUp();
  (void)ready;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const ULONG stdoleBefore = References(g_stdole);
  ITypeLib* lib = reinterpret_cast<ITypeLib*>(1);
  if (FAILED(dravik::platform::LoadTypeLibFromText(text, &lib))) {
    Require(lib == nullptr, "a failed load handed out a library");
  } else {
    Require(lib && References(lib) == 1, "a loaded library is not the caller's alone");
    TLIBATTR* attr = nullptr;
    Require(SUCCEEDED(lib->GetLibAttr(&attr)) && attr, "a library has no attributes");
    lib->ReleaseTLibAttr(attr);
    BSTR name = nullptr, doc = nullptr;
    Require(SUCCEEDED(lib->GetDocumentation(-1, &name, &doc, nullptr, nullptr)),
            "a library has no documentation entry");
    FreeName(name);
    FreeName(doc);
    const UINT count = lib->GetTypeInfoCount();
    for (UINT i = 0; i < count; ++i) CheckType(lib, i);
    ITypeInfo* past = reinterpret_cast<ITypeInfo*>(1);
    TYPEKIND kind{};
    Require(FAILED(lib->GetTypeInfo(count, &past)) && !past && FAILED(lib->GetTypeInfoType(count, &kind)) &&
                FAILED(lib->GetDocumentation(static_cast<INT>(count), nullptr, nullptr, nullptr, nullptr)),
            "a type past the end");
    Require(References(lib) == 1, "the library's queries left references on it");
    Require(lib->Release() == 0, "the library outlives its last reference");
  }
  Require(References(g_stdole) == stdoleBefore, "references left on the automation library");
  return 0;
}
