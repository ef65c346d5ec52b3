// Late-bound calls whose parameter block is malformed, whose arguments no
// coercion can turn into the declared types, or that leave out the optional
// pointers of Invoke: refused with the status the dispatch contract gives,
// before the method runs.
#include <vector>

#include "late_binding.h"
#include "support/effect_harness.h"

namespace dravik::testing {
namespace {

class DispatchArgsTest : public CrossFadeLateBindingTest {
 protected:
  // Before any Start the cross fade's progress is not a number and every
  // byte comes out 0; after one of 2 s, a second in, they are half blends.
  bool EverStarted() {
    hostmedia::Frame a(2, 1), b(2, 1), out(2, 1);
    Fill(a, 100);
    Fill(b, 200);
    EXPECT_EQ(plugin->ProcessFrame(U(&a), U(&b), nullptr, nullptr, U(&out), nullptr, 1.0f, 0), S_OK);
    return out.bytes[0] != 0;
  }
};

constexpr UINT kUnset = 12345;

struct ArgsRow {
  const char* what;
  // Arguments last first, as Invoke takes them, and the parameter block's
  // own counts and named-argument array.
  std::vector<VARIANT> args;
  bool noArgArray;
  UINT cArgs;
  UINT cNamed;
  bool namesArray;
  HRESULT expected;
  UINT argErr;  // kUnset: left alone
};

// Only one level of reference is followed.
LONG g_thirty = 30;
VARIANT g_number = ByRef(VT_I4, &g_thirty);
VARIANT g_inner = ByRef(VT_VARIANT, &g_number);

TEST_F(DispatchArgsTest, MalformedCallsAreRefusedBeforeTheMethodRuns) {
  // Start(totalTime as VT_R4, totalFrames as VT_I4); index 0 is totalFrames.
  const ArgsRow rows[] = {
      {"argument count without the argument array", {}, true, 2, 0, false, E_INVALIDARG, kUnset},
      {"named-argument count without the names array", {I4(30), R4(2)}, false, 2, 1, false,
       E_INVALIDARG, kUnset},
      {"more named arguments than arguments", {I4(30), R4(2)}, false, 2, 3, true, E_INVALIDARG, kUnset},
      {"no arguments for two parameters", {}, true, 0, 0, false, DISP_E_BADPARAMCOUNT, kUnset},
      {"a count far past the one argument given", {I4(30)}, false, 1000, 0, false, DISP_E_BADPARAMCOUNT,
       kUnset},
      {"the omitted-argument marker", {Error(DISP_E_PARAMNOTFOUND), R4(2)}, false, 2, 0, false,
       DISP_E_PARAMNOTOPTIONAL, 0},
      {"the omitted-argument marker first", {I4(30), Error(DISP_E_PARAMNOTFOUND)}, false, 2, 0, false,
       DISP_E_PARAMNOTOPTIONAL, 1},
      {"an error code for a number", {Error(E_FAIL), R4(2)}, false, 2, 0, false, DISP_E_TYPEMISMATCH, 0},
      {"null for a number", {Of(VT_NULL), R4(2)}, false, 2, 0, false, DISP_E_TYPEMISMATCH, 0},
      {"an array for a number", {Of(static_cast<VARTYPE>(VT_ARRAY | VT_I4)), R4(2)}, false, 2, 0, false,
       DISP_E_TYPEMISMATCH, 0},
      {"an object for a float", {I4(30), Of(VT_DISPATCH)}, false, 2, 0, false, DISP_E_TYPEMISMATCH, 1},
      {"a null reference for a number", {ByRef(VT_I4, nullptr), R4(2)}, false, 2, 0, false,
       DISP_E_TYPEMISMATCH, 0},
      {"a null reference to a variant", {ByRef(VT_VARIANT, nullptr), R4(2)}, false, 2, 0, false,
       DISP_E_TYPEMISMATCH, 0},
      {"a reference to a reference to a variant", {ByRef(VT_VARIANT, &g_inner), R4(2)}, false, 2, 0, false,
       DISP_E_TYPEMISMATCH, 0},
      {"a type that does not exist", {Of(0x7F), R4(2)}, false, 2, 0, false, DISP_E_TYPEMISMATCH, 0},
  };
  IDispatch* d = plugin.Get();
  const DISPID start = IdOf(d, u"Start");
  for (const ArgsRow& row : rows) {
    SCOPED_TRACE(row.what);
    std::vector<VARIANT> args = row.args;
    std::vector<DISPID> names(3, DISPID_UNKNOWN);
    DISPPARAMS params{row.noArgArray ? nullptr : args.data(), row.namesArray ? names.data() : nullptr,
                      row.cArgs, row.cNamed};
    UINT argErr = kUnset;
    EXCEPINFO excep{};
    VARIANT result = I4(77);
    EXPECT_EQ(d->Invoke(start, GUID_NULL, 0, DISPATCH_METHOD, &params, &result, &excep, &argErr),
              row.expected);
    EXPECT_EQ(argErr, row.argErr);
    EXPECT_EQ(excep.scode, S_OK);
    // A refused call leaves the result as the caller gave it.
    EXPECT_EQ(result.vt, VT_I4);
    // Nor do Invoke's optional pointers change the answer.
    EXPECT_EQ(d->Invoke(start, GUID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr),
              row.expected);
  }
  EXPECT_FALSE(EverStarted());
}

// Invoke's result, exception and argument-error pointers are optional: a
// call succeeds or fails the same without them.
TEST_F(DispatchArgsTest, OptionalPointersOfInvoke) {
  IDispatch* d = plugin.Get();
  std::vector<VARIANT> args = {I4(60), R4(2)};
  DISPPARAMS params{args.data(), nullptr, 2, 0};
  EXPECT_EQ(d->Invoke(IdOf(d, u"Start"), GUID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr,
                      nullptr),
            S_OK);
  EXPECT_TRUE(EverStarted());
  // No method has a return value: the result comes back empty.
  VARIANT result = I4(77);
  EXPECT_EQ(d->Invoke(IdOf(d, u"Start"), GUID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr,
                      nullptr),
            S_OK);
  EXPECT_EQ(result.vt, VT_EMPTY);

  // A failing method without an exception record to fill.
  auto generic = Create<IDRVideoEffectPlugin>(CLSID_DRVideoEffectPlugin, IID_IDRVideoEffectPlugin);
  ASSERT_TRUE(generic);
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  EXPECT_EQ(generic->Invoke(IdOf(generic.Get(), u"Init"), GUID_NULL, 0, DISPATCH_METHOD, &none, nullptr,
                            nullptr, nullptr),
            DISP_E_EXCEPTION);
}

// By-reference out-arguments whose reference is null reach the method as a
// null pointer, which it answers; the answer comes back as an exception.
TEST_F(DispatchArgsTest, NullReferencesForOutParameters) {
  struct Row {
    const char* what;
    IDispatch* target;
    const char16_t* name;
    std::vector<VARIANT> args;  // last first
    HRESULT scode;              // in EXCEPINFO; S_OK: the call succeeds
  };
  LONG n = 7;
  VARIANT guid = Of(static_cast<VARTYPE>(VT_BYREF | VT_RECORD));
  guid.pvRecord = nullptr;
  const Row rows[] = {
      {"GetDuration", plugin.Get(), u"GetDuration", {ByRef(VT_R8, nullptr)}, E_POINTER},
      {"GetEffectBeginOffset", plugin.Get(), u"GetEffectBeginOffset", {ByRef(VT_R8, nullptr)}, E_POINTER},
      {"End without a track", plugin.Get(), u"End", {ByRef(VT_I4, nullptr)}, S_OK},
      {"GetPluginVersion, build null", info.Get(), u"GetPluginVersion",
       {ByRef(VT_I4, nullptr), ByRef(VT_I4, &n), ByRef(VT_I4, &n)}, E_POINTER},
      {"GetPluginType", info.Get(), u"GetPluginType", {guid}, E_POINTER},
      {"MakeDuplicateInstance", info.Get(), u"MakeDuplicateInstance", {ByRef(VT_UNKNOWN, nullptr)},
       E_POINTER},
      // The icon is made and kept by the object; nobody asked for a copy.
      {"GetPluginIcon", info.Get(), u"GetPluginIcon", {ByRef(VT_UNKNOWN, nullptr)}, S_OK},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::vector<VARIANT> args = row.args;
    DISPPARAMS params{args.data(), nullptr, static_cast<UINT>(args.size()), 0};
    EXCEPINFO excep{};
    const HRESULT hr = row.target->Invoke(IdOf(row.target, row.name), GUID_NULL, 0, DISPATCH_METHOD,
                                          &params, nullptr, &excep, nullptr);
    if (row.scode == S_OK) {
      EXPECT_EQ(hr, S_OK);
    } else {
      EXPECT_EQ(hr, DISP_E_EXCEPTION);
      EXPECT_EQ(excep.scode, row.scode);
    }
  }
  EXPECT_EQ(n, 7);
}

}  // namespace
}  // namespace dravik::testing
