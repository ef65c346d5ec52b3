// A host frame or audio block: answers HostSampleBuffer and HostVideoFormat
// over a buffer the caller owns. It can be told to fail a query or a call
// with a given status, and it counts every reference taken and released so
// a test can prove that an effect released everything it obtained.
//
// Every object of the process is also in one live-object registry (until its
// creator lets go), so that a check run after each test finds the references
// nobody released without being told which objects to look at.
#pragma once

#include <atomic>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dravik/contract/interfaces.h"
#include "dravik/hostmedia/host_object.h"

namespace dravik::hostmedia {

// Records queries and calls of several objects in the order they happen.
struct CallLog {
  std::vector<std::string> entries;
};

// Made as OwnedObject<MediaObject>: it starts with one reference, owned by
// the creator (see MediaRef).
class MediaObject : public HostObjectBase<MediaObject> {
 public:
  explicit MediaObject(std::string name = "media", CallLog* log = nullptr);

  // What GetSampleBuffer reports: the buffer and its length in bytes.
  void SetBuffer(void* data, LONG length) {
    m_data = static_cast<BYTE*>(data);
    m_length = length;
  }
  void SetVideoSize(LONG width, LONG height) {
    m_width = width;
    m_height = height;
  }
  // Makes QueryInterface for `iid` fail with `status`.
  void FailQuery(const IID& iid, HRESULT status) { m_queryFailures.emplace_back(iid, status); }
  void FailGetSampleBuffer(HRESULT status) { m_bufferFailure = status; }
  void FailGetVideoSize(HRESULT status) { m_sizeFailure = status; }

  // References held beyond the creator's own: 0 when every interface an
  // effect obtained has been released.
  long ExtraReferences() const { return ReferenceCount() - 1; }
  // Most references held beyond the creator's at any time.
  long PeakExtraReferences() const { return m_peak.load() - 1; }
  int QueryCount(const IID& iid) const;
  int SampleBufferCalls() const { return m_bufferCalls; }
  int VideoSizeCalls() const { return m_sizeCalls; }

  // How the object base asks: every query is recorded and may be failed;
  // the peak count is kept; a release to nothing while the creator still
  // holds the object is a fault.
  std::optional<HRESULT> OnQuery(REFIID iid, void** out);
  void OnAddRef(long count);
  ULONG OnLastRelease(long left);

  // HostSampleBuffer
  HRESULT STDMETHODCALLTYPE GetSampleBuffer(BYTE** data, LONG* length, LONG* extra) override;
  // HostVideoFormat
  HRESULT STDMETHODCALLTYPE GetVideoSize(LONG* width, LONG* height, LONG* extra) override;

 protected:
  ~MediaObject() override;

 private:
  friend class MediaRef;
  friend struct MediaRegistry;
  void Log(const std::string& what);
  // The creator's own release: records a fault when others still hold it.
  void ReleaseCreator();

  std::string m_name;
  CallLog* m_log;
  std::atomic<bool> m_creatorHolds{true};
  MediaObject* m_prev = nullptr;  // live-object registry links
  MediaObject* m_next = nullptr;
  bool m_listed = true;
  std::atomic<long> m_peak{1};
  BYTE* m_data = nullptr;
  LONG m_length = 0;
  LONG m_width = 0;
  LONG m_height = 0;
  std::vector<std::pair<IID, HRESULT>> m_queryFailures;
  HRESULT m_bufferFailure = S_OK;
  HRESULT m_sizeFailure = S_OK;
  std::vector<IID> m_queries;
  int m_bufferCalls = 0;
  int m_sizeCalls = 0;
};

// Owns the creator's reference of a MediaObject.
class MediaRef {
 public:
  explicit MediaRef(std::string name = "media", CallLog* log = nullptr)
      : m_object(new OwnedObject<MediaObject>(std::move(name), log)) {}
  ~MediaRef() { m_object->ReleaseCreator(); }
  MediaRef(const MediaRef&) = delete;
  MediaRef& operator=(const MediaRef&) = delete;
  MediaObject* operator->() const { return m_object; }
  MediaObject& operator*() const { return *m_object; }
  // The object as the host passes it to ProcessFrame.
  IUnknown* Unknown() const { return m_object->Unknown(); }

 private:
  MediaObject* m_object;
};

// What the live-object registry holds now. Faults are counted from the
// start of the process: a creator that let go while references it had not
// taken were still held (the taker leaked them), and releases beyond the
// references taken. `held` counts live objects whose creator still holds
// them and which carry references beyond the creator's.
struct MediaBalance {
  std::size_t faults = 0;
  std::size_t held = 0;
};
MediaBalance CurrentMediaBalance();
// One line per fault, from the `from`-th on ("frame A: ...").
std::vector<std::string> MediaFaultsSince(std::size_t from);
// One line per live object counted in `held`.
std::vector<std::string> MediaObjectsHeld();
// Keeps faults for MediaFaultsSince from now on. Without it a fault ends
// the process with its line on standard error, so that a fuzzer or a
// benchmark cannot run past one unnoticed.
void RecordMediaFaults();

// A frame of W x H pixels (3 bytes each) with its own bytes.
struct Frame {
  Frame(LONG width, LONG height, std::string name = "frame", CallLog* log = nullptr)
      : bytes(static_cast<std::size_t>(3) * width * height), object(std::move(name), log) {
    object->SetBuffer(bytes.data(), static_cast<LONG>(bytes.size()));
    object->SetVideoSize(width, height);
  }
  std::vector<BYTE> bytes;
  MediaRef object;
};

// An audio block of `samples` signed 16-bit samples with its own bytes.
struct AudioBlock {
  explicit AudioBlock(std::size_t samples, std::string name = "audio", CallLog* log = nullptr)
      : samples(samples), object(std::move(name), log) {
    object->SetBuffer(this->samples.data(), static_cast<LONG>(samples * 2));
  }
  std::vector<std::int16_t> samples;
  MediaRef object;
};

}  // namespace dravik::hostmedia
