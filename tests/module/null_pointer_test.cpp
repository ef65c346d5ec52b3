// Null out pointers on every query of every class of the loaded module: a
// status instead of a write through null, the caller's other variables
// untouched, and nothing made that the caller could not release.
#include "module_fixture.h"

namespace dravik::testing {
namespace {

// The interface is not answered by the class.
constexpr HRESULT kAbsent = MakeHr(0xFFFFFFFFu);

struct NullRow {
  const char* name;
  const CLSID* clsid;
  HRESULT version;    // GetPluginVersion, one or all three pointers null
  HRESULT type;       // GetPluginType
  HRESULT duplicate;  // MakeDuplicateInstance
  HRESULT begin;      // GetEffectBeginOffset
  HRESULT end;        // GetEffectEndOffset
  HRESULT infoId;     // IPluginEntry::GetInfoInterfaceId
  HRESULT effectId;   // IEffectEntry::GetEffectInterfaceId
};

// The generic classes write nothing, so they answer as they always do; an
// offset the class leaves unwritten needs no pointer.
const NullRow kNullRows[] = {
    {"DRPluginInfo", &CLSID_DRPluginInfo, E_NOTIMPL, S_OK, S_OK, kAbsent, kAbsent, kAbsent, kAbsent},
    {"VideoCrossFade", &CLSID_VideoCrossFade, E_POINTER, E_POINTER, E_POINTER, E_POINTER, E_POINTER,
     E_POINTER, E_POINTER},
    {"VideoFadeIn", &CLSID_VideoFadeIn, E_POINTER, E_POINTER, E_POINTER, E_POINTER, E_POINTER,
     E_POINTER, E_POINTER},
    {"VideoWatermark", &CLSID_VideoWatermark, E_POINTER, E_POINTER, E_POINTER, E_POINTER, E_POINTER,
     E_POINTER, E_POINTER},
    {"VideoFadeOut", &CLSID_VideoFadeOut, E_POINTER, E_POINTER, E_POINTER, E_POINTER, E_POINTER,
     E_POINTER, E_POINTER},
    {"VideoOverlay", &CLSID_VideoOverlay, E_POINTER, E_POINTER, E_POINTER, E_POINTER, S_OK,
     E_POINTER, E_POINTER},
    {"VideoChromaKey", &CLSID_VideoChromaKey, E_POINTER, E_POINTER, E_POINTER, E_POINTER, S_OK,
     E_POINTER, E_POINTER},
    {"VideoWipe", &CLSID_VideoWipe, E_POINTER, E_POINTER, E_POINTER, E_POINTER, E_POINTER,
     E_POINTER, E_POINTER},
    {"DRVideoEffectPlugin", &CLSID_DRVideoEffectPlugin, kAbsent, kAbsent, kAbsent, S_OK, S_OK, kAbsent,
     kAbsent},
};

template <class I>
ComPtr<I> Query(IUnknown* object, REFIID iid, bool expected) {
  ComPtr<I> out;
  EXPECT_EQ(object->QueryInterface(iid, out.PutVoid()), expected ? S_OK : E_NOINTERFACE);
  return out;
}

TEST_F(ModuleTest, NullOutPointersAnswerAStatusAndMakeNothing) {
  // Registered, so that a duplicate could be made if the call went ahead.
  ASSERT_EQ(m_module.registerServer(), S_OK);
  for (const NullRow& row : kNullRows) {
    SCOPED_TRACE(row.name);
    ComPtr<IUnknown> object = Create<IUnknown>(*row.clsid, IID_IUnknown);
    ASSERT_TRUE(object);

    if (auto info = Query<IDRPluginInfo>(object.Get(), IID_IDRPluginInfo, row.version != kAbsent)) {
      LONG major = 7, minor = 7, build = 7;
      EXPECT_EQ(info->GetPluginVersion(nullptr, nullptr, nullptr), row.version);
      EXPECT_EQ(info->GetPluginVersion(nullptr, &minor, &build), row.version);
      EXPECT_EQ(info->GetPluginVersion(&major, nullptr, &build), row.version);
      EXPECT_EQ(info->GetPluginVersion(&major, &minor, nullptr), row.version);
      EXPECT_EQ(major + minor + build, 21) << "a version number was written although the call failed";
      EXPECT_EQ(info->GetPluginType(nullptr), row.type);
      EXPECT_EQ(info->MakeDuplicateInstance(nullptr), row.duplicate);
    }
    if (auto plugin = Query<IDRVideoEffectPlugin>(object.Get(), IID_IDRVideoEffectPlugin,
                                                  row.begin != kAbsent)) {
      EXPECT_EQ(plugin->GetEffectBeginOffset(nullptr), row.begin);
      EXPECT_EQ(plugin->GetEffectEndOffset(nullptr), row.end);
    }
    if (auto entry = Query<IPluginEntry>(object.Get(), IID_IPluginEntry, row.infoId != kAbsent)) {
      EXPECT_EQ(entry->GetInfoInterfaceId(nullptr), row.infoId);
    }
    if (auto entry = Query<IEffectEntry>(object.Get(), IID_IEffectEntry, row.effectId != kAbsent)) {
      EXPECT_EQ(entry->GetEffectInterfaceId(nullptr), row.effectId);
    }
    object.Reset();
    // An object made for a null pointer would still hold the module.
    EXPECT_EQ(m_module.canUnloadNow(), S_OK);
  }
}

}  // namespace
}  // namespace dravik::testing
