// Type libraries described by IDL text: the ITypeLib / ITypeInfo objects
// over the model the parser (typelib_parser.cpp) reads from the text, and
// the loading functions.
// On this platform the text itself is the library's stored form (a module's
// "TYPELIB" resource or a type-library file), so the source the Windows
// build compiles and the description loaded here cannot drift apart.
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <fstream>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "dravik/platform/typelib.h"
#include "dravik/platform/com_ptr.h"
#include "dravik/platform/object.h"
#include "typelib_model.h"

namespace dravik::platform {

namespace internal {
HMODULE LoadedModuleByPath(const std::string& path);
}  // namespace internal

namespace {

using namespace typelib;

BSTR AllocBstr(const std::u16string& s) {
  return SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
}

class TypeLibObject;

// A dual interface is seen two ways, as the system's loader shows it: the
// library lists its dispatch view (every method from IUnknown on, called
// through IDispatch::Invoke, failures reported as exceptions rather than
// results), and GetRefTypeOfImplType(-1) on either view gives the other,
// the vtable view (its own methods, at their slots, returning HRESULT).
// Any other interface has only the vtable view.
enum class View { Vtable, Dispatch };

// A type description lives exactly as long as its library: it is made as
// PartObject<TypeInfoObject>, whose references are the library's.
class TypeInfoObject : public Implements<TypeInfoObject, ITypeInfo> {
 public:
  TypeInfoObject(TypeLibObject* lib, View view) : m_lib(lib), m_view(view) {}

