/*
 * Turns bitmap tags of a SWF document into image files an SVG can hold, and reads a bitmap's size
 * without decoding its pixels. The encoding entry points describe the wanted output in a
 * PixelLayout, and EncodeLaidOut picks the encoder by tag code. JPEG data is repaired and passed
 * on as it is unless its pixels must change; then it is decoded to straight RGBA and meets the
 * lossless formats in FinishPng. EncodeSampledBitmap also keeps decoded pixels with the document,
 * so that a later grid over the same tag skips the decoding. Failures come back as an empty
 * optional or an empty vector.
 */
#include "svg/SvgBitmaps.h"

// clang-format off
#include <cstdio>  // before jpeglib.h, which uses FILE
#include <jpeglib.h>
// clang-format on
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "swf/BitmapTags.h"
#include "swf/SwfDocument.h"

namespace korvan {
namespace {

// The limit itself is allowed: 8192 x 8192 pixels pass, one more row does not. Products compared
// with it are taken in 64 bits, so that two large 32-bit sides cannot wrap round to a small
// number.
constexpr uint64_t kMaxPixels = uint64_t{64} << 20;

// The length is tested first, since std::equal reads as many bytes as the prefix has.
bool StartsWith(std::span<const uint8_t> data, std::initializer_list<uint8_t> prefix) {
  return data.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), data.begin());
}

uint32_t BigEndian16(const uint8_t* p) { return uint32_t{p[0]} << 8 | p[1]; }
uint32_t BigEndian32(const uint8_t* p) { return BigEndian16(p) << 16 | BigEndian16(p + 2); }

// The size a JPEG's frame header states: walks the markers up to the first start-of-frame.
std::optional<std::pair<uint32_t, uint32_t>> JpegSize(std::span<const uint8_t> data) {
  // Starts behind the two bytes of the start marker, whose value is not checked. Data too short
  // for one marker and its length falls straight through to the empty result.
  size_t pos = 2;
  while (pos + 4 <= data.size()) {
    if (data[pos] != 0xFF) return std::nullopt;
    const uint8_t marker = data[pos + 1];
    // Several FF bytes may stand before a marker code. Moving on by one byte, not two, lets the
    // last FF be read as the marker's own.
    if (marker == 0xFF) {
      ++pos;  // fill byte
      continue;
    }
    // These markers stand alone, with no length after them: start, end, the restarts D0 to D7, and
    // 01. Reading a length here would jump to a wrong place.
    if (marker == 0xD8 || marker == 0xD9 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
      pos += 2;
      continue;
    }
    const uint32_t length = BigEndian16(&data[pos + 2]);
    // C0 to CF are frame headers but for three: C4 holds Huffman tables, C8 is reserved and CC
    // holds arithmetic coding conditions.
    const bool startOfFrame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (startOfFrame) {
      // The header states the height at offset 5 and the width at offset 7, two bytes each, so
      // nine bytes must be there. The pair is returned width first.
      if (pos + 9 > data.size()) return std::nullopt;
      return std::make_pair(BigEndian16(&data[pos + 7]), BigEndian16(&data[pos + 5]));
    }
    // The length counts its own two bytes but not the marker's: a length of 16 at position 2 leads
    // to position 20. Even a length of 0 moves on, so the walk ends.
    pos += 2 + length;
  }
  return std::nullopt;
}

// The manager must stay the first member: libjpeg hands back a pointer to it, which OnJpegError
// casts to the whole struct to find the jump buffer.
struct JpegErrors {
  jpeg_error_mgr manager;
  std::jmp_buf escape;
};

// libjpeg's own handler ends the process, and a replacement must not return to the library. This
// one jumps back to the setjmp in DecodeJpegRgb, which then reports failure.
void OnJpegError(j_common_ptr info) {
  auto* errors = reinterpret_cast<JpegErrors*>(info->err);
  std::longjmp(errors->escape, 1);
}
// Keeps the library's warnings off the standard error stream.
void OnJpegMessage(j_common_ptr) {}

