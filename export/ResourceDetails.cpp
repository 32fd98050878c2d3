/*
 * Builds the text that describes a tag, and views of raw bytes. ResourceDetails and TagDetails
 * append "Label: value" lines to one string, choosing them by the tag's class or code, and both
 * end with OffsetLine. DetailFields takes such text apart again at the newlines and the first ":
 * ", so a new line must keep that shape to become a pair. StoredImageSize finds the dimensions by
 * reading header bytes and decodes no picture. The functions share no state.
 */
#include "export/ResourceDetails.h"

#include <cstdarg>
#include <cstdio>
#include <variant>

#include "avm2/AbcCache.h"
#include "export/CharacterNames.h"
#include "export/ImageExport.h"
#include "export/SoundExport.h"
#include "swf/Avm2Tags.h"
#include "swf/BitmapTags.h"
#include "swf/ButtonTags.h"
#include "swf/DisplayListTags.h"
#include "swf/SoundVideoTags.h"
#include "swf/SwfDocument.h"
#include "swf/vector/FontTags.h"
#include "swf/vector/MorphShapeTags.h"
#include "swf/vector/ShapeTags.h"
#include "swf/vector/TextTags.h"

namespace korvan {
namespace {

void Append(std::string& text, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Append(std::string& text, const char* format, ...) {
  // One call adds at most 511 characters. vsnprintf returns the length the whole text would have
  // had, so a text of 600 returns 600 and the min below brings that back to the 511 characters
  // really in the buffer. A negative result, a formatting error, adds nothing.
  char buffer[512];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (n > 0) text.append(buffer, std::min(static_cast<size_t>(n), sizeof buffer - 1));
}

// A pixel is 20 twips, so 11000 twips give 550.00. Dividing by a double keeps the fraction: 11
// twips are 0.55 px.
double Pixels(int32_t twips) { return twips / 20.0; }

void AppendBounds(std::string& text, const char* label, const Rect& r) {
  Append(text, "%s: %.2f, %.2f to %.2f, %.2f px (%.2f x %.2f)\n", label, Pixels(r.xMin), Pixels(r.yMin),
         Pixels(r.xMax), Pixels(r.yMax), Pixels(r.xMax - r.xMin), Pixels(r.yMax - r.yMin));
}

size_t EdgeCount(const ShapeRecordList& records) {
  size_t edges = 0;
  for (const ShapeRecord& record : records) {
    // Every record that does not change the style counts as an edge, so a record type added to the
    // variant would be counted too.
    if (!std::holds_alternative<StyleChangeRecord>(record)) ++edges;
  }
  return edges;
}

// Most significant byte first: 0x01 0x02 gives 258. The caller must have checked that the bytes
// are there.
uint32_t BigU16(const uint8_t* p) { return uint32_t{p[0]} << 8 | p[1]; }
uint32_t BigU32(const uint8_t* p) { return BigU16(p) << 16 | BigU16(p + 2); }

const char* LosslessFormat(uint8_t format) {
  switch (format) {
    case 3:
      return "8-bit colour-mapped";
    case 4:
      return "15-bit RGB";
    case 5:
      return "32-bit";
    default:
      return "unknown";
  }
}

// hasAlpha is the caller's knowledge and is not read from the image: for a DefineBitsJpeg3Tag it
// says whether the tag carries separate alphaData.
void AppendStoredImage(std::string& text, std::span<const uint8_t> data, bool hasAlpha) {
  const StoredImageType type = StoredImageTypeOf(data);
  uint32_t width = 0;
  uint32_t height = 0;
  if (StoredImageSize(data, width, height)) {
    Append(text, "Size: %u x %u px\n", width, height);
  } else {
    text += "Size: unknown (the image header cannot be read)\n";
  }
  Append(text, "Format: %s\n", type == StoredImageType::kJpeg ? "JPEG" : type == StoredImageType::kPng ? "PNG" : "GIF");
  Append(text, "Alpha: %s\n", hasAlpha ? "yes" : "no");
}

void AppendSound(std::string& text, const DefineSoundTag& sound) {
  const unsigned rate = SoundRateHz(sound.soundRate);
  Append(text, "Format: %s\nRate: %u Hz\nSize: %s\nChannels: %s\nSamples: %u\n",
         SoundFormatName(sound.soundFormat).c_str(), rate, sound.soundSize != 0 ? "16-bit" : "8-bit",
         sound.soundType != 0 ? "2 (stereo)" : "1 (mono)", sound.sampleCount);
  // sampleCount counts a stereo pair once, so it is divided by the rate alone: 44100 samples at
  // 22050 Hz last 2.000 s. The rate cannot be zero, because SoundRateHz picks from a table without
  // a zero.
  Append(text, "Duration: %.3f s\nData: %zu bytes\n", static_cast<double>(sound.sampleCount) / rate,
         sound.data.size());
}

void AppendAbc(std::string& text, const AbcFile& file) {
  size_t codeBytes = 0;
  for (const AbcMethodBody& body : file.bodies) codeBytes += body.code.size();
  Append(
      text,
      "ABC version: %u.%u\nClasses: %zu\nMethods: %zu\nMethod bodies: %zu\nScripts: %zu\nCode: %zu bytes\n",
      file.major_version, file.minor_version, file.instances.size(), file.methods.size(), file.bodies.size(),
      file.scripts.size(), codeBytes);
  if (file.damageCount > 0) {
    // Only the first damage is described and the count stands for the rest. front() needs a stored
    // entry whenever damageCount is above 0.
    const AbcDamage& first = file.damage.front();
    Append(text, "Damaged: in %u place%s, first the %s %u (%s); what could be read is shown\n",
           file.damageCount, file.damageCount == 1 ? "" : "s", AbcPartName(first.part), first.index,
           AbcDamageKindName(first.kind));
  }
}

}  // namespace

std::string TagDetails(const SwfDocument& doc, const Tag& tag) {
  std::string text;
  if (tag.code == kDOABC || tag.code == kDOABC2) {
    // The code alone does not prove the class: a tag with an ABC code held as another type fails
    // the cast and gets just its offset line.
    if (const auto* abc = dynamic_cast<const DoAbcTag*>(&tag)) AppendAbc(text, AbcFileOf(doc, *abc));
  }
  return text + OffsetLine(tag);
}

bool StoredImageSize(std::span<const uint8_t> data, uint32_t& width, uint32_t& height) {
  const size_t n = data.size();
  const uint8_t* p = data.data();
  // A PNG has an 8-byte signature, then the length and the type of its first chunk, 4 bytes each.
  // The width therefore starts at byte 16 and the height at 20, and 24 bytes must be present.
  if (n >= 24 && p[0] == 0x89 && p[1] == 'P' && p[2] == 'N' && p[3] == 'G') {
    width = BigU32(p + 16);
    height = BigU32(p + 20);
    return true;
  }
  // After "GIF" come three version bytes, then the width and height of the logical screen, 16 bits
  // each with the low byte first: 0x40 0x01 is 320.
  if (n >= 10 && p[0] == 'G' && p[1] == 'I' && p[2] == 'F') {
    width = uint32_t{p[6]} | uint32_t{p[7]} << 8;
    height = uint32_t{p[8]} | uint32_t{p[9]} << 8;
    return true;
  }
  // JPEG: walk the segments to the first start-of-frame marker (C0-CF, but not C4, C8 or CC). Streams
  // joined one after another (an end marker, then a start) are walked on.
  size_t at = 0;
  // Four bytes are needed for a marker and its length field. Each pass moves on by at least one
  // byte or returns, so the walk ends on any input.
  while (at + 4 <= n) {
    // A byte that is not 0xFF cannot begin a marker, so the walk looks for the next one that can.
    if (p[at] != 0xFF) {
      ++at;
      continue;
    }
    const uint8_t marker = p[at + 1];
    if (marker == 0xD8 || marker == 0xD9 || marker == 0xFF || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      // These markers have no length field, so two bytes are passed. A second 0xFF is only fill
      // and one byte is passed: in FF FF C0 the next round starts at the second FF and sees C0.
      at += marker == 0xFF ? 1 : 2;
      continue;
    }
    const size_t length = BigU16(p + at + 2);
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      // After the marker and the length come one byte of precision, the height at 5 and the width
      // at 7. The last byte read is at + 8, so nine bytes are needed.
      if (at + 9 > n) return false;
      height = BigU16(p + at + 5);
      width = BigU16(p + at + 7);
      return true;
    }
    // The length counts its own two bytes but not the marker, so less than 2 is malformed. FF E0
    // 00 10 has length 16, and the next marker is looked for 18 bytes on.
    if (length < 2) return false;
    at += 2 + length;
  }
  return false;
}

std::string OffsetLine(const Tag& tag) {
  // Offset 0 can mark a tag that was not read from the file, because the file's own header stands
  // there. DetailFields splits this line as well, with "Made in this session" as its label.
  if (tag.fileOffset == 0) return "Made in this session: it has no place in the file yet\n";
  std::string text;
  Append(text, "Offset: 0x%08X, %u bytes (%u-byte header)\n", tag.fileOffset, tag.HeaderBytes() + tag.length,
         tag.HeaderBytes());
  return text;
}

std::string ResourceDetails(const SwfDocument& doc, const Tag& tag, const CharacterNames* names) {
  std::string text;
  // Without names, or when Of returns null for the character, the three name lines are left out.
  if (const NamesOfCharacter* given = names != nullptr ? names->Of(CharacterIdOf(tag)) : nullptr) {
    // An empty list gives no line; several names share one, as in "Class: A, B".
    const auto line = [&](const char* label, const std::vector<std::string>& list) {
      if (list.empty()) return;
      text += label;
      for (size_t i = 0; i < list.size(); ++i) text += (i == 0 ? ": " : ", ") + DisplayName(list[i]);
      text += "\n";
    };
    line("Class", given->classes);
    line("Exported as", given->exports);
    line("Instance names", given->instances);
  }
  // The first cast that fits ends the chain, so a class derived from another one tested here must
  // come before its base.
  if (const auto* shape = dynamic_cast<const DefineShapeTag*>(&tag)) {
    AppendBounds(text, "Bounds", shape->ShapeBounds);
    Append(text, "Edges: %zu\nFill styles: %zu\nLine styles: %zu\n", EdgeCount(shape->Shapes.Records),
           shape->Shapes.FillStyles.size(), shape->Shapes.LineStyles.size());
  } else if (const auto* morph = dynamic_cast<const DefineMorphShapeTag*>(&tag)) {
    AppendBounds(text, "Start bounds", morph->StartBounds);
    AppendBounds(text, "End bounds", morph->EndBounds);
    Append(text, "Edges: %zu at the start, %zu at the end\n", EdgeCount(morph->StartEdges.Records),
           EdgeCount(morph->EndEdges.Records));
  } else if (const auto* lossless = dynamic_cast<const DefineBitsLosslessTag*>(&tag)) {
    // The alpha answer follows from the tag code and not from the pixels: a DEFINEBITSLOSSLESS2
    // bitmap says "yes" even if it is opaque throughout.
    Append(text, "Size: %u x %u px\nFormat: %s (lossless)\nAlpha: %s\n", lossless->width, lossless->height,
           LosslessFormat(lossless->format), tag.code == kDEFINEBITSLOSSLESS2 ? "yes" : "no");
  } else if (const auto* jpeg3 = dynamic_cast<const DefineBitsJpeg3Tag*>(&tag)) {
    AppendStoredImage(text, jpeg3->jpegData.span(), !jpeg3->alphaData.empty());
  } else if (const auto* bits = dynamic_cast<const DefineBitsTag*>(&tag)) {
    if (tag.code == kDEFINEBITS) {
      // A DEFINEBITS image keeps its JPEG tables in a separate tag of the movie, so both are
      // merged before the header is read. The cast gives null when the movie has no such tag, and
      // an empty span then stands for the tables.
      const auto* tables = dynamic_cast<const JpegTablesTag*>(doc.jpegTablesTag);
      const std::vector<uint8_t> jpeg = MergeJpegTables(tables != nullptr ? tables->data.span() : std::span<const uint8_t>(),
                                                        bits->data.span());
      AppendStoredImage(text, jpeg, false);
    } else {
      AppendStoredImage(text, bits->data.span(), false);
    }
  } else if (const auto* sound = dynamic_cast<const DefineSoundTag*>(&tag)) {
    AppendSound(text, *sound);
  } else if (const auto* font1 = dynamic_cast<const DefineFontTag*>(&tag)) {
    Append(text, "Glyphs: %u\n", font1->NumGlyphs());
    // FontInfo may be null, and then the name line is left out. Font names are cut at 200 bytes to
    // keep the line short.
    if (font1->FontInfo != nullptr) text += "Name: " + font1->FontInfo->FontName.substr(0, 200) + "\n";
  } else if (const auto* font2 = dynamic_cast<const DefineFont2Tag*>(&tag)) {
    Append(text, "Glyphs: %zu\n", font2->GlyphShapes.size());
    text += "Name: " + font2->FontName.substr(0, 200) + "\n";
  } else if (const auto* font4 = dynamic_cast<const DefineFont4Tag*>(&tag)) {
    text += "Name: " + font4->FontName.substr(0, 200) + "\n";
    Append(text, "Font data: %zu bytes\n", font4->FontData.size());
  } else if (const auto* sprite = dynamic_cast<const DefineSpriteTag*>(&tag)) {
    Append(text, "Frames: %u\nTags: %zu\n", sprite->frameCount, sprite->spriteTags.size());
  } else if (const auto* words = dynamic_cast<const DefineTextTag*>(&tag)) {
    AppendBounds(text, "Bounds", words->TextBounds);
    Append(text, "Text records: %zu\n", words->TextRecords.size());
  } else if (const auto* button1 = dynamic_cast<const DefineButtonTag*>(&tag)) {
    Append(text, "Button records: %zu\n", button1->buttonRecords.size());
  } else if (const auto* button2 = dynamic_cast<const DefineButton2Tag*>(&tag)) {
    Append(text, "Button records: %zu\nActions: %zu conditions\n", button2->buttonRecords.size(),
           button2->conditions.size());
  } else if (const auto* video = dynamic_cast<const DefineVideoStreamTag*>(&tag)) {
    Append(text, "Size: %u x %u px\nFrames: %u\nCodec: %u\n", video->width, video->height, video->numFrames,
           video->codecId);
  }
  return text + OffsetLine(tag);
}

std::vector<std::pair<std::string, std::string>> DetailFields(std::string_view details) {
  std::vector<std::pair<std::string, std::string>> fields;
  while (!details.empty()) {
    const size_t end = details.find('\n');
    // When there is no newline, end is npos and substr takes all that is left.
    const std::string_view line = details.substr(0, end);
    // Only the first ": " splits, so a value may contain another one. A line without it becomes a
    // label with an empty value, and an empty line is dropped.
    const size_t colon = line.find(": ");
    if (colon == std::string_view::npos) {
      if (!line.empty()) fields.emplace_back(std::string(line), std::string());
    } else {
      fields.emplace_back(std::string(line.substr(0, colon)), std::string(line.substr(colon + 2)));
    }
    // This must come before the removal: npos + 1 wraps to 0, so nothing would be removed and the
    // same last line would be read forever.
    if (end == std::string_view::npos) break;
    details.remove_prefix(end + 1);
  }
  return fields;
}

std::string HexDump(std::span<const uint8_t> bytes, uint32_t fileOffset, size_t maxBytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const size_t shown = std::min(bytes.size(), maxBytes);
  std::string text;
  // A full line takes 77 characters: 10 for the offset and its gap, 48 for the hex, 2 more blanks,
  // 16 for the text and the newline. Reserving 80 a line leaves space for the closing line.
  text.reserve((shown / 16 + 2) * 80);
  for (size_t line = 0; line < shown; line += 16) {
    Append(text, "%08zX  ", static_cast<size_t>(fileOffset) + line);
    const size_t end = std::min(line + 16, shown);
    // The loop runs over all 16 columns even on a short last line, where three blanks replace each
    // missing byte, so that the text column stays aligned.
    for (size_t i = line; i < line + 16; ++i) {
      if (i < end) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 15];
        text += ' ';
      } else {
        text += "   ";
      }
      if (i == line + 7) text += ' ';
    }
    text += ' ';
    // One character stands for each byte: printable ASCII, 0x20 to 0x7E, as itself and the rest as
    // a dot, so a newline in the data cannot break the layout.
    for (size_t i = line; i < end; ++i) text += (bytes[i] >= 0x20 && bytes[i] < 0x7F) ? static_cast<char>(bytes[i]) : '.';
    text += '\n';
  }
  if (bytes.size() > shown) Append(text, "... and %zu more bytes\n", bytes.size() - shown);
  return text;
}

}  // namespace korvan
