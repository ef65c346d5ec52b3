// Late binding: every method of the effect and information interfaces
// called by name through IDispatch, with coercion and its errors.
#include <initializer_list>
#include <vector>

#include "crossfade/kernels.h"
#include "dravik/platform/typelib.h"
#include "late_binding.h"
#include "support/effect_harness.h"

namespace dravik::testing {
namespace {

// Calls a member by name with arguments in declaration order.
struct Call {
  // Starting values for a call that has not run yet; Invoke overwrites hr and lets the callee fill
  // the other two.
  HRESULT hr = S_OK;
  EXCEPINFO excep{};
  // Matches no index used in these tests, so an expected index of 0 cannot pass merely because the
  // callee left the field alone.
  UINT argErr = 12345;
};

// Makes one positional late-bound call and returns everything it reports. The variants are copied
// bit for bit, so strings and interface pointers in them still belong to the caller, who frees
// them afterwards. An unknown name fails an expectation in IdOf, and the call then goes ahead with
// DISPID_UNKNOWN.
Call Invoke(IDispatch* d, const char16_t* name, std::vector<VARIANT> args,
            WORD flags = DISPATCH_METHOD) {
  // DISPPARAMS holds the last argument first. Start(span, frames) therefore travels as {frames,
  // span}, and an argErr of 0 means the last declared parameter, not the first.
  std::vector<VARIANT> reversed(args.rbegin(), args.rend());
  // No named arguments: the null pointer goes with the zero count at the end.
  DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
  Call c;
  VARIANT result;
  VariantInit(&result);
  c.hr = d->Invoke(IdOf(d, name), GUID_NULL, 0, flags, &params, &result, &c.excep, &c.argErr);
  // The result is of no interest to the tests but could own memory, so it is cleared before it
  // goes out of scope.
  VariantClear(&result);
  return c;
}

// Both accessors reach the same cross fade object, since the fixture gets `info` by querying
// `plugin`. They hand out borrowed pointers that callers must not release.
class DispatchTest : public CrossFadeLateBindingTest {
 protected:
  IDispatch* PluginDispatch() { return plugin.Get(); }
  IDispatch* InfoDispatch() { return info.Get(); }
};

// Runs a whole session in the order a host would use: Init, Start, one frame, End, Shutdown, then
// the three getters.
TEST_F(DispatchTest, EveryEffectMethodByName) {
  IDispatch* d = PluginDispatch();
  EXPECT_EQ(Invoke(d, u"Init", {}).hr, S_OK);
  EXPECT_EQ(Invoke(d, u"Start", {R4(2.0f), I4(60)}).hr, S_OK);

  // Each input gets its own pattern number, so that mixing up the two clips would show in the
  // blended bytes.
  hostmedia::Frame a(4, 2), b(4, 2), out(4, 2);
  FillPattern(a, 5);
  FillPattern(b, 6);
  hostmedia::AudioBlock sa(16), sb(16), so(16);
  FillPattern(sa, 7);
  FillPattern(sb, 8);
  // 1.5 seconds into a span of 2 is a weight of 0.75, and frame 45 of 60 gives the same fraction.
  // The eight arguments also check that the reversal puts every object back in its declared place.
  EXPECT_EQ(Invoke(d, u"ProcessFrame",
                   {Unk(U(&a)), Unk(U(&b)), Unk(U(&sa)), Unk(U(&sb)), Unk(U(&out)), Unk(U(&so)),
                    R4(1.5f), I4(45)})
                .hr,
            S_OK);
  std::vector<std::uint8_t> expected(out.bytes.size());
  crossfade::reference::BlendBytes(a.bytes.data(), b.bytes.data(), expected.data(),
                                   expected.size(), 0.75f);
  EXPECT_EQ(out.bytes, expected);
  std::vector<std::int16_t> samples(so.samples.size());
  crossfade::reference::BlendSamples(sa.samples.data(), sb.samples.data(), samples.data(),
                                     samples.size(), 0.75f);
  EXPECT_EQ(so.samples, samples);
  // Unk stores plain pointers without AddRef, so a reference left on any of these objects would
  // come from the call itself.
  ExpectAllReleased(a, b, out, sa, sb, so);

  // Starts at a value other than the expected 2, so the check proves that End wrote through the
  // reference.
  LONG track = 0;
  EXPECT_EQ(Invoke(d, u"End", {ByRef(VT_I4, &track)}).hr, S_OK);
  EXPECT_EQ(track, 2);
  EXPECT_EQ(Invoke(d, u"Shutdown", {}).hr, S_OK);
  double duration = 0, begin = 0, end = 0;
  EXPECT_EQ(Invoke(d, u"GetDuration", {ByRef(VT_R8, &duration)}).hr, S_OK);
  EXPECT_EQ(Invoke(d, u"GetEffectBeginOffset", {ByRef(VT_R8, &begin)}).hr, S_OK);
  EXPECT_EQ(Invoke(d, u"GetEffectEndOffset", {ByRef(VT_R8, &end)}).hr, S_OK);
  // OutParametersIntoTheCallersVariants reads the same 2.0 without calling Start, so this figure
  // does not show that the span arrived; the 0.75 blend above does.
  EXPECT_EQ(duration, 2.0);
  EXPECT_EQ(begin, -2.0);
  EXPECT_EQ(end, -2.0);
}

// An absent object can be written as VT_EMPTY or as VT_UNKNOWN holding null. One call mixes both
// forms and must still succeed.
TEST_F(DispatchTest, NullObjectsSkipTheirStep) {
  VARIANT empty;
  VariantInit(&empty);
  EXPECT_EQ(Invoke(PluginDispatch(), u"Start", {R4(1.0f), I4(30)}).hr, S_OK);
  EXPECT_EQ(Invoke(PluginDispatch(), u"ProcessFrame",
                   {empty, Unk(nullptr), empty, empty, empty, empty, R4(0.5f), I4(0)})
                .hr,
            S_OK);
}

// The out-parameters here are direct references of the declared type;
// OutParametersIntoTheCallersVariants covers references to VARIANTs.
TEST_F(DispatchTest, EveryInformationMethodByName) {
  IDispatch* d = InfoDispatch();
  BSTR shortName = nullptr, fullName = nullptr, description = nullptr, company = nullptr;
  GUID companyId = GUID_NULL, productId = GUID_NULL;
  // The identifiers go through Record, as VT_BYREF | VT_RECORD, because VARIANT has no member type
  // for a bare GUID.
  EXPECT_EQ(Invoke(d, u"GetPluginInfo",
                   {ByRef(VT_BSTR, &shortName), ByRef(VT_BSTR, &fullName), ByRef(VT_BSTR, &description),
                    ByRef(VT_BSTR, &company), Record(&companyId), Record(&productId)})
                .hr,
            S_OK);
  // TakeTaskString is used although the variables are BSTRs: nothing here carries a BSTR's length
  // prefix, so SysStringLen and SysFreeString do not apply.
  EXPECT_EQ(TakeTaskString(shortName), "CrossFade");
  EXPECT_EQ(TakeTaskString(fullName), "Video Cross Fade");
  EXPECT_EQ(TakeTaskString(description), "Blend one video to another over time");
  EXPECT_EQ(TakeTaskString(company), "Tamberlin Inc.");
  EXPECT_EQ(companyId, CompanyIdTamberlin);
  EXPECT_EQ(productId, ProductIdDravik);

  // Two of the expected numbers are 0, so the variables start at 9 to tell a written zero from an
  // untouched one.
  LONG major = 9, minor = 9, build = 9;
  EXPECT_EQ(Invoke(d, u"GetPluginVersion", {ByRef(VT_I4, &major), ByRef(VT_I4, &minor), ByRef(VT_I4, &build)}).hr,
            S_OK);
  EXPECT_EQ(major, 1);
  EXPECT_EQ(minor, 0);
  EXPECT_EQ(build, 0);
  GUID type = GUID_NULL;
  EXPECT_EQ(Invoke(d, u"GetPluginType", {Record(&type)}).hr, S_OK);
  EXPECT_EQ(type, PluginTypeTwoClip);
  // No user answers the dialog, so it ends cancelled.
  EXPECT_EQ(Invoke(d, u"DoPluginProperties", {}).hr, S_OK);

  IUnknown* icon = nullptr;
  EXPECT_EQ(Invoke(d, u"GetPluginIcon", {ByRef(VT_UNKNOWN, &icon)}).hr, S_OK);
  ASSERT_NE(icon, nullptr);
  ComPtr<IPicture> picture;
  // The query gives `picture` a reference of its own, so the one that came with `icon` can be
  // released right after.
  EXPECT_EQ(icon->QueryInterface(IID_IPicture, picture.PutVoid()), S_OK);
  icon->Release();

  // Without a registration the creation's failure comes back as the
  // exception's status.
  IUnknown* copy = reinterpret_cast<IUnknown*>(1);
  // `copy` starts non-null, so the null check below shows that the failed call cleared it. The
  // fixture's registry begins empty and this test registers nothing, hence the missing class.
  const Call c = Invoke(d, u"MakeDuplicateInstance", {ByRef(VT_UNKNOWN, &copy)});
  EXPECT_EQ(c.hr, DISP_E_EXCEPTION);
  EXPECT_EQ(c.excep.scode, REGDB_E_CLASSNOTREG);
  EXPECT_EQ(copy, nullptr);
}

// Script engines pass out-parameters as references to their own VARIANTs.
TEST_F(DispatchTest, OutParametersIntoTheCallersVariants) {
  // Taken before the first call, to be compared once every string has been given back.
  const std::size_t blocks = platform::TaskMemLiveBlocks();
  VARIANT name, full, track, duration, icon;
  // A by-reference VARIANT must be valid before the call, since the callee may look at or clear
  // what it holds.
  for (VARIANT* v : {&name, &full, &track, &duration, &icon}) VariantInit(v);
  GUID company = GUID_NULL;
  BSTR description = nullptr, maker = nullptr;
  // Mixes both kinds of string reference in one call. Both identifiers go to the same GUID, whose
  // value is not checked here.
  EXPECT_EQ(Invoke(InfoDispatch(), u"GetPluginInfo",
                   {ByRef(VT_VARIANT, &name), ByRef(VT_VARIANT, &full), ByRef(VT_BSTR, &description),
                    ByRef(VT_BSTR, &maker), Record(&company), Record(&company)})
                .hr,
            S_OK);
  // By direct reference the strings are the task-allocator blocks themselves.
  EXPECT_EQ(TakeTaskString(description), "Blend one video to another over time");
  EXPECT_EQ(TakeTaskString(maker), "Tamberlin Inc.");
  // Through a VARIANT the string arrives as a real BSTR, so its length can be read with
  // SysStringLen.
  ASSERT_EQ(name.vt, VT_BSTR);
  EXPECT_EQ(platform::WideToUtf8(std::u16string_view(name.bstrVal, SysStringLen(name.bstrVal))),
            "CrossFade");
  ASSERT_EQ(full.vt, VT_BSTR);
  EXPECT_EQ(SysStringLen(full.bstrVal), 16u);  // "Video Cross Fade"
  // The callee chooses the type: the VARIANT was empty and comes back as VT_I4, the declared type
  // of the parameter.
  EXPECT_EQ(Invoke(PluginDispatch(), u"End", {ByRef(VT_VARIANT, &track)}).hr, S_OK);
  EXPECT_EQ(track.vt, VT_I4);
  EXPECT_EQ(track.lVal, 2);
  EXPECT_EQ(Invoke(PluginDispatch(), u"GetDuration", {ByRef(VT_VARIANT, &duration)}).hr, S_OK);
  EXPECT_EQ(duration.vt, VT_R8);
  EXPECT_EQ(duration.dblVal, 2.0);
  EXPECT_EQ(Invoke(InfoDispatch(), u"GetPluginIcon", {ByRef(VT_VARIANT, &icon)}).hr, S_OK);
  EXPECT_EQ(icon.vt, VT_UNKNOWN);
  EXPECT_NE(icon.punkVal, nullptr);
  // Frees the two strings and releases the icon's reference, which the VARIANT owns.
  for (VARIANT* v : {&name, &full, &track, &duration, &icon}) VariantClear(v);
  // The two direct strings were taken above, so an extra live block would be a task string lost
  // while it was converted to a BSTR.
  EXPECT_EQ(platform::TaskMemLiveBlocks(), blocks);

  VARIANT type;
  VariantInit(&type);
  const Call c = Invoke(InfoDispatch(), u"GetPluginType", {ByRef(VT_VARIANT, &type)});
  EXPECT_EQ(c.hr, DISP_E_TYPEMISMATCH);  // an identifier has no VARIANT form
  EXPECT_EQ(c.argErr, 0u);
}

TEST_F(DispatchTest, NamesAreFoundWithoutRegardToCase) {
  IDispatch* d = PluginDispatch();
  EXPECT_EQ(IdOf(d, u"processframe"), 3);
  EXPECT_EQ(IdOf(d, u"GETEFFECTENDOFFSET"), 8);
  EXPECT_EQ(IdOf(InfoDispatch(), u"makeDuplicateInstance"), 6);

  // The first name is the member and the rest are its parameters, looked up within that member.
  LPOLESTR names[] = {const_cast<LPOLESTR>(u"start"), const_cast<LPOLESTR>(u"TOTALFRAMES"),
                      const_cast<LPOLESTR>(u"nothing")};
  DISPID ids[3] = {};
  // One unknown name fails the whole call, yet the array is still filled: found names get their
  // numbers and the missing one gets DISPID_UNKNOWN.
  EXPECT_EQ(d->GetIDsOfNames(GUID_NULL, names, 3, 0, ids), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(ids[0], 2);
  EXPECT_EQ(ids[1], 1);  // parameters are numbered in declaration order
  EXPECT_EQ(ids[2], DISPID_UNKNOWN);

  LPOLESTR unknown[] = {const_cast<LPOLESTR>(u"Render")};
  // Starts at 0, which differs from DISPID_UNKNOWN (-1), so the check below proves a write even on
  // failure.
  DISPID id = 0;
  EXPECT_EQ(d->GetIDsOfNames(GUID_NULL, unknown, 1, 0, &id), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(id, DISPID_UNKNOWN);
}

// Standard coercion of in-parameters.
TEST_F(DispatchTest, InParametersAreCoerced) {
  IDispatch* d = PluginDispatch();
  // The blanks around the digits are deliberate: text to integer conversion has to skip them.
  BSTR sixty = SysAllocString(u" 60 ");
  VARIANT text;
  VariantInit(&text);
  text.vt = VT_BSTR;
  text.bstrVal = sixty;
  // Passed by reference and as a double, so the call must both follow the pointer and narrow the
  // value to a float.
  VARIANT seconds = R8(4.0);
  EXPECT_EQ(Invoke(d, u"Start", {ByRef(VT_R8, &seconds.dblVal), text}).hr, S_OK);
  // Invoke clears only its result, so the string is still the test's to free.
  SysFreeString(sixty);
  // The span arrived as 4 seconds: one second in is a quarter of the way.
  hostmedia::Frame a(2, 2), b(2, 2), out(2, 2);
  FillPattern(a, 1);
  FillPattern(b, 2);
  // Called directly, so the only coerced values involved are those given to Start. The frame
  // number is 0, so the weight 1.0 / 4.0 = 0.25 can only come from the time.
  ASSERT_EQ(plugin->ProcessFrame(U(&a), U(&b), nullptr, nullptr, U(&out), nullptr, 1.0f, 0), S_OK);
  std::vector<std::uint8_t> expected(out.bytes.size());
  crossfade::reference::BlendBytes(a.bytes.data(), b.bytes.data(), expected.data(),
                                   expected.size(), 0.25f);
  EXPECT_EQ(out.bytes, expected);
  // Halves go to the even neighbour, which is why a value below 60 and one above it both end
  // there. The integer 3 is also widened to the float span.
  EXPECT_EQ(Invoke(d, u"Start", {I4(3), R8(59.5)}).hr, S_OK);  // 59.5 rounds to 60
  EXPECT_EQ(Invoke(d, u"Start", {I4(3), R8(60.5)}).hr, S_OK);  // and 60.5 to 60
}

// One refused call: the member, its arguments in declaration order, and the status and argument
// index expected back.
struct BadCall {
  const char* what;
  const char16_t* name;
  // A function rather than a stored list, so that strings are allocated when the case runs and the
  // test can free them afterwards.
  std::vector<VARIANT> (*args)();
  HRESULT expected;
  UINT argErr;  // index in the reversed argument array; ~0u when not set
};

// Targets for by-reference arguments. They are globals because the table's lambdas capture nothing
// and the pointers must outlive them.
LONG g_long;
double g_double;
BSTR g_text;

// With n arguments, the one at declared position p has index n - 1 - p. For Start(1e300, 1) the
// first argument is at fault, so the index is 2 - 1 - 0 = 1.
const BadCall kBadCalls[] = {
    {"too few arguments", u"Start", [] { return std::vector<VARIANT>{R4(1)}; },
     DISP_E_BADPARAMCOUNT, ~0u},
    {"too many arguments", u"Init", [] { return std::vector<VARIANT>{I4(1)}; },
     DISP_E_BADPARAMCOUNT, ~0u},
    {"text that is no number", u"Start",
     [] {
       // The returned vector carries the string out, and the test's loop frees it with
       // VariantClear.
       VARIANT v;
       VariantInit(&v);
       v.vt = VT_BSTR;
       v.bstrVal = SysAllocString(u"abc");
       return std::vector<VARIANT>{R4(1), v};
     },
     DISP_E_TYPEMISMATCH, 0},
    {"integer out of range", u"Start", [] { return std::vector<VARIANT>{R4(1), R8(1e20)}; },
     DISP_E_OVERFLOW, 0},
    {"float out of range", u"Start", [] { return std::vector<VARIANT>{R8(1e300), I4(1)}; },
     DISP_E_OVERFLOW, 1},
    {"out-parameter by value", u"End", [] { return std::vector<VARIANT>{I4(0)}; },
     DISP_E_TYPEMISMATCH, 0},
    {"out-parameter of another type", u"GetDuration",
     [] { return std::vector<VARIANT>{ByRef(VT_I4, &g_long)}; }, DISP_E_TYPEMISMATCH, 0},
    {"number for an object", u"ProcessFrame",
     [] {
       // The number stands at position 1 of eight, so the expected index is 8 - 1 - 1 = 6. Null
       // objects are acceptable in the other places, as NullObjectsSkipTheirStep shows.
       return std::vector<VARIANT>{Unk(nullptr), I4(3),        Unk(nullptr), Unk(nullptr),
                                   Unk(nullptr), Unk(nullptr), R4(0),        I4(0)};
     },
     DISP_E_TYPEMISMATCH, 6},
    {"text for a double out-parameter", u"GetEffectBeginOffset",
     [] { return std::vector<VARIANT>{ByRef(VT_BSTR, &g_text)}; }, DISP_E_TYPEMISMATCH, 0},
    {"single for a double out-parameter", u"GetEffectEndOffset",
     [] { return std::vector<VARIANT>{ByRef(VT_R4, &g_double)}; }, DISP_E_TYPEMISMATCH, 0},
};

TEST_F(DispatchTest, BadArgumentsAreRefusedBeforeTheCall) {
  for (const auto& c : kBadCalls) {
    SCOPED_TRACE(c.what);
    std::vector<VARIANT> args = c.args();
    // Invoke works on a copy of the vector, so `args` still holds the original variants for the
    // clearing below.
    const Call r = Invoke(PluginDispatch(), c.name, args);
    EXPECT_EQ(r.hr, c.expected);
    // A wrong argument count concerns no single argument, so those rows have no index to compare.
    if (c.argErr != ~0u) {
      EXPECT_EQ(r.argErr, c.argErr);
    }
    // The caller owns its arguments (by-reference ones are left alone).
    for (VARIANT& v : args) VariantClear(&v);
  }
  // Nothing ran: the effect was never started.
  LONG track = 0;
  EXPECT_EQ(plugin->End(&track), S_OK);
}

TEST_F(DispatchTest, MembersAndFlagsThatAreNotCallable) {
  IDispatch* d = PluginDispatch();
  // An empty argument list shared by the calls below, so each one differs only in the id, flag or
  // identifier under test.
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  EXPECT_EQ(d->Invoke(99, GUID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr),
            DISP_E_MEMBERNOTFOUND);
  // The flag is at issue here, not the id: the calls below use 1 as a method.
  EXPECT_EQ(d->Invoke(1, GUID_NULL, 0, DISPATCH_PROPERTYPUT, &none, nullptr, nullptr, nullptr),
            DISP_E_MEMBERNOTFOUND);
  // The base interface's methods are not for late binding.
  EXPECT_EQ(d->Invoke(0x60000001, GUID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr),
            DISP_E_MEMBERNOTFOUND);
  DISPID named = 0;
  VARIANT arg = I4(1);
  // One argument and one name for it, which makes the argument a named one.
  DISPPARAMS withName{&arg, &named, 1, 1};
  EXPECT_EQ(d->Invoke(1, GUID_NULL, 0, DISPATCH_METHOD, &withName, nullptr, nullptr, nullptr),
            DISP_E_NONAMEDARGS);
  // The identifier parameter of Invoke is reserved and must be the null GUID.
  EXPECT_EQ(d->Invoke(1, IID_IUnknown, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr),
            DISP_E_UNKNOWNINTERFACE);
  EXPECT_EQ(d->Invoke(1, GUID_NULL, 0, DISPATCH_METHOD, nullptr, nullptr, nullptr, nullptr),
            E_INVALIDARG);
}

TEST_F(DispatchTest, TypeInformationOfEachInterface) {
  struct Row {
    const char* what;
    const IID* iid;
    HRESULT expected;
    // Includes the inherited methods: 3 of IUnknown and 4 of IDispatch. The effect interface adds
    // 8 for 15, the information interface 6 for 13, and the cross fade's own interface none for 7.
    WORD funcs;
  };
  const Row rows[] = {
      {"effect interface", &IID_IDRVideoEffectPlugin, S_OK, 15},
      {"information interface", &IID_IDRPluginInfo, S_OK, 13},
      {"own interface", &IID_IVideoCrossFade, S_OK, 7},
      // The module's library does not describe the effect entry interface,
      // and the host's library, which describes the plug-in entry, is not
      // registered here.
      {"effect entry", &IID_IEffectEntry, TYPE_E_ELEMENTNOTFOUND, 0},
      {"plug-in entry", &IID_IPluginEntry, TYPE_E_LIBNOTREGISTERED, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    ComPtr<IDispatch> d;
    // Storing the result as IDispatch relies on each listed interface deriving from it.
    ASSERT_EQ(plugin->QueryInterface(*row.iid, d.PutVoid()), S_OK);
    UINT count = 0;
    EXPECT_EQ(d->GetTypeInfoCount(&count), S_OK);
    // The count is 1 even for the rows whose type information then cannot be obtained.
    EXPECT_EQ(count, 1u);
    ComPtr<ITypeInfo> ti;
    EXPECT_EQ(d->GetTypeInfo(0, 0, ti.Put()), row.expected);
    // Name look-up and Invoke both depend on the type information, so they must report the same
    // error as GetTypeInfo.
    if (FAILED(row.expected)) {
      EXPECT_FALSE(ti);
      LPOLESTR names[] = {const_cast<LPOLESTR>(u"GetIcon")};
      DISPID id = 0;
      EXPECT_EQ(d->GetIDsOfNames(GUID_NULL, names, 1, 0, &id), row.expected);
      DISPPARAMS none{nullptr, nullptr, 0, 0};
      EXPECT_EQ(d->Invoke(1, GUID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr),
                row.expected);
      continue;
    }
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(ti->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr->guid, *row.iid);
    EXPECT_EQ(attr->cFuncs, row.funcs);
    EXPECT_TRUE(attr->wTypeFlags & TYPEFLAG_FDUAL);
    // The attributes belong to the type information and must be handed back to it, so all reads of
    // them come first.
    ti->ReleaseTypeAttr(attr);
  }
}

TEST_F(DispatchTest, GenericClassFailuresComeBackAsExceptions) {
  auto generic = Create<IDRVideoEffectPlugin>(CLSID_DRVideoEffectPlugin, IID_IDRVideoEffectPlugin);
  ASSERT_TRUE(generic);
  const Call c = Invoke(generic.Get(), u"Init", {});
  EXPECT_EQ(c.hr, DISP_E_EXCEPTION);
  // Invoke itself reports only that the method failed; the method's own status travels in scode.
  EXPECT_EQ(c.excep.scode, E_NOTIMPL);
  double d = 7.0;
  EXPECT_EQ(Invoke(generic.Get(), u"GetDuration", {ByRef(VT_R8, &d)}).hr, S_OK);
  // The getter succeeds without writing, so the caller's value survives the trip through Invoke.
  EXPECT_EQ(d, 7.0);
}

}  // namespace
}  // namespace dravik::testing

namespace dravik::testing {
namespace {

// With the host's type library registered, the plug-in entry's dispatch
// part works from that library's description of it.
TEST_F(DispatchTest, PluginEntryDispatchUsesTheHostLibraryOnceRegistered) {
  // Lies in the test's temporary directory, which TearDown removes.
  const auto path = m_dir / "host.tlb";
  {
    // The inner block closes the stream, so the text is on disk before LoadTypeLib reads it.
    std::ofstream out(path);
    out << "[object, uuid(4DB896FA-098C-11D4-831C-00C04FA149F1), dual, oleautomation]\n"
           "interface IHostPluginEntry : IDispatch {\n"
           "  [id(1)] HRESULT GetInfoInterfaceId([out] GUID* iid);\n"
           "  [id(2)] HRESULT GetIcon([out] IUnknown** icon);\n"
           "  [id(3)] HRESULT ShowProperties();\n"
           "};\n"
           "[uuid(4DB896ED-098C-11D4-831C-00C04FA149F1), version(1.0)]\n"
           "library HostLib { importlib(\"stdole2.tlb\"); interface IHostPluginEntry; };\n";
  }
  ComPtr<ITypeLib> lib;
  ASSERT_EQ(LoadTypeLib(platform::Utf8ToWide(path.string()).c_str(), lib.Put()), S_OK);
  // Written to the registry file the fixture set up for this test, so it does not reach the user's
  // own.
  ASSERT_EQ(RegisterTypeLib(lib.Get(), platform::Utf8ToWide(path.string()).c_str(), nullptr), S_OK);

  ComPtr<IPluginEntry> entry;
  ASSERT_EQ(plugin.As(IID_IPluginEntry, &entry), S_OK);
  GUID iid = GUID_NULL;
  // The name resolves through the description registered above; before that, the same interface
  // answers TYPE_E_LIBNOTREGISTERED, as TypeInformationOfEachInterface shows.
  EXPECT_EQ(Invoke(entry.Get(), u"getinfointerfaceid", {Record(&iid)}).hr, S_OK);
  EXPECT_EQ(iid, IID_IDRPluginInfo);
  IUnknown* icon = nullptr;
  EXPECT_EQ(Invoke(entry.Get(), u"GetIcon", {ByRef(VT_UNKNOWN, &icon)}).hr, S_OK);
  ASSERT_NE(icon, nullptr);
  IUnknown* direct = nullptr;
  EXPECT_EQ(info->GetPluginIcon(&direct), S_OK);
  EXPECT_EQ(icon, direct);  // the one picture of the object
  // Each call handed out its own reference, so the one picture is released twice.
  icon->Release();
  direct->Release();
  EXPECT_EQ(Invoke(entry.Get(), u"ShowProperties", {}).hr, S_OK);

  EXPECT_EQ(UnRegisterTypeLib(LIBID_HostLibrary, 1, 0, LOCALE_NEUTRAL, platform::NativeSysKind()), S_OK);
  ComPtr<ITypeInfo> gone;
  // The entry already worked from the library, yet fails again once it is unregistered, so earlier
  // success must not keep the description in use.
  EXPECT_EQ(entry->GetTypeInfo(0, 0, gone.Put()), TYPE_E_LIBNOTREGISTERED);
}

}  // namespace
}  // namespace dravik::testing
