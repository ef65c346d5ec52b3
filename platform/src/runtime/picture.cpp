// Picture objects over bitmaps, and a memory stream they can save into.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "dravik/platform/com_ptr.h"
#include "dravik/platform/object.h"
#include "dravik/platform/runtime.h"
#include "graphics.h"

namespace dravik::platform {
namespace {

std::atomic<std::size_t> g_livePictures{0};
std::atomic<std::size_t> g_liveStreams{0};

// Pixels to the picture's HIMETRIC units at 96 dots per inch.
LONG PixelsToHimetric(int pixels) { return static_cast<LONG>((pixels * 2540LL + 48) / 96); }

class MemoryStreamImpl : public Implements<MemoryStreamImpl, IStream, Via<ISequentialStream, IStream>> {
 public:
  MemoryStreamImpl() { ++g_liveStreams; }
  ~MemoryStreamImpl() override { --g_liveStreams; }
  HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* read) override {
    if (!pv) return E_POINTER;
    const std::size_t n = m_pos < m_data.size() ? std::min<std::size_t>(cb, m_data.size() - m_pos) : 0;
    std::memcpy(pv, m_data.data() + m_pos, n);
    m_pos += n;
    if (read) *read = static_cast<ULONG>(n);
    return n == cb ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Write(const void* pv, ULONG cb, ULONG* written) override {
    if (!pv && cb) return E_POINTER;
    if (m_pos + cb > m_data.size()) m_data.resize(m_pos + cb);
    if (cb) std::memcpy(m_data.data() + m_pos, pv, cb);
    m_pos += cb;
    if (written) *written = cb;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* pos) override {
    long long base = origin == STREAM_SEEK_SET ? 0 : origin == STREAM_SEEK_CUR
                         ? static_cast<long long>(m_pos) : static_cast<long long>(m_data.size());
    if (origin > STREAM_SEEK_END) return E_INVALIDARG;
    const long long target = base + move.QuadPart;
    if (target < 0) return E_INVALIDARG;
    m_pos = static_cast<std::size_t>(target);
    if (pos) pos->QuadPart = m_pos;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER size) override {
    m_data.resize(static_cast<std::size_t>(size.QuadPart));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Revert() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Clone(IStream**) override { return E_NOTIMPL; }

  const std::string& Data() const { return m_data; }

 private:
  std::string m_data;
  std::size_t m_pos = 0;
};

class PictureImpl : public Implements<PictureImpl, IPicture> {
 public:
  PictureImpl(HBITMAP bitmap, bool own, int width, int height)
      : m_bitmap(bitmap), m_own(own), m_width(width), m_height(height) {
    ++g_livePictures;
  }
  ~PictureImpl() override {
    if (m_own && m_bitmap) DeleteObject(m_bitmap);
    --g_livePictures;
  }

  HRESULT STDMETHODCALLTYPE get_Handle(OLE_HANDLE* h) override {
    if (!h) return E_POINTER;
    *h = static_cast<OLE_HANDLE>(reinterpret_cast<std::uintptr_t>(m_bitmap));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_hPal(OLE_HANDLE* h) override {
    if (!h) return E_POINTER;
    *h = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Type(SHORT* type) override {
    if (!type) return E_POINTER;
    *type = static_cast<SHORT>(PICTYPE_BITMAP);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Width(OLE_XSIZE_HIMETRIC* w) override {
    if (!w) return E_POINTER;
    *w = PixelsToHimetric(m_width);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Height(OLE_YSIZE_HIMETRIC* h) override {
    if (!h) return E_POINTER;
    *h = PixelsToHimetric(m_height);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Render(HDC, LONG, LONG, LONG, LONG, OLE_XPOS_HIMETRIC, OLE_YPOS_HIMETRIC,
                                   OLE_XSIZE_HIMETRIC, OLE_YSIZE_HIMETRIC, LPCRECT) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE set_hPal(OLE_HANDLE) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_CurDC(HDC* dc) override {
    if (!dc) return E_POINTER;
    *dc = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SelectPicture(HDC, HDC*, OLE_HANDLE*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_KeepOriginalFormat(BOOL* keep) override {
    if (!keep) return E_POINTER;
    *keep = m_keep;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_KeepOriginalFormat(BOOL keep) override {
    m_keep = keep;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PictureChanged() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SaveAsFile(IStream* stream, BOOL, LONG* size) override {
    if (!stream) return E_POINTER;
    std::string bytes;
    if (!WithBitmap(m_bitmap, [&](const Bitmap& b) { bytes = EncodeBmp(b); })) return E_HANDLE;
    ULONG written = 0;
    const HRESULT hr = stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
    if (FAILED(hr)) return hr;
    if (size) *size = static_cast<LONG>(written);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Attributes(DWORD* attr) override {
    if (!attr) return E_POINTER;
    *attr = 0;
    return S_OK;
  }

 private:
  HBITMAP m_bitmap;
  bool m_own;
  int m_width;
  int m_height;
  BOOL m_keep = TRUE;
};

using MemoryStream = ComObject<MemoryStreamImpl>;
using Picture = ComObject<PictureImpl>;

}  // namespace

std::size_t LivePictureObjects() { return g_livePictures.load(); }
std::size_t LiveMemoryStreams() { return g_liveStreams.load(); }

HRESULT CreateMemoryStream(IStream** stream) {
  if (!stream) return E_POINTER;
  return AnswerNew(new (std::nothrow) MemoryStream(), IID_IStream, reinterpret_cast<void**>(stream));
}

std::string MemoryStreamContents(IStream* stream) {
  // Only streams made by CreateMemoryStream are passed here.
  return stream ? static_cast<MemoryStream*>(stream)->Data() : std::string();
}

HRESULT SavePictureToFile(IPicture* picture, const std::string& path) {
  if (!picture) return E_POINTER;
  IStream* stream = nullptr;
  HRESULT hr = CreateMemoryStream(&stream);
  if (FAILED(hr)) return hr;
  LONG size = 0;
  hr = picture->SaveAsFile(stream, TRUE, &size);
  if (SUCCEEDED(hr)) {
    const std::string& bytes = static_cast<MemoryStream*>(stream)->Data();
    const std::string temp = path + ".part";
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) {
      hr = E_ACCESSDENIED;
    } else {
      const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
      const bool closed = std::fclose(f) == 0;
      if (!ok || !closed || std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
        hr = E_FAIL;
      }
    }
  }
  stream->Release();
  return hr;
}

}  // namespace dravik::platform

extern "C" HRESULT OleCreatePictureIndirect(PICTDESC* desc, REFIID iid, BOOL own, void** ppv) {
  using namespace dravik::platform;
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!desc || desc->cbSizeofstruct < offsetof(PICTDESC, bmp) + sizeof(HBITMAP)) return E_INVALIDARG;
  if (desc->picType != PICTYPE_BITMAP) return E_NOTIMPL;  // only bitmap pictures exist here
  BitmapInfo info;
  if (!GetBitmapInfo(desc->bmp.hbitmap, &info)) return E_INVALIDARG;
  // The query holds the reference, or the picture goes.
  return AnswerNew(new (std::nothrow) Picture(desc->bmp.hbitmap, own != 0, info.width, info.height),
                   iid, ppv);
}
