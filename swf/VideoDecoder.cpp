#include "swf/VideoDecoder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
}

namespace korvan {
namespace {

// Most significant bit first over a frame's bytes; reads past the end give zeros and mark the overrun.
class HeaderBits {
 public:
  explicit HeaderBits(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  uint32_t Read(unsigned count) {
    uint32_t value = 0;
    for (unsigned i = 0; i < count; ++i) {
      uint32_t bit = 0;
      if (pos_ / 8 < bytes_.size()) {
        bit = (static_cast<uint32_t>(bytes_[pos_ / 8]) >> (7 - pos_ % 8)) & 1u;
      } else {
        overrun_ = true;
      }
      ++pos_;
      value = value << 1 | bit;
    }
    return value;
  }
  bool Overrun() const { return overrun_; }

 private:
  std::span<const uint8_t> bytes_;
  size_t pos_ = 0;
  bool overrun_ = false;
};

// The fields of a Sorenson H.263 picture header that decide how it is shown.
struct H263Header {
  unsigned pictureType = 0;  // 0 intra, 1 inter, 2 disposable inter
  bool deblocking = false;
  unsigned quantizer = 0;
};

std::optional<H263Header> ReadH263Header(std::span<const uint8_t> frame) {
  HeaderBits bits(frame);
  if (bits.Read(17) != 1) return std::nullopt;  // the picture start code
  if (bits.Read(5) > 1) return std::nullopt;    // format 0 or 1 (escape codes of different widths)
  bits.Read(8);                                 // temporal reference
  switch (bits.Read(3)) {                       // picture size
    case 0:
      bits.Read(16);
      break;  // width and height in 8 bits each
    case 1:
      bits.Read(32);
      break;  // in 16 bits each
    default:
      break;  // a standard size
  }
  H263Header header;
  header.pictureType = bits.Read(2);
  header.deblocking = bits.Read(1) != 0;
  header.quantizer = bits.Read(5);
  if (bits.Overrun() || header.pictureType > 2) return std::nullopt;
  return header;
}

// Screen video frames in SWF movies may start with the byte an FLV video tag starts with (frame type and
// codec id); the frame's own header follows it. Found by the image size the frame states: the stream's.
size_t ScreenVideoHeaderSize(const VideoStreamFormat& format, std::span<const uint8_t> frame) {
  auto states = [&](size_t at) {
    if (frame.size() < at + 4) return false;
    const unsigned width = (frame[at] & 0x0Fu) << 8 | frame[at + 1];
    const unsigned height = (frame[at + 2] & 0x0Fu) << 8 | frame[at + 3];
    return width == format.width && height == format.height;
  };
  if (!frame.empty() && (frame[0] & 0x0F) == format.codecId && !states(0) && states(1)) return 1;
  return 0;
}

// The filter strength of each quantizer (see DeblockSorensonPlane).
constexpr std::array<uint8_t, 32> kQuantToStrength = {
    0, 1, 1, 2, 2, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10, 10, 11, 11, 11, 12, 12, 12};

// The filter as the Ruffle player implements it (the pictures it draws are the reference here) works on runs
// of 8 edge positions with arithmetic shifts (rounding down) and on the rest one position at a time with
// divisions (rounding towards zero); both are kept so that the pixels come out the same.
struct Rounding {
  bool floor;
  int Div(int x, int shift) const { return floor ? x >> shift : x / (1 << shift); }
};

void FilterEdge(uint8_t& a, uint8_t& b, uint8_t& c, uint8_t& d, int strength, Rounding r) {
  const int d0 = r.Div(a - 4 * b + 4 * c - d, 3);
  const int magnitude = std::max(std::abs(d0) - std::max(2 * (std::abs(d0) - strength), 0), 0);
  const int d1 = d0 < 0 ? -magnitude : (d0 > 0 ? magnitude : 0);
  const int limit = std::abs(r.Div(d1, 1));
  const int d2 = std::clamp(r.Div(a - d, 2), -limit, limit);
  a = static_cast<uint8_t>(a - d2);
  b = static_cast<uint8_t>(std::clamp(b + d1, 0, 255));
  c = static_cast<uint8_t>(std::clamp(c - d1, 0, 255));
  d = static_cast<uint8_t>(d + d2);
}

void DeblockPlane(uint8_t* plane, size_t width, size_t height, size_t stride, int strength) {
  if (width == 0 || height < 2 || stride < width) return;
  auto at = [&](size_t x, size_t y) -> uint8_t& { return plane[y * stride + x]; };
  // Horizontal edges: rows y-2 .. y+1 around each y = 8, 16, ...; whole runs of 8 columns, then the rest.
  const size_t fullColumns = width / 8 * 8;
  for (size_t y = 8; y + 2 <= height; y += 8) {
    for (size_t x = 0; x < width; ++x) {
      FilterEdge(at(x, y - 2), at(x, y - 1), at(x, y), at(x, y + 1), strength, Rounding{x < fullColumns});
    }
  }
  // Vertical edges: columns x-2 .. x+1 around each x = 8, 16, ... that has two columns after it; whole runs
  // of 8 rows, then the rest.
  if (width < 10) return;
  const size_t fullRows = height / 8 * 8;
  for (size_t y = 0; y < height; ++y) {
    for (size_t x = 8; x + 2 <= width; x += 8) {
      FilterEdge(at(x - 2, y), at(x - 1, y), at(x, y), at(x + 1, y), strength, Rounding{y < fullRows});
    }
  }
}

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

class LibavVideoDecoder final : public VideoDecoder {
 public:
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
      if (!h263) return false;
    }
    // The second version of screen video learns from the packet whether a frame is a key frame.
    const bool key = IsVideoKeyFrame(format_, frame);
    if (format_.codecId == kScreenVideo || format_.codecId == kScreenVideo2) {
      frame = frame.subspan(ScreenVideoHeaderSize(format_, frame));
    }
    // An empty packet would end the stream; an empty frame shows nothing new.
    if (frame.empty() || frame.size() > static_cast<size_t>(INT32_MAX) - AV_INPUT_BUFFER_PADDING_SIZE)
      return false;
    if (av_new_packet(packet_, static_cast<int>(frame.size())) < 0) return false;
    std::memcpy(packet_->data, frame.data(), frame.size());
    if (key) packet_->flags |= AV_PKT_FLAG_KEY;
    const int sent = avcodec_send_packet(context_, packet_);
    av_packet_unref(packet_);
    decodedPixels_ += std::max<uint64_t>(1, static_cast<uint64_t>(std::max(context_->width, 0)) *
                                                static_cast<uint64_t>(std::max(context_->height, 0)));
    if (sent < 0 || avcodec_receive_frame(context_, frame_) < 0) return false;
    const auto pixels = static_cast<AVPixelFormat>(frame_->format);
    const bool showable =
        frame_->decode_error_flags == 0 && (frame_->flags & AV_FRAME_FLAG_CORRUPT) == 0 &&
        frame_->width > 0 && frame_->height > 0 &&
        static_cast<uint64_t>(frame_->width) * static_cast<uint64_t>(frame_->height) <= kMaxVideoPixels &&
        (pixels == AV_PIX_FMT_BGR24 || pixels == AV_PIX_FMT_YUV420P || pixels == AV_PIX_FMT_YUVA420P);
    if (!showable) {
      av_frame_unref(frame_);
      return false;
    }
    av_frame_unref(shown_);
    av_frame_move_ref(shown_, frame_);
    shownHeader_ = h263;
    return true;
  }

