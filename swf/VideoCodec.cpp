// The video module (VideoCodec.h): libavcodec's decoders behind VideoDecoder.

#include "swf/VideoCodec.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>

#include "swf/VideoBitstream.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
}

namespace korvan {
namespace {

// The log level is one setting for the whole process, so it is set once however many decoders are
// opened, even from several threads.
void SilenceLibraryLog() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

const char* DecoderName(uint8_t codecId) {
  switch (codecId) {
    case kSorensonH263:
      return "flv";
    case kScreenVideo:
      return "flashsv";
    case kVp6:
      return "vp6f";
    case kVp6Alpha:
      return "vp6a";
    case kScreenVideo2:
      return "flashsv2";
    default:
      return nullptr;
  }
}

// Owns the codec context and three reusable buffers. Decode fills packet_ and frame_ as scratch
// and moves a good result to shown_ together with its header; Picture converts shown_ to RGBA on
// demand, so frames decoded only to reach a later one cost no conversion.
class LibavVideoDecoder final : public VideoDecoder {
 public:
  // Takes ownership of context. The allocations may give null, so Ready must hold before the first
  // Decode; the destructor copes with a partly built object.
  LibavVideoDecoder(const VideoStreamFormat& format, AVCodecContext* context)
      : format_(format),
        context_(context),
        packet_(av_packet_alloc()),
        frame_(av_frame_alloc()),
        shown_(av_frame_alloc()) {}
  ~LibavVideoDecoder() override {
    av_frame_free(&shown_);
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&context_);
  }
  LibavVideoDecoder(const LibavVideoDecoder&) = delete;
  LibavVideoDecoder& operator=(const LibavVideoDecoder&) = delete;

  bool Ready() const {
    return context_ != nullptr && packet_ != nullptr && frame_ != nullptr && shown_ != nullptr;
  }

  bool Decode(std::span<const uint8_t> frame) override {
    std::optional<H263Header> h263;
    if (format_.codecId == kSorensonH263) {
      h263 = ReadH263Header(frame);
      // Refused before anything reaches the library: the decoder's state and DecodedPixels stay as
      // they were.
      if (!h263) return false;
    }
    // The second version of screen video learns from the packet whether a frame is a key frame.
    const bool key = IsVideoKeyFrame(format_, frame);
    // The key flag is read from the whole frame above, so the leading byte is dropped only now.
    if (format_.codecId == kScreenVideo || format_.codecId == kScreenVideo2) {
      frame = frame.subspan(ScreenVideoHeaderSize(format_, frame));
    }
    // An empty packet would end the stream; an empty frame shows nothing new.
    if (frame.empty() || frame.size() > static_cast<size_t>(INT32_MAX) - AV_INPUT_BUFFER_PADDING_SIZE)
      return false;
    // The data is copied because libavcodec's readers may run past its end: av_new_packet adds
    // zeroed padding, which the span does not promise.
    if (av_new_packet(packet_, static_cast<int>(frame.size())) < 0) return false;
    std::memcpy(packet_->data, frame.data(), frame.size());
    if (key) packet_->flags |= AV_PKT_FLAG_KEY;
    const int sent = avcodec_send_packet(context_, packet_);
    av_packet_unref(packet_);
    // Counted even when the send failed, with the size the context holds after it. A 320 x 240
    // frame adds 76800; an unknown size still adds 1, so a caller's pixel budget keeps shrinking.
    decodedPixels_ += std::max<uint64_t>(1, static_cast<uint64_t>(std::max(context_->width, 0)) *
                                                static_cast<uint64_t>(std::max(context_->height, 0)));
    if (sent < 0 || avcodec_receive_frame(context_, frame_) < 0) return false;
    const auto pixels = static_cast<AVPixelFormat>(frame_->format);
    // The three pixel formats are those Convert handles. Any other result is dropped here, so that
    // it cannot replace a picture that can be shown.
    const bool showable =
        frame_->decode_error_flags == 0 && (frame_->flags & AV_FRAME_FLAG_CORRUPT) == 0 &&
        frame_->width > 0 && frame_->height > 0 &&
        static_cast<uint64_t>(frame_->width) * static_cast<uint64_t>(frame_->height) <= kMaxVideoPixels &&
        (pixels == AV_PIX_FMT_BGR24 || pixels == AV_PIX_FMT_YUV420P || pixels == AV_PIX_FMT_YUVA420P);
    if (!showable) {
      av_frame_unref(frame_);
      return false;
    }
    // av_frame_move_ref does not release what its target holds, so the old picture is released
    // first. The move leaves frame_ blank for the next call.
    av_frame_unref(shown_);
    av_frame_move_ref(shown_, frame_);
    // Replaced only along with shown_, since Convert takes the filter flag and quantizer from it;
    // empty for the other codecs.
    shownHeader_ = h263;
    return true;
  }

