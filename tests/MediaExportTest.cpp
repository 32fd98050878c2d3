// Image, sound and text export: bitmaps decoded back from the files written, the JPEG clean-up, the
// sound files and their WAV conversion, and the text encodings.

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "export/ExportDispatch.h"
#include "export/ImageExport.h"
#include "export/SoundExport.h"
#include "export/TextExport.h"
#include "swf/SoundVideoTags.h"
#include "swf/SwfDocument.h"
#include "swf/vector/FontTags.h"
#include "swf/vector/TextTags.h"
#include "tests/TestSupport.h"

namespace korvan {
namespace {

using Rgba = std::array<uint8_t, 4>;
using Picture = std::vector<std::vector<Rgba>>;  // rows from the top

// A movie of the given tags loaded from memory, its exports going to dir/m/.
struct LoadedMovie {
  test::TempDir dir;
  SwfDocument doc;
  explicit LoadedMovie(const std::vector<std::vector<uint8_t>>& tags, uint8_t version = 6) {
    doc.ownsTags = true;
    const std::vector<uint8_t> file = test::MovieOf(tags, version);
    EXPECT_NE(doc.LoadFromMemory(file, nullptr, nullptr), 0u);
    doc.path = dir / "m.swf";
  }
  std::filesystem::path Export(const std::string& kind, unsigned number, const std::string& extension) const {
    char name[64];
    std::snprintf(name, sizeof name, "m_%s_%05u.%s", kind.c_str(), number, extension.c_str());
    return dir / "m" / kind / name;
  }
};

uint16_t U16(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  return U16(b, at) | uint32_t{U16(b, at + 2)} << 16;
}

Picture ReadPng(const std::filesystem::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return {};
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) return {};
  Picture picture(image.height, std::vector<Rgba>(image.width));
  for (size_t y = 0; y < image.height; ++y) {
    for (size_t x = 0; x < image.width; ++x) {
      std::memcpy(picture[y][x].data(), &pixels[(y * image.width + x) * 4], 4);
    }
  }
  return picture;
}

// Uncompressed BMP of 8, 24 or 32 bits, rows bottom-up; alpha is 255 except in 32-bit files.
Picture ReadBmp(const std::filesystem::path& path) {
  const std::vector<uint8_t> b = test::ReadFile(path);
  if (b.size() < 54 || b[0] != 'B' || b[1] != 'M' || U32(b, 2) != b.size()) return {};
  const uint32_t width = U32(b, 18), height = U32(b, 22), bits = U16(b, 28), offset = U32(b, 10);
  const uint32_t rowSize = (bits / 8 * width + 3) & ~3u;
  if (offset + rowSize * height != b.size()) return {};
  Picture picture(height, std::vector<Rgba>(width));
  for (uint32_t y = 0; y < height; ++y) {
    const size_t row = offset + (height - 1 - y) * rowSize;
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t* p = bits == 8 ? &b[54 + 4 * size_t{b[row + x]}] : &b[row + x * bits / 8];
      picture[y][x] = {p[2], p[1], p[0], bits == 32 ? p[3] : uint8_t{255}};
    }
  }
  return picture;
}

// Run-length PCX of one 8-bit plane with the 256-colour palette at the end, or three planes red, green,
// blue; alpha is 255.
Picture ReadPcx(const std::filesystem::path& path) {
  const std::vector<uint8_t> b = test::ReadFile(path);
  if (b.size() < 128 || b[0] != 10 || b[2] != 1) return {};
  const size_t width = U16(b, 8) + 1u, height = U16(b, 10) + 1u, planes = b[65], perLine = U16(b, 66);
  std::vector<uint8_t> values;
  size_t at = 128;
  while (values.size() < height * planes * perLine && at < b.size()) {
    const uint8_t v = b[at++];
    if (v >= 0xC0 && at < b.size()) {
      values.insert(values.end(), v & 0x3Fu, b[at++]);
    } else {
      values.push_back(v);
    }
  }
  if (values.size() != height * planes * perLine) return {};
  Picture picture(height, std::vector<Rgba>(width));
  for (size_t y = 0; y < height; ++y) {
    const uint8_t* line = &values[y * planes * perLine];
    for (size_t x = 0; x < width; ++x) {
      if (planes == 3) {
        picture[y][x] = {line[x], line[perLine + x], line[2 * perLine + x], 255};
      } else {
        if (b.size() < at + 769 || b[b.size() - 769] != 12) return {};
        const uint8_t* rgb = &b[b.size() - 768 + 3 * line[x]];
        picture[y][x] = {rgb[0], rgb[1], rgb[2], 255};
      }
    }
  }
  return picture;
}