// Decodes JPEG data into RGB rows of the expected size; false when it does not decode to that. Holds no
// object with a destructor between setjmp and a possible longjmp.
bool DecodeJpegRgb(const uint8_t* data, size_t size, uint32_t width, uint32_t height, uint8_t* rgb) {
  jpeg_decompress_struct info;
  JpegErrors errors;
  // This call fills the manager with the default handlers, so the two replacements have to be set
  // after it.
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = OnJpegError;
  errors.manager.output_message = OnJpegMessage;
  if (setjmp(errors.escape) != 0) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  // The caller sized rgb from width and height. A header that states another size must be turned
  // away here, or the rows would not fit the buffer.
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK || info.image_width != width || info.image_height != height) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  // Has to stand between reading the header, which sets a default colour space, and starting the
  // decoder, which fixes the choice.
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  if (info.output_components != 3) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  while (info.output_scanline < info.output_height) {
    // jpeg_read_scanlines advances output_scanline, so the same value ends the loop and gives each
    // row its place.
    JSAMPROW row = rgb + size_t{info.output_scanline} * width * 3;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

// Premultiplied colour to straight: c * 255 / a, the colour first held to the alpha (a colour above its
// alpha is a fault of the file, which players show as the alpha's own value).
void Unpremultiply(uint8_t* pixel) {
  const unsigned a = pixel[3];
  for (int i = 0; i < 3; ++i) {
    const unsigned c = std::min<unsigned>(pixel[i], a);
    // Adding half the alpha rounds to the nearest value: colour 64 at alpha 128 gives (16320 + 64)
    // / 128 = 128. Colour 200 at alpha 100 is first held to 100 and gives 255. Alpha 0 would
    // divide by zero, so its colour becomes black.
    pixel[i] = a == 0 ? uint8_t{0} : static_cast<uint8_t>((c * 255 + a / 2) / a);
  }
}

// How an image file lays out a bitmap's pixels: each as it is, as a square of blocks x blocks, or sampled
// onto a grid (EncodeSampledBitmap).
// A bitmap's decoded pixels (straight RGBA rows), kept for sampling it again.
struct DecodedPixels {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgba;
};

// Both pointers are borrowed and must outlive the encoding call. When a grid is given, FinishPng
// ignores blocks.
struct PixelLayout {
  unsigned blocks = 1;
  const BitmapSampling* grid = nullptr;
  DecodedPixels* keep = nullptr;  // where the decoded pixels go too, when given
  // The pixels are decoded and laid out anew.
  bool Changes() const { return blocks > 1 || grid != nullptr; }
};

// The decoded pixels of the bitmaps a document's drawings sample, kept with the document: the frames of
// an animation sample the same bitmap again and again, and decoding a large JPEG costs far more than
// sampling it. Within a ceiling of memory; bitmaps past it are decoded each time.
class SampledBitmapPixels {
 public:
  // Returns shared ownership, so the pixels can be read after the lock is released; null when the
  // tag has none kept. The key is the tag's address, which must go on meaning the same bitmap.
  std::shared_ptr<const DecodedPixels> Find(const Tag* tag) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = pixels_.find(tag);
    return found != pixels_.end() ? found->second : nullptr;
  }
  // Takes the pixels by value so that callers can move them in. Nothing is evicted to make room: a
  // bitmap that would pass the ceiling is dropped, while a smaller one may still fit later.
  void Keep(const Tag* tag, DecodedPixels pixels) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (pixels.rgba.empty() || bytes_ + pixels.rgba.size() > kMaxBytes) return;
    bytes_ += pixels.rgba.size();
    pixels_.emplace(tag, std::make_shared<const DecodedPixels>(std::move(pixels)));
  }

 private:
  // Four decoded bitmaps of 4096 x 4096 pixels, 64 MiB each, fill this exactly.
  static constexpr size_t kMaxBytes = size_t{256} << 20;
  std::mutex mutex_;
  std::unordered_map<const Tag*, std::shared_ptr<const DecodedPixels>> pixels_;
  size_t bytes_ = 0;
};

