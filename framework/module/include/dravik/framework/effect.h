// The effect object base: the interface table every effect answers, the
// timing state and shared operations, and the information block.
#pragma once

#include <string_view>

#include "dravik/contract/description.h"
#include "dravik/framework/media.h"
#include "dravik/framework/dispatch.h"
#include "dravik/contract/interfaces.h"
#include "dravik/framework/object.h"

namespace dravik {

// IPluginEntry and IEffectEntry both have a GetIcon; these parts keep the
// two slots apart so an effect can answer them differently.
class PluginEntryPart
    : public DispatchImpl<IPluginEntry, TypeInfoSource::Host> {
 public:
  HRESULT STDMETHODCALLTYPE GetInfoInterfaceId(IID* iid) override;
  HRESULT STDMETHODCALLTYPE GetIcon(IUnknown** icon) override { return PluginEntryIcon(icon); }
  HRESULT STDMETHODCALLTYPE ShowProperties() override { return PluginEntryProperties(); }

 protected:
  virtual HRESULT PluginEntryIcon(IUnknown** icon) = 0;
  virtual HRESULT PluginEntryProperties() = 0;
};

class EffectEntryPart : public DispatchImpl<IEffectEntry> {
 public:
  HRESULT STDMETHODCALLTYPE GetIcon(IUnknown** icon) override { return EffectEntryIcon(icon); }
  HRESULT STDMETHODCALLTYPE GetEffectInterfaceId(IID* iid) override;
  HRESULT STDMETHODCALLTYPE Reserved3(void*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Reserved4(void*) override { return S_OK; }

 protected:
  virtual HRESULT EffectEntryIcon(IUnknown** icon) = 0;
};

// Makes a picture from a bitmap resource of the current resource module
// straight into `*picture`: 0xB1000003 when the bitmap cannot be loaded or
// the picture cannot be made, 0xB1000001 when no picture resulted.
HRESULT MakeIconPicture(unsigned bitmapId, IPicture** picture);

class EffectBase : public ObjectRoot<ModuleLock>,
                   public PluginEntryPart,
                   public EffectEntryPart,
                   public DispatchImpl<IDRVideoEffectPlugin>,
                   public DispatchImpl<IDRPluginInfo> {
 public:
  // The class's description gives its identity, its offsets and the
  // buffers of its steps; it outlives every object.
  explicit EffectBase(const description::Effect& described);
  ~EffectBase() override;

  // IDRVideoEffectPlugin: the shared operations.
  HRESULT STDMETHODCALLTYPE Init() override;
  HRESULT STDMETHODCALLTYPE Start(float totalTime, LONG totalFrames) override;
  HRESULT STDMETHODCALLTYPE End(LONG* currentVideoTrack) override;
  HRESULT STDMETHODCALLTYPE Shutdown() override;
  HRESULT STDMETHODCALLTYPE GetDuration(double* duration) override;
  HRESULT STDMETHODCALLTYPE GetEffectBeginOffset(double* offset) override;
  HRESULT STDMETHODCALLTYPE GetEffectEndOffset(double* offset) override;
  // ProcessFrame selects the resource context and calls Process.
  HRESULT STDMETHODCALLTYPE ProcessFrame(IUnknown* videoA, IUnknown* videoB, IUnknown* audioA,
                                         IUnknown* audioB, IUnknown* outVideo,
                                         IUnknown* outAudio, float curTime,
                                         LONG curFrame) override;

  // IDRPluginInfo.
  HRESULT STDMETHODCALLTYPE GetPluginInfo(BSTR* shortName, BSTR* fullName, BSTR* description,
                                          BSTR* companyName, GUID* companyID,
                                          GUID* productID) override;
  HRESULT STDMETHODCALLTYPE GetPluginVersion(LONG* major, LONG* minor, LONG* build) override;
  HRESULT STDMETHODCALLTYPE GetPluginType(GUID* type) override;
  HRESULT STDMETHODCALLTYPE DoPluginProperties() override;
  HRESULT STDMETHODCALLTYPE GetPluginIcon(IUnknown** icon) override;
  HRESULT STDMETHODCALLTYPE MakeDuplicateInstance(IUnknown** object) override;

  // Timing state.
  double m_duration = 2.0;
  // Zero until the first Start, so that a frame before it is defined.
  float m_totalTime = 0.0f;
  LONG m_totalFrames = 0;

 protected:
  // The effect's frame, with the module's resources selected: its steps
  // through RunSteps (framework/media.h) on the buffers its description
  // names.
  virtual HRESULT Process(const FrameObjects& objects, float curTime) = 0;
  // The effect's properties dialog, with the module's resources selected;
  // effects without one keep this no-op.
  virtual void RunProperties() {}

  HRESULT PluginEntryIcon(IUnknown** icon) override { return GetPluginIcon(icon); }
  HRESULT PluginEntryProperties() override { return DoPluginProperties(); }
  HRESULT EffectEntryIcon(IUnknown** icon) override { return GetPluginIcon(icon); }

  const description::Effect& m_described;

 private:
  // Information block: the texts and identifiers are the description's
  // (m_described); the picture is made on the first icon request and kept
  // until the object goes.
  IPicture* m_icon = nullptr;
};

// An effect class T with its own dual interface Own, on Base (EffectBase or
// a family's shared class, whose constructors it takes). Its interface
// table: IPluginEntry (the identity), IEffectEntry, IDRVideoEffectPlugin,
// IDRPluginInfo, Own, and IDispatch answered by Own.
template <class T, class Own, class Base = EffectBase>
class EffectClass : public Base, public DispatchImpl<Own> {
 public:
  using Interfaces = InterfaceTable<T, IPluginEntry, IEffectEntry, IDRVideoEffectPlugin,
                                    IDRPluginInfo, Own, Via<IDispatch, Own>>;

 protected:
  using Base::Base;
};

}  // namespace dravik