// One kind of lossless bitmap: its tag code and format, the colour table as stored, four source pixels as
// stored and the colours they must come out as (not premultiplied).
struct LosslessCase {
  const char* name;
  uint16_t code;
  uint8_t format;
  const char* table;  // hex, format 3 only
  std::array<const char*, 4> pixels;
  std::array<Rgba, 4> expected;
};

const LosslessCase kLosslessCases[] = {
    {"format 3, RGB table",
     20,
     3,
     "ff0000  00ff00  0000ff",
     {"00", "01", "02", "07"},  // index 7 is past the 3-entry table: white
     {Rgba{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}}},
    {"format 3, premultiplied RGBA table with alpha 0",
     36,
     3,
     "402000 80   # 50% alpha: 40 20 00 is 80 40 00 before premultiplying (x * 255 / 128, rounded)\n"
     "000000 00   # fully transparent\n"
     "112233 ff",
     {"00", "01", "02", "00"},
     {Rgba{0x80, 0x40, 0x00, 0x80}, {0, 0, 0, 0}, {0x11, 0x22, 0x33, 0xFF}, {0x80, 0x40, 0x00, 0x80}}},
    {"format 4, 15-bit colours, big-endian 0 RRRRR GGGGG BBBBB",
     20,
     4,
     "",
     {"7c00",   // red 31
      "03e0",   // green 31
      "4210",   // 16, 16, 16: (16 x 255 + 15) / 31 = 132
      "0421"},  // 1, 1, 1: (255 + 15) / 31 = 8
     {Rgba{255, 0, 0, 255}, {0, 255, 0, 255}, {132, 132, 132, 255}, {8, 8, 8, 255}}},
    {"format 5 of DEFINEBITSLOSSLESS: an unused byte, then red, green, blue",
     20,
     5,
     "",
     {"00 112233", "ff 102030", "7f ffffff", "00 000000"},
     {Rgba{0x11, 0x22, 0x33, 255}, {0x10, 0x20, 0x30, 255}, {255, 255, 255, 255}, {0, 0, 0, 255}}},
    {"format 5 of DEFINEBITSLOSSLESS2: alpha, then premultiplied red, green, blue",
     36,
     5,
     "",
     {"ff 102030", "80 402000", "00 000000",
      "40 401000"},  // 25% alpha: 40 10 00 is ff 40 00 (0x40 x 255 / 0x40; 0x10 x 255 / 0x40 = 63.75)
     {Rgba{0x10, 0x20, 0x30, 0xFF}, {0x80, 0x40, 0x00, 0x80}, {0, 0, 0, 0}, {0xFF, 0x40, 0x00, 0x40}}},
};

// The bitmap of a case at a width: row 0 holds the first width pixels, row 1 the same ones from the last.
std::vector<uint8_t> LosslessTag(const LosslessCase& c, int width) {
  std::vector<uint8_t> data = test::Hex(c.table);
  for (int y = 0; y < 2; ++y) {
    size_t rowBytes = 0;
    for (int x = 0; x < width; ++x) {
      const std::vector<uint8_t> pixel = test::Hex(c.pixels[static_cast<size_t>(y == 0 ? x : width - 1 - x)]);
      data.insert(data.end(), pixel.begin(), pixel.end());
      rowBytes += pixel.size();
    }
    data.resize(data.size() + (4 - rowBytes % 4) % 4, 0);  // rows padded to 4 bytes
  }
  std::vector<uint8_t> body = {0x05, 0x00, c.format, static_cast<uint8_t>(width), 0x00, 0x02, 0x00};
  if (c.format == 3) {
    body.push_back(static_cast<uint8_t>(test::Hex(c.table).size() / (c.code == 36 ? 4 : 3) - 1));
  }
  const std::vector<uint8_t> packed = test::Deflate(data);
  body.insert(body.end(), packed.begin(), packed.end());
  return test::TagBytes(c.code, body);
}

TEST(ImageExport, LosslessBitmapsDecodeBackFromEveryFileType) {
  struct Type {
    uint8_t option;
    const char* extension;
    Picture (*read)(const std::filesystem::path&);
    bool keepsAlpha;  // PCX has none; an 8-bit BMP's palette alpha is not read by viewers
  };
  const Type types[] = {{0, "bmp", ReadBmp, false}, {1, "pcx", ReadPcx, false}, {2, "png", ReadPng, true}};
  for (const LosslessCase& c : kLosslessCases) {
    for (int width = 1; width <= 4; ++width) {
      LoadedMovie movie({LosslessTag(c, width)});
      for (const Type& type : types) {
        SCOPED_TRACE(std::string(c.name) + ", width " + std::to_string(width) + ", " + type.extension);
        ExportReport report;
        ExportOptions options;
        options.images = type.option;
        ExportResource(movie.doc, 5, &report, options);
        ASSERT_EQ(report.failures, std::vector<std::string>{});
        ASSERT_EQ(report.written,
                  std::vector<std::filesystem::path>{movie.Export("image", 5, type.extension)});
        const Picture picture = type.read(report.written[0]);
        ASSERT_EQ(picture.size(), 2u);
        ASSERT_EQ(picture[0].size(), static_cast<size_t>(width));
        for (int y = 0; y < 2; ++y) {
          for (int x = 0; x < width; ++x) {
            Rgba want = c.expected[static_cast<size_t>(y == 0 ? x : width - 1 - x)];
            Rgba got = picture[static_cast<size_t>(y)][static_cast<size_t>(x)];
            // A 32-bit BMP keeps alpha; other files without alpha are compared on colour.
            const bool bmp32 = type.read == ReadBmp && c.code == 36 && c.format == 5;
            if (!type.keepsAlpha && !bmp32) want[3] = got[3] = 0;
            EXPECT_EQ(got, want) << "pixel " << x << "," << y;
          }
        }
      }
    }
  }
}