// The four pixels at columns x rows around a point fu, fv of the way from the first to the second, mixed
// by their nearness and with their alpha (as premultiplied colours), into out.
void MixFour(const std::vector<uint8_t>& rgba, uint32_t width, const size_t columns[2], const size_t rows[2],
             double fu, double fv, uint8_t* out) {
  // The order is upper left, upper right, lower left, lower right, and the weights below follow
  // it. Columns and rows must already lie inside the bitmap, as texel in Sampled makes them.
  const uint8_t* p[4] = {&rgba[(rows[0] * width + columns[0]) * 4], &rgba[(rows[0] * width + columns[1]) * 4],
                         &rgba[(rows[1] * width + columns[0]) * 4],
                         &rgba[(rows[1] * width + columns[1]) * 4]};
  // The weights add up to 1: fu 0.25 and fv 0.5 give 0.375, 0.125, 0.375 and 0.125.
  const double w[4] = {(1 - fu) * (1 - fv), fu * (1 - fv), (1 - fu) * fv, fu * fv};
  auto byte = [](double value) { return static_cast<uint8_t>(std::clamp(value + 0.5, 0.0, 255.0)); };
  // The four alphas joined by a bitwise and make 255 only when each is 255. Opaque pixels need no
  // weighting by alpha and no division.
  if ((p[0][3] & p[1][3] & p[2][3] & p[3][3]) == 255) {
    for (int c = 0; c < 3; ++c)
      out[c] = byte(w[0] * p[0][c] + w[1] * p[1][c] + w[2] * p[2][c] + w[3] * p[3][c]);
    out[3] = 255;
    return;
  }
  double sum[4] = {0, 0, 0, 0};
  for (int k = 0; k < 4; ++k) {
    // Weighting colour by alpha keeps the hidden colour of transparent pixels out of the mix.
    // Opaque red mixed half and half with transparent black gives red 255 at alpha 128, not a
    // darkened red.
    const double alpha = p[k][3] * w[k];
    for (int c = 0; c < 3; ++c) sum[c] += p[k][c] * alpha;
    sum[3] += alpha;
  }
  // Where the whole mix is transparent there is no alpha to divide by, and the colour is set to 0.
  for (int c = 0; c < 3; ++c) out[c] = sum[3] > 0 ? byte(sum[c] / sum[3]) : 0;
  out[3] = byte(sum[3]);
}

// The grid's pixels, each the bitmap pixel under its centre.
std::vector<uint8_t> Sampled(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height, const BitmapSampling& grid) {
  // Turns a coordinate into a column or row that exists. In a side of 4, -1 becomes 3 when
  // repeating and 0 when the edge goes on; 5 becomes 1 or 3. The clamp after wrapping catches
  // rounding at very large coordinates.
  auto texel = [](double at, uint32_t size, bool repeat) -> size_t {
    const double value = std::floor(at);
    if (repeat) {
      const double wrapped = value - std::floor(value / size) * size;
      return static_cast<size_t>(std::clamp(wrapped, 0.0, size - 1.0));
    }
    return static_cast<size_t>(std::clamp(value, 0.0, size - 1.0));
  };
  std::vector<uint8_t> out(size_t{grid.width} * grid.height * 4);
  // With no cross steps a column's neighbours are the same in every row, so width + height lookups
  // replace one set for each grid pixel.
  if (grid.bilinear && grid.column[1] == 0 && grid.row[0] == 0) {
    // Unrotated: the columns and rows of the bitmap each grid column and row mixes are found once.
    struct Pair {
      size_t at[2];
      double f;
    };
    auto pairs = [&](uint32_t count, double start, double step, uint32_t size) {
      std::vector<Pair> list(count);
      for (uint32_t i = 0; i < count; ++i) {
        // Bitmap pixel n has its centre at n + 0.5, hence the shift. A point at 1.5 gives t = 1
        // and shows pixel 1 alone; a point at 2.0 gives t = 1.5 and mixes pixels 1 and 2 equally.
        const double t = start + i * step - 0.5;
        list[i] = {{texel(t, size, grid.repeat), texel(t + 1, size, grid.repeat)}, t - std::floor(t)};
      }
      return list;
    };
    const std::vector<Pair> columns = pairs(grid.width, grid.x0, grid.column[0], width);
    const std::vector<Pair> rows = pairs(grid.height, grid.y0, grid.row[1], height);
    for (uint32_t j = 0; j < grid.height; ++j) {
      uint8_t* to = &out[size_t{j} * grid.width * 4];
      for (uint32_t i = 0; i < grid.width; ++i) {
        MixFour(rgba, width, columns[i].at, rows[j].at, columns[i].f, rows[j].f, to + size_t{i} * 4);
      }
    }
    return out;
  }
  for (uint32_t j = 0; j < grid.height; ++j) {
    uint8_t* to = &out[size_t{j} * grid.width * 4];
    for (uint32_t i = 0; i < grid.width; ++i) {
      // The point is worked out from the indices, not by adding steps up, so that rounding errors
      // do not grow across a large grid.
      const double x = grid.x0 + i * grid.column[0] + j * grid.row[0];
      const double y = grid.y0 + i * grid.column[1] + j * grid.row[1];
      if (!grid.bilinear) {
        std::memcpy(to + size_t{i} * 4,
                    &rgba[(texel(y, height, grid.repeat) * width + texel(x, width, grid.repeat)) * 4], 4);
        continue;
      }
      // The same half-pixel shift and neighbours as in pairs above, found anew for each pixel
      // because both coordinates may change along a turned row.
      const double u = x - 0.5;
      const double v = y - 0.5;
      const double fu = u - std::floor(u);
      const double fv = v - std::floor(v);
      const size_t columns[2] = {texel(u, width, grid.repeat), texel(u + 1, width, grid.repeat)};
      const size_t rows[2] = {texel(v, height, grid.repeat), texel(v + 1, height, grid.repeat)};
      MixFour(rgba, width, columns, rows, fu, fv, to + size_t{i} * 4);
    }
  }
  return out;
}

