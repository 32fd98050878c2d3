#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace korvan {

// The codec ids of DEFINEVIDEOSTREAM.
enum VideoCodecId : uint8_t {
  kSorensonH263 = 2,
  kScreenVideo = 3,
  kVp6 = 4,
  kVp6Alpha = 5,
  kScreenVideo2 = 6,
};

// One decoded picture: RGBA rows, straight (not premultiplied) alpha, width x height pixels.
struct VideoPicture {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgba;
};

// Pictures larger than this many pixels are not decoded: a stream that declares one is refused.
constexpr uint64_t kMaxVideoPixels = 16u << 20;

// What a stream states about its pictures (the fields of its DEFINEVIDEOSTREAM).
struct VideoStreamFormat {
  uint8_t codecId = 0;
  uint16_t width = 0;  // the size the stream is shown at, in pixels
  uint16_t height = 0;
  // 0: as each frame asks; 1: off; 2 to 5: levels 1 to 4. Sorenson H.263 pictures are filtered at level 1
  // (and when their frame asks) only, as the Ruffle player filters them; VP6 filters within its decoding.
  uint8_t deblocking = 0;
};

// Decodes the frames of one stream, in the order they play: each frame may build on the ones decoded before
// it. Damaged or hostile frames give no picture and never harm the decoder; the frames after them may still
// decode. Not shared between threads.
class VideoDecoder {
 public:
  virtual ~VideoDecoder() = default;
  // Decodes the next frame of the stream (the data of a VIDEOFRAME); false, keeping the picture before it,
  // when it does not decode (errors in its data included: players show no damaged pictures).
  virtual bool Decode(std::span<const uint8_t> frame) = 0;
  // The picture of the last frame that decoded: the stream's size for VP6 (its coded picture cropped to it),
  // the coded size for the others. Nothing before any frame decoded.
  virtual std::optional<VideoPicture> Picture() const = 0;
  // The pixels of every frame fed so far, at the size each was coded at: the work done.
  virtual uint64_t DecodedPixels() const = 0;
};

// A decoder for a stream; nothing for a codec id without a decoder or a size past kMaxVideoPixels, and
// nothing when video cannot be decoded at all (VideoDecodingProblem). The decoders are those of the video
// module, loaded on the first call.
std::unique_ptr<VideoDecoder> OpenVideoDecoder(const VideoStreamFormat& format);

// Why no video can be decoded in this run ("the video module is missing (REASON)"); empty when the video
// module is there. Loads the module when it is not loaded yet.
std::string VideoDecodingProblem();

// Whether a frame of the codec decodes on its own (a key frame), read from its header alone; false when the
// header cannot tell.
bool IsVideoKeyFrame(const VideoStreamFormat& format, std::span<const uint8_t> frame);

// Limited-range BT.601 YUV to RGB, as Flash Player converts its video pictures: 16.16 fixed point, each
// chroma sample used for the 2 x 2 luma samples it covers, without interpolation.
void Bt601ToRgb(uint8_t y, uint8_t u, uint8_t v, uint8_t rgb[3]);

// The deblocking filter Flash Player applies to the Sorenson H.263 pictures it shows (never to those later
// frames are predicted from), on one plane of width x height samples whose rows lie stride bytes apart:
// across every 8-sample block edge, the two samples on either side move towards each other by at most a
// strength that the picture's quantizer (0..31) gives.
void DeblockSorensonPlane(uint8_t* plane, size_t width, size_t height, size_t stride, unsigned quantizer);

}  // namespace korvan
