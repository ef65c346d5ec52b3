// Pictures of one format and size whose buffers are reused: a picture whose
// last reference went (the encoder is done with it) is handed out again, so
// a steady run makes no picture after its start. The buffers are laid out
// exactly as av_frame_get_buffer lays them out.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "media/media_frames.h"

struct AVBufferPool;

namespace dravik::render {

class FramePool {
 public:
  FramePool(int format, int width, int height);
  ~FramePool();
  FramePool(const FramePool&) = delete;
  FramePool& operator=(const FramePool&) = delete;

  // A picture to fill, with its own reference to pooled buffers.
  FramePtr Get();
  // Pictures' buffers made so far: what the pool holds at its largest.
  std::int64_t Made() const { return m_made->load(); }

 private:
  int m_format, m_width, m_height;
  // Where each plane of the template picture starts: which buffer, and at
  // what offset into it.
  int m_buffers = 0, m_planes = 0;
  int m_planeBuffer[8] = {};
  std::size_t m_planeOffset[8] = {};
  int m_linesize[8] = {};
  AVBufferPool* m_pools[8] = {};
  // Shared with the pools' allocators, which may run after the pool went
  // (av_buffer_pool_uninit frees a pool when its last buffer comes back).
  std::shared_ptr<std::atomic<std::int64_t>> m_made;
};

}  // namespace dravik::render
