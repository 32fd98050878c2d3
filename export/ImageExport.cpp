/*
 * Turns the bitmap tags of a movie into image files, or into a raster for showing. Data goes one
 * of two ways: stored JPEG, PNG or GIF bytes are typed by their signature and written as a file of
 * that type, while lossless pixels and JPEGs with an alpha plane are decoded into a Raster and
 * encoded from there. JPEG bytes go through CleanJpegStream before they are decoded or written.
 * The decoders return false with a reason in error, and the exporters turn that reason into a note
 * in the ExportReport. Nothing is kept between calls; a DEFINEBITS also needs the movie's JPEG
 * tables, read from the document.
 */
#include "export/ImageExport.h"

#include <jpeglib.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "export/OutputFile.h"
#include "swf/BitmapTags.h"
#include "swf/SwfDocument.h"

namespace korvan {
namespace {

constexpr uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// Deflate cannot expand data by more than this factor: a bitmap that claims more pixels than its
// compressed bytes could hold is refused before anything is allocated.
constexpr size_t kMaxDeflateRatio = 1032;

std::string Named(const char* what, uint16_t id) {
  return std::string(what) + " " + std::to_string(id);
}

// Inflates exactly expected bytes from the start of a zlib stream (bytes after them are not needed).
bool InflateExactly(std::span<const uint8_t> packed, size_t expected, std::vector<uint8_t>& out,
                    std::string& error) {
  // Both limits come before the allocation below, so a tiny tag cannot claim a huge buffer. The 64
  // gives very short streams some slack: 10 packed bytes may claim up to 10 * 1032 + 64 = 10384
  // bytes.
  if (expected > kMaxLosslessBytes || expected > packed.size() * kMaxDeflateRatio + 64) {
    error = "its stated size (" + std::to_string(expected) + " bytes) is more than its data can hold";
    return false;
  }
  out.assign(expected, 0);
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) {
    error = "zlib could not start";
    return false;
  }
  // zlib declares its input pointer without const but does not write through it.
  stream.next_in = const_cast<Bytef*>(packed.data());
  stream.avail_in = static_cast<uInt>(packed.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(expected);
  // Full output ends the loop with status still Z_OK or already Z_STREAM_END, and input that runs
  // out ends it with an error status. Success is therefore judged by the bytes produced, not by
  // the status.
  int status = Z_OK;
  while (stream.avail_out > 0 && status == Z_OK) status = inflate(&stream, Z_NO_FLUSH);
  const size_t produced = expected - stream.avail_out;
  inflateEnd(&stream);
  if (produced == expected) return true;
  if (status == Z_DATA_ERROR || status == Z_NEED_DICT) {
    error = "its compressed data is corrupt";
  } else {
    error = "its data ends after " + std::to_string(produced) + " of " + std::to_string(expected) + " bytes";
  }
  // Swapping with an empty vector gives the memory back, which clear() would not do, and leaves
  // the caller no half-filled pixels.
  std::vector<uint8_t>().swap(out);
  return false;
}

// Lossless bitmaps of DEFINEBITSLOSSLESS2 hold their colours multiplied by alpha.
uint8_t Unpremultiply(uint8_t colour, uint8_t alpha) {
  if (alpha == 0) return 0;
  // Adding half of alpha rounds to the nearest value: colour 64 at alpha 128 gives (16320 + 64) /
  // 128 = 128. A colour greater than its alpha, which premultiplied data should not hold, would
  // pass 255 and is clamped.
  return static_cast<uint8_t>(std::min(255u, (colour * 255u + alpha / 2u) / alpha));
}

// A 5-bit component widened to 8 bits, rounded: 0 stays 0 and 31 becomes 255.
uint8_t Widen5(unsigned value) {
  // For example 16 gives (4080 + 15) / 31 = 132.
  return static_cast<uint8_t>((value * 255 + 15) / 31);
}

// What a libjpeg error needs to get back to DecodeJpeg. The manager must stay the first member:
// the library hands back only a pointer to it, and OnJpegError casts that pointer to the whole
// sink.
struct JpegErrorSink {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX] = "";
};

// Replaces libjpeg's default handler, which would end the process. The library does not expect
// this function to return, so it saves the text in the sink and jumps to the setjmp in DecodeJpeg.
[[noreturn]] void OnJpegError(j_common_ptr info) {
  auto* sink = reinterpret_cast<JpegErrorSink*>(info->err);
  (*info->err->format_message)(info, sink->message);
  std::longjmp(sink->jump, 1);
}

// Drops warnings and trace messages, which libjpeg would otherwise print to stderr. A picture that
// raises warnings but no error still counts as decoded.
void OnJpegMessage(j_common_ptr, int) {}

// The libjpeg part of a decode, kept free of objects with destructors: a library error jumps back here.
// The picture lands in a 32-bit raster, alpha 255.
bool DecodeJpeg(const uint8_t* data, size_t size, Raster& raster, JpegErrorSink& sink) {
  jpeg_decompress_struct info;
  info.err = jpeg_std_error(&sink.manager);
  sink.manager.error_exit = OnJpegError;
  sink.manager.emit_message = OnJpegMessage;
  jpeg_create_decompress(&info);
  // setjmp returns 0 when first passed and 1 when OnJpegError jumps back. The raster may then be
  // partly filled, so callers must not use it after false.
  if (setjmp(sink.jump) != 0) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  jpeg_read_header(&info, TRUE);
  // Must follow jpeg_read_header, which sets the default colour space, and precede
  // jpeg_start_decompress, which acts on it. BGRA output is an extension of libjpeg-turbo.
  info.out_color_space = JCS_EXT_BGRA;
  // The two comparisons keep the casts to int32_t from turning a large size negative. A refusal
  // puts its text in the same sink as a library error, so callers read the reason from one place.
  if (info.image_width > 0x7FFFFFFFu || info.image_height > 0x7FFFFFFFu ||
      !CreateRaster(raster, static_cast<int32_t>(info.image_width), static_cast<int32_t>(info.image_height),
                    32)) {
    std::snprintf(sink.message, sizeof sink.message, "its size (%u x %u) is beyond what can be exported",
                  info.image_width, info.image_height);
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_start_decompress(&info);
  // The library advances output_scanline itself with each row read, and each row is decoded
  // straight into the raster without a buffer between.
  while (info.output_scanline < info.output_height) {
    JSAMPROW line = raster.Row(static_cast<int32_t>(info.output_scanline));
    jpeg_read_scanlines(&info, &line, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

bool WriteRaster(const Raster& raster, std::string_view extension, const std::filesystem::path& path,
                 std::string& error) {
  if (extension == "png") return WritePng(raster, path, error);
  if (extension == "pcx") return WritePcx(raster, path, error);
  // Any extension other than "png" and "pcx" ends up here as BMP.
  return WriteBmp(raster, path, error);
}

bool ExportRaster(const SwfDocument& doc, const Raster& raster, uint16_t id, std::string_view extension,
                  ExportReport* report) {
  // An uncompressed picture is as large as its pixels; a compressed one is rarely larger.
  if (!ExportRoom(doc, report, raster.pixels.size())) return false;
  // The path is made only after ExportRoom has agreed, so a picture left out for lack of room gets
  // this far with no folder made for it.
  std::filesystem::path path;
  if (!NameExportFile(doc, "image", id, extension, path, report)) return false;
  std::string error;
  if (!WriteRaster(raster, extension, path, error)) {
    NoteFailure(report, error);
    return false;
  }
  NoteWritten(report, path);
  return true;
}

// A JPEG-tag bitmap's data written as its own kind of file: PNG and GIF untouched, JPEG cleaned.
bool ExportStoredImage(const SwfDocument& doc, uint16_t id, std::span<const uint8_t> data,
                       ExportReport* report) {
  if (data.empty()) {
    // An empty file would be no image at all: the tag is reported instead.
    NoteSkipped(report, Named("image", id) + ": it holds no image data; nothing written");
    return false;
  }
  const StoredImageType type = StoredImageTypeOf(data);
  if (type != StoredImageType::kJpeg) {
    return WriteExportFile(doc, "image", id, StoredImageExtension(type), data, report);
  }
  const std::vector<uint8_t> jpeg = CleanJpegStream(data);
  return WriteExportFile(doc, "image", id, "jpg", jpeg, report);
}

}  // namespace

// Each length is tested before its memcmp, so short data is never read past its end. JPEG is the
// answer for everything without a PNG or GIF signature, empty or broken data included.
StoredImageType StoredImageTypeOf(std::span<const uint8_t> data) {
  if (data.size() >= sizeof kPngSignature &&
      std::memcmp(data.data(), kPngSignature, sizeof kPngSignature) == 0) {
    return StoredImageType::kPng;
  }
  if (data.size() >= 6 &&
      (std::memcmp(data.data(), "GIF87a", 6) == 0 || std::memcmp(data.data(), "GIF89a", 6) == 0)) {
    return StoredImageType::kGif;
  }
  return StoredImageType::kJpeg;
}

const char* StoredImageExtension(StoredImageType type) {
  switch (type) {
    case StoredImageType::kPng:
      return "png";
    case StoredImageType::kGif:
      return "gif";
    default:
      return "jpg";
  }
}

// Works in place and keeps the length, so offsets in the stream stay valid. With two streams
// joined, FF D8 .. FF D9 FF D8 .. FF D9 becomes FF D8 .. FF 00 FF 00 .. FF D9: the outer markers
// survive because of the tests on i.
void NeutraliseJpegMarkers(uint8_t* buffer, size_t length) {
  for (size_t i = 0; i + 1 < length; ++i) {
    if (buffer[i] != 0xFF) continue;
    if (buffer[i + 1] == 0xD8 && i > 1) buffer[i + 1] = 0x00;
    if (buffer[i + 1] == 0xD9 && i + 2 < length) buffer[i + 1] = 0x00;
  }
}

std::vector<uint8_t> CleanJpegStream(std::span<const uint8_t> data) {
  // Drops two bytes for as long as the pair after them ends in D8 or D9. FF D9 FF D8 FF D8 FF E0
  // moves start to 2, then 4, and leaves FF D8 FF E0. A step needs four bytes left, so the
  // subtraction cannot wrap below zero.
  size_t start = 0;
  while (data.size() - start >= 4 && (data[start + 3] == 0xD8 || data[start + 3] == 0xD9)) start += 2;
  std::vector<uint8_t> out(data.begin() + static_cast<std::ptrdiff_t>(start), data.end());
  NeutraliseJpegMarkers(out.data(), out.size());
  return out;
}

std::vector<uint8_t> MergeJpegTables(std::span<const uint8_t> tables, std::span<const uint8_t> image) {
  std::vector<uint8_t> joined;
  if (tables.size() >= 4 && image.size() >= 2) {
    // The 4 bytes are the end marker of the tables and the start marker of the image: 300 bytes of
    // tables and 1000 of image join to 298 + 998 = 1296.
    joined.reserve(tables.size() + image.size() - 4);
    joined.insert(joined.end(), tables.begin(), tables.end() - 2);
    joined.insert(joined.end(), image.begin() + 2, image.end());
  } else {
    joined.assign(image.begin(), image.end());
  }
  return CleanJpegStream(joined);
}

bool DecodeLosslessBitmap(const DefineBitsLosslessTag& tag, Raster& raster, std::string& error) {
  const bool lossless2 = tag.code == kDEFINEBITSLOSSLESS2;
  if (tag.format != 3 && tag.format != 4 && tag.format != 5) {
    error = "its format " + std::to_string(tag.format) + " is not a lossless bitmap format";
    return false;
  }
  if (tag.width == 0 || tag.height == 0) {
    error = "it has no pixels (" + std::to_string(tag.width) + " x " + std::to_string(tag.height) + ")";
    return false;
  }
  // Bytes per palette entry in format 3 (3 for RGB, 4 with alpha), and bytes per pixel in formats
  // 4 and 5.
  const unsigned unit = tag.format == 4 ? 2 : (tag.format == 5 || lossless2 ? 4 : 3);
  const size_t expected = LosslessExpectedSize(tag.format, tag.width, tag.height, tag.colorTableSize, unit);
  std::vector<uint8_t> inflated;
  std::span<const uint8_t> data;
  if (tag.PixelsSetInCode() || tag.compressedData.empty()) {
    // A bitmap made or changed in code holds its pixels unpacked.
    data = tag.UnpackedData();
    // Every read below relies on data holding at least expected bytes. This test ensures it for
    // unpacked pixels, and InflateExactly does for packed ones.
    if (data.size() < expected) {
      error =
          "it holds " + std::to_string(data.size()) + " of " + std::to_string(expected) + " bytes of pixels";
      return false;
    }
  } else {
    if (!InflateExactly(tag.compressedData.span(), expected, inflated, error)) return false;
    data = inflated;
  }

  const int32_t width = tag.width;
  const int32_t height = tag.height;
  const int32_t bits = tag.format == 3 ? 8 : (tag.format == 5 && lossless2 ? 32 : 24);
  if (!CreateRaster(raster, width, height, bits)) {
    error = "its size (" + std::to_string(width) + " x " + std::to_string(height) +
            ") is beyond what can be exported";
    return false;
  }
  size_t at = 0;
  if (tag.format == 3) {
    // The tag stores the number of colours less one, so 255 means 256 entries.
    const int entries = tag.colorTableSize + 1;
    bool translucent = false;
    for (int i = 0; i < entries; ++i, at += unit) {
      // Palette entries keep alpha as their last byte, whereas the pixels of format 5 below keep
      // it first.
      const uint8_t alpha = lossless2 ? data[at + 3] : 0xFF;
      translucent = translucent || alpha != 0xFF;
      SetPaletteEntry(raster, i,
                      PackColour(Unpremultiply(data[at], alpha), Unpremultiply(data[at + 1], alpha),
                                 Unpremultiply(data[at + 2], alpha), alpha));
    }
    if (translucent) raster.paletteAlphaCount = entries;
  }
  // Asking for one row with a colour table size of 0 still counts one palette entry in format 3,
  // so that entry is taken off again. Using the same size function as expected keeps the row step
  // and the total in agreement.
  const size_t rowBytes =
      LosslessExpectedSize(tag.format, tag.width, 1, 0, unit) - (tag.format == 3 ? unit : 0);
  for (int32_t y = 0; y < height; ++y, at += rowBytes) {
    const uint8_t* p = data.data() + at;
    for (int32_t x = 0; x < width; ++x) {
      switch (tag.format) {
        case 3:
          SetPixelIndex(raster, x, y, p[x]);
          break;
        case 4: {
          // One reserved bit, then red, green and blue of 5 bits each, most significant bit first.
          const unsigned v = unsigned{p[2 * x]} << 8 | p[2 * x + 1];
          SetPixelColour(raster, x, y, PackColour(Widen5(v >> 10 & 31), Widen5(v >> 5 & 31), Widen5(v & 31)));
          break;
        }
        default: {
          const uint8_t* q = p + 4 * x;
          // With alpha 0xFF, Unpremultiply returns each colour unchanged, so both tag kinds can
          // share the code below.
          const uint8_t alpha = lossless2 ? q[0] : 0xFF;
          SetPixelColour(raster, x, y,
                         PackColour(Unpremultiply(q[1], alpha), Unpremultiply(q[2], alpha),
                                    Unpremultiply(q[3], alpha), alpha));
          break;
        }
      }
    }
  }
  return true;
}

bool DecodeJpegWithAlpha(std::span<const uint8_t> jpeg, std::span<const uint8_t> packedAlpha, Raster& raster,
                         std::string& error) {
  JpegErrorSink sink;
  if (!DecodeJpeg(jpeg.data(), jpeg.size(), raster, sink)) {
    error = std::string("its JPEG data could not be decoded: ") + sink.message;
    return false;
  }
  std::vector<uint8_t> alpha;
  // The alpha plane has no size of its own: it must match the picture the JPEG really decoded to,
  // which is why the JPEG comes first.
  const size_t pixels = static_cast<size_t>(raster.width) * static_cast<size_t>(raster.height);
  if (!InflateExactly(packedAlpha, pixels, alpha, error)) {
    error = "its alpha plane could not be read: " + error;
    return false;
  }
  for (int32_t y = 0; y < raster.height; ++y) {
    uint8_t* row = raster.Row(y);
    const uint8_t* a = alpha.data() + static_cast<size_t>(y) * static_cast<size_t>(raster.width);
    // Byte 3 of each BGRA pixel is its alpha, 255 until now from DecodeJpeg.
    for (int32_t x = 0; x < raster.width; ++x) row[4 * x + 3] = a[x];
  }
  return true;
}

bool DecodeBitmapPicture(const SwfDocument& doc, const Tag& tag, Raster& raster, std::vector<uint8_t>& stored,
                         std::string& error) {
  if (const auto* lossless = dynamic_cast<const DefineBitsLosslessTag*>(&tag)) {
    return DecodeLosslessBitmap(*lossless, raster, error);
  }
  std::vector<uint8_t> jpeg;
  std::span<const uint8_t> alpha;
  if (const auto* jpeg3 = dynamic_cast<const DefineBitsJpeg3Tag*>(&tag)) {
    jpeg.assign(jpeg3->jpegData.span().begin(), jpeg3->jpegData.span().end());
    alpha = jpeg3->alphaData.span();
  } else if (const auto* bits = dynamic_cast<const DefineBitsTag*>(&tag)) {
    // Only this tag keeps its JPEG tables apart, in the movie's JPEGTABLES tag. The cast gives
    // null when there is no such tag, and MergeJpegTables then takes the image data whole.
    if (tag.code == kDEFINEBITS) {
      std::span<const uint8_t> tables;
      if (const auto* t = dynamic_cast<const JpegTablesTag*>(doc.jpegTablesTag)) tables = t->data.span();
      jpeg = MergeJpegTables(tables, bits->data.span());
    } else {
      jpeg.assign(bits->data.span().begin(), bits->data.span().end());
    }
  } else {
    error = "it is not a bitmap";
    return false;
  }
  if (jpeg.empty()) {
    error = "it holds no image data";
    return false;
  }
  // Returns true with the raster untouched, so a caller must look at stored to know which of the
  // two holds the picture. An alpha plane is not applied here.
  if (StoredImageTypeOf(jpeg) != StoredImageType::kJpeg) {
    stored = std::move(jpeg);
    return true;
  }
  jpeg = CleanJpegStream(jpeg);
  if (!alpha.empty()) return DecodeJpegWithAlpha(jpeg, alpha, raster, error);
  JpegErrorSink sink;
  if (!DecodeJpeg(jpeg.data(), jpeg.size(), raster, sink)) {
    error = std::string("its JPEG data could not be decoded: ") + sink.message;
    return false;
  }
  return true;
}

bool ExportTablesJpeg(const SwfDocument& doc, const DefineBitsTag& tag, ExportReport* report) {
  std::span<const uint8_t> tables;
  if (const auto* t = dynamic_cast<const JpegTablesTag*>(doc.jpegTablesTag)) tables = t->data.span();
  const std::vector<uint8_t> jpeg = MergeJpegTables(tables, tag.data.span());
  return WriteExportFile(doc, "image", tag.characterId, "jpg", jpeg, report);
}

bool ExportJpeg(const SwfDocument& doc, const DefineBitsTag& tag, ExportReport* report) {
  return ExportStoredImage(doc, tag.characterId, tag.data.span(), report);
}

bool ExportJpeg(const SwfDocument& doc, const DefineBitsJpeg3Tag& tag, const ExportOptions& options,
                ExportReport* report) {
  const std::span<const uint8_t> data = tag.jpegData.span();
  // Alpha can be kept only when the user chose PNG (2) and the tag holds real JPEG data. Every
  // other case falls through to the stored bytes, without alpha.
  if (options.images == 2 && !data.empty() && !tag.alphaData.empty() && StoredImageTypeOf(data) == StoredImageType::kJpeg) {
    Raster raster;
    std::string error;
    const std::vector<uint8_t> jpeg = CleanJpegStream(data);
    if (DecodeJpegWithAlpha(jpeg, tag.alphaData.span(), raster, error)) {
      // Once decoded, the result of the PNG export is final: a failed write or a lack of room does
      // not fall back to the JPEG.
      return ExportRaster(doc, raster, tag.characterId, "png", report);
    }
    // A failed decode counts as skipped rather than failed, because the stored image is still
    // tried below.
    NoteSkipped(report, Named("image", tag.characterId) + ": no PNG with alpha, because " + error +
                            "; the JPEG was written as it is stored");
  }
  return ExportStoredImage(doc, tag.characterId, data, report);
}

bool ExportLosslessBitmap(const SwfDocument& doc, const DefineBitsLosslessTag& tag,
                          std::string_view extension, ExportReport* report) {
  Raster raster;
  std::string error;
  if (!DecodeLosslessBitmap(tag, raster, error)) {
    NoteFailure(report, Named("image", tag.characterId) + ": nothing written, because " + error);
    return false;
  }
  // The room check sits in ExportRaster, after decoding, because it goes by the size of the
  // decoded pixels.
  return ExportRaster(doc, raster, tag.characterId, extension, report);
}

}  // namespace korvan