// The file header and layout of a 3 x 2 colour-mapped bitmap as BMP and PCX.
TEST(ImageExport, BmpAndPcxLayout) {
  const LosslessCase& c = kLosslessCases[0];
  LoadedMovie movie({LosslessTag(c, 3)});
  ExportReport report;
  ExportOptions options;
  ExportResource(movie.doc, 5, &report, options);
  options.images = 1;
  ExportResource(movie.doc, 5, &report, options);
  ASSERT_EQ(report.written.size(), 2u);
  const std::vector<uint8_t> bmp = test::ReadFile(report.written[0]);
  ASSERT_EQ(bmp.size(), 1078u + 8u);  // headers and 256 palette entries, then 2 rows of 4 bytes
  EXPECT_EQ(U32(bmp, 10), 1078u);
  EXPECT_EQ(std::vector<uint8_t>(bmp.begin() + 54 + 4 * 3, bmp.begin() + 54 + 4 * 4),
            (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));  // entry 3 is unused: white
  EXPECT_EQ(std::vector<uint8_t>(bmp.end() - 8, bmp.end()),
            test::Hex("02 01 00 ff   00 01 02 ff"));  // bottom row first
  const std::vector<uint8_t> pcx = test::ReadFile(report.written[1]);
  EXPECT_EQ(pcx[3], 8);
  EXPECT_EQ(pcx[65], 1);
  EXPECT_EQ(U16(pcx, 66), 4u);
  EXPECT_EQ(std::vector<uint8_t>(pcx.begin() + 128, pcx.end() - 769),
            test::Hex("00 01 02 c1 ff   02 01 00 c1 ff"));
  EXPECT_EQ(pcx[pcx.size() - 769], 12);
}

TEST(ImageExport, LosslessBitmapThatCannotBeDecodedIsReported) {
  // 4 x 4 pixels of format 5 need 64 bytes; the stored data is not zlib at all.
  LoadedMovie movie({test::TagBytes(36, test::Hex("0500 05 0400 0400  01 02 03 04")),
                     test::TagBytes(21, test::Hex("0600 ffd8 ffd9"))});
  ExportReport report;
  ExportAllOfKind(movie.doc, kImageKind, &report);
  ASSERT_EQ(report.failures.size(), 1u);
  EXPECT_NE(report.failures[0].find("image 5: nothing written"), std::string::npos) << report.failures[0];
  EXPECT_EQ(report.written,
            std::vector<std::filesystem::path>{movie.Export("image", 6, "jpg")});  // the rest goes on
}

