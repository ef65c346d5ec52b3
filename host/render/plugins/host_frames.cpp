/*
 * Points sample objects at the host's buffers and tracks whether an effect gives back its
 * references to them. The six objects of a call are counted together, and any still held at
 * destruction set a flag for the whole process.
 */
#include "plugins/host_frames.h"

#include <atomic>
#include <cstdio>

namespace dravik::render {

void HostSampleObject::SetFrame(std::uint8_t* bgr, int width, int height) {
  m_data = bgr;
  m_width = width;
  m_height = height;
  // 3LL makes the product 64-bit before it is narrowed to LONG: 1920 x 1080 gives 6,220,800 bytes.
  m_length = static_cast<LONG>(3LL * width * height);
}

void HostSampleObject::SetAudio(std::int16_t* samples, int count) {
  m_data = reinterpret_cast<BYTE*>(samples);
  m_length = static_cast<LONG>(2LL * count);
  m_width = 0;
  m_height = 0;
}

HRESULT HostSampleObject::GetSampleBuffer(BYTE** data, LONG* length, LONG* extra) {
  if (!data || !length || !extra) return E_POINTER;
  *data = m_data;
  *length = m_length;
  *extra = 0;
  return S_OK;
}

HRESULT HostSampleObject::GetVideoSize(LONG* width, LONG* height, LONG* extra) {
  if (!width || !height || !extra) return E_POINTER;
  *width = m_width;
  *height = m_height;
  *extra = 0;
  return S_OK;
}

namespace {
std::atomic<bool> g_referencesLeft{false};
}  // namespace

long HostCallObjects::Outstanding() const {
  long n = 0;
  for (const OwnedSampleObject* o : {&videoA, &videoB, &audioA, &audioB, &outVideo, &outAudio}) {
    n += o->OutstandingReferences();
  }
  return n;
}

bool HostCallObjects::AllReleased() const {
  if (Outstanding() == 0) return true;
  // Remembered so that the destructor does not print the same leak again.
  m_told = true;
  return false;
}

HostCallObjects::~HostCallObjects() {
  const long left = Outstanding();
  if (left == 0) return;
  // Set before m_told is looked at: an earlier AllReleased silences the message, not the flag.
  g_referencesLeft = true;
  if (m_told) return;
  std::fprintf(stderr, "dravik-render: the effect still held %ld reference(s) to host frames when they went\n",
               left);
}

bool HostReferencesLeft() { return g_referencesLeft.load(); }

}  // namespace dravik::render
