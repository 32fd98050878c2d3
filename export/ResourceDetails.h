#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvan {

class CharacterNames;
class SwfDocument;
struct Tag;

// The lines the Tag Info area (and `korvan-cli describe`) shows after a tag's description: the names the
// movie gives the character (when names are given), what a user needs to know of the resource (bounds and
// edges of a shape, size and format of a bitmap, coding and length of a sound, glyphs and name of a font,
// frames of a sprite), then where the tag stands in the file. Each line is "Label: value\n".
std::string ResourceDetails(const SwfDocument& doc, const Tag& tag, const CharacterNames* names = nullptr);

// The lines the Tag Info area (and `describe MOVIE INDEX`) shows after the description of a tag of a
// frame's list: for a DOABC or DOABC2, what its ABC file holds (version, classes, methods, bodies, scripts,
// code and damage); then where the tag stands in the file.
std::string TagDetails(const SwfDocument& doc, const Tag& tag);

// The lines of details as label and value pairs, in their order.
std::vector<std::pair<std::string, std::string>> DetailFields(std::string_view details);

// "Offset: 0x00001A2C, 1234 bytes (6-byte header)\n", or a line saying the tag was made in code.
std::string OffsetLine(const Tag& tag);

// A hex and ASCII view of bytes that stand at fileOffset in the file: 16 bytes a line, each line led by
// its offset in eight hexadecimal digits. At most maxBytes are shown; a last line tells how many more
// there are.
std::string HexDump(std::span<const uint8_t> bytes, uint32_t fileOffset, size_t maxBytes);

// Width and height stated by a JPEG, PNG or GIF file, read from its headers; false when they cannot be found.
bool StoredImageSize(std::span<const uint8_t> data, uint32_t& width, uint32_t& height);

}  // namespace korvan