// What a JPEG bitmap tag's data becomes as a file: its extension and bytes.
TEST(ImageExport, JpegSignatures) {
  struct Case {
    const char* name;
    const char* tables;  // the JPEGTABLES body; none when null
    uint16_t code;
    const char* body;  // the bitmap's body, its id 6 first
    const char* extension;
    const char* file;
  };
  const Case cases[] = {
      {"DEFINEBITJPEG2 holding a JPEG", nullptr, 21, "0600 ffd8 ffdb 0001 ffda 00 ffd9", "jpg",
       "ffd8 ffdb 0001 ffda 00 ffd9"},
      {"DEFINEBITJPEG2 led by FF D9 FF D8 and a repeated start", nullptr, 21, "0600 ffd9 ffd8 ffd8 ffdb ffd9",
       "jpg", "ffd8 ffdb ffd9"},
      {"DEFINEBITJPEG2 of tables and image back to back", nullptr, 21,
       "0600 ffd8 ffdb ffd9 ffd8 ffda 00 ffd9", "jpg", "ffd8 ffdb ff00 ff00 ffda 00 ffd9"},
      {"DEFINEBITJPEG2 holding a PNG: untouched", nullptr, 21, "0600 89504e470d0a1a0a ffd9 ffd8", "png",
       "89504e470d0a1a0a ffd9 ffd8"},
      {"DEFINEBITJPEG3 holding a GIF: untouched, its alpha left", nullptr, 35,
       "0600  08000000  474946383961 ffd8  7801", "gif", "474946383961 ffd8"},
      {"DEFINEBITS: the tables less their end, the image less its start", "ffd8 ffdb ffd9", 6,
       "0600 ffd8 ffda 00 ffd9", "jpg", "ffd8 ffdb ffda 00 ffd9"},
      {"DEFINEBITS with an empty JPEGTABLES keeps its start marker", "", 6, "0600 ffd8 ffda 00 ffd9", "jpg",
       "ffd8 ffda 00 ffd9"},
      {"DEFINEBITS with a one-byte JPEGTABLES", "ff", 6, "0600 ffd8 ffda 00 ffd9", "jpg",
       "ffd8 ffda 00 ffd9"},
      {"DEFINEBITS without JPEGTABLES", nullptr, 6, "0600 ffd8 ffda 00 ffd9", "jpg", "ffd8 ffda 00 ffd9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::vector<uint8_t>> tags;
    if (c.tables != nullptr) tags.push_back(test::TagBytes(8, test::Hex(c.tables)));
    tags.push_back(test::TagBytes(c.code, test::Hex(c.body)));
    LoadedMovie movie(tags);
    ExportReport report;
    ExportResource(movie.doc, 6, &report);
    ASSERT_EQ(report.written, std::vector<std::filesystem::path>{movie.Export("image", 6, c.extension)});
    EXPECT_EQ(test::ReadFile(report.written[0]), test::Hex(c.file));
  }
}

std::vector<uint8_t> EncodeJpeg(int width, int height, uint8_t grey) {
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 100, TRUE);
  jpeg_start_compress(&info, TRUE);
  std::vector<uint8_t> row(static_cast<size_t>(width) * 3, grey);
  while (info.next_scanline < info.image_height) {
    JSAMPROW line = row.data();
    jpeg_write_scanlines(&info, &line, 1);
  }
  jpeg_finish_compress(&info);
  std::vector<uint8_t> jpeg(buffer, buffer + size);
  jpeg_destroy_compress(&info);
  std::free(buffer);
  return jpeg;
}

TEST(ImageExport, Jpeg3WithAlphaAsPng) {
  // A 2 x 2 grey JPEG (made by libjpeg) and its alpha plane: 00 80 / ff 40.
  const std::vector<uint8_t> jpeg = EncodeJpeg(2, 2, 0x80);
  const std::vector<uint8_t> alpha = test::Deflate(test::Hex("00 80 ff 40"));
  std::vector<uint8_t> body = {0x07, 0x00};
  const auto length = static_cast<uint32_t>(jpeg.size());
  body.insert(body.end(), {static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8), 0, 0});
  body.insert(body.end(), jpeg.begin(), jpeg.end());
  body.insert(body.end(), alpha.begin(), alpha.end());
  LoadedMovie movie({test::TagBytes(35, body)});
  ExportOptions options;
  options.images = 2;
  ExportReport report;
  ExportResource(movie.doc, 7, &report, options);
  ASSERT_EQ(report.written, std::vector<std::filesystem::path>{movie.Export("image", 7, "png")});
  const Picture picture = ReadPng(report.written[0]);
  ASSERT_EQ(picture.size(), 2u);
  const uint8_t alphas[4] = {0x00, 0x80, 0xFF, 0x40};
  for (size_t i = 0; i < 4; ++i) {
    const Rgba& p = picture[i / 2][i % 2];
    EXPECT_EQ(p[3], alphas[i]);
    for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(p[k], 0x80, 2);
  }
  // The other image types keep the JPEG as stored.
  options.images = 0;
  report = {};
  ExportResource(movie.doc, 7, &report, options);
  ASSERT_EQ(report.written, std::vector<std::filesystem::path>{movie.Export("image", 7, "jpg")});
  EXPECT_EQ(test::ReadFile(report.written[0]), jpeg);
  // An alpha plane that is not zlib data: the JPEG is written, and the report says why.
  body.resize(6 + jpeg.size());
  body.insert(body.end(), {1, 2, 3});
  LoadedMovie broken({test::TagBytes(35, body)});
  options.images = 2;
  report = {};
  ExportResource(broken.doc, 7, &report, options);
  ASSERT_EQ(report.written, std::vector<std::filesystem::path>{broken.Export("image", 7, "jpg")});
  ASSERT_EQ(report.skipped.size(), 1u);
  EXPECT_NE(report.skipped[0].find("alpha plane"), std::string::npos) << report.skipped[0];
}