  uint64_t DecodedPixels() const override { return decodedPixels_; }

  std::optional<VideoPicture> Picture() const override {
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
    std::array<std::vector<uint8_t>, 3> filtered;
    if (h263 && h263->quantizer < kQuantToStrength.size() &&
        (format_.deblocking == 2 || (format_.deblocking == 0 && h263->deblocking))) {
      const size_t fullWidth = static_cast<size_t>(frame.width);
      const size_t fullHeight = static_cast<size_t>(frame.height);
      for (size_t p = 0; p < 3; ++p) {
        const size_t w = p == 0 ? fullWidth : (fullWidth + 1) / 2;
        const size_t h = p == 0 ? fullHeight : (fullHeight + 1) / 2;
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

}  // namespace

void Bt601ToRgb(uint8_t y, uint8_t u, uint8_t v, uint8_t rgb[3]) {
  // round(255 / 219 * 65536) for luma; the chroma factors include 255 / 224 and the BT.601 weights.
  const int gray = (y - 16) * 76309;
  const int cr = v - 128;
  const int cb = u - 128;
  const int half = 32768;
  const int r = (gray + cr * 104597 + half) >> 16;
  const int g = (gray - cr * 53279 - cb * 25675 + half) >> 16;
  const int b = (gray + cb * 132201 + half) >> 16;
  rgb[0] = static_cast<uint8_t>(std::clamp(r, 0, 255));
  rgb[1] = static_cast<uint8_t>(std::clamp(g, 0, 255));
  rgb[2] = static_cast<uint8_t>(std::clamp(b, 0, 255));
}

void DeblockSorensonPlane(uint8_t* plane, size_t width, size_t height, size_t stride, unsigned quantizer) {
  if (quantizer < kQuantToStrength.size())
    DeblockPlane(plane, width, height, stride, kQuantToStrength[quantizer]);
}

bool IsVideoKeyFrame(const VideoStreamFormat& format, std::span<const uint8_t> frame) {
  switch (format.codecId) {
    case kSorensonH263: {
      const std::optional<H263Header> header = ReadH263Header(frame);
      return header && header->pictureType == 0;
    }
    case kScreenVideo:
    case kScreenVideo2:
      // The FLV frame type: 1 a key frame, 2 an inter frame. Without it, only the first version tells, by
      // every block carrying data.
      if (ScreenVideoHeaderSize(format, frame) == 1) return frame[0] >> 4 == 1;
      if (format.codecId == kScreenVideo && frame.size() >= 4) {
        const unsigned blockWidth = ((frame[0] >> 4) + 1u) * 16;
        const unsigned width = (frame[0] & 0x0Fu) << 8 | frame[1];
        const unsigned blockHeight = ((frame[2] >> 4) + 1u) * 16;
        const unsigned height = (frame[2] & 0x0Fu) << 8 | frame[3];
        if (width == 0 || height == 0) return false;
        size_t at = 4;
        const unsigned blocks =
            ((width + blockWidth - 1) / blockWidth) * ((height + blockHeight - 1) / blockHeight);
        for (unsigned i = 0; i < blocks; ++i) {
          if (at + 2 > frame.size()) return false;
          const size_t size = static_cast<size_t>(frame[at]) << 8 | frame[at + 1];
          if (size == 0) return false;
          at += 2 + size;
        }
        return at <= frame.size();
      }
      return false;
    case kVp6:
      // The first bit of a VP6 frame header: 0 for a key frame.
      return !frame.empty() && (frame[0] & 0x80) == 0;
    case kVp6Alpha:
      // After the 24-bit offset of the alpha data.
      return frame.size() > 3 && (frame[3] & 0x80) == 0;
    default:
      return false;
  }
}

std::unique_ptr<VideoDecoder> OpenVideoDecoder(const VideoStreamFormat& format) {
  const char* name = DecoderName(format.codecId);
  if (name == nullptr || format.width == 0 || format.height == 0 ||
      static_cast<uint64_t>(format.width) * format.height > kMaxVideoPixels) {
    return nullptr;
  }
  SilenceLibraryLog();
  const AVCodec* codec = avcodec_find_decoder_by_name(name);
  if (codec == nullptr) return nullptr;
  AVCodecContext* context = avcodec_alloc_context3(codec);
  if (context == nullptr) return nullptr;
  context->thread_count = 1;
  // A frame with errors in its data gives no picture, as in players, instead of one with the damage hidden.
  context->err_recognition = AV_EF_EXPLODE | AV_EF_BITSTREAM | AV_EF_BUFFER | AV_EF_CRCCHECK;
  context->max_pixels = kMaxVideoPixels;
  context->width = format.width;
  context->height = format.height;
  if (avcodec_open2(context, codec, nullptr) < 0) {
    avcodec_free_context(&context);
    return nullptr;
  }
  auto decoder = std::make_unique<LibavVideoDecoder>(format, context);
  if (!decoder->Ready()) return nullptr;
  return decoder;
}

}  // namespace korvan
