#pragma once

#include <cstdint>
#include <vector>

#include "swf/Tag.h"

namespace korvan {

class SwfDocument;

struct JpegTablesTag : Tag {
  JpegTablesTag() : Tag(kJPEGTABLES) {}
  std::vector<uint8_t> data;  // the whole body: encoding tables shared by DEFINEBITS tags
  bool operator==(const JpegTablesTag& o) const { return data == o.data; }
};

// DEFINEBITS (6) and DEFINEBITJPEG2 (21).
struct DefineBitsTag : CharacterTag {
  using CharacterTag::CharacterTag;
  std::vector<uint8_t> data;  // JPEG data as stored
  bool operator==(const DefineBitsTag& o) const { return characterId == o.characterId && data == o.data; }
};

struct DefineBitsJpeg3Tag : CharacterTag {
  DefineBitsJpeg3Tag() : CharacterTag(kDEFINEBITJPEG3) {}
  uint32_t jpegLength = 0;  // as stored in the tag
  std::vector<uint8_t> jpegData;
  std::vector<uint8_t> alphaData;  // zlib-compressed as stored
  bool operator==(const DefineBitsJpeg3Tag& o) const {
    return characterId == o.characterId && jpegLength == o.jpegLength && jpegData == o.jpegData &&
           alphaData == o.alphaData;
  }
};

// DEFINEBITSLOSSLESS (20) and DEFINEBITSLOSSLESS2 (36). The pixels are held inflated, in the file's
// layout: for format 3 the colour table (3 or 4 bytes an entry) and then rows of one-byte indexes;
// for format 4 rows of 2-byte pixels; for format 5 rows of 4-byte pixels (alpha or unused, red, green,
// blue). Rows are padded to a multiple of 4 bytes.
struct DefineBitsLosslessTag : CharacterTag {
  using CharacterTag::CharacterTag;
  uint8_t format = 0;  // 3 colour-mapped, 4 15-bit, 5 32-bit
  uint16_t width = 0;
  uint16_t height = 0;
  uint8_t colorTableSize = 0;  // entries - 1, format 3 only
  uint32_t compressedLength = 0;
  std::vector<uint8_t> unpackedData;
  // Set when the stored data did not inflate (corrupt, or larger than the limits allow): the zlib data is
  // then kept in compressedData as read, and saved back unchanged.
  bool inflateFailed = false;
  std::vector<uint8_t> compressedData;
  bool operator==(const DefineBitsLosslessTag& o) const {
    return code == o.code && characterId == o.characterId && format == o.format && width == o.width &&
           height == o.height && colorTableSize == o.colorTableSize && unpackedData == o.unpackedData &&
           inflateFailed == o.inflateFailed && (!inflateFailed || compressedData == o.compressedData);
  }
};

// The most inflated bytes a lossless bitmap may hold: 64 Mi pixels of 4 bytes.
constexpr size_t kMaxLosslessBytes = size_t{256} << 20;

// The inflated size a lossless bitmap's header calls for: rows padded to 4 bytes, plus the colour table
// for format 3. pixelBytes is the bytes per pixel of formats 4 and 5 (and of a colour-table entry).
size_t LosslessExpectedSize(uint8_t format, uint16_t width, uint16_t height, uint8_t colorTableSize,
                            unsigned pixelBytes);

size_t ReadJpegTables(SwfDocument& doc, JpegTablesTag& tag);
uint32_t WriteJpegTables(SwfDocument& doc, JpegTablesTag& tag, std::vector<uint8_t>& file);
size_t ReadDefineBits(SwfDocument& doc, DefineBitsTag& tag);
uint32_t WriteDefineBits(SwfDocument& doc, DefineBitsTag& tag, std::vector<uint8_t>& file);
size_t ReadDefineBitsJpeg3(SwfDocument& doc, DefineBitsJpeg3Tag& tag);
uint32_t WriteDefineBitsJpeg3(SwfDocument& doc, DefineBitsJpeg3Tag& tag, std::vector<uint8_t>& file);
size_t ReadDefineBitsLossless(SwfDocument& doc, DefineBitsLosslessTag& tag);
uint32_t WriteDefineBitsLossless(SwfDocument& doc, DefineBitsLosslessTag& tag, std::vector<uint8_t>& file);

}  // namespace korvan