// Every byte of a movie with a tag of every family bent: the image, sound and text writers finish on
// whatever was read (the sanitizer build checks that they stay inside their data).
TEST(MediaExport, EveryByteFlipOfTheFamiliesMovieExports) {
  const std::vector<uint8_t> whole = test::FamiliesMovie();
  test::TempDir dir;
  ExportOptions options;  // the decoding paths: PNG (JPEG with alpha too), WAV, one file a text
  options.images = 2;
  options.sounds = 1;
  options.texts = 1;
  for (size_t at = 8; at < whole.size(); ++at) {
    for (uint8_t value : {uint8_t{0xFF}, uint8_t{0x3F}}) {
      std::vector<uint8_t> bent = whole;
      bent[at] = value;
      SwfDocument doc;
      doc.ownsTags = true;
      if (doc.LoadFromMemory(bent, nullptr, nullptr) == 0) continue;
      doc.path = dir / "m.swf";
      for (int kind : {kImageKind, kSoundKind, kTextKind}) ExportAllOfKind(doc, kind, nullptr, options);
    }
  }
}

TEST(SoundExport, WavHeaders) {
  struct Case {
    unsigned rate, channels, bits;
    uint32_t dataBytes;
    const char* header;
  };
  const Case cases[] = {
      {44100, 1, 16, 20,
       "52494646 38000000 57415645  666d7420 10000000  0100 0100  44ac0000  88580100  0200 1000  64617461 "
       "14000000"},
      {5512, 2, 8, 3,  // an odd data length: RIFF counts the pad byte
       "52494646 28000000 57415645  666d7420 10000000  0100 0200  88150000  102b0000  0200 0800  64617461 "
       "03000000"},
      {22050, 2, 16, 0,
       "52494646 24000000 57415645  666d7420 10000000  0100 0200  22560000  88580100  0400 1000  64617461 "
       "00000000"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WavHeader(c.rate, c.channels, c.bits, c.dataBytes), test::Hex(c.header));
  }
}

// DEFINESOUND (14) of id 7: flags byte format << 4 | rate << 2 | 16-bit << 1 | stereo, a sample count, data.
std::vector<uint8_t> SoundTag(uint8_t flags, const char* samples, const char* data) {
  std::vector<uint8_t> body = test::Hex("0700");
  body.push_back(flags);
  const std::vector<uint8_t> count = test::Hex(samples), bytes = test::Hex(data);
  body.insert(body.end(), count.begin(), count.end());
  body.insert(body.end(), bytes.begin(), bytes.end());
  return test::TagBytes(14, body);
}

