// The module's type library as the loader reads it, and the loader's
// refusal of damaged library text.
#include <cstdint>
#include <vector>

#include "dravik/platform/typelib.h"
#include "module_fixture.h"
#include "support/module_classes.h"

namespace dravik::testing {
namespace {

// Takes ownership of the string: it is converted to UTF-8 and then freed, so a BSTR may pass
// through here once and must not be used afterwards. A null pointer becomes "<null>", which keeps
// a name the library did not give apart from an empty one when a comparison fails. SysFreeString
// accepts null, so that path needs no branch.
std::string Text(BSTR s) {
  std::string out = s ? platform::WideToUtf8(s) : "<null>";
  SysFreeString(s);
  return out;
}

// Parses the IDL text afresh on each call, so tests share no library object. It uses EXPECT
// because ASSERT cannot return from a function with a result; a failed load is recorded here and
// the caller must still stop on the pointer with ASSERT_TRUE.
ComPtr<ITypeLib> LoadIdl() {
  ComPtr<ITypeLib> lib;
  EXPECT_EQ(platform::LoadTypeLibFromText(ReadFile(DRAVIK_IDL_PATH), lib.Put()), S_OK);
  return lib;
}

// Looks a type up by its identifier and records a failure with the identifier in the message. As
// with LoadIdl, the caller has to check the returned pointer before using it.
ComPtr<ITypeInfo> InfoOf(ITypeLib* lib, REFGUID guid) {
  ComPtr<ITypeInfo> info;
  EXPECT_EQ(lib->GetTypeInfoOfGuid(guid, info.Put()), S_OK) << GuidKey(guid);
  return info;
}

TEST(TypeLibrary, LibraryAttributes) {
  auto lib = LoadIdl();
  ASSERT_TRUE(lib);
  TLIBATTR* attr = nullptr;
  ASSERT_EQ(lib->GetLibAttr(&attr), S_OK);
  EXPECT_EQ(attr->guid, LIBID_DRAVIKLib);
  EXPECT_EQ(attr->wMajorVerNum, 1);
  EXPECT_EQ(attr->wMinorVerNum, 0);
  EXPECT_EQ(attr->lcid, LOCALE_NEUTRAL);
  // The attribute block belongs to the library that handed it out, so it goes back through the
  // same object. Nothing may read attr after this.
  lib->ReleaseTLibAttr(attr);
  BSTR name = nullptr, doc = nullptr;
  // Index -1 asks about the library itself instead of one of its types. The help context and help
  // file are not wanted, hence the two nulls.
  ASSERT_EQ(lib->GetDocumentation(-1, &name, &doc, nullptr, nullptr), S_OK);
  EXPECT_EQ(Text(name), "DRAVIKLib");
  EXPECT_EQ(Text(doc), "Dravik 1.0 Type Library");
  // Nine interfaces and nine classes.
  EXPECT_EQ(lib->GetTypeInfoCount(), 18u);
}

// What the library must say about one method. The entries of params and flags run in parallel, one
// flag word for each parameter name, but they are read from different calls: the names from
// GetNames, the flags from the function descriptor.
struct MethodRow {
  const IID* iid;
  const char* name;
  MEMBERID id;
  std::vector<std::string> params;
  std::vector<USHORT> flags;
};

// kNone stands for a parameter the IDL marks neither [in] nor [out]; it is compared exactly, so a
// parser that assumed [in] as a default would fail the rows using it.
constexpr USHORT kIn = PARAMFLAG_FIN, kOut = PARAMFLAG_FOUT, kNone = PARAMFLAG_NONE;

// Member ids start again at 1 for each interface, so an id means something only together with its
// iid: 1 is Init in one interface and GetPluginInfo in the other.
const MethodRow kMethods[] = {
    {&IID_IDRVideoEffectPlugin, "Init", 1, {}, {}},
    {&IID_IDRVideoEffectPlugin, "Start", 2, {"totalTime", "totalFrames"}, {kIn, kIn}},
    {&IID_IDRVideoEffectPlugin, "ProcessFrame", 3,
     {"videoA", "videoB", "audioA", "audioB", "outVideo", "outAudio", "curTime", "curFrame"},
     {kIn, kIn, kIn, kIn, kIn, kIn, kNone, kNone}},
    {&IID_IDRVideoEffectPlugin, "End", 4, {"currentVideoTrack"}, {kOut}},
    {&IID_IDRVideoEffectPlugin, "Shutdown", 5, {}, {}},
    {&IID_IDRVideoEffectPlugin, "GetDuration", 6, {"duration"}, {kNone}},
    {&IID_IDRVideoEffectPlugin, "GetEffectBeginOffset", 7, {"offset"}, {kNone}},
    {&IID_IDRVideoEffectPlugin, "GetEffectEndOffset", 8, {"offset"}, {kNone}},
    {&IID_IDRPluginInfo, "GetPluginInfo", 1,
     {"shortName", "fullName", "description", "companyName", "companyID", "productID"},
     {kOut, kOut, kOut, kOut, kOut, kOut}},
    {&IID_IDRPluginInfo, "GetPluginVersion", 2, {"major", "minor", "build"}, {kOut, kOut, kOut}},
    {&IID_IDRPluginInfo, "GetPluginType", 3, {"type"}, {kOut}},
    {&IID_IDRPluginInfo, "DoPluginProperties", 4, {}, {}},
    {&IID_IDRPluginInfo, "GetPluginIcon", 5, {"icon"}, {kNone}},
    {&IID_IDRPluginInfo, "MakeDuplicateInstance", 6, {"object"}, {kNone}},
};

// Follows each method through the type information in the order a late-bound caller would: name to
// id, then id to parameter names and help text. The directions need a further search, because
// descriptors are fetched by index and not by id.
TEST(TypeLibrary, MethodsWithIdsParametersDirectionsAndHelp) {
  auto lib = LoadIdl();
  ASSERT_TRUE(lib);
  for (const auto& m : kMethods) {
    SCOPED_TRACE(m.name);
    auto info = InfoOf(lib.Get(), *m.iid);
    ASSERT_TRUE(info);
    const std::u16string wide = platform::Utf8ToWide(m.name);
    // The array holds a pointer into wide, which therefore has to outlive the call. The cast is
    // there because the interface takes non-const strings, although the look-up reads them.
    LPOLESTR names[] = {const_cast<LPOLESTR>(wide.c_str())};
    MEMBERID id = 0;
    ASSERT_EQ(info->GetIDsOfNames(names, 1, &id), S_OK);
    EXPECT_EQ(id, m.id);

    // GetNames puts the method's own name in element 0 and the parameters after it. The longest
    // row, ProcessFrame, needs 9 elements, so 16 leaves room; a shorter array would cut the list
    // and make the comparison fail.
    BSTR got[16] = {};
    UINT count = 0;
    ASSERT_EQ(info->GetNames(id, got, 16, &count), S_OK);
    std::vector<std::string> params;
    // Starts at 1 to skip the method name, which is converted on its own below. Between them the
    // two places free each string returned.
    for (UINT i = 1; i < count; ++i) params.push_back(Text(got[i]));
    EXPECT_EQ(Text(got[0]), m.name);
    EXPECT_EQ(params, m.params);

    BSTR doc = nullptr;
    ASSERT_EQ(info->GetDocumentation(id, nullptr, &doc, nullptr, nullptr), S_OK);
    EXPECT_EQ(Text(doc), std::string("method ") + m.name);

    TYPEATTR* attr = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
    std::vector<USHORT> flags;
    // The descriptors of a dual interface's dispatch view begin with the inherited IUnknown and
    // IDispatch methods, so a method's index is not its row in the table. The scan does not stop
    // at a match: a second descriptor with the same id would append its flags too and break the
    // comparison.
    for (UINT i = 0; i < attr->cFuncs; ++i) {
      FUNCDESC* f = nullptr;
      ASSERT_EQ(info->GetFuncDesc(i, &f), S_OK);
      if (f->memid == id) {
        // The library's view is the dispatch one: a failure arrives as an
        // exception, so the method returns nothing.
        EXPECT_EQ(f->elemdescFunc.tdesc.vt, VT_VOID);
        for (SHORT k = 0; k < f->cParams; ++k) flags.push_back(f->lprgelemdescParam[k].paramdesc.wParamFlags);
      }
      // Released for descriptors that did not match as well, since each GetFuncDesc hands out one
      // that must be given back.
      info->ReleaseFuncDesc(f);
    }
    // Held until here because cFuncs bounds the loop above.
    info->ReleaseTypeAttr(attr);
    EXPECT_EQ(flags, m.flags);
  }
}

// The module's classes, each with the interface it is named for; the
// library compiled from the IDL must describe each as the class table has it.
const std::span<const ModuleClass> kClasses = ModuleClasses();

// Walks from each class to its interface: class information, implemented type 0, a reference
// handle, then the interface's own information. Both ends are compared with the class table the
// rest of the module's tests use.
TEST(TypeLibrary, ClassesAndTheirDefaultInterfaces) {
  auto lib = LoadIdl();
  ASSERT_TRUE(lib);
  for (const auto& c : kClasses) {
    SCOPED_TRACE(c.name);
    auto cls = InfoOf(lib.Get(), *c.clsid);
    ASSERT_TRUE(cls);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(cls->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr->typekind, TKIND_COCLASS);
    EXPECT_TRUE(attr->wTypeFlags & TYPEFLAG_FCANCREATE);
    // With exactly one implemented interface, index 0 below is the whole list.
    EXPECT_EQ(attr->cImplTypes, 1);
    cls->ReleaseTypeAttr(attr);
    BSTR name = nullptr, doc = nullptr;
    ASSERT_EQ(cls->GetDocumentation(MEMBERID_NIL, &name, &doc, nullptr, nullptr), S_OK);
    EXPECT_EQ(Text(name), c.name);
    EXPECT_EQ(Text(doc), std::string(c.name) + " Class");

    INT implFlags = 0;
    ASSERT_EQ(cls->GetImplTypeFlags(0, &implFlags), S_OK);
    // Compared for equality, not masked, so an additional source or restricted flag on the
    // interface would also fail.
    EXPECT_EQ(implFlags, IMPLTYPEFLAG_FDEFAULT);
    HREFTYPE ref = 0;
    // The handle has meaning for the type information that issued it, which is why cls resolves it
    // in the next step and not the library.
    ASSERT_EQ(cls->GetRefTypeOfImplType(0, &ref), S_OK);
    ComPtr<ITypeInfo> own;
    ASSERT_EQ(cls->GetRefTypeInfo(ref, own.Put()), S_OK);
    // Reuses attr, which is free again because the class's block was released above. This one
    // comes from own and has to return to own.
    ASSERT_EQ(own->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr->guid, *c.answers);
    EXPECT_EQ(attr->typekind, TKIND_DISPATCH);
    // Masked, so other flags on the interface do not matter here; both of these must be set, which
    // a plain dispatch interface without a vtable would not satisfy.
    EXPECT_EQ(attr->wTypeFlags & (TYPEFLAG_FDUAL | TYPEFLAG_FDISPATCHABLE),
              TYPEFLAG_FDUAL | TYPEFLAG_FDISPATCHABLE);
    own->ReleaseTypeAttr(attr);
    // The earlier strings in name and doc were already freed by Text, so overwriting the pointers
    // loses nothing.
    ASSERT_EQ(own->GetDocumentation(MEMBERID_NIL, &name, &doc, nullptr, nullptr), S_OK);
    EXPECT_EQ(Text(name), c.answersName);
    EXPECT_EQ(Text(doc), c.answersName + " Interface");
  }
}

// An interface with no methods of its own still shows seven functions in its dispatch view: three
// from IUnknown and four from IDispatch, in vtable order. These are the entries other tests have
// to step over.
TEST(TypeLibrary, EmptyInterfacesHaveOnlyTheDispatchMethods) {
  auto lib = LoadIdl();
  ASSERT_TRUE(lib);
  auto info = InfoOf(lib.Get(), IID_IVideoWipe);
  ASSERT_TRUE(info);
  const char* expected[] = {"QueryInterface", "AddRef", "Release", "GetTypeInfoCount",
                            "GetTypeInfo", "GetIDsOfNames", "Invoke"};
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
  // Stops the test on a mismatch, because the loop below indexes by the expected count.
  ASSERT_EQ(attr->cFuncs, std::size(expected));
  info->ReleaseTypeAttr(attr);
  for (UINT i = 0; i < std::size(expected); ++i) {
    FUNCDESC* f = nullptr;
    ASSERT_EQ(info->GetFuncDesc(i, &f), S_OK);
    // oVft is a byte offset, so it scales with the pointer size: with 8-byte pointers Invoke, at
    // index 6, sits at 48.
    EXPECT_EQ(f->oVft, static_cast<SHORT>(i * sizeof(void*)));
    EXPECT_TRUE(f->wFuncFlags & FUNCFLAG_FRESTRICTED);
    BSTR name = nullptr;
    UINT n = 0;
    // Room for one string asks for the method name alone; parameter names are left out and there
    // is nothing more to free.
    ASSERT_EQ(info->GetNames(f->memid, &name, 1, &n), S_OK);
    EXPECT_EQ(Text(name), expected[i]);
    info->ReleaseFuncDesc(f);
  }
}

// Through IDispatch a [retval] parameter is the call's result; the vtable
// view keeps it as the last parameter of an HRESULT method.
TEST(TypeLibrary, ARetvalParameterIsTheDispatchViewsResult) {
  ComPtr<ITypeLib> lib;
  // The smallest library that shows the difference: one dual interface with one method whose sole
  // parameter is the result.
  ASSERT_EQ(platform::LoadTypeLibFromText(
                "[uuid(11111111-2222-3333-4444-555555555556)] library L { importlib(\"stdole2.tlb\");"
                "[object, uuid(11111111-2222-3333-4444-555555555555), dual] interface IX : IDispatch {"
                "[id(1)] HRESULT Get([out, retval] long* v); }; };",
                lib.Put()),
            S_OK);
  ComPtr<ITypeInfo> dispatch, vtable;
  ASSERT_EQ(lib->GetTypeInfo(0, dispatch.Put()), S_OK);
  HREFTYPE ref = 0;
  // On the dispatch view of a dual interface, index -1 stands for its vtable twin. It is a special
  // value and not a position in the list of bases, hence the cast to the unsigned parameter.
  ASSERT_EQ(dispatch->GetRefTypeOfImplType(static_cast<UINT>(-1), &ref), S_OK);
  ASSERT_EQ(dispatch->GetRefTypeInfo(ref, vtable.Put()), S_OK);
  struct Row {
    ITypeInfo* info;
    UINT index;
    SHORT params;
    VARTYPE result;
    UINT names;
  };
  // The dispatch view lists the seven inherited methods first, so Get is at index 7; it has no
  // parameters, returns a long and has one name. The vtable view lists the interface's own methods
  // alone, so Get is at index 0, keeps v as a parameter, returns HRESULT and has two names, Get
  // and v.
  const Row rows[] = {{dispatch.Get(), 7, 0, VT_I4, 1}, {vtable.Get(), 0, 1, VT_HRESULT, 2}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.index);
    FUNCDESC* f = nullptr;
    ASSERT_EQ(r.info->GetFuncDesc(r.index, &f), S_OK);
    EXPECT_EQ(f->memid, 1);
    EXPECT_EQ(f->cParams, r.params);
    EXPECT_EQ(f->elemdescFunc.tdesc.vt, r.result);
    r.info->ReleaseFuncDesc(f);
    BSTR names[4] = {};
    UINT count = 0;
    ASSERT_EQ(r.info->GetNames(1, names, 4, &count), S_OK);
    EXPECT_EQ(count, r.names);
    // Frees just the elements GetNames filled; the count was checked with EXPECT, so the loop
    // follows what was returned and not what the row says.
    for (UINT i = 0; i < count; ++i) SysFreeString(names[i]);
  }
}

// The order and views the system's loader gives for the library widl
// builds from this text: a class before the interface it implements, a base
// before the interface derived from it, a type a method refers to after its
// user, and an interface declared outside the library that nothing refers to
// left out. A derived dual interface's vtable view derives from its base's
// vtable view; its dispatch view from IDispatch.
TEST(TypeLibrary, TypesAreListedAsTheSystemsLibraryBuilderWritesThem) {
  // IParam is announced on the first line and defined after IDerived uses it, so the order of the
  // result cannot come from the order of the text. Nothing in the library names IOutside. IInside
  // is declared within the library block and is listed without being referred to.
  const char* text =
      "interface IParam;\n"
      "[object, uuid(6C1D3A52-0000-4000-8000-000000000101), dual] interface IOutside : IDispatch { [id(1)] HRESULT A(); };\n"
      "[object, uuid(6C1D3A52-0000-4000-8000-000000000102), dual] interface IBaseD : IDispatch { [id(1)] HRESULT B(); };\n"
      "[object, uuid(6C1D3A52-0000-4000-8000-000000000103), dual] interface IDerived : IBaseD { [id(2)] HRESULT C([in] IParam* p); };\n"
      "[object, uuid(6C1D3A52-0000-4000-8000-000000000105), oleautomation] interface IParam : IUnknown { HRESULT P(); };\n"
      "[uuid(6C1D3A52-0000-4000-8000-000000000110), version(1.0)] library L { importlib(\"stdole2.tlb\");\n"
      "  [uuid(6C1D3A52-0000-4000-8000-000000000111)] coclass K { [default] interface IDerived; };\n"
      "  [object, uuid(6C1D3A52-0000-4000-8000-000000000106)] interface IInside : IUnknown { HRESULT Q([out] long* v); };\n"
      "};\n";
  ComPtr<ITypeLib> lib;
  ASSERT_EQ(platform::LoadTypeLibFromText(text, lib.Put()), S_OK);
  struct Row {
    const char* name;
    TYPEKIND kind;
    WORD flags;
    WORD funcs;
    WORD vft;  // in slots
  };
  // A dispatch view counts inherited functions: IBaseD has 7 + 1 = 8 and IDerived 7 + 2 = 9, yet
  // both report the 7 slots of IDispatch as table size. A plain interface counts its own functions
  // but its whole table, so IParam has 1 function and 3 + 1 = 4 slots.
  const Row rows[] = {
      {"K", TKIND_COCLASS, TYPEFLAG_FCANCREATE, 0, 0},
      {"IBaseD", TKIND_DISPATCH, TYPEFLAG_FDUAL | TYPEFLAG_FDISPATCHABLE, 8, 7},
      {"IDerived", TKIND_DISPATCH, TYPEFLAG_FDUAL | TYPEFLAG_FDISPATCHABLE, 9, 7},
      {"IParam", TKIND_INTERFACE, TYPEFLAG_FOLEAUTOMATION, 1, 4},
      {"IInside", TKIND_INTERFACE, 0, 1, 4},
  };
  ASSERT_EQ(lib->GetTypeInfoCount(), std::size(rows));
  for (UINT i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].name);
    BSTR name = nullptr;
    ASSERT_EQ(lib->GetDocumentation(static_cast<INT>(i), &name, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(Text(name), rows[i].name);
    ComPtr<ITypeInfo> info;
    ASSERT_EQ(lib->GetTypeInfo(i, info.Put()), S_OK);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr->typekind, rows[i].kind);
    // An exact comparison: IInside must have no flags, since it carries neither the dual nor the
    // oleautomation attribute.
    EXPECT_EQ(attr->wTypeFlags, rows[i].flags);
    EXPECT_EQ(attr->cFuncs, rows[i].funcs);
    EXPECT_EQ(attr->cbSizeVft, rows[i].vft * sizeof(void*));
    info->ReleaseTypeAttr(attr);
  }

