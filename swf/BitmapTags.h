#pragma once

#include <cstdint>
#include <vector>

#include "core/Bytes.h"
#include "swf/Tag.h"
#include "swf/TagIo.h"

namespace korvan {

struct JpegTablesTag : Tag {
  JpegTablesTag() : Tag(kJPEGTABLES) {}
  Bytes data;  // the whole body: encoding tables shared by DEFINEBITS tags
  bool operator==(const JpegTablesTag&) const = default;
};

// DEFINEBITS (6) and DEFINEBITJPEG2 (21).
struct DefineBitsTag : CharacterTag {
  using CharacterTag::CharacterTag;
  Bytes data;  // JPEG data as stored
  bool operator==(const DefineBitsTag&) const = default;
};

struct DefineBitsJpeg3Tag : CharacterTag {
  DefineBitsJpeg3Tag() : CharacterTag(kDEFINEBITJPEG3) {}
  explicit DefineBitsJpeg3Tag(uint16_t tagCode) : CharacterTag(tagCode) {}
  uint32_t jpegLength = 0;  // as stored in the tag
  Bytes jpegData;   // JPEG, PNG or GIF data as stored
  Bytes alphaData;  // zlib-compressed as stored: one byte a pixel, for JPEG data only
  bool operator==(const DefineBitsJpeg3Tag&) const = default;
};

// DEFINEBITSJPEG4 (90): a DEFINEBITJPEG3 whose image data is followed, in the file, by a deblocking filter
// strength; the field order is id, jpegLength (the image data's length), deblockParam, jpegData, alphaData.
struct DefineBitsJpeg4Tag : DefineBitsJpeg3Tag {
  DefineBitsJpeg4Tag() : DefineBitsJpeg3Tag(kDEFINEBITSJPEG4) {}
  uint16_t deblockParam = 0;  // unsigned 8.8: the strength of the deblocking filter, 0 for none
  bool operator==(const DefineBitsJpeg4Tag&) const = default;
};

// DEFINEBITSLOSSLESS (20) and DEFINEBITSLOSSLESS2 (36). The pixels are inflated on first use, in the
// file's layout: for format 3 the colour table (3 or 4 bytes an entry) and then rows of one-byte indexes;
// for format 4 rows of 2-byte pixels; for format 5 rows of 4-byte pixels (alpha or unused, red, green,
// blue). Rows are padded to a multiple of 4 bytes.
struct DefineBitsLosslessTag : CharacterTag {
  using CharacterTag::CharacterTag;
  uint8_t format = 0;  // 3 colour-mapped, 4 15-bit, 5 32-bit
  uint16_t width = 0;
  uint16_t height = 0;
  uint8_t colorTableSize = 0;  // entries - 1, format 3 only
  uint32_t compressedLength = 0;  // as stored
  Bytes compressedData;           // the zlib data as stored

  // The inflated pixels; empty when the data does not inflate (corrupt, or larger than the limits allow),
  // which InflateFailed tells. The stored data is then saved back unchanged.
  const std::vector<uint8_t>& UnpackedData() const;
  bool InflateFailed() const;
  // Replaces the pixels (a bitmap made or changed in code); they are compressed anew when saved.
  void SetUnpackedData(std::vector<uint8_t> pixels);

  bool operator==(const DefineBitsLosslessTag& o) const;

 private:
  void Inflate() const;
  mutable bool inflated_ = false;  // the stored data has been inflated (or found not to inflate)
  mutable bool inflateFailed_ = false;
  mutable std::vector<uint8_t> pixels_;
};

// The most inflated bytes a lossless bitmap may hold: 64 Mi pixels of 4 bytes.
constexpr size_t kMaxLosslessBytes = size_t{256} << 20;

// The inflated size a lossless bitmap's header calls for: rows padded to 4 bytes, plus the colour table
// for format 3. pixelBytes is the bytes per pixel of formats 4 and 5 (and of a colour-table entry).
size_t LosslessExpectedSize(uint8_t format, uint16_t width, uint16_t height, uint8_t colorTableSize,
                            unsigned pixelBytes);

void ReadRecord(ReadContext& ctx, JpegTablesTag& tag);
void WriteRecord(const JpegTablesTag& tag, BitBuffer& out, WriteContext& ctx);
void ReadRecord(ReadContext& ctx, DefineBitsTag& tag);
void WriteRecord(const DefineBitsTag& tag, BitBuffer& out, WriteContext& ctx);
void ReadRecord(ReadContext& ctx, DefineBitsJpeg3Tag& tag);
void WriteRecord(const DefineBitsJpeg3Tag& tag, BitBuffer& out, WriteContext& ctx);
void ReadRecord(ReadContext& ctx, DefineBitsJpeg4Tag& tag);
void WriteRecord(const DefineBitsJpeg4Tag& tag, BitBuffer& out, WriteContext& ctx);
void ReadRecord(ReadContext& ctx, DefineBitsLosslessTag& tag);
void WriteRecord(const DefineBitsLosslessTag& tag, BitBuffer& out, WriteContext& ctx);

}  // namespace korvan
