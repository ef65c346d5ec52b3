// The host's frame and audio-block objects handed to ProcessFrame. Each
// answers HostSampleBuffer and HostVideoFormat over memory the host owns;
// the host points it at another buffer for every call, so nothing is copied
// into or out of the effect.
#pragma once

#include <cstdint>

#include "dravik/contract/interfaces.h"
#include "dravik/hostmedia/host_object.h"

namespace dravik::render {

// One frame or audio block of a call: a view of the host's memory, not a
// copy of it.
class HostSampleObject : public hostmedia::HostObjectBase<HostSampleObject> {
 public:
  // A video frame: W x H pixels of 3 bytes, rows bottom-up, no row padding.
  void SetFrame(std::uint8_t* bgr, int width, int height);
  // An audio block of `samples` signed 16-bit values.
  void SetAudio(std::int16_t* samples, int count);

  // References held by others; 0 once the effect released all it obtained.
  long OutstandingReferences() const { return ReferenceCount() - 1; }

  HRESULT STDMETHODCALLTYPE GetSampleBuffer(BYTE** data, LONG* length, LONG* extra) override;
  HRESULT STDMETHODCALLTYPE GetVideoSize(LONG* width, LONG* height, LONG* extra) override;

 private:
  BYTE* m_data = nullptr;
  LONG m_length = 0;
  LONG m_width = 0;
  LONG m_height = 0;
};

// The host owns the object and holds its first reference: the count never
// frees it.
using OwnedSampleObject = OwnedObject<HostSampleObject>;

// The six objects of one ProcessFrame call. They go when the call's owner
// does, whatever the effect did: one still held then is reported on
// standard error and makes the program's status a failure (see
// HostReferencesLeft), unless AllReleased already told the owner.
struct HostCallObjects {
  HostCallObjects() = default;
  HostCallObjects(const HostCallObjects&) = delete;
  HostCallObjects& operator=(const HostCallObjects&) = delete;
  ~HostCallObjects();
  OwnedSampleObject videoA, videoB, audioA, audioB, outVideo, outAudio;
  // True when the effect kept no reference to any of them.
  bool AllReleased() const;

 private:
  long Outstanding() const;
  mutable bool m_told = false;
};

// True once host objects went while the effect still held references.
bool HostReferencesLeft();

}  // namespace dravik::render
