/*
 * Builds uncompressed pictures in memory and writes them as BMP, PCX or PNG. CreateRaster must
 * succeed first: it sizes the pixel buffer and fills both BMP headers, and the setters then change
 * single palette entries or pixels. The BMP writer can dump the buffers as they lie, while the PCX
 * and PNG writers walk the rows through Raster::Row to get them top first and put red before blue.
 * All three end in OutputFile, whose Close decides the result.
 */
#include "export/Raster.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "export/OutputFile.h"

namespace korvan {
namespace {

void PutU16(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}

void PutU32(uint8_t* at, uint32_t value) {
  PutU16(at, value & 0xFFFFu);
  PutU16(at + 2, value >> 16);
}

// A PCX run of count values v: nothing for 0, the byte alone when it cannot be read as a count.
void EmitRun(std::vector<uint8_t>& out, uint8_t value, unsigned count) {
  if (count == 0) return;
  if (count == 1 && value < 0xC0) {
    out.push_back(value);
    return;
  }
  // The low six bits hold the count, so it must not exceed 63. A single 0xC5 goes out as C1 C5,
  // since alone it would be read as a count of 5.
  out.push_back(static_cast<uint8_t>(0xC0u | count));
  out.push_back(value);
}

// One row's values run-length coded as one sequence: runs go on from one plane into the next.
void EncodePcxRow(const std::vector<uint8_t>& values, std::vector<uint8_t>& out) {
  if (values.empty()) return;
  uint8_t run = values[0];
  unsigned count = 1;
  for (size_t i = 1; i < values.size(); ++i) {
    if (values[i] == run) {
      // A run is cut at 63, the largest count that fits, and run keeps its value. Of 64 bytes
      // 0x10, the first 63 become FF 10 and the last one 10. If a different value follows the cut
      // instead, EmitRun gets count 0 and writes nothing.
      if (++count == 63) {
        EmitRun(out, run, count);
        count = 0;
      }
    } else {
      EmitRun(out, run, count);
      run = values[i];
      count = 1;
    }
  }
  EmitRun(out, run, count);
}

// Lives in WritePng, so the message outlasts both the jump and the destroyed libpng structures.
struct PngErrorSink {
  char message[256] = "";
  std::jmp_buf jump;
};

// libpng requires that an error handler does not return. The text is copied, cut to 255
// characters, before the jump discards the frames it may live in.
[[noreturn]] void OnPngError(png_structp png, png_const_charp message) {
  auto* sink = static_cast<PngErrorSink*>(png_get_error_ptr(png));
  std::snprintf(sink->message, sizeof sink->message, "%s", message);
  std::longjmp(sink->jump, 1);
}

// Keeps libpng from printing its warnings to stderr, as its default handler does.
void OnPngWarning(png_structp, png_const_charp) {}

// The libpng part of WritePng, kept free of objects with destructors: a library error jumps back here.
bool EncodePng(const Raster& raster, std::FILE* file, png_bytep* rows, PngErrorSink& sink) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, OnPngError, OnPngWarning);
  if (png == nullptr) {
    std::snprintf(sink.message, sizeof sink.message, "the PNG library could not start");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  // Reached a second time, with a nonzero value, when OnPngError jumps. png and info are set
  // before this point and not reassigned until they are destroyed, so their values are still
  // defined here; info may be null, which the destroy call accepts.
  if (setjmp(sink.jump) != 0) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  // Tested only after setjmp, because png_error needs the jump target to be set.
  if (info == nullptr) png_error(png, "the PNG library could not start");
  png_init_io(png, file);
  const int colourType = raster.bits == 8    ? PNG_COLOR_TYPE_PALETTE
                         : raster.bits == 24 ? PNG_COLOR_TYPE_RGB
                                             : PNG_COLOR_TYPE_RGB_ALPHA;
  png_set_IHDR(png, info, static_cast<png_uint_32>(raster.width), static_cast<png_uint_32>(raster.height), 8,
               colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color palette[256];
  png_byte alpha[256];
  if (raster.bits == 8) {
    for (int i = 0; i < 256; ++i) {
      const uint8_t* entry = &raster.palette[static_cast<size_t>(i) * 4];
      // Palette entries are stored blue first, while png_color takes red first. png_set_bgr does
      // not cover this, as it swaps pixels and not palettes.
      palette[i] = png_color{entry[2], entry[1], entry[0]};
      alpha[i] = entry[3];
    }
    png_set_PLTE(png, info, palette, 256);
    // The tRNS chunk holds only the first paletteAlphaCount alphas; PNG readers take the entries
    // after them as opaque.
    if (raster.paletteAlphaCount > 0) png_set_tRNS(png, info, alpha, raster.paletteAlphaCount, nullptr);
  }
  png_write_info(png, info);
  // The raster holds blue before red.
  if (raster.bits != 8) png_set_bgr(png);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool CreateRaster(Raster& raster, int32_t width, int32_t height, int32_t bits) {
  // Cleared before the checks, so a refused size leaves an empty raster and not the previous
  // picture.
  raster = Raster{};
  if (width <= 0 || height <= 0 || (bits != 8 && bits != 24 && bits != 32)) return false;
  // Multiplied in 64 bits so the product cannot wrap. The limit also keeps the 32-bit sizes below
  // in range: even a 1-pixel-wide raster at the limit, with 4 bytes a row, needs 256 MB.
  if (uint64_t(width) * uint64_t(height) > kMaxRasterPixels) return false;
  raster.width = width;
  raster.height = height;
  raster.bits = bits;
  raster.paletteCount = bits == 8 ? 256 : 0;
  // A 24-bit row of 5 pixels has 15 bytes: 15 + 3 = 18, rounded down to 16.
  raster.rowSize = (bits / 8 * width + 3) & ~3;
  raster.imageSize = static_cast<uint32_t>(raster.rowSize) * static_cast<uint32_t>(height);
  raster.pixels.assign(raster.imageSize, 0xFF);
  raster.palette.fill(0xFF);

  // The pixels follow the headers (14 + 40 bytes) and, for 8 bits, the palette: 54 + 4 x 256 =
  // 1078. WriteBmp has to write the parts in this order for the offset to hold.
  const uint32_t dataOffset = bits < 16 ? 54 + 4 * (1u << bits) : 54;
  uint8_t* file = raster.fileHeader.data();
  file[0] = 'B';
  file[1] = 'M';
  PutU32(file + 2, dataOffset + raster.imageSize);
  PutU32(file + 10, dataOffset);
  uint8_t* info = raster.infoHeader.data();
  PutU32(info, 40);
  PutU32(info + 4, static_cast<uint32_t>(width));
  // A positive height tells BMP readers that the rows run bottom-up, as Row stores them. Header
  // fields not set here stay 0, which for the compression field means uncompressed.
  PutU32(info + 8, static_cast<uint32_t>(height));
  PutU16(info + 12, 1);
  PutU16(info + 14, static_cast<uint32_t>(bits));
  PutU32(info + 20, raster.imageSize);
  return true;
}

// Takes a colour as PackColour makes it, red lowest, and stores it blue first. An index out of
// range, or a raster without a palette, is ignored.
void SetPaletteEntry(Raster& raster, int index, uint32_t colour) {
  if (raster.bits > 8 || index < 0 || index >= raster.paletteCount) return;
  uint8_t* entry = &raster.palette[static_cast<size_t>(index) * 4];
  entry[0] = static_cast<uint8_t>(colour >> 16);
  entry[1] = static_cast<uint8_t>(colour >> 8);
  entry[2] = static_cast<uint8_t>(colour);
  entry[3] = static_cast<uint8_t>(colour >> 24);
}

void SetPixelIndex(Raster& raster, int32_t x, int32_t y, uint8_t index) {
  if (raster.bits != 8 || x < 0 || y < 0 || x >= raster.width || y >= raster.height) return;
  raster.Row(y)[x] = index;
}

void SetPixelColour(Raster& raster, int32_t x, int32_t y, uint32_t colour) {
  if (raster.bits < 24 || x < 0 || y < 0 || x >= raster.width || y >= raster.height) return;
  uint8_t* pixel = raster.Row(y) + static_cast<size_t>(x) * static_cast<size_t>(raster.bits / 8);
  pixel[0] = static_cast<uint8_t>(colour >> 16);
  pixel[1] = static_cast<uint8_t>(colour >> 8);
  pixel[2] = static_cast<uint8_t>(colour);
  // In a 24-bit raster the fourth byte already belongs to the next pixel or the padding.
  if (raster.bits == 32) pixel[3] = static_cast<uint8_t>(colour >> 24);
}

bool WriteBmp(const Raster& raster, const std::filesystem::path& path, std::string& error) {
  OutputFile out;
  if (!out.Open(path, error)) return false;
  out.Write(raster.fileHeader.data(), raster.fileHeader.size());
  out.Write(raster.infoHeader.data(), raster.infoHeader.size());
  if (raster.bits == 8) out.Write(raster.palette.data(), raster.palette.size());
  out.Write(raster.pixels.data(), raster.pixels.size());
  return out.Close(error);
}

bool WritePcx(const Raster& raster, const std::filesystem::path& path, std::string& error) {
  // A 32-bit raster goes out as the 24-bit raster of the same colours.
  const bool threePlanes = raster.bits >= 24;
  const int planes = threePlanes ? 3 : 1;
  const int32_t rowSize = threePlanes ? (3 * raster.width + 3) & ~3 : raster.rowSize;
  const auto bytesPerLine = static_cast<size_t>(rowSize / planes);
  uint8_t header[128] = {};
  header[0] = 10;
  header[1] = 5;
  header[2] = 1;
  header[3] = static_cast<uint8_t>(threePlanes ? 8 : raster.bits);
  // PCX stores the last column and row, not the size: a width of 640 is written as 639. The first
  // column and row stay 0.
  PutU16(header + 8, static_cast<uint32_t>(raster.width - 1));
  PutU16(header + 10, static_cast<uint32_t>(raster.height - 1));
  header[65] = static_cast<uint8_t>(planes);
  PutU16(header + 66, static_cast<uint32_t>(bytesPerLine));
  PutU16(header + 68, 1);

  std::vector<uint8_t> encoded(header, header + sizeof header);
  std::vector<uint8_t> row24(static_cast<size_t>(rowSize), 0xFF);
  std::vector<uint8_t> values;
  values.reserve(bytesPerLine * static_cast<size_t>(planes));
  for (int32_t y = 0; y < raster.height; ++y) {
    const uint8_t* row = raster.Row(y);
    if (raster.bits == 32) {
      for (int32_t x = 0; x < raster.width; ++x) {
        // Copies blue, green and red and drops the alpha. The padding after the last pixel keeps
        // the 0xFF it was filled with, as in a 24-bit raster.
        std::memcpy(&row24[static_cast<size_t>(x) * 3], row + x * 4, 3);
      }
      row = row24.data();
    }
    values.clear();
    // PCX wants whole planes in the order red, green, blue, while the row has blue, green, red
    // interleaved, so the planes are taken from 2 down to 0. With one plane this copies the row.
    for (int plane = planes - 1; plane >= 0; --plane) {
      for (size_t k = 0; k < bytesPerLine; ++k) {
        values.push_back(row[static_cast<size_t>(plane) + k * static_cast<size_t>(planes)]);
      }
    }
    EncodePcxRow(values, encoded);
  }
  if (!threePlanes && raster.bits == 8) {
    // The byte 12 announces the 256-colour palette. Readers look for it 769 bytes before the end,
    // so nothing may follow the palette, and its bytes are not run-length coded.
    encoded.push_back(12);
    for (int i = 0; i < 256; ++i) {
      const uint8_t* entry = &raster.palette[static_cast<size_t>(i) * 4];
      encoded.insert(encoded.end(), {entry[2], entry[1], entry[0]});
    }
  }
  OutputFile out;
  if (!out.Open(path, error)) return false;
  out.Write(encoded.data(), encoded.size());
  return out.Close(error);
}

bool WritePng(const Raster& raster, const std::filesystem::path& path, std::string& error) {
  std::vector<png_bytep> rows(static_cast<size_t>(raster.height));
  for (int32_t y = 0; y < raster.height; ++y) {
    // Row turns the bottom-up storage round, so libpng gets the top row first. The cast is there
    // because its row pointers are not const.
    rows[static_cast<size_t>(y)] = const_cast<png_bytep>(raster.Row(y));
  }
  OutputFile out;
  if (!out.Open(path, error)) return false;
  PngErrorSink sink;
  if (!EncodePng(raster, out.Stream(), rows.data(), sink)) {
    // Without this the partly written stream would remain open for a commit. The path is added to
    // the message because the library's text does not name the file.
    out.Abandon();
    error = path.string() + ": " + sink.message;
    return false;
  }
  return out.Close(error);
}

}  // namespace korvan
