/*
 * Turns a JPEG embedded as a resource into a 32-bit GDI bitmap of the requested size. The
 * resource's bytes pass through a chain of imaging objects, from stream to decoder, first frame,
 * pixel-format converter and scaler, each reading from the one before. The scaler at the end
 * writes its rows straight into the memory of a DIB section. A failure at any step gives a null
 * result.
 */
#include "logo_wic.h"

#include <wincodec.h>

namespace cardwedge {
namespace {

// Releases a COM interface when it goes out of scope.
template <typename Interface>
class ComRef {
 public:
  ComRef() = default;
  ~ComRef() {
    // Null where a step failed and the interface was never obtained.
    if (pointer_) pointer_->Release();
  }
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;

  Interface** Out() { return &pointer_; }
  Interface* operator->() const { return pointer_; }
  Interface* Get() const { return pointer_; }

 private:
  Interface* pointer_ = nullptr;
};

}  // namespace

HBITMAP LoadLogoBitmap(HINSTANCE instance, int resourceId, int width, int height) {
  HRSRC found = FindResourceW(instance, MAKEINTRESOURCEW(resourceId), RT_RCDATA);
  HGLOBAL loaded = found ? LoadResource(instance, found) : nullptr;
  auto* jpeg = loaded ? static_cast<BYTE*>(LockResource(loaded)) : nullptr;
  if (!jpeg) return nullptr;

  ComRef<IWICImagingFactory> factory;
  ComRef<IWICStream> stream;
  ComRef<IWICBitmapDecoder> decoder;
  ComRef<IWICBitmapFrameDecode> frame;
  ComRef<IWICFormatConverter> converter;
  ComRef<IWICBitmapScaler> scaler;
  // The && chain stops at the first failure, so no step uses an interface that an earlier one did
  // not deliver.
  const bool decoded =
      SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                 IID_PPV_ARGS(factory.Out()))) &&
      SUCCEEDED(factory->CreateStream(stream.Out())) &&
      SUCCEEDED(stream->InitializeFromMemory(jpeg, SizeofResource(instance, found))) &&
      SUCCEEDED(factory->CreateDecoderFromStream(stream.Get(), nullptr,
                                                 WICDecodeMetadataCacheOnDemand, decoder.Out())) &&
      SUCCEEDED(decoder->GetFrame(0, frame.Out())) &&
      SUCCEEDED(factory->CreateFormatConverter(converter.Out())) &&
      SUCCEEDED(converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppBGR,
                                      WICBitmapDitherTypeNone, nullptr, 0.0,
                                      WICBitmapPaletteTypeCustom)) &&
      SUCCEEDED(factory->CreateBitmapScaler(scaler.Out())) &&
      SUCCEEDED(scaler->Initialize(converter.Get(), static_cast<UINT>(width),
                                   static_cast<UINT>(height), WICBitmapInterpolationModeFant));
  if (!decoded) return nullptr;

  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down, as WIC hands out its rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* pixels = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
  if (!bitmap) return nullptr;
  // Four bytes a pixel make each row a multiple of four bytes, as a DIB requires, so no padding is
  // needed: width 101 gives 404.
  const UINT stride = static_cast<UINT>(width) * 4;
  // WIC decodes lazily, so damaged image data may show up only here, with the bitmap already made.
  if (FAILED(scaler->CopyPixels(nullptr, stride, stride * static_cast<UINT>(height),
                                static_cast<BYTE*>(pixels)))) {
    DeleteObject(bitmap);
    return nullptr;
  }
  return bitmap;
}

}  // namespace cardwedge