// Straight RGBA pixels as the PNG of an image, in blocks or sampled when asked.
void FinishPng(EncodedImage& image, const std::vector<uint8_t>& rgba, const PixelLayout& layout) {
  // Copies the pixels at the bitmap's own size, before the grid's size replaces it below, so that
  // they can serve any other grid later.
  if (layout.keep != nullptr) *layout.keep = DecodedPixels{image.width, image.height, rgba};
  image.mimeType = "image/png";
  const unsigned blocks = layout.blocks;
  if (layout.grid != nullptr) {
    // The bilinear flag doubles as EncodePng's fast flag: smoothed grids are compressed less.
    image.bytes = EncodePng(layout.grid->width, layout.grid->height,
                            Sampled(rgba, image.width, image.height, *layout.grid), layout.grid->bilinear);
    // Set only now, since Sampled above still needs the bitmap's own width and height.
    image.width = layout.grid->width;
    image.height = layout.grid->height;
  } else if (blocks > 1) {
    // image.width and image.height stay the bitmap's: a 100 x 50 bitmap in blocks of 4 becomes a
    // 400 x 200 file that still reports 100 x 50.
    image.bytes = EncodePng(image.width * blocks, image.height * blocks, EnlargedPixels(rgba, image.width, image.height, blocks));
  } else {
    image.bytes = EncodePng(image.width, image.height, rgba);
  }
}

// A JPEG's pixels as opaque RGBA; empty when it does not decode.
std::vector<uint8_t> DecodeJpegRgba(const EncodedImage& image) {
  const size_t pixels = size_t{image.width} * image.height;
  // The buffer lives here and not in DecodeJpegRgb, so that a longjmp there skips no destructor.
  std::vector<uint8_t> rgb(pixels * 3);
  if (!DecodeJpegRgb(image.bytes.data(), image.bytes.size(), image.width, image.height, rgb.data())) return {};
  // The filling value is the alpha; the copy below overwrites just the three colour bytes of each
  // pixel.
  std::vector<uint8_t> rgba(pixels * 4, 255);
  for (size_t i = 0; i < pixels; ++i) std::memcpy(&rgba[i * 4], &rgb[i * 3], 3);
  return rgba;
}

// Goes by the first bytes of the data, since a JPEG tag may hold a PNG or GIF file. Sizes are read
// from the headers, and only JPEG data is ever decoded.
std::optional<EncodedImage> EncodeJpegTagData(std::span<const uint8_t> data, std::span<const uint8_t> tables,
                                              const PixelLayout& layout) {
  EncodedImage image;
  if (StartsWith(data, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})) {
    // The 8-byte signature and the first chunk's length and name take 16 bytes; width and height
    // follow, 4 bytes each. The type stays EncodedImage's default, image/png.
    if (data.size() < 24) return std::nullopt;
    image.width = BigEndian32(&data[16]);
    image.height = BigEndian32(&data[20]);
    image.bytes.assign(data.begin(), data.end());
  } else if (StartsWith(data, {'G', 'I', 'F', '8'})) {
    if (data.size() < 10) return std::nullopt;
    image.mimeType = "image/gif";
    // GIF stores its size low byte first: 40 01 in hexadecimal is 320.
    image.width = data[6] | uint32_t{data[7]} << 8;
    image.height = data[8] | uint32_t{data[9]} << 8;
    image.bytes.assign(data.begin(), data.end());
  } else {
    image.mimeType = "image/jpeg";
    // The repair must come before the size is read, because it joins the tables and removes a
    // marker pair that may stand before the frame header.
    image.bytes = RepairJpeg(data, tables);
    const auto size = JpegSize(image.bytes);
    if (!size) return std::nullopt;
    image.width = size->first;
    image.height = size->second;
  }
  // Tested before anything is decoded, so that a header stating a huge size does not lead to huge
  // buffers.
  if (image.width == 0 || image.height == 0 || uint64_t{image.width} * image.height > kMaxPixels) return std::nullopt;
  // A sampled grid is made of decoded pixels only: JPEG data.
  const bool jpeg = std::strcmp(image.mimeType, "image/jpeg") == 0;
  if (layout.grid != nullptr && !jpeg) return std::nullopt;
  if (layout.Changes() && jpeg) {
    const std::vector<uint8_t> rgba = DecodeJpegRgba(image);
    // When decoding fails the repaired JPEG is returned unchanged. Its type is still image/jpeg,
    // by which EncodeSampledBitmap tells that no grid was made.
    if (!rgba.empty()) FinishPng(image, rgba, layout);
  }
  return image;
}

