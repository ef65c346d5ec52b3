/*
 * Hands out frames whose memory comes from one AVBufferPool per buffer. The constructor has FFmpeg
 * allocate a probe frame, records which buffer and offset each plane has, and lets the probe go.
 * Get rebuilds that layout on pooled buffers, which return to their pool when their last reference
 * is dropped. Reused buffers are not cleared, so the caller must fill the whole picture.
 */
#include "media/frame_pool.h"

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
}

#include <new>
#include <stdexcept>

namespace dravik::render {

namespace {

// Counts what a pool makes; the count lives as long as any pool using it.
struct Maker {
  std::shared_ptr<std::atomic<std::int64_t>> made;
};

AVBufferRef* MakeBuffer(void* opaque, std::size_t size) {
  ++*static_cast<Maker*>(opaque)->made;
  return av_buffer_alloc(size);
}

void FreeMaker(void* opaque) { delete static_cast<Maker*>(opaque); }

}  // namespace

FramePool::FramePool(int format, int width, int height)
    : m_format(format), m_width(width), m_height(height),
      m_made(std::make_shared<std::atomic<std::int64_t>>(0)) {
  // The layout av_frame_get_buffer chooses, taken from one picture it made.
  FramePtr probe = AllocFrame();
  probe->format = format;
  probe->width = width;
  probe->height = height;
  if (av_frame_get_buffer(probe.get(), 0) < 0) throw std::bad_alloc();
  for (int b = 0; b < AV_NUM_DATA_POINTERS && probe->buf[b]; ++b) {
    m_pools[b] = av_buffer_pool_init2(probe->buf[b]->size, new Maker{m_made}, MakeBuffer, FreeMaker);
    if (!m_pools[b]) throw std::bad_alloc();
    m_buffers = b + 1;
  }
  for (int p = 0; p < AV_NUM_DATA_POINTERS && probe->data[p]; ++p) {
    m_planes = p + 1;
    m_linesize[p] = probe->linesize[p];
    m_planeBuffer[p] = -1;
    for (int b = 0; b < m_buffers; ++b) {
      const std::uint8_t* start = probe->buf[b]->data;
      // The buffer is found by address, so planes that share one work too; the offset keeps any
      // gap before the plane.
      if (probe->data[p] >= start && probe->data[p] < start + probe->buf[b]->size) {
        m_planeBuffer[p] = b;
        m_planeOffset[p] = static_cast<std::size_t>(probe->data[p] - start);
      }
    }
    // Get uses this value as an index without a check, so no plane may stay at -1.
    if (m_planeBuffer[p] < 0) throw std::runtime_error("a picture's plane lies outside its buffers");
  }
}

FramePool::~FramePool() {
  for (AVBufferPool*& pool : m_pools) av_buffer_pool_uninit(&pool);
}

FramePtr FramePool::Get() {
  FramePtr f = AllocFrame();
  f->format = m_format;
  f->width = m_width;
  f->height = m_height;
  for (int b = 0; b < m_buffers; ++b) {
    f->buf[b] = av_buffer_pool_get(m_pools[b]);
    if (!f->buf[b]) throw std::bad_alloc();
  }
  for (int p = 0; p < m_planes; ++p) {
    f->data[p] = f->buf[m_planeBuffer[p]]->data + m_planeOffset[p];
    f->linesize[p] = m_linesize[p];
  }
  // FFmpeg expects extended_data to point at data when all planes fit there, as they do here.
  f->extended_data = f->data;
  return f;
}

}  // namespace dravik::render
