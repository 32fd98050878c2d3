#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "swf/VideoDecoder.h"

namespace korvan {

// What of a video frame is read without a codec library: shared by the program and its video module
// (VideoCodec.h), which decodes the pictures.

// The fields of a Sorenson H.263 picture header that decide how it is shown.
struct H263Header {
  unsigned pictureType = 0;  // 0 intra, 1 inter, 2 disposable inter
  bool deblocking = false;
  unsigned quantizer = 0;  // 0..31
};
constexpr unsigned kH263Quantizers = 32;

std::optional<H263Header> ReadH263Header(std::span<const uint8_t> frame);

// Screen video frames in SWF movies may start with the byte an FLV video tag starts with (frame type and
// codec id); the frame's own header follows it. 1 when the frame has that byte, 0 otherwise.
size_t ScreenVideoHeaderSize(const VideoStreamFormat& format, std::span<const uint8_t> frame);

}  // namespace korvan