  ComPtr<ITypeInfo> derived, vtable, base;
  // Index 2 is IDerived in the table above. From here the test goes from its dispatch view to its
  // vtable view, and from that to the base.
  ASSERT_EQ(lib->GetTypeInfo(2, derived.Put()), S_OK);
  HREFTYPE ref = 0;
  ASSERT_EQ(derived->GetRefTypeOfImplType(static_cast<UINT>(-1), &ref), S_OK);
  ASSERT_EQ(derived->GetRefTypeInfo(ref, vtable.Put()), S_OK);
  // Here 0 is an ordinary index: the first and only base of the vtable view.
  ASSERT_EQ(vtable->GetRefTypeOfImplType(0, &ref), S_OK);
  ASSERT_EQ(vtable->GetRefTypeInfo(ref, base.Put()), S_OK);
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(vtable->GetTypeAttr(&attr), S_OK);
  // The vtable view counts the full table: 7 slots of IDispatch, then B, then C.
  EXPECT_EQ(attr->cbSizeVft, 9 * sizeof(void*));
  vtable->ReleaseTypeAttr(attr);
  BSTR baseName = nullptr;
  ASSERT_EQ(base->GetDocumentation(MEMBERID_NIL, &baseName, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(Text(baseName), "IBaseD");
  ASSERT_EQ(base->GetTypeAttr(&attr), S_OK);
  // The kind tells which of IBaseD's two views was reached, as both carry the same name; the
  // dispatch view would be TKIND_DISPATCH.
  EXPECT_EQ(attr->typekind, TKIND_INTERFACE);
  base->ReleaseTypeAttr(attr);
  FUNCDESC* f = nullptr;
  // Function 0 of this view is C, since B is listed with the base. Its slot still follows the
  // base's: 0 to 6 are IDispatch, 7 is B and 8 is C.
  ASSERT_EQ(vtable->GetFuncDesc(0, &f), S_OK);
  EXPECT_EQ(f->oVft, static_cast<SHORT>(8 * sizeof(void*)));
  EXPECT_EQ(f->funckind, FUNC_PUREVIRTUAL);
  vtable->ReleaseFuncDesc(f);
}

TEST_F(ModuleTest, LibraryLoadsFromTheModulesResourceAndFromAFile) {
  ComPtr<ITypeLib> fromModule;
  ASSERT_EQ(LoadTypeLib(platform::Utf8ToWide(DRAVIK_MODULE_PATH).c_str(), fromModule.Put()), S_OK);
  EXPECT_EQ(fromModule->GetTypeInfoCount(), 18u);

  const auto tlb = m_dir / "dravik.tlb";
  // The copy is plain IDL text under a .tlb name, so this shows that LoadTypeLib reads the text
  // form from a file of its own as well as from the module.
  std::filesystem::copy_file(DRAVIK_IDL_PATH, tlb);
  ComPtr<ITypeLib> fromFile;
  ASSERT_EQ(LoadTypeLib(platform::Utf8ToWide(tlb.string()).c_str(), fromFile.Put()), S_OK);
  TLIBATTR* attr = nullptr;
  ASSERT_EQ(fromFile->GetLibAttr(&attr), S_OK);
  EXPECT_EQ(attr->guid, LIBID_DRAVIKLib);
  fromFile->ReleaseTLibAttr(attr);

  ComPtr<ITypeLib> none;
  EXPECT_EQ(LoadTypeLib(platform::Utf8ToWide((m_dir / "missing.tlb").string()).c_str(), none.Put()),
            TYPE_E_CANTLOADLIBRARY);
}

// Each case breaks one rule of the text and must give the same error code and no library.
// Well-formed neighbours at the end show that the shared building blocks are not what gets
// refused.
TEST(TypeLibrary, DamagedTextIsRefused) {
  const std::string good = ReadFile(DRAVIK_IDL_PATH);
  struct Case {
    const char* what;
    std::string text;
  };
  const std::string iface =
      "[object, uuid(11111111-2222-3333-4444-555555555555), dual] interface IX : IDispatch { "
      "[id(1)] HRESULT M([in] long a); };\n";
  // Left open on purpose: each user adds its own contents, if it has some, and the closing "};".
  // Used without that, it is an unfinished library.
  const std::string lib =
      "[uuid(11111111-2222-3333-4444-555555555556), version(1.0)] library L { "
      "importlib(\"stdole2.tlb\"); ";
  // Builds a complete library whose single method has the given id. The id goes in as text, so the
  // sign, the base and the range are for the parser to judge.
  auto Method = [&](const std::string& id) {
    return lib + "[object, uuid(11111111-2222-3333-4444-555555555555), dual] interface IX : IDispatch { "
                 "[id(" + id + ")] HRESULT M(); }; };";
  };
  // The id cases sit just outside the accepted range: decimal ids end at 2147483647, so 2147483648
  // is one too many, and -0x80000001 is one below the lowest. The two cases with a shared id
  // differ in where the clash lies, in the same interface or with an inherited method.
  const Case cases[] = {
      {"empty", ""},
      {"cut short", good.substr(0, good.size() / 2)},
      {"no library", iface},
      {"two libraries", iface + lib + "};" + lib + "};"},
      {"base without the automation library",
       iface + "[uuid(11111111-2222-3333-4444-555555555556)] library L { };"},
      {"unknown base", "[object, uuid(11111111-2222-3333-4444-555555555555), dual] interface IX : "
                       "INowhere { };" + lib + "};"},
      {"inheritance cycle",
       "[object, uuid(11111111-2222-3333-4444-555555555551)] interface IA : IB { };"
       "[object, uuid(11111111-2222-3333-4444-555555555552)] interface IB : IA { };" + lib + "};"},
      {"class of an unknown interface",
       lib + "[uuid(11111111-2222-3333-4444-555555555557)] coclass C { [default] interface IY; }; };"},
      {"unknown parameter type",
       "[object, uuid(11111111-2222-3333-4444-555555555555), dual] interface IX : IDispatch { "
       "HRESULT M([in] Mystery a); };" + lib + "};"},
      {"bad uuid", "[uuid(1111-2222)] library L { };"},
      {"bad version", "[uuid(11111111-2222-3333-4444-555555555556), version(x.y)] library L { };"},
      {"other imported library", "[uuid(11111111-2222-3333-4444-555555555556)] library L { importlib(\"other.tlb\"); };"},
      {"duplicate type", iface + iface + lib + "};"},
      {"two methods with one id",
       "[object, uuid(11111111-2222-3333-4444-555555555555), dual] interface IX : IDispatch { "
       "[id(1)] HRESULT M([in] long a); [id(1)] HRESULT N(); };" + lib + "};"},
      {"a method with the id of a base method",
       "[object, uuid(11111111-2222-3333-4444-555555555555), dual] interface IX : IDispatch { "
       "[id(0x60000000)] HRESULT M(); };" + lib + "};"},
      {"the id 4294967295", Method("4294967295")},
      {"the id 2^31", Method("2147483648")},
      {"an id below -2^31", Method("-2147483649")},
      {"a hexadecimal id past 32 bits", Method("0x100000000")},
      {"a negative hexadecimal id below -2^31", Method("-0x80000001")},
      {"unterminated string", "[helpstring(\"abc) library L { };"},
      {"unterminated comment", lib + "}; /* ..."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ComPtr<ITypeLib> out;
    const HRESULT hr = platform::LoadTypeLibFromText(c.text, out.Put());
    EXPECT_EQ(hr, TYPE_E_CANTLOADLIBRARY);
    // A failure must leave the out pointer empty; a half-built library would otherwise be held by
    // a caller that tests the pointer.
    EXPECT_FALSE(out);
  }
  // The same text with its last line whole is accepted, so the cases above
  // fail for what they break.
  ComPtr<ITypeLib> ok;
  EXPECT_EQ(platform::LoadTypeLibFromText(iface + lib + "};", ok.Put()), S_OK);
  // Member ids over the whole signed range, hexadecimal as bit patterns.
  for (const auto& [text, id] : {std::pair<const char*, MEMBERID>{"2147483647", INT32_MAX},
                                 {"-2147483648", INT32_MIN}, {"-4", -4}, {"0xFFFFFFFC", -4},
                                 {"0x80000000", INT32_MIN}}) {
    SCOPED_TRACE(text);
    ComPtr<ITypeLib> parsed;
    ASSERT_EQ(platform::LoadTypeLibFromText(Method(text), parsed.Put()), S_OK);
    // This is the identifier Method gives the interface. The library's own ends in 6, so the two
    // cannot be confused.
    ComPtr<ITypeInfo> info = InfoOf(parsed.Get(), {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}});
    ASSERT_TRUE(info);
    std::u16string name = u"M";
    LPOLESTR names[] = {name.data()};
    MEMBERID got = 0;
    ASSERT_EQ(info->GetIDsOfNames(names, 1, &got), S_OK);
    // A hexadecimal id is taken as 32 bits and then read as signed: 0xFFFFFFFC gives -4 and
    // 0x80000000 gives INT32_MIN, although the same number written as 2147483648 is refused above.
    EXPECT_EQ(got, id);
  }
  // A property's accessors share their id.
  ComPtr<ITypeLib> property;
  // Sharing id 1 is accepted here and refused for M and N above; the difference is that these two
  // are the get and put forms of one property.
  EXPECT_EQ(platform::LoadTypeLibFromText(
                "[object, uuid(11111111-2222-3333-4444-555555555555), dual] interface IX : IDispatch { "
                "[propget, id(1)] HRESULT V([out, retval] long* v); "
                "[propput, id(1)] HRESULT V([in] long v); };" + lib + "};",
                property.Put()),
            S_OK);
}

}  // namespace
}  // namespace dravik::testing
