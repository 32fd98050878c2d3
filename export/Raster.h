#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace korvan {

// A colour as it travels from a decoder to a raster: red in bits 0-7, green 8-15, blue 16-23, alpha 24-31.
constexpr uint32_t PackColour(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha = 0xFF) {
  return uint32_t{red} | uint32_t{green} << 8 | uint32_t{blue} << 16 | uint32_t{alpha} << 24;
}

// An uncompressed picture laid out as a bottom-up Windows bitmap: picture row y is stored at row index
// height - 1 - y, rows padded to 4 bytes; a pixel is a palette index (8 bits), blue green red (24) or
// blue green red alpha (32, not premultiplied). A new raster is white: every pixel and palette byte 0xFF.
struct Raster {
  int32_t width = 0;
  int32_t height = 0;
  int32_t bits = 0;          // 8, 24 or 32
  int32_t paletteCount = 0;  // 256 for 8 bits, 0 otherwise
  int32_t rowSize = 0;       // bits / 8 x width, rounded up to a multiple of 4
  uint32_t imageSize = 0;    // rowSize x height
  std::vector<uint8_t> pixels;
  std::array<uint8_t, 256 * 4> palette{};  // blue, green, red, alpha
  // Palette entries whose alpha the PNG writes as transparency (tRNS); 0: the palette is opaque.
  int32_t paletteAlphaCount = 0;
  std::array<uint8_t, 14> fileHeader{};  // the BMP file header
  std::array<uint8_t, 40> infoHeader{};  // the BMP information header

  uint8_t* Row(int32_t y) {
    return pixels.data() + static_cast<size_t>(height - 1 - y) * static_cast<size_t>(rowSize);
  }
  const uint8_t* Row(int32_t y) const {
    return pixels.data() + static_cast<size_t>(height - 1 - y) * static_cast<size_t>(rowSize);
  }
};

// The most pixels a raster may hold (as many as the largest lossless bitmap): larger ones are refused.
constexpr uint64_t kMaxRasterPixels = uint64_t{64} << 20;

// False (nothing allocated) for a size of 0, a negative one, or one over kMaxRasterPixels.
bool CreateRaster(Raster& raster, int32_t width, int32_t height, int32_t bits);
void SetPaletteEntry(Raster& raster, int index, uint32_t colour);
void SetPixelIndex(Raster& raster, int32_t x, int32_t y, uint8_t index);
void SetPixelColour(Raster& raster, int32_t x, int32_t y, uint32_t colour);

// The writers: true when the whole file was written, otherwise false with error saying why.
bool WriteBmp(const Raster& raster, const std::filesystem::path& path, std::string& error);
// A 32-bit raster is written as 24 bits (three planes): PCX has no alpha.
bool WritePcx(const Raster& raster, const std::filesystem::path& path, std::string& error);
// Palette (with tRNS when the palette has alpha), RGB, or RGBA for a 32-bit raster.
bool WritePng(const Raster& raster, const std::filesystem::path& path, std::string& error);

}  // namespace korvan
