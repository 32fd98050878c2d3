// Frames, display lists and character references on small hand-made movies. Bodies are derived by hand
// from the tag layouts; bit groups are spelled out in the comments.
//
// Fragments used below:
//   MATRIX "00":    HasScale 0, HasRotate 0, NTranslateBits 00000, pad 0.
//   MATRIX "06 50": 0 0 00011 | TranslateX 001 (1) | TranslateY 010 (2) | pad 000.
//   MATRIX "06 c0": 0 0 00011 | 011 (3) | 000 (0) | pad 000.
//   CXFORM "89 50": HasAddTerms 1, HasMultTerms 0, Nbits 0010 | red, green, blue add 01 01 01 | pad 0000.
//   CXFORMWITHALPHA "89 54": 1 0 0010 | red, green, blue, alpha add 01 01 01 01 | pad 00.
//   PLACEOBJECT2 flags: 0x40 clip depth, 0x20 name, 0x10 ratio, 0x08 cxform, 0x04 matrix, 0x02 character,
//   0x01 move; then depth, character, matrix, cxform, ratio, name, clip depth as the flags say.
//   PLACEOBJECT3 adds a second flags byte: 0x40 background, 0x20 visible, 0x10 image, 0x08 class name,
//   0x04 cache, 0x02 blend mode, 0x01 filters; the class name comes before the character, the rest after
//   the clip depth: filters, blend mode, cache, visible, background.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "swf/SwfDocument.h"
#include "swf/Timeline.h"
#include "tests/TestSupport.h"