std::optional<EncodedImage> EncodeJpeg3(const DefineBitsJpeg3Tag& tag, const PixelLayout& layout) {
  // The plain layout yields the repaired bytes and the size without decoding. Where no alpha can
  // be applied, the work is handed back to EncodeJpegTagData with the real layout.
  std::optional<EncodedImage> image = EncodeJpegTagData(tag.jpegData.span(), {}, PixelLayout{});
  if (!image) return image;
  if (std::strcmp(image->mimeType, "image/jpeg") != 0) return layout.grid != nullptr ? std::nullopt : image;
  if (tag.alphaData.empty()) return EncodeJpegTagData(tag.jpegData.span(), {}, layout);
  const size_t pixels = size_t{image->width} * image->height;
  std::vector<uint8_t> alpha(pixels);
  uLongf produced = static_cast<uLongf>(pixels);
  // produced goes in as the room in alpha and comes out as the bytes written. Data that inflates
  // to more than one byte a pixel stops with Z_BUF_ERROR and a full buffer, which the test below
  // accepts.
  const int status = uncompress(alpha.data(), &produced, tag.alphaData.data(), static_cast<uLong>(tag.alphaData.size()));
  // Alpha data that does not inflate to one byte a pixel is left out, as players do: the JPEG shows opaque.
  if ((status != Z_OK && status != Z_BUF_ERROR) || produced != pixels) return EncodeJpegTagData(tag.jpegData.span(), {}, layout);
  std::vector<uint8_t> rgba = DecodeJpegRgba(*image);
  if (rgba.empty()) return layout.grid != nullptr ? std::nullopt : image;
  for (size_t i = 0; i < pixels; ++i) {
    uint8_t* pixel = &rgba[i * 4];
    // The alpha must be in place before Unpremultiply, which reads it to undo the multiplication
    // in the JPEG's colours.
    pixel[3] = alpha[i];
    Unpremultiply(pixel);
  }
  FinishPng(*image, rgba, layout);
  return image;
}

std::optional<EncodedImage> EncodeLossless(const DefineBitsLosslessTag& tag, const PixelLayout& layout) {
  const uint32_t width = tag.width;
  const uint32_t height = tag.height;
  if (width == 0 || height == 0 || tag.InflateFailed()) return std::nullopt;
  const std::vector<uint8_t>& data = tag.UnpackedData();
  const bool withAlpha = tag.code == kDEFINEBITSLOSSLESS2;
  const size_t pixels = size_t{width} * height;
  std::vector<uint8_t> rgba(pixels * 4, 0);
  // Reads past the end of the data give 0, so short data leaves the remaining pixels to zeros
  // instead of failing.
  auto at = [&](size_t offset) -> uint8_t { return offset < data.size() ? data[offset] : 0; };
  if (tag.format == 3) {
    const size_t entry = withAlpha ? 4 : 3;
    // The tag stores the number of colours less one. The table comes first in the data, and the
    // rows of one-byte indices follow it.
    const size_t entries = size_t{tag.colorTableSize} + 1;
    // Rows are padded to a multiple of 4 bytes: a width of 5 takes 8 bytes, a width of 8 takes 8.
    const size_t rowBytes = (size_t{width} + 3) & ~size_t{3};
    const size_t first = entries * entry;
    for (uint32_t y = 0; y < height; ++y) {
      for (uint32_t x = 0; x < width; ++x) {
        const size_t index = at(first + y * rowBytes + x);
        uint8_t* pixel = &rgba[(size_t{y} * width + x) * 4];
        // An index past the table is transparent with alpha, black without, as in players.
        if (index >= entries) {
          pixel[3] = withAlpha ? 0 : 255;
          continue;
        }
        for (size_t c = 0; c < 3; ++c) pixel[c] = at(index * entry + c);
        pixel[3] = withAlpha ? at(index * entry + 3) : 255;
      }
    }
  } else if (tag.format == 4) {
    // The padding applies to bytes, not pixels: 3 pixels take 6 bytes and are padded to 8.
    const size_t rowBytes = (size_t{width} * 2 + 3) & ~size_t{3};
    for (uint32_t y = 0; y < height; ++y) {
      for (uint32_t x = 0; x < width; ++x) {
        const size_t offset = y * rowBytes + x * 2;
        // A reserved bit, then 5 bits each of red, green and blue, most significant first.
        const unsigned value = unsigned{at(offset)} << 8 | at(offset + 1);
        uint8_t* pixel = &rgba[(size_t{y} * width + x) * 4];
        // The shifts are 10, 5 and 0 for red, green and blue. Adding 15 rounds to the nearest
        // value: 31 becomes 255, and 16 becomes 4095 / 31 = 132.
        for (int c = 0; c < 3; ++c) pixel[c] = static_cast<uint8_t>((((value >> (10 - 5 * c)) & 0x1F) * 255 + 15) / 31);
        pixel[3] = 255;
      }
    }
  } else if (tag.format == 5) {
    for (size_t i = 0; i < pixels; ++i) {
      uint8_t* pixel = &rgba[i * 4];
      // The alpha byte comes first and the colours after it; without alpha that first byte is
      // skipped. Rows of 4-byte pixels need no padding, so one index runs through the whole
      // picture.
      pixel[0] = at(i * 4 + 1);
      pixel[1] = at(i * 4 + 2);
      pixel[2] = at(i * 4 + 3);
      pixel[3] = withAlpha ? at(i * 4) : 255;
    }
  } else {
    return std::nullopt;
  }
  // DEFINEBITSLOSSLESS2 colours are premultiplied by their alpha.
  if (withAlpha) {
    for (size_t i = 0; i < pixels; ++i) Unpremultiply(&rgba[i * 4]);
  }
  EncodedImage image;
  image.width = width;
  image.height = height;
  FinishPng(image, rgba, layout);
  return image;
}

