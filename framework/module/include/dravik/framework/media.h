// Shared effect operations on the host's media objects: interface queries
// that are released on every path, and checked buffer access.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "dravik/contract/description.h"
#include "dravik/contract/interfaces.h"
#include "dravik/platform/com_ptr.h"

namespace dravik {

// A host buffer as GetSampleBuffer reported it.
struct HostBuffer {
  BYTE* data = nullptr;
  std::size_t length = 0;  // bytes
};

// Queries `object` for HostSampleBuffer.
HRESULT QuerySampleBuffer(IUnknown* object, ComPtr<HostSampleBuffer>* out);
HRESULT QueryVideoFormat(IUnknown* object, ComPtr<HostVideoFormat>* out);

// Calls GetSampleBuffer and checks what it reports: a failing call returns
// its status; a negative length, or a null pointer with a non-zero length,
// gives E_INVALIDARG.
HRESULT GetHostBuffer(HostSampleBuffer* buffer, HostBuffer* out);

// Calls GetVideoSize: a failing call returns its status; negative sizes, or
// a frame whose byte count 3 x W x H exceeds what a 32-bit length can hold,
// give E_INVALIDARG.
HRESULT GetFrameSize(HostVideoFormat* format, LONG* width, LONG* height, std::size_t* frameBytes);

// The host buffers of one step. Every object is asked for HostSampleBuffer,
// in order, before GetSampleBuffer is called on any of them, in order again:
// the sequence of queries and calls hosts see from every effect. The last
// object is the output. The interfaces are released with this object, so
// every return path releases them.
template <std::size_t N>
class StepBuffers {
 public:
  HRESULT Query(const std::array<IUnknown*, N>& objects) {
    for (std::size_t i = 0; i < N; ++i) {
      const HRESULT hr = QuerySampleBuffer(objects[i], &m_interfaces[i]);
      if (FAILED(hr)) return hr;
    }
    return S_OK;
  }
  // Calls GetSampleBuffer on the objects in the order of `order`.
  HRESULT Read(const std::array<std::size_t, N>& order) {
    for (std::size_t i : order) {
      const HRESULT hr = GetHostBuffer(m_interfaces[i].Get(), &m_buffers[i]);
      if (FAILED(hr)) return hr;
    }
    return S_OK;
  }
  HRESULT Read() { return Read(InOrder()); }
  HRESULT Acquire(const std::array<IUnknown*, N>& objects) {
    const HRESULT hr = Query(objects);
    return FAILED(hr) ? hr : Read();
  }

  const HostBuffer& operator[](std::size_t i) const { return m_buffers[i]; }
  const HostBuffer& Output() const { return m_buffers[N - 1]; }
  // True when every input holds at least `bytes`.
  bool InputsHold(std::size_t bytes) const {
    for (std::size_t i = 0; i + 1 < N; ++i) {
      if (m_buffers[i].length < bytes) return false;
    }
    return true;
  }
  // A block as signed 16-bit samples.
  std::int16_t* Samples(std::size_t i) const {
    return reinterpret_cast<std::int16_t*>(m_buffers[i].data);
  }

 private:
  static constexpr std::array<std::size_t, N> InOrder() {
    std::array<std::size_t, N> order{};
    for (std::size_t i = 0; i < N; ++i) order[i] = i;
    return order;
  }

