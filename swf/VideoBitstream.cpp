#include "swf/VideoBitstream.h"

#include <algorithm>
#include <array>
#include <cstdlib>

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

// The filter strength of each quantizer (see DeblockSorensonPlane).
constexpr std::array<uint8_t, kH263Quantizers> kQuantToStrength = {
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

}  // namespace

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

// Found by the image size the frame states: the stream's.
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

}  // namespace korvan
