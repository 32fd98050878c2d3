#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "export/ExportNaming.h"
#include "export/ExportOptions.h"
#include "export/Raster.h"

namespace korvan {

class SwfDocument;
struct Tag;
struct DefineBitsTag;
struct DefineBitsJpeg3Tag;
struct DefineBitsLosslessTag;

// What the data of a JPEG bitmap tag really holds: DEFINEBITJPEG2 and later may carry a PNG or a GIF file,
// recognised by its signature.
enum class StoredImageType { kJpeg, kPng, kGif };
StoredImageType StoredImageTypeOf(std::span<const uint8_t> data);
// "jpg", "png", "gif".
const char* StoredImageExtension(StoredImageType type);

// Turns every start-of-image marker after the first two bytes and every end-of-image marker before the
// last two into FF 00, so that streams joined one after another read as one.
void NeutraliseJpegMarkers(uint8_t* buffer, size_t length);
// A JPEG stream as a file: leading end/start marker pairs (FF D9 FF D8, repeated FF D8) dropped, then the
// stray markers neutralised.
std::vector<uint8_t> CleanJpegStream(std::span<const uint8_t> data);
// The JPEG file of a DEFINEBITS: the movie's JPEGTABLES without its end marker, then the image data
// without its start marker, cleaned as above. Tables too short to hold both markers (or none) are left
// out and the image data is taken whole.
std::vector<uint8_t> MergeJpegTables(std::span<const uint8_t> tables, std::span<const uint8_t> image);

// A lossless bitmap decoded into a raster: 8 bits with its palette (format 3), 24 bits (format 4, and
// format 5 of DEFINEBITSLOSSLESS, whose first byte a pixel is unused), or 32 bits with the stored
// premultiplied colours divided by their alpha (format 5 of DEFINEBITSLOSSLESS2). The pixels are inflated
// from the stored data for this call only. False with error saying why.
bool DecodeLosslessBitmap(const DefineBitsLosslessTag& tag, Raster& raster, std::string& error);
// A JPEG with a zlib-compressed alpha plane (one byte a pixel) decoded into a 32-bit raster.
bool DecodeJpegWithAlpha(std::span<const uint8_t> jpeg, std::span<const uint8_t> packedAlpha, Raster& raster,
                         std::string& error);

// Any bitmap tag's picture, for showing it: JPEG data (with the movie's tables for DEFINEBITS, with its
// alpha plane for DEFINEBITJPEG3) and lossless pixels decoded into raster; PNG or GIF data, which this code
// does not decode, copied into stored instead (raster then stays empty). False with error saying why.
bool DecodeBitmapPicture(const SwfDocument& doc, const Tag& tag, Raster& raster, std::vector<uint8_t>& stored,
                         std::string& error);

// The writers of the image kind; each records what it wrote, or why not, in the report.
bool ExportTablesJpeg(const SwfDocument& doc, const DefineBitsTag& tag, ExportReport* report);
// DEFINEBITJPEG2: the JPEG file, or the PNG or GIF the tag holds, untouched.
bool ExportJpeg(const SwfDocument& doc, const DefineBitsTag& tag, ExportReport* report);
// DEFINEBITJPEG3: as DEFINEBITJPEG2; with an alpha plane and the image type PNG, a PNG with that alpha.
bool ExportJpeg(const SwfDocument& doc, const DefineBitsJpeg3Tag& tag, const ExportOptions& options,
                ExportReport* report);
// extension "bmp", "pcx" or "png".
bool ExportLosslessBitmap(const SwfDocument& doc, const DefineBitsLosslessTag& tag,
                          std::string_view extension, ExportReport* report);

}  // namespace korvan