  ComPtr<HostSampleBuffer> m_interfaces[N];
  HostBuffer m_buffers[N];
};

// An audio step: the blocks (inputs, then the output) and the sample count,
// which the output's length governs (an odd last byte is not touched).
// Inputs shorter than that would be read past their end: E_INVALIDARG.
template <std::size_t N>
HRESULT AcquireAudio(const std::array<IUnknown*, N>& objects, StepBuffers<N>* blocks,
                     std::size_t* samples) {
  const HRESULT hr = blocks->Acquire(objects);
  if (FAILED(hr)) return hr;
  *samples = blocks->Output().length / 2;
  return blocks->InputsHold(*samples * 2) ? S_OK : E_INVALIDARG;
}

// The frame size that clip A's frame reports, with its byte count.
struct FrameSize {
  LONG width = 0;
  LONG height = 0;
  std::size_t bytes = 0;  // 3 x width x height
};

// A video step that also needs the frame size: the objects are asked for
// HostSampleBuffer, then the first for HostVideoFormat; GetSampleBuffer is
// called in `order`, then GetVideoSize on the first object's format.
template <std::size_t N>
HRESULT AcquireSizedFrames(const std::array<IUnknown*, N>& objects,
                           const std::array<std::size_t, N>& order, StepBuffers<N>* frames,
                           FrameSize* size) {
  HRESULT hr = frames->Query(objects);
  if (FAILED(hr)) return hr;
  ComPtr<HostVideoFormat> format;
  if (FAILED(hr = QueryVideoFormat(objects[0], &format))) return hr;
  if (FAILED(hr = frames->Read(order))) return hr;
  return GetFrameSize(format.Get(), &size->width, &size->height, &size->bytes);
}

// The six objects of ProcessFrame, in their order.
struct FrameObjects {
  std::array<IUnknown*, 6> slots{};
  IUnknown* operator[](description::Slot s) const { return slots[static_cast<std::size_t>(s)]; }
};

// The buffers a video step was given, in the order of its rule's objects
// (the output last), with clip A's frame size when the rule asks for it.
struct VideoBuffers {
  std::array<HostBuffer, 3> buffers;  // those past `count` are empty
  std::size_t count;
  FrameSize size;
  const HostBuffer& operator[](std::size_t i) const { return buffers[i]; }
  const HostBuffer& Output() const { return buffers[count - 1]; }
};

// The blocks an audio step was given, as 16-bit samples in the order of its
// rule's objects (the output last), and the sample count.
struct AudioBlocks {
  std::array<std::int16_t*, 3> blocks;
  std::size_t samples;
  std::int16_t* operator[](std::size_t i) const { return blocks[i]; }
};

namespace media_detail {

template <std::size_t N>
std::array<IUnknown*, N> ObjectsOf(const description::StepRule& rule, const FrameObjects& objects) {
  std::array<IUnknown*, N> out{};
  for (std::size_t i = 0; i < N; ++i) out[i] = objects[rule.objects[i]];
  return out;
}

// A video step by its rule: the buffers acquired, their lengths checked,
// then `step` run on them. `order` is the order GetSampleBuffer is called in.
template <std::size_t N, class Step>
HRESULT Video(const description::StepRule& rule, const FrameObjects& objects,
              const std::array<std::size_t, 3>& order, Step& step) {
  using description::Lengths;
  using description::Size;
  const auto stepObjects = ObjectsOf<N>(rule, objects);
  StepBuffers<N> frames;
  FrameSize size;
  HRESULT hr = S_OK;
  std::array<std::size_t, N> readOrder{};
  for (std::size_t i = 0; i < N; ++i) readOrder[i] = order[i];
  switch (rule.size) {
    case Size::None:
      if (FAILED(hr = frames.Acquire(stepObjects))) return hr;
      break;
    case Size::AfterBuffers:
      if (FAILED(hr = AcquireSizedFrames<N>(stepObjects, readOrder, &frames, &size))) return hr;
      break;
    case Size::BeforeBuffers: {
      // Every frame is asked for its format, then clip A for its size,
      // before any buffer is asked for.
      ComPtr<HostVideoFormat> formats[N];
      for (std::size_t i = 0; i < N; ++i)
        if (FAILED(hr = QueryVideoFormat(stepObjects[i], &formats[i]))) return hr;
      if (FAILED(hr = GetFrameSize(formats[0].Get(), &size.width, &size.height, &size.bytes)))
        return hr;
      if (FAILED(hr = frames.Acquire(stepObjects))) return hr;
      break;
    }
  }
  const HostBuffer& out = frames.Output();
  bool fits = true;
  switch (rule.lengths) {
    case Lengths::OutputGoverns:
      // Inputs shorter than the output would be read past their end.
      fits = frames.InputsHold(out.length);
      break;
    case Lengths::FrameOfA:
      // Only A's size is reported; every buffer must really hold that frame.
      fits = frames.InputsHold(size.bytes) && out.length >= size.bytes;
      break;
    case Lengths::Background:
      // The output's length governs the background copy from the first
      // frame read, W x H the rectangle drawn from the second.
      fits = frames[readOrder[0]].length >= out.length && frames[readOrder[1]].length >= size.bytes &&
             out.length >= size.bytes;
      break;
  }
  if (!fits) return E_INVALIDARG;
  VideoBuffers view{{}, N, size};
  for (std::size_t i = 0; i < N; ++i) view.buffers[i] = frames[i];
  step(view);
  return S_OK;
}

template <std::size_t N, class Step>
HRESULT Audio(const description::StepRule& rule, const FrameObjects& objects, Step& step) {
  StepBuffers<N> blocks;
  std::size_t samples = 0;
  const HRESULT hr = AcquireAudio(ObjectsOf<N>(rule, objects), &blocks, &samples);
  if (FAILED(hr)) return hr;
  AudioBlocks view{{}, samples};
  for (std::size_t i = 0; i < N; ++i) view.blocks[i] = blocks.Samples(i);
  step(view);
  return S_OK;
}

inline bool Present(const description::StepRule& rule, const FrameObjects& objects) {
  if (!rule.Runs()) return false;
  for (std::size_t i = 0; i < rule.count; ++i)
    if (!objects[rule.objects[i]]) return false;
  return true;
}

}  // namespace media_detail

// One frame of an effect, driven by its buffer rule: the video step, done
// only when every object it names is present (acquire the buffers, check
// their lengths, run `video`), then the audio step alike (`audio`). A
// failed host call or a buffer too short ends the frame with its status;
// every interface obtained is released on every path. `order` is the order
// the video step reads its buffers in, by position in its rule.
template <class Video, class Audio>
HRESULT RunSteps(const description::BufferRule& rule, const FrameObjects& objects, Video&& video,
                 Audio&& audio, const std::array<std::size_t, 3>& order = {0, 1, 2}) {
  HRESULT hr = S_OK;
  if (media_detail::Present(rule.video, objects)) {
    hr = rule.video.count == 2 ? media_detail::Video<2>(rule.video, objects, order, video)
                               : media_detail::Video<3>(rule.video, objects, order, video);
    if (FAILED(hr)) return hr;
  }
  if (media_detail::Present(rule.audio, objects)) {
    hr = rule.audio.count == 2 ? media_detail::Audio<2>(rule.audio, objects, audio)
                               : media_detail::Audio<3>(rule.audio, objects, audio);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

}  // namespace dravik