TEST(SoundExport, EventSoundsByFormat) {
  struct Case {
    const char* name;
    uint8_t flags;
    uint8_t soundType;
    const char* extension;
    const char* file;
    bool noted;  // the report says the format could not be converted
  };
  const Case cases[] = {
      {"MP3 starts at its first frame", 0x2e, 0, "mp3", "fffb", false},  // data: 2 seek bytes, then FF FB
      {"raw little-endian", 0x3e, 0, "WAR", "0100 fffe", false},
      {"raw native", 0x0e, 0, "RAW", "0100 fffe", false},
      {"Nellymoser 16 kHz", 0x4e, 0, "nel16", "0100 fffe", false},
      {"Nellymoser 8 kHz", 0x5e, 0, "nel8", "0100 fffe", false},
      {"Nellymoser", 0x6e, 0, "nel", "0100 fffe", false},
      {"Speex", 0xbe, 0, "spx", "0100 fffe", false},
      {"format 15", 0xfe, 0, "snd15", "0100 fffe", false},
      {"WAV of 16-bit mono at 44 kHz", 0x3e, 1, "wav",
       "52494646 28000000 57415645 666d7420 10000000 0100 0100 44ac0000 88580100 0200 1000 64617461 04000000"
       " 0100 fffe",
       false},
      {"WAV of 8-bit stereo at 5.5 kHz: unsigned bytes as they are", 0x01, 1, "wav",
       "52494646 28000000 57415645 666d7420 10000000 0100 0200 88150000 102b0000 0200 0800 64617461 04000000"
       " 0100 fffe",
       false},
      {"WAV of G.711 mu-law: ff and 7f are 0, 00 and 80 are the extremes", 0x80, 1, "wav",
       "52494646 2c000000 57415645 666d7420 10000000 0100 0100 88150000 102b0000 0200 1000 64617461 08000000"
       " 0000 0000 8482 7c7d",  // 0000 and 0000 for ff and 7f; -32124 (84 82) for 00, 32124 (7c 7d) for 80
       false},
      {"Nellymoser stays stored data under WAV, and says so", 0x6e, 1, "nel", "0100 fffe", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const char* data = (c.flags >> 4) == 2 ? "0000 fffb" : (c.flags >> 4) == 8 ? "ff 7f 00 80" : "0100 fffe";
    LoadedMovie movie({SoundTag(c.flags, "02000000", data)});
    ExportOptions options;
    options.sounds = c.soundType;
    ExportReport report;
    ExportResource(movie.doc, 7, &report, options);
    ASSERT_EQ(report.written, std::vector<std::filesystem::path>{movie.Export("sound", 7, c.extension)});
    EXPECT_EQ(test::ReadFile(report.written[0]), test::Hex(c.file));
    EXPECT_EQ(report.skipped.size(), c.noted ? 1u : 0u);
  }
}

// Three silent MPEG-1 layer III frames: FF FB 90 C4 is 128 kbit/s at 44.1 kHz, mono; a frame is
// 144 x 128000 / 44100 = 417 bytes; zero side information and main data decode to silence.
std::vector<uint8_t> SilentMp3() {
  std::vector<uint8_t> frames;
  for (int i = 0; i < 3; ++i) {
    frames.insert(frames.end(), {0xFF, 0xFB, 0x90, 0xC4});
    frames.resize(frames.size() + 413, 0);
  }
  return frames;
}

TEST(SoundExport, Mp3DecodesToWav) {
  PcmSound pcm;
  std::string error;
  ASSERT_TRUE(DecodeMp3(SilentMp3(), pcm, error)) << error;
  EXPECT_EQ(pcm.rate, 44100u);
  EXPECT_EQ(pcm.channels, 1u);
  EXPECT_GE(pcm.data.size(), 2u * 1152u);
  EXPECT_EQ(pcm.data.size() % 2, 0u);
  EXPECT_EQ(std::count(pcm.data.begin(), pcm.data.end(), 0), static_cast<ptrdiff_t>(pcm.data.size()));
  EXPECT_FALSE(DecodeMp3(test::Hex("00 01 02 03"), pcm, error));
}

// SOUNDSTREAMHEAD2 (45): playback byte, then the stream's format << 4 | rate << 2 | 16-bit << 1 | stereo,
// a sample count and, for MP3, a latency seek. SOUNDSTREAMBLOCK (19): the block's data.
TEST(SoundExport, StreamSoundsFollowTheirHead) {
  const std::vector<uint8_t> mp3Block(420, 0xAB), shortBlock(418, 0xCD);
  std::vector<uint8_t> sprite = test::Hex("0c00 0100");  // DEFINESPRITE 12 of one frame
  for (const auto& tag :
       {test::TagBytes(45, test::Hex("3e 3e 0100")),  // raw little-endian, 44 kHz, 16-bit, mono
        test::TagBytes(19, test::Hex("0100 fffe")),   // two samples
        test::TagBytes(1, {}), test::TagBytes(0, {})}) {
    sprite.insert(sprite.end(), tag.begin(), tag.end());
  }
  LoadedMovie movie({test::TagBytes(45, test::Hex("2e 2e 4000 0000")),  // MP3, 44 kHz, 16-bit, mono
                     test::TagBytes(19, mp3Block), test::TagBytes(19, shortBlock),
                     test::TagBytes(19, mp3Block), test::TagBytes(19, test::Hex("0102")),
                     test::TagBytes(39, sprite)});
  ExportReport report;
  ExportAllOfKind(movie.doc, kSoundKind, &report);
  ASSERT_EQ(report.written, (std::vector<std::filesystem::path>{movie.Export("sound", 12, "WAR"),
                                                                movie.Export("sound", 0, "mp3")}));
  EXPECT_EQ(test::ReadFile(report.written[0]), test::Hex("0100 fffe"));
  // 420 + 418 + 420 bytes less 4 header bytes each; a block shorter than its header adds nothing.
  EXPECT_EQ(test::ReadFile(report.written[1]).size(), 1246u);
  // The sprite's stream as WAV.
  ExportOptions options;
  options.sounds = 1;
  report = {};
  EXPECT_TRUE(ExportSoundItem(movie.doc, 12, options, &report));
  ASSERT_EQ(report.written, std::vector<std::filesystem::path>{movie.Export("sound", 12, "wav")});
  EXPECT_EQ(test::ReadFile(report.written[0]).size(), 44u + 4u);
  EXPECT_FALSE(ExportSoundItem(movie.doc, 99, options, &report));
}

// The reference PCM of the swfdec ADPCM movies is that player's output of the sound: 16-bit stereo frames
// at half the sound's rate, frame k holding decoded sample 2k + 1 in both channels.
TEST(SoundExport, AdpcmMatchesTheReferenceDecoder) {
  const std::filesystem::path corpus = test::CorpusDir();
  if (corpus.empty()) GTEST_SKIP() << "the shared corpus (../shared/corpus) is absent: nothing to check";
  size_t checked = 0;
  for (const char* stem :
       {"adpcm-2", "adpcm-2-2", "adpcm-3", "adpcm-3-2", "adpcm-4", "adpcm-4-2", "adpcm-5", "adpcm-5-2"}) {
    SCOPED_TRACE(stem);
    const std::string name = std::string("swfdec--sound--") + stem;
    SwfDocument doc;
    doc.ownsTags = true;
    ASSERT_NE(doc.LoadFromMemory(test::ReadFile(corpus / (name + ".swf")), nullptr, nullptr), 0u);
    const auto* sound = dynamic_cast<const DefineSoundTag*>(doc.dictionary[1]);
    ASSERT_NE(sound, nullptr);
    ASSERT_EQ(sound->soundFormat, 1);
    std::vector<int16_t> samples;
    DecodeAdpcm(sound->data.span(), 1, samples);
    const std::vector<uint8_t> reference = test::ReadFile(corpus / "ref" / (name + ".1.0.raw"));
    ASSERT_EQ(reference.size(), size_t{sound->sampleCount} * 2);
    for (size_t k = 0; k < reference.size() / 4; ++k) {
      const auto left = static_cast<int16_t>(U16(reference, 4 * k)),
                 right = static_cast<int16_t>(U16(reference, 4 * k + 2));
      ASSERT_LT(2 * k + 1, samples.size());
      ASSERT_EQ(left, samples[2 * k + 1]) << "frame " << k;
      ASSERT_EQ(right, samples[2 * k + 1]) << "frame " << k;
    }
    ++checked;
  }
  EXPECT_EQ(checked, 8u);
}

// A text in a font with a code table, built as records: the bytes of its text files.
struct TextMovie {
  test::TempDir dir;
  SwfDocument doc;
  explicit TextMovie(uint8_t version) {
    doc.ownsTags = true;
    doc.version = version;
    doc.path = dir / "m.swf";
  }
  template <class Record>
  Record& Add(std::unique_ptr<Record> record) {
    Record& r = *record;
    doc.AddTag(record.release());
    return r;
  }
  DefineFont2Tag& Font2(uint16_t id, std::vector<uint16_t> codes, bool shiftJis) {
    auto font = std::make_unique<DefineFont2Tag>();
    font->characterId = id;
    font->CodeTable = std::move(codes);
    font->ShiftJIS = shiftJis ? 1 : 0;
    return Add(std::move(font));
  }
  // A DEFINEFONT with a DEFINEFONTINFO whose flags byte is flags (reserved 2 bits, then in the published
  // order SmallText, ShiftJIS, ANSI, Italic, Bold, WideCodes).
  void FontWithInfo(uint16_t id, std::vector<uint16_t> codes, uint8_t flags) {
    auto font = std::make_unique<DefineFontTag>();
    font->characterId = id;
    font->GlyphShapes.resize(codes.size());
    auto info = std::make_unique<DefineFontInfoTag>(kDEFINEFONTINFO);
    info->FontId = id;
    info->SmallText = flags >> 5 & 1;
    info->ShiftJIS = flags >> 4 & 1;
    info->ANSI = flags >> 3 & 1;
    info->CodeTable = std::move(codes);
    font->FontInfo = info.get();
    Add(std::move(font));
    Add(std::move(info));
  }
  // A text whose records name the fonts given (0: none) with the glyph indexes given.
  void Text(uint16_t id, std::vector<std::pair<uint16_t, std::vector<uint32_t>>> records) {
    auto text = std::make_unique<DefineTextTag>(kDEFINETEXT);
    text->characterId = id;
    for (auto& [font, glyphs] : records) {
      TextRecord& record = text->TextRecords.emplace_back();
      record.FontId = font;
      record.StyleFlagsHasFont = font != 0 ? 1 : 0;
      for (uint32_t g : glyphs) record.GlyphEntries.push_back(GlyphEntry{g, 0});
    }
    Add(std::move(text));
  }
};

TEST(TextExport, Encodings) {
  struct Case {
    const char* name;
    uint8_t version;
    bool shiftJisFirst;  // the first text's font is a Shift-JIS DEFINEFONT2
    uint8_t encoding;
    bool allTexts;
    const char* file;
  };
  // Text 1 reads glyphs 0 1 / 2 in font 1, whose codes are 'H' 'i' '!' (or, for Shift-JIS, 82A0 'A' '!');
  // text 2 reads glyph 0 and glyph 9 (past the table) in font 2, whose code 0 is U+00E9.
  const Case cases[] = {
      {"a single text in UTF-16", 6, false, 0, false, "fffe 4800 6900 0d000a00 2100 0d000a00 0d000a00"},
      {"a single Shift-JIS text keeps its bytes", 5, true, 0, false, "82a0 41 0d0a 21 0d0a 0d0a"},
      {"a single text in UTF-8", 6, false, 1, false, "efbbbf 48 69 0d0a 21 0d0a 0d0a"},
      {"a single Shift-JIS text in UTF-8 goes through code page 932", 5, true, 1, false,
       "efbbbf e38182 41 0d0a 21 0d0a 0d0a"},
      {"all texts in UTF-16, the first in Shift-JIS: one encoding, the mark first", 5, true, 0, true,
       "fffe 4230 4100 0d000a00 2100 0d000a00 0d000a00   e900 fdff 0d000a00 0d000a00"},
      {"all texts in UTF-8", 5, true, 1, true, "efbbbf e38182 41 0d0a 21 0d0a 0d0a  c3a9 efbfbd 0d0a 0d0a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextMovie movie(c.version);
    if (c.shiftJisFirst) {
      movie.Font2(1, {0x82A0, 'A', '!'}, true);
    } else {
      movie.Font2(1, {'H', 'i', '!'}, false);
    }
    movie.Font2(2, {0xE9}, false);
    movie.Text(3, {{1, {0, 1}}, {0, {2}}});
    movie.Text(4, {{2, {0, 9}}});
    ExportOptions options;
    options.texts = 1;
    options.textEncoding = c.encoding;
    ExportReport report;
    if (c.allTexts) {
      ExportAllTextsFile(movie.doc, options, &report);
    } else {
      ExportResource(movie.doc, 3, &report, options);
    }
    ASSERT_EQ(report.written.size(), 1u);
    EXPECT_EQ(report.written[0].filename(), c.allTexts ? "m_text_00000.txt" : "m_text_00003.txt");
    EXPECT_EQ(test::ReadFile(report.written[0]), test::Hex(c.file));
    EXPECT_EQ(report.skipped.size(), c.allTexts ? 1u : 0u);  // the glyph past the table
  }
}

// Which DEFINEFONTINFO flag marks Shift-JIS: the Flash authoring tool sets 0x10 in every Western font.
TEST(TextExport, ShiftJisFlagOfFontInfo) {
  struct Case {
    uint8_t version, flags;
    bool shiftJis;
  };
  const Case cases[] = {
      {5, 0x10, false}, {5, 0x08, true}, {5, 0x00, false}, {6, 0x08, false}, {4, 0x18, true}};
  for (const Case& c : cases) {
    TextMovie movie(c.version);
    movie.FontWithInfo(1, {0x82A0}, c.flags);
    EXPECT_EQ(IsShiftJisFont(movie.doc, 1), c.shiftJis) << int{c.version} << " " << int{c.flags};
  }
}

TEST(TextExport, TextsWithoutFontsAndEditTexts) {
  TextMovie movie(6);
  movie.Font2(1, {'a'}, false);
  movie.FontWithInfo(2, {'b'}, 0x10);
  auto bare = std::make_unique<DefineFontTag>();  // a DEFINEFONT without DEFINEFONTINFO
  bare->characterId = 5;
  movie.Add(std::move(bare));
  movie.Text(3, {{0, {0}}});                                // names no font: nothing
  movie.Text(4, {{1, {0}}, {9, {0}}, {5, {0}}, {2, {0}}});  // font 9 undefined, font 5 has no codes
  auto edit = std::make_unique<DefineEditTextTag>();
  edit->characterId = 6;
  edit->HasText = 1;
  edit->InitialText = "x\r\ny\xC3\xA9";  // UTF-8 in a movie of version 6
  movie.Add(std::move(edit));
  ExportReport report;
  ExportAllTextsFile(movie.doc, {}, &report);
  ASSERT_EQ(report.written.size(), 1u);
  EXPECT_EQ(
      test::ReadFile(report.written[0]),
      test::Hex("fffe  6100 0d000a00 6200 0d000a00 0d000a00   7800 0d000a00 7900 e900 0d000a00 0d000a00"));
  ASSERT_EQ(report.skipped.size(), 3u);
  EXPECT_NE(report.skipped[0].find("text 3: its first text record names no font"), std::string::npos);
  EXPECT_NE(report.skipped[1].find("text 4: font 9 is no DEFINEFONT or DEFINEFONT2"), std::string::npos);
  EXPECT_NE(report.skipped[2].find("text 4: font 5 has no DEFINEFONTINFO"), std::string::npos);
  // Windows-1252 before version 6.
  EXPECT_EQ(DecodeMovieText("\x93q\x94\xE9", 5), U"\u201Cq\u201D\u00E9");
  EXPECT_EQ(DecodeMovieText("\x93q", 6), U"\u201Cq");  // not UTF-8 either
  EXPECT_EQ(ShiftJisToUnicode(0x82A0), U'\u3042');
  EXPECT_EQ(ShiftJisToUnicode(0xB1), U'\uFF71');
  EXPECT_EQ(ShiftJisToUnicode(0x82), U'\uFFFD');  // a lead byte alone
}

}  // namespace
}  // namespace korvan