  uint64_t DecodedPixels() const override { return decodedPixels_; }

  std::optional<VideoPicture> Picture() const override {
    // A decoded frame is reference-counted and has its first buffer set, so null means that no
    // frame has decoded yet.
    if (shown_->buf[0] == nullptr) return std::nullopt;
    return Convert(*shown_, shownHeader_);
  }

 private:
  // frame: a picture of one of the formats Decode accepts.
  std::optional<VideoPicture> Convert(const AVFrame& frame, const std::optional<H263Header>& h263) const {
    if (frame.width <= 0 || frame.height <= 0) return std::nullopt;
    auto width = static_cast<size_t>(frame.width);
    auto height = static_cast<size_t>(frame.height);
    // VP6 codes whole macroblocks; the stream's size is the part shown.
    if (format_.codecId == kVp6 || format_.codecId == kVp6Alpha) {
      // Keeps the top left part: a stream 100 pixels wide coded as 112 loses its last 12 columns.
      // A smaller coded picture is not enlarged.
      width = std::min<size_t>(width, format_.width);
      height = std::min<size_t>(height, format_.height);
    }
    if (width == 0 || height == 0 || static_cast<uint64_t>(width) * height > kMaxVideoPixels)
      return std::nullopt;
    VideoPicture picture;
    picture.width = static_cast<uint32_t>(width);
    picture.height = static_cast<uint32_t>(height);
    picture.rgba.resize(width * height * 4);
    const auto format = static_cast<AVPixelFormat>(frame.format);
    if (format == AV_PIX_FMT_BGR24) {
      for (size_t y = 0; y < height; ++y) {
        // Rows lie linesize bytes apart, which may be more than their samples take and may be
        // negative, hence the signed arithmetic.
        const uint8_t* row = frame.data[0] + static_cast<ptrdiff_t>(y) * frame.linesize[0];
        uint8_t* out = picture.rgba.data() + y * width * 4;
        for (size_t x = 0; x < width; ++x) {
          out[4 * x] = row[3 * x + 2];
          out[4 * x + 1] = row[3 * x + 1];
          out[4 * x + 2] = row[3 * x];
          out[4 * x + 3] = 255;
        }
      }
      return picture;
    }
    if (format != AV_PIX_FMT_YUV420P && format != AV_PIX_FMT_YUVA420P) return std::nullopt;
    const bool alpha = format == AV_PIX_FMT_YUVA420P;
    // The planes, copied when the deblocking filter changes them.
    std::array<const uint8_t*, 3> planes = {frame.data[0], frame.data[1], frame.data[2]};
    std::array<ptrdiff_t, 3> strides = {frame.linesize[0], frame.linesize[1], frame.linesize[2]};
    // Declared outside the branch because planes points into these copies until the last row is
    // converted.
    std::array<std::vector<uint8_t>, 3> filtered;
    if (h263 && h263->quantizer < kH263Quantizers &&
        (format_.deblocking == 2 || (format_.deblocking == 0 && h263->deblocking))) {
      const size_t fullWidth = static_cast<size_t>(frame.width);
      const size_t fullHeight = static_cast<size_t>(frame.height);
      for (size_t p = 0; p < 3; ++p) {
        // Chroma planes have half the size, rounded up: 5 luma columns have 3 chroma columns.
        const size_t w = p == 0 ? fullWidth : (fullWidth + 1) / 2;
        const size_t h = p == 0 ? fullHeight : (fullHeight + 1) / 2;
        // The filter works on a copy because the decoder may still predict later frames from the
        // samples in frame.
        filtered[p].resize(w * h);
        for (size_t y = 0; y < h; ++y) {
          std::memcpy(filtered[p].data() + y * w, planes[p] + static_cast<ptrdiff_t>(y) * strides[p], w);
        }
        DeblockSorensonPlane(filtered[p].data(), w, h, w, h263->quantizer);
        planes[p] = filtered[p].data();
        strides[p] = static_cast<ptrdiff_t>(w);
      }
    }
    for (size_t y = 0; y < height; ++y) {
      const auto row = static_cast<ptrdiff_t>(y);
      const uint8_t* luma = planes[0] + row * strides[0];
      // The division comes first, so rows 4 and 5 both read chroma row 2.
      const uint8_t* u = planes[1] + row / 2 * strides[1];
      const uint8_t* v = planes[2] + row / 2 * strides[2];
      const uint8_t* a = alpha ? frame.data[3] + static_cast<ptrdiff_t>(y) * frame.linesize[3] : nullptr;
      uint8_t* out = picture.rgba.data() + y * width * 4;
      for (size_t x = 0; x < width; ++x) {
        Bt601ToRgb(luma[x], u[x / 2], v[x / 2], out + 4 * x);
        if (a == nullptr) {
          out[4 * x + 3] = 255;
          continue;
        }
        // Players take the colour as premultiplied by the alpha plane, never above it.
        const unsigned opacity = a[x];
        out[4 * x + 3] = static_cast<uint8_t>(opacity);
        for (size_t c = 0; c < 3; ++c) {
          // Undoes the premultiplication, rounding to nearest. With opacity 128, colour 64 gives
          // (64 * 255 + 64) / 128 = 128; colour 200 is first cut to 128 and gives 255. Without the
          // cut the result could pass 255 and wrap. Opacity 0 gives black and avoids dividing by
          // zero.
          const unsigned premultiplied = std::min<unsigned>(out[4 * x + c], opacity);
          out[4 * x + c] =
              static_cast<uint8_t>(opacity == 0 ? 0 : (premultiplied * 255 + opacity / 2) / opacity);
        }
      }
    }
    return picture;
  }

