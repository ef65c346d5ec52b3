// The effect, information, entry and host media interfaces with their
// identifiers. Slot order is part of the binary contract.
#pragma once

#include "dravik/platform/object.h"

namespace dravik {

// {22A0ABBE-EE91-11D3-831C-00C04FA149F1}
inline constexpr IID IID_IDRVideoEffectPlugin = {0x22A0ABBE, 0xEE91, 0x11D3, {0x83, 0x1C, 0x00, 0xC0, 0x4F, 0xA1, 0x49, 0xF1}};
// {22A0ABC0-EE91-11D3-831C-00C04FA149F1}
inline constexpr IID IID_IDRPluginInfo = {0x22A0ABC0, 0xEE91, 0x11D3, {0x83, 0x1C, 0x00, 0xC0, 0x4F, 0xA1, 0x49, 0xF1}};
// {7003F721-1769-11D4-831C-00C04FA149F1}
inline constexpr IID IID_IPluginEntry = {0x7003F721, 0x1769, 0x11D4, {0x83, 0x1C, 0x00, 0xC0, 0x4F, 0xA1, 0x49, 0xF1}};
// {5D46BF62-1051-11D4-831C-00C04FA149F1}
inline constexpr IID IID_IEffectEntry = {0x5D46BF62, 0x1051, 0x11D4, {0x83, 0x1C, 0x00, 0xC0, 0x4F, 0xA1, 0x49, 0xF1}};
// {60CC4875-0AD8-11D4-831C-00C04FA149F1}
inline constexpr IID IID_HostSampleBuffer = {0x60CC4875, 0x0AD8, 0x11D4, {0x83, 0x1C, 0x00, 0xC0, 0x4F, 0xA1, 0x49, 0xF1}};
// {60CC4877-0AD8-11D4-831C-00C04FA149F1}
inline constexpr IID IID_HostVideoFormat = {0x60CC4877, 0x0AD8, 0x11D4, {0x83, 0x1C, 0x00, 0xC0, 0x4F, 0xA1, 0x49, 0xF1}};

// The host's type library, which describes IPluginEntry.
// {4DB896ED-098C-11D4-831C-00C04FA149F1}
inline constexpr GUID LIBID_HostLibrary = {0x4DB896ED, 0x098C, 0x11D4, {0x83, 0x1C, 0x00, 0xC0, 0x4F, 0xA1, 0x49, 0xF1}};
// {4DB896FA-098C-11D4-831C-00C04FA149F1}
inline constexpr GUID IID_HostPluginEntryTypeInfo = {0x4DB896FA, 0x098C, 0x11D4, {0x83, 0x1C, 0x00, 0xC0, 0x4F, 0xA1, 0x49, 0xF1}};

// Own empty dual interfaces of the seven effects.
// {60CC4873-0AD8-11D4-831C-00C04FA149F1}
inline constexpr IID IID_IVideoCrossFade = {0x60CC4873, 0x0AD8, 0x11D4, {0x83, 0x1C, 0x00, 0xC0, 0x4F, 0xA1, 0x49, 0xF1}};
// {2A3EF402-0E23-11D4-831C-00C04FA149F1}
inline constexpr IID IID_IVideoFadeIn = {0x2A3EF402, 0x0E23, 0x11D4, {0x83, 0x1C, 0x00, 0xC0, 0x4F, 0xA1, 0x49, 0xF1}};
// {57C8A6A2-2B51-11D4-AEA7-0050DAC36128}
inline constexpr IID IID_IVideoWatermark = {0x57C8A6A2, 0x2B51, 0x11D4, {0xAE, 0xA7, 0x00, 0x50, 0xDA, 0xC3, 0x61, 0x28}};
// {2A3EF404-0E23-11D4-831C-00C04FA149F1}
inline constexpr IID IID_IVideoFadeOut = {0x2A3EF404, 0x0E23, 0x11D4, {0x83, 0x1C, 0x00, 0xC0, 0x4F, 0xA1, 0x49, 0xF1}};
// {2A3EF40D-0E23-11D4-831C-00C04FA149F1}
inline constexpr IID IID_IVideoOverlay = {0x2A3EF40D, 0x0E23, 0x11D4, {0x83, 0x1C, 0x00, 0xC0, 0x4F, 0xA1, 0x49, 0xF1}};
// {C296BF42-0ED1-11D4-831C-00C04FA149F1}
inline constexpr IID IID_IVideoChromaKey = {0xC296BF42, 0x0ED1, 0x11D4, {0x83, 0x1C, 0x00, 0xC0, 0x4F, 0xA1, 0x49, 0xF1}};
// {C296BF45-0ED1-11D4-831C-00C04FA149F1}
inline constexpr IID IID_IVideoWipe = {0xC296BF45, 0x0ED1, 0x11D4, {0x83, 0x1C, 0x00, 0xC0, 0x4F, 0xA1, 0x49, 0xF1}};

// Class identifiers, in the order of the class table.
// {22A0ABC1-EE91-11D3-831C-00C04FA149F1}
inline constexpr CLSID CLSID_DRPluginInfo = {0x22A0ABC1, 0xEE91, 0x11D3, {0x83, 0x1C, 0x00, 0xC0, 0x4F, 0xA1, 0x49, 0xF1}};
// {60CC4874-0AD8-11D4-831C-00C04FA149F1}
inline constexpr CLSID CLSID_VideoCrossFade = {0x60CC4874, 0x0AD8, 0x11D4, {0x83, 0x1C, 0x00, 0xC0, 0x4F, 0xA1, 0x49, 0xF1}};
// {2A3EF403-0E23-11D4-831C-00C04FA149F1}
inline constexpr CLSID CLSID_VideoFadeIn = {0x2A3EF403, 0x0E23, 0x11D4, {0x83, 0x1C, 0x00, 0xC0, 0x4F, 0xA1, 0x49, 0xF1}};
// {57C8A6A3-2B51-11D4-AEA7-0050DAC36128}
inline constexpr CLSID CLSID_VideoWatermark = {0x57C8A6A3, 0x2B51, 0x11D4, {0xAE, 0xA7, 0x00, 0x50, 0xDA, 0xC3, 0x61, 0x28}};
// {2A3EF405-0E23-11D4-831C-00C04FA149F1}
inline constexpr CLSID CLSID_VideoFadeOut = {0x2A3EF405, 0x0E23, 0x11D4, {0x83, 0x1C, 0x00, 0xC0, 0x4F, 0xA1, 0x49, 0xF1}};
// {2A3EF40E-0E23-11D4-831C-00C04FA149F1}
inline constexpr CLSID CLSID_VideoOverlay = {0x2A3EF40E, 0x0E23, 0x11D4, {0x83, 0x1C, 0x00, 0xC0, 0x4F, 0xA1, 0x49, 0xF1}};
// {C296BF43-0ED1-11D4-831C-00C04FA149F1}
inline constexpr CLSID CLSID_VideoChromaKey = {0xC296BF43, 0x0ED1, 0x11D4, {0x83, 0x1C, 0x00, 0xC0, 0x4F, 0xA1, 0x49, 0xF1}};
// {C296BF46-0ED1-11D4-831C-00C04FA149F1}
inline constexpr CLSID CLSID_VideoWipe = {0xC296BF46, 0x0ED1, 0x11D4, {0x83, 0x1C, 0x00, 0xC0, 0x4F, 0xA1, 0x49, 0xF1}};
// {22A0ABBF-EE91-11D3-831C-00C04FA149F1}
inline constexpr CLSID CLSID_DRVideoEffectPlugin = {0x22A0ABBF, 0xEE91, 0x11D3, {0x83, 0x1C, 0x00, 0xC0, 0x4F, 0xA1, 0x49, 0xF1}};

// {22A0ABB2-EE91-11D3-831C-00C04FA149F1}
inline constexpr GUID LIBID_DRAVIKLib = {0x22A0ABB2, 0xEE91, 0x11D3, {0x83, 0x1C, 0x00, 0xC0, 0x4F, 0xA1, 0x49, 0xF1}};

// Plug-in types.
// {028560E0-0ADE-11D4-831C-00C04FA149F1}
inline constexpr GUID PluginTypeOneClip = {0x028560E0, 0x0ADE, 0x11D4, {0x83, 0x1C, 0x00, 0xC0, 0x4F, 0xA1, 0x49, 0xF1}};
// {028560E1-0ADE-11D4-831C-00C04FA149F1}
inline constexpr GUID PluginTypeTwoClip = {0x028560E1, 0x0ADE, 0x11D4, {0x83, 0x1C, 0x00, 0xC0, 0x4F, 0xA1, 0x49, 0xF1}};
// {0285711C-0ADE-11D4-831C-00C04FA149F1}
inline constexpr GUID CompanyIdTamberlin = {0x0285711C, 0x0ADE, 0x11D4, {0x83, 0x1C, 0x00, 0xC0, 0x4F, 0xA1, 0x49, 0xF1}};
// {0285811C-0ADE-11D4-831C-00C04FA149F1}
inline constexpr GUID ProductIdDravik = {0x0285811C, 0x0ADE, 0x11D4, {0x83, 0x1C, 0x00, 0xC0, 0x4F, 0xA1, 0x49, 0xF1}};

// Icon failures of the information interface.
inline constexpr HRESULT E_ICON_NOPICTURE = MakeHr(0xB1000001u);
// The top bit of 0xB1000003 is set, so FAILED is true for it and a caller that only checks for
// success still stops.
inline constexpr HRESULT E_ICON_CANTLOAD = MakeHr(0xB1000003u);

// The host calls these methods by vtable position, not by name. IDispatch fills slots 0 to 6, so
// Init is slot 7 and GetEffectEndOffset slot 14. Inserting, removing or reordering a method shifts
// the ones after it, and a host built against this layout would then call the wrong one.
struct IDRVideoEffectPlugin : IDispatch {
  virtual HRESULT STDMETHODCALLTYPE Init() = 0;
  virtual HRESULT STDMETHODCALLTYPE Start(float totalTime, LONG totalFrames) = 0;
  // The six objects stand in the order of description::Slot, which lets a step rule name them by
  // position. A step is done only when the objects its rule names are present, so an absent one
  // skips just the steps that need it. The wipe sets curTime against the total time to get its
  // progress.
  virtual HRESULT STDMETHODCALLTYPE ProcessFrame(IUnknown* videoA, IUnknown* videoB,
                                                 IUnknown* audioA, IUnknown* audioB,
                                                 IUnknown* outVideo, IUnknown* outAudio,
                                                 float curTime, LONG curFrame) = 0;
  virtual HRESULT STDMETHODCALLTYPE End(LONG* currentVideoTrack) = 0;
  virtual HRESULT STDMETHODCALLTYPE Shutdown() = 0;
  // The answer can differ from one call to the next, since an effect's dialog may edit the setting
  // behind it, as the wipe's does with its duration.
  virtual HRESULT STDMETHODCALLTYPE GetDuration(double* duration) = 0;
  // description::Offset has an Unwritten case, in which the query leaves the variable alone, so a
  // caller has to give it a value before asking. With MinusDuration, a duration of 2.0 gives -2.0.
  virtual HRESULT STDMETHODCALLTYPE GetEffectBeginOffset(double* offset) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetEffectEndOffset(double* offset) = 0;
};

// Native callers free the four strings of GetPluginInfo with CoTaskMemFree. SysFreeString does not
// fit them, because it expects a block made by the system string allocator.
struct IDRPluginInfo : IDispatch {
  // The four strings are task-allocator blocks (zero-terminated UTF-16),
  // declared as system strings in the type library.
  virtual HRESULT STDMETHODCALLTYPE GetPluginInfo(BSTR* shortName, BSTR* fullName,
                                                  BSTR* description, BSTR* companyName,
                                                  GUID* companyID, GUID* productID) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetPluginVersion(LONG* major, LONG* minor, LONG* build) = 0;
  // One of PluginTypeOneClip and PluginTypeTwoClip; Effect::PluginType picks it from the oneClip
  // flag.
  virtual HRESULT STDMETHODCALLTYPE GetPluginType(GUID* type) = 0;
  // Takes no window and hands back no values: what the user changes stays in the object and
  // reaches the host through other calls, such as GetDuration.
  virtual HRESULT STDMETHODCALLTYPE DoPluginProperties() = 0;
  // The icon comes as a plain IUnknown, so the caller queries it for the interface it needs and,
  // by the COM rules for out parameters, releases the reference it was given.
  virtual HRESULT STDMETHODCALLTYPE GetPluginIcon(IUnknown** icon) = 0;
  virtual HRESULT STDMETHODCALLTYPE MakeDuplicateInstance(IUnknown** object) = 0;
};

// Host-defined entry interfaces; only their identifiers and slots are known.
struct IPluginEntry : IDispatch {
  virtual HRESULT STDMETHODCALLTYPE GetInfoInterfaceId(IID* iid) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetIcon(IUnknown** icon) = 0;
  virtual HRESULT STDMETHODCALLTYPE ShowProperties() = 0;
};

// GetIcon is slot 7 here but slot 8 in IPluginEntry, so a pointer to one interface can't stand in
// for the other although both offer the method.
struct IEffectEntry : IDispatch {
  virtual HRESULT STDMETHODCALLTYPE GetIcon(IUnknown** icon) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetEffectInterfaceId(IID* iid) = 0;
  // Keeps slot 9 occupied. The number in the name counts this interface's own methods, unlike
  // HostMethod7 below, whose number is the vtable slot itself.
  virtual HRESULT STDMETHODCALLTYPE Reserved3(void* arg) = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved4(void* arg) = 0;
};

// Host media interfaces. Slots 7 to 9 of the sample buffer belong to the
// host and are not called by the effects.
struct HostSampleBuffer : IDispatch {
  // These three entries exist to push GetSampleBuffer to slot 10; with one of them gone, a call to
  // it would land on the host's slot 9. Their argument lists are placeholders. Where the calling
  // convention is stdcall on 32-bit x86, the callee pops its arguments, so calling through a wrong
  // list would unbalance the stack.
  virtual HRESULT STDMETHODCALLTYPE HostMethod7(void* arg) = 0;
  virtual HRESULT STDMETHODCALLTYPE HostMethod8(void* arg) = 0;
  virtual HRESULT STDMETHODCALLTYPE HostMethod9(void* arg) = 0;
  // Slot 10: data pointer, length in bytes, a third value nobody reads.
  virtual HRESULT STDMETHODCALLTYPE GetSampleBuffer(BYTE** data, LONG* length, LONG* extra) = 0;
};

// Sizes are signed, so GetFrameSize rejects negative ones before working out the byte count. At
// three bytes a pixel, 720 x 480 makes 1,036,800 bytes, which is what a buffer is measured against
// under Lengths::FrameOfA.
struct HostVideoFormat : IDispatch {
  // Slot 7: width in pixels, height in rows, a third value nobody reads.
  virtual HRESULT STDMETHODCALLTYPE GetVideoSize(LONG* width, LONG* height, LONG* extra) = 0;
};

// These seven add no methods, so their vtables are just the seven slots of IDispatch. They are
// separate types so that each can carry its own identifier through InterfaceId; an alias of
// IDispatch could not be told apart there. A method added to one would change the binary contract
// of that effect.
struct IVideoCrossFade : IDispatch {};
struct IVideoFadeIn : IDispatch {};
struct IVideoFadeOut : IDispatch {};
struct IVideoChromaKey : IDispatch {};
struct IVideoOverlay : IDispatch {};
struct IVideoWipe : IDispatch {};
struct IVideoWatermark : IDispatch {};

// Maps each interface type to its identifier at compile time, so templates can get the identifier
// from the type alone. The value is a reference to the inline constant above, not a copy, so its
// address is the same in every source file. A new interface needs its own row here, ahead of any
// use that would instantiate the general template for it.
template <> struct InterfaceId<IDRVideoEffectPlugin> { static constexpr const IID& value = IID_IDRVideoEffectPlugin; };
template <> struct InterfaceId<IDRPluginInfo> { static constexpr const IID& value = IID_IDRPluginInfo; };
template <> struct InterfaceId<IPluginEntry> { static constexpr const IID& value = IID_IPluginEntry; };
template <> struct InterfaceId<IEffectEntry> { static constexpr const IID& value = IID_IEffectEntry; };
// The effects query the host's objects for this interface and the next, as QuerySampleBuffer and
// QueryVideoFormat do.
template <> struct InterfaceId<HostSampleBuffer> { static constexpr const IID& value = IID_HostSampleBuffer; };
template <> struct InterfaceId<HostVideoFormat> { static constexpr const IID& value = IID_HostVideoFormat; };
// From here down, each effect's own interface is tied to its identifier. A row pairing a type with
// another effect's identifier would still compile, so check both names when adding one.
template <> struct InterfaceId<IVideoCrossFade> { static constexpr const IID& value = IID_IVideoCrossFade; };
template <> struct InterfaceId<IVideoFadeIn> { static constexpr const IID& value = IID_IVideoFadeIn; };
template <> struct InterfaceId<IVideoFadeOut> { static constexpr const IID& value = IID_IVideoFadeOut; };
template <> struct InterfaceId<IVideoChromaKey> { static constexpr const IID& value = IID_IVideoChromaKey; };
template <> struct InterfaceId<IVideoOverlay> { static constexpr const IID& value = IID_IVideoOverlay; };
template <> struct InterfaceId<IVideoWipe> { static constexpr const IID& value = IID_IVideoWipe; };
template <> struct InterfaceId<IVideoWatermark> { static constexpr const IID& value = IID_IVideoWatermark; };

}  // namespace dravik
