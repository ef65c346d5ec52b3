#include "dravik/hostmedia/media_object.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace dravik::hostmedia {

// Live objects in an intrusive list, and the faults seen so far. One lock
// taken when an object is made, destroyed or misused: cheap beside a frame.
struct MediaRegistry {
  std::mutex mutex;
  MediaObject* head = nullptr;
  std::vector<std::string> faults;

  static MediaRegistry& Get() {
    // Never destroyed: objects may outlive static destruction order.
    static auto* registry = new MediaRegistry();
    return *registry;
  }
  void Add(MediaObject* o) {
    std::lock_guard lock(mutex);
    o->m_next = head;
    if (head) head->m_prev = o;
    head = o;
  }
  void Remove(MediaObject* o) {
    std::lock_guard lock(mutex);
    if (!o->m_listed) return;
    if (o->m_prev) o->m_prev->m_next = o->m_next;
    else head = o->m_next;
    if (o->m_next) o->m_next->m_prev = o->m_prev;
    o->m_prev = o->m_next = nullptr;
    o->m_listed = false;
  }
  void Fault(std::string text) {
    if (!recording.load()) {
      // Nobody collects faults (a fuzzer, a benchmark): stop here, where
      // the fault is, rather than run on with a count that is wrong.
      std::fprintf(stderr, "host media object %s\n", text.c_str());
      std::abort();
    }
    std::lock_guard lock(mutex);
    faults.push_back(std::move(text));
  }
  std::atomic<bool> recording{false};
  MediaBalance Balance() {
    std::lock_guard lock(mutex);
    MediaBalance b;
    b.faults = faults.size();
    for (MediaObject* o = head; o; o = o->m_next) {
      if (o->m_creatorHolds.load() && o->ExtraReferences() != 0) ++b.held;
    }
    return b;
  }
  std::vector<std::string> Held() {
    std::lock_guard lock(mutex);
    std::vector<std::string> out;
    for (MediaObject* o = head; o; o = o->m_next) {
      const long extra = o->ExtraReferences();
      if (o->m_creatorHolds.load() && extra != 0) {
        out.push_back(o->m_name + ": " + std::to_string(extra) + " reference(s) beyond its creator's");
      }
    }
    return out;
  }
};

MediaBalance CurrentMediaBalance() { return MediaRegistry::Get().Balance(); }

std::vector<std::string> MediaFaultsSince(std::size_t from) {
  MediaRegistry& r = MediaRegistry::Get();
  std::lock_guard lock(r.mutex);
  if (from >= r.faults.size()) return {};
  return {r.faults.begin() + static_cast<std::ptrdiff_t>(from), r.faults.end()};
}

std::vector<std::string> MediaObjectsHeld() { return MediaRegistry::Get().Held(); }

void RecordMediaFaults() { MediaRegistry::Get().recording = true; }

namespace {
const char* InterfaceName(const IID& iid) {
  if (iid == IID_HostSampleBuffer) return "HostSampleBuffer";
  if (iid == IID_HostVideoFormat) return "HostVideoFormat";
  if (iid == IID_IUnknown) return "IUnknown";
  return "other";
}
}  // namespace

MediaObject::MediaObject(std::string name, CallLog* log) : m_name(std::move(name)), m_log(log) {
  MediaRegistry::Get().Add(this);
}

MediaObject::~MediaObject() { MediaRegistry::Get().Remove(this); }

void MediaObject::Log(const std::string& what) {
  if (m_log) m_log->entries.push_back(m_name + "." + what);
}

int MediaObject::QueryCount(const IID& iid) const {
  return static_cast<int>(std::count(m_queries.begin(), m_queries.end(), iid));
}

std::optional<HRESULT> MediaObject::OnQuery(REFIID iid, void**) {
  m_queries.push_back(iid);
  Log(std::string("QueryInterface(") + InterfaceName(iid) + ")");
  for (const auto& [failing, status] : m_queryFailures) {
    if (failing == iid) return status;
  }
  return std::nullopt;
}

void MediaObject::OnAddRef(long now) {
  long peak = m_peak.load();
  while (now > peak && !m_peak.compare_exchange_weak(peak, now)) {
  }
}

// A release beyond the references taken is seen as such rather than
// wrapping; the object then stays until its creator lets go.
ULONG MediaObject::OnLastRelease(long left) {
  if (m_creatorHolds.load()) {
    // Only the creator's reference should be left: this one was never taken.
    MediaRegistry::Get().Fault(m_name + ": released beyond the references taken");
    return 0;
  }
  if (left == 0) delete this;
  return 0;
}

void MediaObject::ReleaseCreator() {
  m_creatorHolds.store(false);
  const long left = m_refs.Decrement();
  if (left > 0) {
    // Whoever holds them now will never give them back in time; the object
    // stays alive for them rather than leaving a dangling pointer. It leaves
    // the registry, so that a leak checker still sees it lost if they do.
    MediaRegistry::Get().Fault(m_name + ": dropped by its creator with " + std::to_string(left) +
                               " reference(s) still held");
    MediaRegistry::Get().Remove(this);
    return;
  }
  delete this;
}

HRESULT MediaObject::GetSampleBuffer(BYTE** data, LONG* length, LONG* extra) {
  ++m_bufferCalls;
  Log("GetSampleBuffer");
  if (FAILED(m_bufferFailure)) return m_bufferFailure;
  if (!data || !length || !extra) return E_POINTER;
  *data = m_data;
  *length = m_length;
  *extra = 0;
  return S_OK;
}

HRESULT MediaObject::GetVideoSize(LONG* width, LONG* height, LONG* extra) {
  ++m_sizeCalls;
  Log("GetVideoSize");
  if (FAILED(m_sizeFailure)) return m_sizeFailure;
  if (!width || !height || !extra) return E_POINTER;
  *width = m_width;
  *height = m_height;
  *extra = 0;
  return S_OK;
}

}  // namespace dravik::hostmedia
