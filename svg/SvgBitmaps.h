#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace korvan {

class SwfDocument;
struct Tag;

// A bitmap character as an image file an SVG viewer reads: PNG, JPEG or GIF bytes and the bitmap's size
// in pixels (the file may hold each pixel as a block of several, see EncodeBitmap).
struct EncodedImage {
  uint32_t width = 0;
  uint32_t height = 0;
  const char* mimeType = "image/png";
  std::vector<uint8_t> bytes;
};

// The image of a bitmap-defining tag (DEFINEBITS with the movie's JPEGTABLES, DEFINEBITJPEG2 and 3,
// DEFINEBITSLOSSLESS and 2). Lossless pixels and JPEG pixels with an alpha channel become a PNG with
// straight (not premultiplied) alpha; JPEG data is passed on with the marker faults players accept
// repaired; PNG and GIF data in a JPEG tag pass as they are. Nothing for any other tag, for data that does
// not decode, and for pictures of more than 64 Mi pixels. With blocks above 1 (a bitmap shown magnified
// and unsmoothed) each pixel becomes a square of blocks x blocks pixels of its colour, so that a viewer's
// smoothing blurs only the blocks' seams: viewers that ignore image-rendering show it nearly as sharp as
// players do. PNG and GIF data in a JPEG tag keep their own pixels.
std::optional<EncodedImage> EncodeBitmap(const SwfDocument& doc, const Tag& tag, unsigned blocks = 1);

// A grid of picture pixels filled from a bitmap as players sample an unsmoothed one: pixel (i, j) of the
// grid shows the bitmap pixel under the point (x0, y0) + i * column + j * row, in bitmap pixels (the grid
// pixel's centre); past the bitmap's sides it repeats, or its edge pixels go on.
struct BitmapSampling {
  uint32_t width = 0;
  uint32_t height = 0;
  double x0 = 0;
  double y0 = 0;
  double column[2] = {1, 0};  // the step from one grid column to the next
  double row[2] = {0, 1};     // the step from one grid row to the next
  bool repeat = false;
  // Each grid pixel mixes the four bitmap pixels around the point, by its distance from their centres (a
  // smoothed bitmap as the player's texture sampling shows it, without averaging what lies between grid
  // pixels), instead of showing the one under it.
  bool bilinear = false;
};
// The grid as a PNG of its size; nothing as for EncodeBitmap, for a grid of no pixels or past 64 Mi pixels,
// and for PNG and GIF data in a JPEG tag (their pixels are not decoded here).
std::optional<EncodedImage> EncodeSampledBitmap(const SwfDocument& doc, const Tag& tag, const BitmapSampling& grid);

// The size in pixels a bitmap-defining tag states or its data holds; nothing as for EncodeBitmap.
std::optional<std::pair<uint32_t, uint32_t>> BitmapSize(const SwfDocument& doc, const Tag& tag);

// How many pixels a side each pixel of a width x height picture shown magnified and unsmoothed becomes
// (see EncodeBitmap): about twice the magnification, within a file of 4 Mi pixels; 1 below 1.5 times.
unsigned BlocksForMagnified(uint32_t width, uint32_t height, double magnification);
// RGBA pixels (width x height) with each pixel made a square of blocks x blocks pixels of its colour.
std::vector<uint8_t> EnlargedPixels(std::span<const uint8_t> rgba, uint32_t width, uint32_t height, unsigned blocks);

// RGBA rows (straight alpha) as a PNG file; an image whose pixels are all opaque is written without alpha.
// fast: compressed less, for pictures made anew for each drawing (a smoothed bitmap sampled onto one).
std::vector<uint8_t> EncodePng(uint32_t width, uint32_t height, std::span<const uint8_t> rgba,
                               bool fast = false);

// JPEG data as a standard decoder takes it: a JPEGTABLES body glued in front (DEFINEBITS), an end-and-start
// marker pair that Flash encoders left before the frame header removed, a missing end marker added.
std::vector<uint8_t> RepairJpeg(std::span<const uint8_t> data, std::span<const uint8_t> tables = {});

// "data:TYPE;base64,..." for an image.
std::string DataUri(const EncodedImage& image);

}  // namespace korvan