namespace korvan {
namespace {

using test::Hex;
using test::TagBytes;
using Bytes = std::vector<uint8_t>;

Bytes ShowFrame() {
  return TagBytes(kSHOWFRAME, {});
}
Bytes Place(const char* body) {
  return TagBytes(kPLACEOBJECT, Hex(body));
}
Bytes Place2(const char* body) {
  return TagBytes(kPLACEOBJECT2, Hex(body));
}
Bytes Place3(const char* body) {
  return TagBytes(kPLACEOBJECT3, Hex(body));
}

// A DEFINESPRITE: its id, a stated frame count of 1, the tags, an END.
Bytes Sprite(uint16_t id, const std::vector<Bytes>& tags) {
  Bytes body = {static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8), 1, 0};
  for (const Bytes& tag : tags) body.insert(body.end(), tag.begin(), tag.end());
  body.push_back(0);
  body.push_back(0);
  return TagBytes(kDEFINESPRITE, body);
}

void Load(SwfDocument& doc, const std::vector<Bytes>& tags) {
  ASSERT_NE(doc.LoadFromMemory(test::MovieOf(tags), nullptr, nullptr), 0u);
}

// "d1 c2 m(1,2) cx r5 'a' clip4 mask3 @0 | ...": depth, character, then the fields that differ from a
// new object's, the depth of the clip layer masking it, and the index of the placing tag in its list.
std::string Describe(const DisplayList& list, const TagList& tags) {
  const std::vector<std::optional<size_t>> masks = MaskingClipLayers(list);
  std::string text;
  for (size_t i = 0; i < list.size(); ++i) {
    const PlacedObject& o = list[i];
    if (i > 0) text += " | ";
    text += "d" + std::to_string(o.depth) + " c" + std::to_string(o.characterId);
    if (!(o.matrix == Matrix{})) {
      text += " m(" + std::to_string(o.matrix.translateX) + "," + std::to_string(o.matrix.translateY) + ")";
    }
    if (o.cxform) text += " cx";
    if (o.ratio != 0) text += " r" + std::to_string(o.ratio);
    if (!o.name.empty()) text += " '" + o.name + "'";
    if (o.clipDepth != 0) text += " clip" + std::to_string(o.clipDepth);
    if (!o.className.empty()) text += " class " + o.className;
    if (o.blendMode > 1) text += " blend" + std::to_string(o.blendMode);
    if (o.cacheAsBitmap) text += " cached";
    if (!o.visible) text += " hidden";
    if (o.backgroundColor) text += " bg";
    if (o.filtersFrom != nullptr) text += " filters";
    if (masks[i]) text += " mask" + std::to_string(list[*masks[i]].depth);
    for (size_t t = 0; t < tags.size(); ++t) {
      if (tags[t].get() == o.placedBy) text += " @" + std::to_string(t);
    }
  }
  return text;
}

struct DisplayListCase {
  const char* name;
  std::vector<Bytes> tags;                               // the movie's tags, before its END
  uint16_t timeline;                                     // 0: the movie's list; otherwise a sprite's id
  std::vector<std::pair<uint32_t, std::string>> stages;  // frame n, the display list after frames 1..n
};

TEST(Timeline, DisplayLists) {
  const Bytes placeFull = Place2("3e 01 00  01 00  06 50  89 54  05 00  61 00");  // d1 c1 m(1,2) cx r5 'a'
  const std::vector<DisplayListCase> cases = {
      {"PLACEOBJECT places with its matrix and colour transform",
       {Place("01 00  01 00  06 50  89 50"), ShowFrame()},  // c1 d1, m(1,2), cx
       0,
       {{0, ""}, {1, "d1 c1 m(1,2) cx @0"}}},
      {"objects stay on in later frames, in depth order",
       {Place2("02 02 00  02 00"), ShowFrame(), Place2("02 01 00  01 00"), ShowFrame()},
       0,
       {{1, "d2 c2 @0"}, {2, "d1 c1 @2 | d2 c2 @0"}}},
      {"a move changes the fields it gives, and only those",
       {placeFull, ShowFrame(), Place2("05 01 00  06 c0"), ShowFrame()},  // move d1, m(3,0)
       0,
       {{1, "d1 c1 m(1,2) cx r5 'a' @0"}, {2, "d1 c1 m(3,0) cx r5 'a' @0"}}},
      {"a move with a character replaces the character and keeps the rest",
       {placeFull, ShowFrame(), Place2("13 01 00  02 00  07 00"), ShowFrame()},  // move d1, c2, ratio 7
       0,
       {{2, "d1 c2 m(1,2) cx r7 'a' @2"}}},
      {"placing at a used depth puts a new object there",
       {placeFull, Place2("02 01 00  02 00"), ShowFrame(), Place("03 00  01 00  00"), ShowFrame()},
       0,
       {{1, "d1 c2 @1"}, {2, "d1 c3 @3"}}},
      {"REMOVEOBJECT2 removes by depth",
       {Place2("02 01 00  01 00"), Place2("02 02 00  02 00"), ShowFrame(),
        TagBytes(kREMOVEOBJECT2, Hex("01 00")), ShowFrame()},
       0,
       {{1, "d1 c1 @0 | d2 c2 @1"}, {2, "d2 c2 @1"}}},
      {"REMOVEOBJECT removes what stands at its depth, whichever character it names",
       {Place2("02 01 00  01 00"), Place2("02 02 00  02 00"), ShowFrame(),
        TagBytes(kREMOVEOBJECT, Hex("01 00  01 00")), ShowFrame(),   // c1 d1
        TagBytes(kREMOVEOBJECT, Hex("09 00  02 00")), ShowFrame()},  // c9 d2
       0,
       {{2, "d2 c2 @1"}, {3, ""}}},
      {"a move or a replace at an empty depth, or neither flag, changes nothing",
       {Place2("02 01 00  01 00"), Place2("05 03 00  06 50"),  // move d3, m(1,2)
        Place2("03 04 00  02 00"),                             // move d4, c2
        Place2("04 01 00  06 50"), ShowFrame()},               // d1, m(1,2), neither move nor character
       0,
       {{1, "d1 c1 @0"}}},
      {"tags after the last SHOWFRAME form no frame; frames past the end show the last",
       {Place2("02 01 00  01 00"), ShowFrame(), Place2("02 02 00  02 00")},
       0,
       {{1, "d1 c1 @0"}, {7, "d1 c1 @0"}}},
      {"clip layers mask the depths above them up to their clip depth, nested ones too",
       {Place2("42 01 00  01 00  04 00"), Place2("42 02 00  02 00  03 00"),  // d1 clip 4, d2 clip 3
        Place2("02 03 00  03 00"), Place2("02 04 00  04 00"), Place2("02 05 00  05 00"), ShowFrame()},
       0,
       {{1, "d1 c1 clip4 @0 | d2 c2 clip3 mask1 @1 | d3 c3 mask2 @2 | d4 c4 mask1 @3 | d5 c5 @4"}}},
      // Character 3 at depth 1: blend 3, cached, hidden, background 11 22 33 ff. Then a move at depth 1
      // with a blur filter (x, y 2.0, 3 passes) and class "Mc" placed at depth 2 without a character.
      {"PLACEOBJECT3 sets what it gives, and places classes by name",
       {Place3("02 66  01 00  03 00  03  01  00  11 22 33 ff"), ShowFrame(),
        Place3("01 01  01 00  01 01 00 00 02 00 00 00 02 00 18"), Place3("00 08  02 00  4d 63 00"), ShowFrame()},
       0,
       {{1, "d1 c3 blend3 cached hidden bg @0"},
        {2, "d1 c3 blend3 cached hidden bg filters @0 | d2 c0 class Mc @3"}}},
      {"a sprite's own list",
       {Sprite(7, {Place2("02 01 00  01 00"), ShowFrame(), TagBytes(kREMOVEOBJECT2, Hex("01 00")),
                   Place2("02 02 00  02 00"), ShowFrame()}),
        Place2("02 01 00  07 00"), ShowFrame()},
       7,
       {{1, "d1 c1 @0"}, {2, "d2 c2 @3"}}},
  };
  for (const DisplayListCase& c : cases) {
    SCOPED_TRACE(c.name);
    SwfDocument doc;
    Load(doc, c.tags);
    const TagList* tags = doc.TagListOf(c.timeline);
    ASSERT_NE(tags, nullptr);
    const Timeline timeline(*tags);
    for (const auto& [frame, expected] : c.stages) {
      EXPECT_EQ(Describe(timeline.DisplayListAt(frame), *tags), expected) << "frame " << frame;
    }
  }
}

TEST(Timeline, FrameRanges) {
  SwfDocument doc;
  Load(doc, {Place2("02 01 00  01 00"), ShowFrame(), ShowFrame(), Place2("02 02 00  02 00")});
  const Timeline timeline(doc.tags);  // PLACEOBJECT2 SHOWFRAME SHOWFRAME PLACEOBJECT2 END
  EXPECT_EQ(timeline.FrameCount(), 2u);
  EXPECT_EQ(timeline.FrameTags(0), std::nullopt);
  EXPECT_EQ(timeline.FrameTags(1), (FrameRange{0, 2}));
  EXPECT_EQ(timeline.FrameTags(2), (FrameRange{2, 3}));
  EXPECT_EQ(timeline.FrameTags(3), std::nullopt);
}

struct ReferenceCase {
  const char* name;
  Bytes tag;
  std::vector<uint16_t> ids;
  bool malformed = false;
};

TEST(Timeline, ReferencedCharacters) {
  const std::vector<ReferenceCase> cases = {
      {"PLACEOBJECT", Place("03 00  01 00  00"), {3}},
      {"PLACEOBJECT2 with a character", Place2("02 01 00  03 00"), {3}},
      {"PLACEOBJECT2 moving without one", Place2("05 01 00  06 50"), {}},
      {"REMOVEOBJECT", TagBytes(kREMOVEOBJECT, Hex("03 00  01 00")), {3}},
      {"REMOVEOBJECT2", TagBytes(kREMOVEOBJECT2, Hex("01 00")), {}},
      // Button records: flags (reserved 0000, hit test, down, over, up), character, depth, MATRIX; a zero
      // byte ends them, an empty action list follows.
      {"DEFINEBUTTON, each id once",
       TagBytes(kDEFINEBUTTON, Hex("0a 00  01 02 00 01 00 00  08 02 00 02 00 00  "
                                   "04 03 00 03 00 00  00  00")),
       {2, 3}},
      // Id, trackAsMenu byte, action offset 0 (no conditions); a record ends with a CXFORMWITHALPHA "00"
      // (no terms, Nbits 0).
      {"DEFINEBUTTON2", TagBytes(kDEFINEBUTTON2, Hex("0b 00  00  00 00  01 04 00 01 00 00 00  00")), {4}},
      // Button 10, then four sounds: id and, when not 0, a SOUNDINFO "00" (no flags).
      {"DEFINEBUTTONSOUND",
       TagBytes(kDEFINEBUTTONSOUND, Hex("0a 00  05 00 00  00 00  06 00 00  05 00 00")),
       {10, 5, 6}},
      {"DEFINEBUTTONCXFORM", TagBytes(kDEFINEBUTTONCXFORM, Hex("0a 00  00")), {10}},
      // Id 1, RECT "00"; one fill: clipped bitmap (0x41) of bitmap 8, MATRIX "00"; no line styles; fill
      // and line bits 1 and 0. A style change 0 1 0000 (new styles) + pad brings a bitmap fill of 9 and
      // bits 1 and 0; the end record 000000 + pad.
      {"DEFINESHAPE, bitmap fills and new styles' ones",
       TagBytes(kDEFINESHAPE, Hex("01 00  00  01 41 08 00 00  00  10  40  01 42 09 00 00  00  10  00")),
       {8, 9}},
      // Id 2, two RECTs "00", offset 9 (fills 6 + lines 1 + start edges 2); one fill: bitmap 0x42 of
      // bitmap 11 with start and end MATRIX "00"; no line styles; both outlines: bits "00", end "00".
      {"DEFINEMORPHSHAPE",
       TagBytes(kDEFINEMORPHSHAPE, Hex("02 00  00  00  09 00 00 00  01 42 0b 00 00 00  00  "
                                       "00 00  00 00")),
       {11}},
      {"DEFINEFONTINFO", TagBytes(kDEFINEFONTINFO, Hex("03 00  01 41  00")), {3}},  // font 3, name "A", flags
      {"DEFINEFONTINFO2", TagBytes(kDEFINEFONTINFO2, Hex("04 00  00  00  01")), {4}},  // no name, language 1
      // Id 5, RECT "00", MATRIX "00", glyph and advance bits 0; records: type 1, reserved 000, HasFont 1,
      // no colour or offsets (0x88), font, height 20, no glyphs; 0x80 without a font; a zero byte ends them.
      {"DEFINETEXT, fonts in first-use order",
       TagBytes(kDEFINETEXT, Hex("05 00  00  00  00 00  88 03 00 14 00 00  80 00  88 02 00 14 00 00  "
                                 "88 03 00 14 00 00  00")),
       {3, 2}},
      // Id 6, RECT "00", flags 0x01 (HasFont, the last bit of the first byte) and 0x00, font 7, height
      // 20, an empty variable name.
      {"DEFINEEDITTEXT", TagBytes(kDEFINEEDITTEXT, Hex("06 00  00  01 00  07 00 14 00  00")), {7}},
      {"STARTSOUND", TagBytes(kSTARTSOUND, Hex("05 00  00")), {5}},
      {"VIDEOFRAME", TagBytes(kVIDEOFRAME, Hex("0c 00  00 00")), {12}},
      {"DOINITACTION", TagBytes(kDOINITACTION, Hex("0d 00  00")), {13}},
      {"EXPORTASSETS, 0 left out",
       TagBytes(kEXPORTASSETS, Hex("03 00  0e 00 61 00  00 00 62 00  0f 00 63 00")),
       {14, 15}},
      {"DEFINESPRITE, the union over its list",
       Sprite(7, {Place2("02 01 00  01 00"), TagBytes(kSTARTSOUND, Hex("05 00  00")), ShowFrame(),
                  Place2("02 02 00  01 00")}),
       {1, 5}},
      {"PLACEOBJECT3 with a character", Place3("02 00  01 00  03 00"), {3}},
      // Id 1, both RECTs "00", flags 0; no fills; one LINESTYLE2 of width 20 painted with a clipped bitmap
      // fill (0x41) of bitmap 8; bits "00", the end record.
      {"DEFINESHAPE4, a line's bitmap fill",
       TagBytes(kDEFINESHAPE4, Hex("01 00  00 00  00  00  01 14 00 08 00 41 08 00 00  00  00")),
       {8}},
      // Id 2, four RECTs "00", flags 0, offset 15; no fills; one MORPHLINESTYLE2 of widths 20, 20 painted
      // with a bitmap fill (0x42) of bitmap 11 and matrices "00"; both outlines "00 00".
      {"DEFINEMORPHSHAPE2, a line's bitmap fill",
       TagBytes(kDEFINEMORPHSHAPE2, Hex("02 00  00 00 00 00  00  0f 00 00 00  00  "
                                        "01 14 00 14 00 08 00 42 0b 00 00 00  00 00  00 00")),
       {11}},
      {"CSMTEXTSETTINGS", TagBytes(kCSMTEXTSETTINGS, Hex("08 00 48 00 00 80 3f 00 00 00 c0 00")), {8}},
      {"DEFINEFONTALIGNZONES", TagBytes(kDEFINEFONTALIGNZONES, Hex("03 00 40")), {3}},
      {"DEFINEFONTNAME", TagBytes(kDEFINEFONTNAME, Hex("04 00 41 00 00")), {4}},
      {"DEFINESCALINGGRID", TagBytes(kDEFINESCALINGGRID, Hex("07 00 00")), {7}},
      {"SYMBOLCLASS, 0 left out", TagBytes(kSYMBOLCLASS, Hex("02 00 05 00 41 00 00 00 4d 00")), {5}},
      {"PLACEOBJECT cut short", Place("03 00"), {3}, true},
  };
  for (const ReferenceCase& c : cases) {
    SCOPED_TRACE(c.name);
    SwfDocument doc;
    Load(doc, {c.tag});
    ASSERT_EQ(doc.tags.size(), 2u);
    EXPECT_EQ(doc.tags[0]->malformed, c.malformed);
    EXPECT_EQ(ReferencedCharacters(*doc.tags[0]), c.ids);
  }

  GenericTag kept(kSTARTSOUND);
  kept.body = {5, 0, 0};
  kept.firstWord = 5;
  EXPECT_TRUE(ReferencedCharacters(kept).empty());
}

}  // namespace
}  // namespace korvan
