#include "jpeg_image.h"

#include <csetjmp>
#include <cstdio>
// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>

namespace cardwedge {
namespace {

// libjpeg reports a fatal error by calling error_exit, which by default ends the process; ours
// jumps back to DecodeJpeg instead, which raises once libjpeg's state is released.
struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf fail;
  char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void JumpOnError(j_common_ptr info) {
  auto* errors = reinterpret_cast<ErrorManager*>(info->err);
  errors->base.format_message(info, errors->message);
  std::longjmp(errors->fail, 1);
}

}  // namespace

RgbImage DecodeJpeg(std::span<const std::uint8_t> jpeg) {
  jpeg_decompress_struct info{};
  ErrorManager errors{};
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = JumpOnError;
  RgbImage image;  // declared before setjmp: nothing with a destructor is created after it

  if (setjmp(errors.fail) != 0) {
    jpeg_destroy_decompress(&info);
    throw ImageDecodeError(std::string("JPEG image cannot be decoded: ") + errors.message);
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);

  image.width = static_cast<int>(info.output_width);
  image.height = static_cast<int>(info.output_height);
  const std::size_t stride = static_cast<std::size_t>(image.width) * 3;
  image.pixels.resize(stride * static_cast<std::size_t>(image.height));
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = image.pixels.data() + stride * info.output_scanline;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return image;
}

}  // namespace cardwedge