  VideoStreamFormat format_;
  AVCodecContext* context_;
  AVPacket* packet_;
  AVFrame* frame_;
  AVFrame* shown_;  // the picture of the last frame that decoded, if any
  std::optional<H263Header> shownHeader_;
  uint64_t decodedPixels_ = 0;
};

VideoDecoder* Open(const VideoStreamFormat& format) {
  const char* name = DecoderName(format.codecId);
  if (name == nullptr) return nullptr;
  SilenceLibraryLog();
  const AVCodec* codec = avcodec_find_decoder_by_name(name);
  if (codec == nullptr) return nullptr;
  AVCodecContext* context = avcodec_alloc_context3(codec);
  if (context == nullptr) return nullptr;
  // Frame threading would hand pictures out some packets late, while Decode expects the picture
  // right after its packet.
  context->thread_count = 1;
  // A frame with errors in its data gives no picture, as in players, instead of one with the damage hidden.
  context->err_recognition = AV_EF_EXPLODE | AV_EF_BITSTREAM | AV_EF_BUFFER | AV_EF_CRCCHECK;
  // Makes the library itself refuse a frame whose own header declares a larger size than the
  // stream did.
  context->max_pixels = kMaxVideoPixels;
  context->width = format.width;
  context->height = format.height;
  if (avcodec_open2(context, codec, nullptr) < 0) {
    avcodec_free_context(&context);
    return nullptr;
  }
  auto decoder = std::make_unique<LibavVideoDecoder>(format, context);
  // The decoder owns the context by now, so returning here frees it too.
  if (!decoder->Ready()) return nullptr;
  return decoder.release();
}

const VideoCodecModule kModule{ModuleHeader{kVideoCodecInterface}, Open};

}  // namespace
}  // namespace korvan

// C linkage and default visibility keep the symbol findable by its plain name.
extern "C" __attribute__((visibility("default"))) const void* korvan_video_codec_entry() {
  return &korvan::kModule;
}
