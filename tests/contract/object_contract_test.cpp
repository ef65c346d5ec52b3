// What every effect object answers the host before any frame: its
// interface table, identity, the shared operations and its timing, each
// family as its row gives it.
#include <gtest/gtest.h>

#include "dravik/framework/effect.h"
#include "families.h"
#include "frame_call.h"

namespace dravik::testing {
namespace {

class EffectObject : public ::testing::TestWithParam<const Family*> {
 protected:
  const Family& Row() const { return *GetParam(); }
};

std::vector<const Family*> AllRows() {
  std::vector<const Family*> out;
  for (const Family& f : Families()) out.push_back(&f);
  return out;
}

TEST_P(EffectObject, AnswersItsInterfaceTable) {
  Effect fx = MakeEffect(Row());
  auto query = [&](const IID& iid) {
    void* p = nullptr;
    const HRESULT hr = fx.plugin->QueryInterface(iid, &p);
    if (SUCCEEDED(hr)) static_cast<IUnknown*>(p)->Release();
    return std::make_pair(hr, p);
  };
  for (const IID* iid : {&IID_IUnknown, &IID_IPluginEntry, &IID_IEffectEntry, &IID_IDRVideoEffectPlugin,
                         &IID_IDRPluginInfo, Row().own, &IID_IDispatch}) {
    EXPECT_EQ(query(*iid).first, S_OK);
  }
  // The entry interface is the identity; IDispatch is the class's own.
  EXPECT_EQ(query(IID_IUnknown).second, query(IID_IPluginEntry).second);
  EXPECT_EQ(query(IID_IDispatch).second, query(*Row().own).second);
  EXPECT_EQ(query(IID_IDRVideoEffectPlugin).second, static_cast<void*>(fx.plugin.Get()));
  for (const Family& other : Families()) {
    if (*other.own == *Row().own) continue;
    EXPECT_EQ(query(*other.own).first, E_NOINTERFACE) << "answers the interface of " << other.name;
  }
}

TEST_P(EffectObject, NamesItselfAndItsType) {
  Effect fx = MakeEffect(Row());
  GUID type{};
  ASSERT_EQ(fx.info->GetPluginType(&type), S_OK);
  EXPECT_EQ(type, *Row().type);
  BSTR s = nullptr, f = nullptr, d = nullptr, co = nullptr;
  GUID company{}, product{};
  ASSERT_EQ(fx.info->GetPluginInfo(&s, &f, &d, &co, &company, &product), S_OK);
  EXPECT_EQ(TakeTaskString(s), Row().shortName);
  EXPECT_EQ(TakeTaskString(f), Row().fullName);
  EXPECT_EQ(TakeTaskString(d), Row().description);
  EXPECT_EQ(TakeTaskString(co), "Tamberlin Inc.");
  EXPECT_EQ(company, CompanyIdTamberlin);
  EXPECT_EQ(product, ProductIdDravik);
}

TEST_P(EffectObject, SharedOperations) {
  Effect fx = MakeEffect(Row());
  EXPECT_EQ(fx.plugin->Init(), S_OK);
  EXPECT_EQ(fx.plugin->Shutdown(), S_OK);
  LONG track = 0;
  EXPECT_EQ(fx.plugin->End(nullptr), S_OK);
  EXPECT_EQ(fx.plugin->End(&track), S_OK);
  EXPECT_EQ(track, 2);
  // Each Start replaces the span.
  auto* object = static_cast<EffectBase*>(fx.plugin.Get());
  EXPECT_EQ(fx.plugin->Start(4.0f, 120), S_OK);
  EXPECT_EQ(fx.plugin->Start(2.5f, 75), S_OK);
  EXPECT_EQ(object->m_totalTime, 2.5f);
  EXPECT_EQ(object->m_totalFrames, 75);
  // With nobody at the dialog it ends as cancelled: no failure, and the
  // object keeps its length.
  EXPECT_EQ(fx.info->DoPluginProperties(), S_OK);
  EXPECT_EQ(fx.Duration(), Row().duration);
}

double Expected(Offset rule, double length) {
  switch (rule) {
    case Offset::Zero: return 0.0;
    case Offset::MinusLength: return -length;
    case Offset::Unwritten: return 99.0;  // what the harness's variable held
  }
  return 0.0;
}

TEST_P(EffectObject, DurationAndOffsetsFollowItsLength) {
  Effect fx = MakeEffect(Row());
  EXPECT_EQ(fx.Duration(), Row().duration);
  EXPECT_EQ(fx.BeginOffset(), Expected(Row().begin, Row().duration));
  EXPECT_EQ(fx.EndOffset(), Expected(Row().end, Row().duration));
  if (!Row().setLength) return;  // nothing changes this family's length
  Row().setLength(fx.plugin.Get(), 3.5);
  EXPECT_EQ(fx.BeginOffset(), Expected(Row().begin, 3.5));
  EXPECT_EQ(fx.EndOffset(), Expected(Row().end, 3.5));
}

INSTANTIATE_TEST_SUITE_P(Families, EffectObject, ::testing::ValuesIn(AllRows()),
                         [](const ::testing::TestParamInfo<const Family*>& i) { return i.param->name; });

}  // namespace
}  // namespace dravik::testing