// libpng hands over the file piece by piece; the vector is the output pointer that WritePngRows
// registered.
void AppendToVector(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
// Without a flush function libpng would use its own, which takes the output pointer for a FILE.
void FlushNothing(png_structp) {}

// Owns both libpng structures and frees them on each way out of EncodePng, also when only the
// first was created.
struct PngWriter {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngWriter() { png_destroy_write_struct(&png, &info); }
};

// Kept apart from EncodePng so that the function holding the setjmp has no local objects with
// destructors; the rows and the output belong to the caller. After false, out may hold part of a
// file, which EncodePng discards.
bool WritePngRows(PngWriter& writer, uint32_t width, uint32_t height, bool alpha,
                  std::vector<png_bytep>& rows, std::vector<uint8_t>& out, bool fast = false) {
  if (setjmp(png_jmpbuf(writer.png)) != 0) return false;
  png_set_write_fn(writer.png, &out, AppendToVector, FlushNothing);
  png_set_compression_level(writer.png, fast ? 1 : 3);
  // Fixing one filter spares libpng from trying several on each row.
  if (fast) png_set_filter(writer.png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_set_IHDR(writer.png, writer.info, width, height, 8, alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(writer.png, writer.info);
  png_write_image(writer.png, rows.data());
  png_write_end(writer.png, writer.info);
  return true;
}

}  // namespace

unsigned BlocksForMagnified(uint32_t width, uint32_t height, double magnification) {
  // Written as a negated comparison so that a magnification that is not a number also gives 1.
  if (!(magnification >= 1.5) || width == 0 || height == 0) return 1;
  constexpr double kMaxFilePixels = 4 << 20;
  const double room = std::sqrt(kMaxFilePixels / (static_cast<double>(width) * height));
  // A 100 x 100 picture at 3 times gets 6, as there is room for 20; a 1024 x 1024 one gets 2, the
  // most that fits. A picture already past the file limit has room 0, which the clamp raises to 1.
  return static_cast<unsigned>(std::clamp(std::min(std::ceil(2 * magnification), std::floor(room)), 1.0, 32.0));
}

// Builds the top line of each row of blocks pixel by pixel, then copies that line down. rgba must
// hold width x height pixels, which is not checked here.
std::vector<uint8_t> EnlargedPixels(std::span<const uint8_t> rgba, uint32_t width, uint32_t height, unsigned blocks) {
  const size_t outWidth = size_t{width} * blocks;
  std::vector<uint8_t> out(outWidth * height * blocks * 4);
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* row = &out[size_t{y} * blocks * outWidth * 4];
    for (uint32_t x = 0; x < width; ++x) {
      for (unsigned k = 0; k < blocks; ++k) std::memcpy(row + (size_t{x} * blocks + k) * 4, &rgba[(size_t{y} * width + x) * 4], 4);
    }
    for (unsigned k = 1; k < blocks; ++k) std::memcpy(row + k * outWidth * 4, row, outWidth * 4);
  }
  return out;
}

std::vector<uint8_t> EncodePng(uint32_t width, uint32_t height, std::span<const uint8_t> rgba, bool fast) {
  const size_t pixels = size_t{width} * height;
  if (width == 0 || height == 0 || rgba.size() < pixels * 4) return {};
  bool opaque = true;
  // Stops at the first pixel that is not opaque.
  for (size_t i = 0; i < pixels && opaque; ++i) opaque = rgba[i * 4 + 3] == 255;
  std::vector<uint8_t> packed;
  const uint8_t* source = rgba.data();
  size_t stride = size_t{width} * 4;
  if (opaque) {
    packed.resize(pixels * 3);
    for (size_t i = 0; i < pixels; ++i) std::memcpy(&packed[i * 3], &rgba[i * 4], 3);
    source = packed.data();
    stride = size_t{width} * 3;
  }
  std::vector<png_bytep> rows(height);
  // libpng takes rows through pointers to non-const data. They point into packed or the caller's
  // pixels, both of which outlive the writing.
  for (uint32_t y = 0; y < height; ++y) rows[y] = const_cast<png_bytep>(source + y * stride);
  PngWriter writer;
  writer.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (writer.png == nullptr) return {};
  writer.info = png_create_info_struct(writer.png);
  if (writer.info == nullptr) return {};
  std::vector<uint8_t> out;
  if (!WritePngRows(writer, width, height, !opaque, rows, out, fast)) return {};
  return out;
}

std::vector<uint8_t> RepairJpeg(std::span<const uint8_t> data, std::span<const uint8_t> tables) {
  std::vector<uint8_t> jpeg;
  if (tables.size() >= 2) {
    // The tables end with an end marker and the image data starts with a start marker: one of each goes.
    jpeg.assign(tables.begin(), tables.end() - 2);
    if (data.size() >= 2) jpeg.insert(jpeg.end(), data.begin() + 2, data.end());
  } else {
    jpeg.assign(data.begin(), data.end());
  }
  // Flash's own decoder passes over an end-and-start marker pair (FF D9 FF D8) before the frame header;
  // other decoders stop at it.
  size_t pos = 0;
  while (pos + 4 <= jpeg.size()) {
    // Where no marker stands, the structure can no longer be followed; the rest is left as it is.
    if (jpeg[pos] != 0xFF) break;
    const uint8_t marker = jpeg[pos + 1];
    if (marker == 0xD9 && jpeg[pos + 2] == 0xFF && jpeg[pos + 3] == 0xD8) {
      jpeg.erase(jpeg.begin() + static_cast<std::ptrdiff_t>(pos), jpeg.begin() + static_cast<std::ptrdiff_t>(pos + 4));
      // An image that started with the pair starts with its own start marker now; look on past it.
      continue;
    }
    // The search ends at a baseline or progressive frame header, so nothing behind it is removed.
    if (marker == 0xC0 || marker == 0xC2) break;
    if (marker == 0xD8 || marker == 0xD9 || (marker >= 0xD0 && marker <= 0xD7)) {
      pos += 2;
      continue;
    }
    pos += 2 + BigEndian16(&jpeg[pos + 2]);
  }
  if (jpeg.size() < 2 || jpeg[jpeg.size() - 2] != 0xFF || jpeg.back() != 0xD9) {
    jpeg.push_back(0xFF);
    jpeg.push_back(0xD9);
  }
  return jpeg;
}

namespace {

// Chooses by tag code, then confirms the class with a cast; a tag whose class does not match its
// code gives nothing.
std::optional<EncodedImage> EncodeLaidOut(const SwfDocument& doc, const Tag& tag, const PixelLayout& layout) {
  switch (tag.code) {
    case kDEFINEBITS: {
      const auto* bits = dynamic_cast<const DefineBitsTag*>(&tag);
      if (bits == nullptr) return std::nullopt;
      std::span<const uint8_t> tables;
      // A document without tables makes this cast null, and the image data then goes on without
      // any glued in front.
      if (const auto* t = dynamic_cast<const JpegTablesTag*>(doc.jpegTablesTag)) tables = t->data.span();
      return EncodeJpegTagData(bits->data.span(), tables, layout);
    }
    case kDEFINEBITJPEG2:
      if (const auto* bits = dynamic_cast<const DefineBitsTag*>(&tag)) return EncodeJpegTagData(bits->data.span(), {}, layout);
      return std::nullopt;
    case kDEFINEBITJPEG3:
      if (const auto* bits = dynamic_cast<const DefineBitsJpeg3Tag*>(&tag)) return EncodeJpeg3(*bits, layout);
      return std::nullopt;
    case kDEFINEBITSLOSSLESS:
    case kDEFINEBITSLOSSLESS2:
      if (const auto* bits = dynamic_cast<const DefineBitsLosslessTag*>(&tag)) return EncodeLossless(*bits, layout);
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

}  // namespace

std::optional<EncodedImage> EncodeBitmap(const SwfDocument& doc, const Tag& tag, unsigned blocks) {
  PixelLayout layout;
  layout.blocks = std::max(blocks, 1u);
  return EncodeLaidOut(doc, tag, layout);
}

std::optional<EncodedImage> EncodeSampledBitmap(const SwfDocument& doc, const Tag& tag, const BitmapSampling& grid) {
  if (grid.width == 0 || grid.height == 0 || uint64_t{grid.width} * grid.height > kMaxPixels) return std::nullopt;
  // One infinite or undefined term makes the whole sum so, which tests all six at once. Sampled
  // converts coordinates to indices, and an undefined number has no valid index.
  if (!std::isfinite(grid.x0 + grid.y0 + grid.column[0] + grid.column[1] + grid.row[0] + grid.row[1])) return std::nullopt;
  SampledBitmapPixels& kept = doc.derived.Get<SampledBitmapPixels>();
  if (const std::shared_ptr<const DecodedPixels> pixels = kept.Find(&tag)) {
    EncodedImage image;
    image.mimeType = "image/png";
    image.width = grid.width;
    image.height = grid.height;
    image.bytes = EncodePng(grid.width, grid.height,
                            Sampled(pixels->rgba, pixels->width, pixels->height, grid), grid.bilinear);
    return image;
  }
  DecodedPixels decoded;
  PixelLayout layout;
  layout.grid = &grid;
  layout.keep = &decoded;
  std::optional<EncodedImage> image = EncodeLaidOut(doc, tag, layout);
  if (image && std::strcmp(image->mimeType, "image/png") != 0) return std::nullopt;  // JPEG data that did not decode
  // Done last, as it moves the pixels away; a failed encoding keeps nothing.
  if (image) kept.Keep(&tag, std::move(decoded));
  return image;
}

std::optional<std::pair<uint32_t, uint32_t>> BitmapSize(const SwfDocument& doc, const Tag& tag) {
  // Lossless tags state their size, so their pixel data is not inflated and a size is returned
  // even if it could not be.
  if (const auto* lossless = dynamic_cast<const DefineBitsLosslessTag*>(&tag)) {
    if (lossless->width == 0 || lossless->height == 0) return std::nullopt;
    return std::make_pair(uint32_t{lossless->width}, uint32_t{lossless->height});
  }
  std::span<const uint8_t> data;
  std::span<const uint8_t> tables;
  if (const auto* bits = dynamic_cast<const DefineBitsTag*>(&tag)) {
    data = bits->data.span();
    const auto* t = tag.code == kDEFINEBITS ? dynamic_cast<const JpegTablesTag*>(doc.jpegTablesTag) : nullptr;
    if (t != nullptr) tables = t->data.span();
  } else if (const auto* bits3 = dynamic_cast<const DefineBitsJpeg3Tag*>(&tag)) {
    data = bits3->jpegData.span();
  } else {
    return std::nullopt;
  }
  // The plain layout leaves JPEG pixels undecoded; the data is copied and repaired to find the
  // header.
  std::optional<EncodedImage> image = EncodeJpegTagData(data, tables, PixelLayout{});
  if (!image) return std::nullopt;
  return std::make_pair(image->width, image->height);
}

std::string DataUri(const EncodedImage& image) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string uri = "data:";
  uri += image.mimeType;
  uri += ";base64,";
  const std::vector<uint8_t>& b = image.bytes;
  // Every 3 bytes or part of 3 become 4 characters: 5 bytes take 8.
  uri.reserve(uri.size() + (b.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= b.size(); i += 3) {
    const uint32_t v = uint32_t{b[i]} << 16 | uint32_t{b[i + 1]} << 8 | b[i + 2];
    for (int shift = 18; shift >= 0; shift -= 6) uri += kAlphabet[(v >> shift) & 0x3F];
  }
  // One byte left over gives two characters and two signs of padding, two bytes give three and
  // one. A single byte 4D in hexadecimal becomes TQ==.
  if (i < b.size()) {
    const uint32_t v = uint32_t{b[i]} << 16 | (i + 1 < b.size() ? uint32_t{b[i + 1]} << 8 : 0);
    uri += kAlphabet[(v >> 18) & 0x3F];
    uri += kAlphabet[(v >> 12) & 0x3F];
    uri += i + 1 < b.size() ? kAlphabet[(v >> 6) & 0x3F] : '=';
    uri += '=';
  }
  return uri;
}

}  // namespace korvan