  HRESULT STDMETHODCALLTYPE GetTypeAttr(TYPEATTR** attr) override {
    if (!attr) return E_INVALIDARG;
    *attr = &m_attr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeComp(ITypeComp** comp) override {
    if (comp) *comp = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetFuncDesc(UINT index, FUNCDESC** desc) override {
    if (!desc) return E_INVALIDARG;
    *desc = nullptr;
    if (index >= m_funcs.size()) return TYPE_E_ELEMENTNOTFOUND;
    *desc = &m_funcs[index].desc;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetVarDesc(UINT, VARDESC** desc) override {
    if (!desc) return E_INVALIDARG;
    *desc = nullptr;
    return TYPE_E_ELEMENTNOTFOUND;  // no type here declares variables
  }
  HRESULT STDMETHODCALLTYPE GetNames(MEMBERID memid, BSTR* names, UINT maxNames,
                                     UINT* count) override {
    if (!names || !count) return E_INVALIDARG;
    *count = 0;
    const Func* f = FindFunc(memid);
    if (!f) return TYPE_E_ELEMENTNOTFOUND;
    if (maxNames == 0) return S_OK;
    names[(*count)++] = AllocBstr(f->model->name);
    // A dispatch view shows a [retval] parameter as the result: it is not
    // named among the parameters.
    for (SHORT p = 0; p < f->desc.cParams; ++p) {
      if (*count >= maxNames) break;
      names[(*count)++] = AllocBstr(f->model->params[static_cast<std::size_t>(p)].name);
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetRefTypeOfImplType(UINT index, HREFTYPE* ref) override {
    if (!ref) return E_INVALIDARG;
    if (index == static_cast<UINT>(-1) && m_pairedRef != kNoRef) {
      *ref = m_pairedRef;
      return S_OK;
    }
    if (index >= m_impls.size()) return TYPE_E_ELEMENTNOTFOUND;
    *ref = m_impls[index].ref;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetImplTypeFlags(UINT index, INT* flags) override {
    if (!flags) return E_INVALIDARG;
    if (index >= m_impls.size()) return TYPE_E_ELEMENTNOTFOUND;
    *flags = m_impls[index].flags;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* ids) override {
    if (count == 0) return S_OK;
    if (!names || !ids) return E_INVALIDARG;
    for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
    if (!names[0]) return DISP_E_UNKNOWNNAME;
    const Func* func = nullptr;
    for (const auto& f : m_funcs) {
      if (NamesEqual(f.model->name, names[0])) {
        func = &f;
        break;
      }
    }
    if (!func) return DISP_E_UNKNOWNNAME;
    ids[0] = func->desc.memid;
    HRESULT hr = S_OK;
    for (UINT i = 1; i < count; ++i) {
      const auto& params = func->model->params;
      for (std::size_t k = 0; names[i] && k < params.size(); ++k) {
        if (NamesEqual(params[k].name, names[i])) ids[i] = static_cast<MEMBERID>(k);
      }
      if (ids[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
  }
  // Calling a vtable slot from a description is the caller's business here
  // (the dispatch layer binds typed calls); this service is not offered.
  HRESULT STDMETHODCALLTYPE Invoke(void*, MEMBERID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetDocumentation(MEMBERID memid, BSTR* name, BSTR* doc,
                                             DWORD* helpContext, BSTR* helpFile) override {
    const std::u16string* n = nullptr;
    const std::u16string* d = nullptr;
    if (memid == MEMBERID_NIL) {
      n = &m_name;
      d = &m_model->help;
    } else {
      const Func* f = FindFunc(memid);
      if (!f) return TYPE_E_ELEMENTNOTFOUND;
      n = &f->model->name;
      d = &f->model->help;
    }
    if (name) *name = AllocBstr(*n);
    if (doc) *doc = d->empty() ? nullptr : AllocBstr(*d);
    if (helpContext) *helpContext = 0;
    if (helpFile) *helpFile = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDllEntry(MEMBERID, INVOKEKIND, BSTR*, BSTR*, WORD*) override {
    return TYPE_E_ELEMENTNOTFOUND;  // only module types have entries
  }
  HRESULT STDMETHODCALLTYPE GetRefTypeInfo(HREFTYPE ref, ITypeInfo** info) override {
    if (!info) return E_INVALIDARG;
    *info = nullptr;
    if (ref >= m_refs.size()) return TYPE_E_ELEMENTNOTFOUND;
    ITypeInfo* target = m_refs[ref];
    target->AddRef();
    *info = target;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE AddressOfMember(MEMBERID, INVOKEKIND, void** address) override {
    if (address) *address = nullptr;
    return TYPE_E_ELEMENTNOTFOUND;
  }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    if (m_attr.typekind != TKIND_COCLASS) return TYPE_E_ELEMENTNOTFOUND;
    return CoCreateInstance(m_attr.guid, outer, CLSCTX_ALL, iid, out);
  }
  HRESULT STDMETHODCALLTYPE GetMops(MEMBERID, BSTR* mops) override {
    if (mops) *mops = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetContainingTypeLib(ITypeLib** lib, UINT* index) override;
  void STDMETHODCALLTYPE ReleaseTypeAttr(TYPEATTR*) override {}
  void STDMETHODCALLTYPE ReleaseFuncDesc(FUNCDESC*) override {}
  void STDMETHODCALLTYPE ReleaseVarDesc(VARDESC*) override {}

  const TypeModel& Model() const { return *m_model; }
  const std::u16string& Name() const { return m_name; }
  bool HasMember(std::u16string_view name, MEMBERID* id) const {
    for (const auto& f : m_funcs) {
      if (NamesEqual(f.model->name, name)) {
        if (id) *id = f.desc.memid;
        return true;
      }
    }
    return false;
  }
  // The view with the vtable layout: this one, or the other of a pair.
  TypeInfoObject* VtableView() { return m_view == View::Vtable || !m_paired ? this : m_paired; }
  void SetIndex(UINT index) { m_index = index; }

  // Set up in two steps, since descriptions refer to each other.
  void Describe(const TypeModel* model, LCID lcid, TypeInfoObject* paired) {
    m_model = model;
    m_paired = paired;
    m_name = Utf8ToWide(model->name);
    std::memset(&m_attr, 0, sizeof m_attr);
    m_attr.guid = model->guid;
    m_attr.lcid = lcid;
    m_attr.memidConstructor = MEMBERID_NIL;
    m_attr.memidDestructor = MEMBERID_NIL;
    m_attr.typekind = m_view == View::Dispatch ? TKIND_DISPATCH : model->kind;
    // Only calls through the vtable are restricted to automation types.
    m_attr.wTypeFlags = m_view == View::Dispatch
                            ? static_cast<WORD>(model->flags & ~TYPEFLAG_FOLEAUTOMATION)
                            : model->flags;
    m_attr.wMajorVerNum = model->major;
    m_attr.wMinorVerNum = model->minor;
    // A class is described with 4-byte alignment on every platform, as the
    // system's library builder writes it.
    m_attr.cbAlignment = model->kind == TKIND_COCLASS ? 4 : sizeof(void*);
    m_attr.cbSizeInstance = model->kind == TKIND_RECORD && model->name == "GUID" ? 16 : sizeof(void*);
    m_attr.tdescAlias.vt = VT_EMPTY;
  }
  // Resolves a name to the description the library lists under it, in
  // this library first, then in the libraries it imports.
  using Resolver = std::function<TypeInfoObject*(const std::string&)>;
  bool Link(const Resolver& resolve);

 private:
  static constexpr HREFTYPE kNoRef = 0xFFFFFFFFu;

  struct Func {
    const FuncModel* model;
    FUNCDESC desc;
    std::vector<ELEMDESC> params;
  };

  const Func* FindFunc(MEMBERID memid) const {
    for (const auto& f : m_funcs) {
      if (f.desc.memid == memid) return &f;
    }
    return nullptr;
  }
  HREFTYPE RefTo(TypeInfoObject* target) {
    for (std::size_t i = 0; i < m_refs.size(); ++i) {
      if (m_refs[i] == target) return static_cast<HREFTYPE>(i);
    }
    m_refs.push_back(target);
    return static_cast<HREFTYPE>(m_refs.size() - 1);
  }
  bool MakeTypeDesc(const TypeSpec& spec, const Resolver& resolve, TYPEDESC* out) {
    TYPEDESC base{};
    base.vt = spec.vt;
    if (spec.vt == VT_USERDEFINED) {
      TypeInfoObject* target = resolve(spec.user);
      if (!target) return false;
      base.hreftype = RefTo(target);
    }
    TYPEDESC current = base;
    for (int i = 0; i < spec.pointers; ++i) {
      m_typeDescs.push_back(current);
      TYPEDESC ptr{};
      ptr.vt = VT_PTR;
      ptr.lptdesc = &m_typeDescs.back();
      current = ptr;
    }
    *out = current;
    return true;
  }

  TypeLibObject* m_lib;
  View m_view;
  UINT m_index = 0;
  TypeInfoObject* m_paired = nullptr;
  HREFTYPE m_pairedRef = kNoRef;
  const TypeModel* m_model = nullptr;
  std::u16string m_name;
  TYPEATTR m_attr{};
  std::deque<Func> m_funcs;
  std::deque<TYPEDESC> m_typeDescs;  // stable addresses for VT_PTR chains
  std::vector<TypeInfoObject*> m_refs;
  struct Impl {
    HREFTYPE ref;
    INT flags;
  };
  std::vector<Impl> m_impls;
};

// Made as ComObject<TypeLibObject>.
class TypeLibObject : public Implements<TypeLibObject, ITypeLib> {
 public:
  // `imports` are libraries whose types this one refers to; they are held
  // for its lifetime.
  TypeLibObject(std::unique_ptr<LibModel> model, std::vector<TypeLibObject*> imports)
      : m_model(std::move(model)), m_imports(std::move(imports)) {
    const std::size_t n = m_model->types.size();
    for (std::size_t i = 0; i < n; ++i) {
      const TypeModel& t = m_model->types[i];
      m_infos.push_back(std::make_unique<PartObject<TypeInfoObject>>(
          static_cast<ITypeLib*>(this), this, View::Vtable));
      const bool dual = t.kind == TKIND_INTERFACE && (t.flags & TYPEFLAG_FDUAL);
      m_dispatch.push_back(dual ? std::make_unique<PartObject<TypeInfoObject>>(
                                      static_cast<ITypeLib*>(this), this, View::Dispatch)
                                : nullptr);
      m_byName.emplace(t.name, i);
    }
    for (std::size_t i = 0; i < n; ++i) {
      TypeInfoObject* vtable = m_infos[i].get();
      TypeInfoObject* dispatch = m_dispatch[i].get();
      vtable->Describe(&m_model->types[i], m_model->lcid, dispatch);
      if (dispatch) dispatch->Describe(&m_model->types[i], m_model->lcid, vtable);
    }
    std::memset(&m_attr, 0, sizeof m_attr);
    m_attr.guid = m_model->guid;
    m_attr.lcid = m_model->lcid;
    m_attr.syskind = NativeSysKind();
    m_attr.wMajorVerNum = m_model->major;
    m_attr.wMinorVerNum = m_model->minor;
    // Every library here is read from its stored form.
    m_attr.wLibFlags = static_cast<WORD>(m_model->flags | LIBFLAG_FHASDISKIMAGE);
    m_name = Utf8ToWide(m_model->name);
    // Last, so that a constructor that runs out of memory holds nothing.
    for (auto* i : m_imports) i->AddRef();
  }
  ~TypeLibObject() override {
    for (auto* i : m_imports) i->Release();
  }

  bool Link() {
    for (const auto& t : m_model->types) {
      if (!t.defined) return false;  // referenced but never declared
    }
    auto resolve = [this](const std::string& name) -> TypeInfoObject* {
      if (auto* t = FindLocal(name)) return t;
      for (auto* lib : m_imports) {
        if (auto* t = lib->FindLocal(name)) return t;
      }
      return nullptr;
    };
    for (std::size_t i = 0; i < m_infos.size(); ++i) {
      if (!m_infos[i]->Link(resolve)) return false;
      if (m_dispatch[i] && !m_dispatch[i]->Link(resolve)) return false;
    }
    // Bases are acyclic now, so the listing below ends.
    std::vector<char> placed(m_infos.size(), 0);
    for (std::size_t i = 0; i < m_infos.size(); ++i) {
      if (m_model->types[i].listed) List(i, &placed);
    }
    for (std::size_t k = 0; k < m_order.size(); ++k) {
      m_infos[m_order[k]]->SetIndex(static_cast<UINT>(k));
      if (m_dispatch[m_order[k]]) m_dispatch[m_order[k]]->SetIndex(static_cast<UINT>(k));
    }
    return true;
  }

  // The description listed under a name of this library, if any.
  TypeInfoObject* FindLocal(const std::string& name) {
    const auto it = m_byName.find(name);
    return it == m_byName.end() ? nullptr : Entry(it->second);
  }

  UINT STDMETHODCALLTYPE GetTypeInfoCount() override { return static_cast<UINT>(m_order.size()); }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, ITypeInfo** info) override {
    if (!info) return E_INVALIDARG;
    *info = nullptr;
    if (index >= m_order.size()) return TYPE_E_ELEMENTNOTFOUND;
    *info = Listed(index);
    AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoType(UINT index, TYPEKIND* kind) override {
    if (!kind) return E_INVALIDARG;
    if (index >= m_order.size()) return TYPE_E_ELEMENTNOTFOUND;
    TYPEATTR* attr = nullptr;
    Listed(index)->GetTypeAttr(&attr);
    *kind = attr->typekind;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** info) override {
    if (!info) return E_INVALIDARG;
    *info = nullptr;
    if (guid == GUID_NULL) return TYPE_E_ELEMENTNOTFOUND;
    for (UINT k = 0; k < m_order.size(); ++k) {
      if (m_model->types[m_order[k]].guid == guid) {
        *info = Listed(k);
        AddRef();
        return S_OK;
      }
    }
    return TYPE_E_ELEMENTNOTFOUND;
  }
  HRESULT STDMETHODCALLTYPE GetLibAttr(TLIBATTR** attr) override {
    if (!attr) return E_INVALIDARG;
    *attr = &m_attr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeComp(ITypeComp** comp) override {
    if (comp) *comp = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetDocumentation(INT index, BSTR* name, BSTR* doc,
                                             DWORD* helpContext, BSTR* helpFile) override {
    const std::u16string* n;
    const std::u16string* d;
    if (index == -1) {
      n = &m_name;
      d = &m_model->help;
    } else if (index >= 0 && static_cast<std::size_t>(index) < m_order.size()) {
      n = &Listed(static_cast<UINT>(index))->Name();
      d = &m_model->types[m_order[index]].help;
    } else {
      return TYPE_E_ELEMENTNOTFOUND;
    }
    if (name) *name = AllocBstr(*n);
    if (doc) *doc = d->empty() ? nullptr : AllocBstr(*d);
    if (helpContext) *helpContext = 0;
    if (helpFile) *helpFile = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE IsName(LPOLESTR name, ULONG, BOOL* found) override {
    if (!name || !found) return E_INVALIDARG;
    *found = FALSE;
    for (UINT k = 0; k < m_order.size(); ++k) {
      TypeInfoObject* info = Listed(k);
      if (NamesEqual(info->Name(), name) || info->HasMember(name, nullptr)) {
        *found = TRUE;
        break;
      }
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE FindName(LPOLESTR name, ULONG, ITypeInfo** infos, MEMBERID* ids,
                                     USHORT* found) override {
    if (!name || !infos || !ids || !found) return E_INVALIDARG;
    const USHORT capacity = *found;
    USHORT n = 0;
    for (UINT k = 0; k < m_order.size(); ++k) {
      if (n >= capacity) break;
      TypeInfoObject* info = Listed(k);
      MEMBERID id = MEMBERID_NIL;
      if (NamesEqual(info->Name(), name) || info->HasMember(name, &id)) {
        infos[n] = info;
        AddRef();
        ids[n] = id;
        ++n;
      }
    }
    *found = n;
    return S_OK;
  }
  void STDMETHODCALLTYPE ReleaseTLibAttr(TLIBATTR*) override {}

 private:
  // What the library lists for a type: a dual interface's dispatch view.
  TypeInfoObject* Entry(std::size_t type) {
    return m_dispatch[type] ? m_dispatch[type].get() : m_infos[type].get();
  }
  TypeInfoObject* Listed(UINT index) { return Entry(m_order[index]); }
  std::size_t LocalIndex(const std::string& name) const {
    const auto it = m_byName.find(name);
    return it == m_byName.end() ? m_infos.size() : it->second;
  }

  // Lists the library's types in the order the system's library builder
  // writes them: each named type where the library block names it, a class
  // before the interfaces it implements, an interface after the local base
  // it derives from (unless that base derives from nothing) and before the
  // local types its methods refer to. A type declared outside the block and
  // never referred to is not part of the library.
  void List(std::size_t type, std::vector<char>* placed) {
    if ((*placed)[type]) return;
    const TypeModel& t = m_model->types[type];
    auto local = [&](const std::string& name) {
      const std::size_t i = LocalIndex(name);
      if (i < m_infos.size()) List(i, placed);
    };
    if (t.kind == TKIND_INTERFACE && !t.base.empty()) {
      const std::size_t base = LocalIndex(t.base);
      if (base < m_infos.size() && !m_model->types[base].base.empty()) List(base, placed);
    }
    if ((*placed)[type]) return;
    (*placed)[type] = 1;
    m_order.push_back(type);
    if (!t.base.empty()) local(t.base);
    for (const auto& impl : t.impls) local(impl.name);
    for (const auto& f : t.funcs) {
      if (f.ret.vt == VT_USERDEFINED) local(f.ret.user);
      for (const auto& p : f.params) {
        if (p.type.vt == VT_USERDEFINED) local(p.type.user);
      }
    }
  }

  std::unique_ptr<LibModel> m_model;
  std::vector<TypeLibObject*> m_imports;
  // Per type of the model: its vtable (or only) view, and a dual
  // interface's dispatch view.
  std::vector<std::unique_ptr<PartObject<TypeInfoObject>>> m_infos;
  std::vector<std::unique_ptr<PartObject<TypeInfoObject>>> m_dispatch;
  std::unordered_map<std::string, std::size_t> m_byName;
  std::vector<std::size_t> m_order;  // library index -> model type
  TLIBATTR m_attr{};
  std::u16string m_name;
};

HRESULT TypeInfoObject::GetContainingTypeLib(ITypeLib** lib, UINT* index) {
  if (!lib) return E_INVALIDARG;
  m_lib->AddRef();
  *lib = m_lib;
  if (index) *index = m_index;
  return S_OK;
}

bool TypeInfoObject::Link(const Resolver& resolve) {
  const TypeModel& t = *m_model;
  if (t.kind == TKIND_COCLASS) {
    for (const auto& impl : t.impls) {
      TypeInfoObject* target = resolve(impl.name);
      if (!target || (target->Model().kind != TKIND_INTERFACE &&
                      target->Model().kind != TKIND_DISPATCH)) {
        return false;
      }
      m_impls.push_back({RefTo(target), impl.flags});
    }
    m_attr.cImplTypes = static_cast<WORD>(m_impls.size());
    return true;
  }
  if (t.kind != TKIND_INTERFACE && t.kind != TKIND_DISPATCH) return true;

  // The chain of bases, root first: every method of a base takes the slots
  // before those of the derived interface.
  std::vector<TypeInfoObject*> chain{this};
  for (const TypeModel* m = &t; !m->base.empty();) {
    TypeInfoObject* b = resolve(m->base);
    if (!b || (b->Model().kind != TKIND_INTERFACE && b->Model().kind != TKIND_DISPATCH)) {
      return false;
    }
    m = &b->Model();
    if (chain.size() > static_cast<std::size_t>(kMaxInheritance)) return false;  // a cycle
    chain.insert(chain.begin(), b);
  }
  // Where IDispatch sits in the chain, if it does: a dispatch view's own
  // table is IDispatch's, and its one base is IDispatch.
  std::size_t dispatchLevel = chain.size();
  for (std::size_t level = 0; level + 1 < chain.size(); ++level) {
    if (chain[level]->Model().name == "IDispatch") dispatchLevel = level;
  }
  if (dispatchLevel < chain.size()) m_attr.wTypeFlags |= TYPEFLAG_FDISPATCHABLE;
  if (chain.size() > 1) {
    TypeInfoObject* base = chain[chain.size() - 2];
    if (m_view == View::Dispatch && dispatchLevel < chain.size()) base = chain[dispatchLevel];
    // A vtable view derives from its base's vtable view.
    if (m_view == View::Vtable) base = base->VtableView();
    m_impls.push_back({RefTo(base), 0});
    m_attr.cImplTypes = 1;
  }
  if (m_paired) m_pairedRef = RefTo(m_paired);

  std::size_t total = 0;
  for (const auto* level : chain) total += level->Model().funcs.size();
  if (total > kMaxFuncs) return false;  // slot offsets must fit their 16-bit field
  // A vtable view describes the methods the interface adds; a dispatch view
  // every method it can be called with.
  const std::size_t first = m_view == View::Dispatch ? 0 : chain.size() - 1;
  SHORT slot = 0;
  for (std::size_t level = 0; level < chain.size(); ++level) {
    const auto& funcs = chain[level]->Model().funcs;
    for (std::size_t i = 0; i < funcs.size(); ++i, ++slot) {
      if (level < first) continue;
      const FuncModel& fm = funcs[i];
      Func f{};
      f.model = &fm;
      for (const auto& p : fm.params) {
        ELEMDESC e{};
        if (!MakeTypeDesc(p.type, resolve, &e.tdesc)) return false;
        e.paramdesc.wParamFlags = p.flags;
        f.params.push_back(e);
      }
      FUNCDESC& d = f.desc;
      d.memid = fm.hasId ? fm.id
                         : static_cast<MEMBERID>(0x60000000u + (static_cast<unsigned>(level) << 16) +
                                                 static_cast<unsigned>(i));
      d.funckind = m_view == View::Dispatch ? FUNC_DISPATCH : FUNC_PUREVIRTUAL;
      d.invkind = fm.invkind;
      d.callconv = CC_STDCALL;
      d.cParams = static_cast<SHORT>(fm.params.size());
      d.cParamsOpt = 0;
      d.oVft = static_cast<SHORT>(slot * static_cast<SHORT>(sizeof(void*)));
      d.cScodes = 0;
      if (!MakeTypeDesc(fm.ret, resolve, &d.elemdescFunc.tdesc)) return false;
      if (m_view == View::Dispatch) {
        // Through IDispatch a failure comes back as an exception, so the
        // caller sees the [retval] parameter as the result, or nothing.
        if (!f.params.empty() && (f.params.back().paramdesc.wParamFlags & PARAMFLAG_FRETVAL) &&
            f.params.back().tdesc.vt == VT_PTR) {
          d.elemdescFunc.tdesc = *f.params.back().tdesc.lptdesc;
          --d.cParams;
        } else if (d.elemdescFunc.tdesc.vt == VT_HRESULT) {
          d.elemdescFunc.tdesc.vt = VT_VOID;
        }
      }
      d.wFuncFlags = fm.flags;
      m_funcs.push_back(std::move(f));
      Func& stored = m_funcs.back();
      stored.desc.lprgelemdescParam = stored.params.empty() ? nullptr : stored.params.data();
    }
  }
  // Late binding finds a method by its member id, so two methods of one
  // interface, its bases included, share an id only as the accessors of one
  // property, as the system's library builder allows.
  for (std::size_t a = 0; a < m_funcs.size(); ++a) {
    for (std::size_t b = a + 1; b < m_funcs.size(); ++b) {
      const Func& x = m_funcs[a];
      const Func& y = m_funcs[b];
      if (x.desc.memid != y.desc.memid) continue;
      if (x.desc.invkind == y.desc.invkind || !NamesEqual(x.model->name, y.model->name)) return false;
    }
  }
  m_attr.cFuncs = static_cast<WORD>(m_funcs.size());
  std::size_t tableSlots = static_cast<std::size_t>(slot);
  if (m_view == View::Dispatch && dispatchLevel < chain.size()) {
    tableSlots = 0;
    for (std::size_t level = 0; level <= dispatchLevel; ++level) {
      tableSlots += chain[level]->Model().funcs.size();
    }
  }
  m_attr.cbSizeVft = static_cast<WORD>(tableSlots * sizeof(void*));
  return true;
}

// The standard automation library: the base interfaces and the records
// their methods take.
constexpr std::string_view kStdoleText = R"IDL(
[uuid(00020430-0000-0000-C000-000000000046), version(2.0), helpstring("OLE Automation")]
library stdole
{
  struct GUID { long Data1; };
  struct DISPPARAMS { long reserved; };
  struct EXCEPINFO { long reserved; };

  [odl, uuid(00000000-0000-0000-C000-000000000046), hidden]
  interface IUnknown
  {
    [restricted] HRESULT QueryInterface([in] GUID* riid, [out] void** ppvObj);
    [restricted] unsigned long AddRef();
    [restricted] unsigned long Release();
  };

  [odl, uuid(00020400-0000-0000-C000-000000000046), restricted]
  interface IDispatch : IUnknown
  {
    [restricted] HRESULT GetTypeInfoCount([out] unsigned int* pctinfo);
    [restricted] HRESULT GetTypeInfo([in] unsigned int itinfo, [in] unsigned long lcid,
                                     [out] void** pptinfo);
    [restricted] HRESULT GetIDsOfNames([in] GUID* riid, [in] char** rgszNames,
                                       [in] unsigned int cNames, [in] unsigned long lcid,
                                       [out] long* rgdispid);
    [restricted] HRESULT Invoke([in] long dispidMember, [in] GUID* riid,
                                [in] unsigned long lcid, [in] unsigned short wFlags,
                                [in] DISPPARAMS* pdispparams, [out] VARIANT* pvarResult,
                                [out] EXCEPINFO* pexcepinfo, [out] unsigned int* puArgErr);
  };
};
)IDL";

HRESULT Build(std::string_view text, TypeLibObject** out);

TypeLibObject* Stdole() {
  // Made once and kept for the life of the process, as the system keeps
  // its own automation library loaded.
  static TypeLibObject* lib = [] {
    TypeLibObject* l = nullptr;
    Build(kStdoleText, &l);
    return l;
  }();
  return lib;
}

HRESULT Build(std::string_view text, TypeLibObject** out) {
  *out = nullptr;
  if (text.size() > kMaxTextBytes) return TYPE_E_CANTLOADLIBRARY;
  auto model = std::make_unique<LibModel>();
  try {
    if (!ParseIdl(text, model.get())) return TYPE_E_CANTLOADLIBRARY;
    std::vector<TypeLibObject*> imports;
    if (model->importsStdole) {
      TypeLibObject* automation = Stdole();
      if (!automation) return TYPE_E_CANTLOADLIBRARY;
      imports.push_back(automation);
    }
    TypeLibObject* lib = new ComObject<TypeLibObject>(std::move(model), std::move(imports));
    lib->AddRef();
    if (!lib->Link()) {
      lib->Release();
      return TYPE_E_CANTLOADLIBRARY;
    }
    *out = lib;
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

char16_t FoldCase(char16_t c) {
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
  // Latin-1 letters, which the system's comparison also folds.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 32);
  return c;
}


}  // namespace

const char* AutomationLibraryName() { return "libdravik-platform.so"; }

SYSKIND NativeSysKind() { return sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32; }

bool NamesEqual(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  }
  return true;
}

HRESULT LoadTypeLibFromText(std::string_view text, ITypeLib** lib) {
  if (!lib) return E_INVALIDARG;
  *lib = nullptr;
  TypeLibObject* object = nullptr;
  const HRESULT hr = Build(text, &object);
  if (FAILED(hr)) return hr;
  *lib = object;
  return S_OK;
}

HRESULT LoadTypeLibFromModule(HMODULE module, ITypeLib** lib) {
  if (!lib) return E_INVALIDARG;
  *lib = nullptr;
  const auto data = FindResource(module, "TYPELIB", 1);
  if (data.empty()) return TYPE_E_CANTLOADLIBRARY;
  return LoadTypeLibFromText(
      std::string_view(reinterpret_cast<const char*>(data.data()), data.size()), lib);
}

}  // namespace dravik::platform

extern "C" {

HRESULT LoadTypeLib(LPCOLESTR path, ITypeLib** lib) {
  using namespace dravik::platform;
  if (!lib) return E_INVALIDARG;
  *lib = nullptr;
  if (!path || !*path) return E_INVALIDARG;
  const std::string file = WideToUtf8(path);
  if (HMODULE module = internal::LoadedModuleByPath(file)) return LoadTypeLibFromModule(module, lib);
  std::ifstream in(file, std::ios::binary);
  if (!in) return TYPE_E_CANTLOADLIBRARY;
  std::string text;
  char buf[65536];
  while (in.read(buf, sizeof buf) || in.gcount() > 0) {
    text.append(buf, static_cast<std::size_t>(in.gcount()));
    if (text.size() > typelib::kMaxTextBytes) return TYPE_E_CANTLOADLIBRARY;
  }
  // A module that is not loaded holds its library in its resources, which
  // are reachable only once it runs; its bytes are no library text.
  if (text.compare(0, 4, "\x7f" "ELF") == 0) return TYPE_E_CANTLOADLIBRARY;
  return LoadTypeLibFromText(text, lib);
}

}  // extern "C"
