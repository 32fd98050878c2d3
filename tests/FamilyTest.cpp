// Tag codecs per family on hand-made bodies (tests/CodecCases.h). Bodies are derived by hand from the tag
// layouts; bit groups are spelled out in the comments.

#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "swf/ActionRecords.h"
#include "swf/BitmapTags.h"
#include "swf/ButtonTags.h"
#include "swf/DisplayListTags.h"
#include "swf/SoundVideoTags.h"
#include "swf/SwfDocument.h"
#include "swf/vector/FontTags.h"
#include "swf/vector/MorphShapeTags.h"
#include "swf/vector/ShapeTags.h"
#include "swf/vector/TextTags.h"
#include "tests/CodecCases.h"
#include "tests/TestSupport.h"

namespace korvan {
namespace {

using test::Hex;

using test::As;
using test::BodyWritten;
using test::Case;
using test::NoCheck;
using test::RunCases;

TEST(DisplayListCodecs, Table) {
  RunCases({
      {"PLACEOBJECT without a colour transform", kPLACEOBJECT, Hex("01 00 02 00 00"),
       [](const Tag& t, const SwfDocument&) {
         const auto& p = As<PlaceObjectTag>(t);
         EXPECT_EQ(p.characterId, 1);
         EXPECT_EQ(p.depth, 2);
         EXPECT_EQ(p.cxform.nBits, 0);
         EXPECT_EQ(p.cxform.redMult, 0);
       }},
      // 1 (add) 0 (no mult) 1010 | 10, -10, 0 in 10 bits each
      {"PLACEOBJECT with a colour transform", kPLACEOBJECT, Hex("01 00 02 00 00  a8 0a fd 80 00"),
       [](const Tag& t, const SwfDocument&) {
         const auto& p = As<PlaceObjectTag>(t);
         EXPECT_EQ(p.cxform.redAdd, 10);
         EXPECT_EQ(p.cxform.greenAdd, -10);
       }},
      {"PLACEOBJECT2 with only move and depth", kPLACEOBJECT2, Hex("01 05 00"),
       [](const Tag& t, const SwfDocument&) {
         const auto& p = As<PlaceObject2Tag>(t);
         EXPECT_TRUE(p.move);
         EXPECT_FALSE(p.hasCharacter);
         EXPECT_EQ(p.depth, 5);
       }},
      {"PLACEOBJECT2 with a name", kPLACEOBJECT2, Hex("26 01 00 03 00 00 61 62 00"),
       [](const Tag& t, const SwfDocument&) {
         const auto& p = As<PlaceObject2Tag>(t);
         EXPECT_EQ(p.characterId, 3);
         EXPECT_EQ(p.name, "ab");
       }},
      // Clip actions: reserved, all flags (load), one record (load, size 2, stop, end), end marker.
      {"PLACEOBJECT2 clip actions, version 6", kPLACEOBJECT2,
       Hex("82 01 00 02 00  00 00  01 00 00 00  01 00 00 00 02 00 00 00 07 00  00 00 00 00"),
       [](const Tag& t, const SwfDocument&) {
         const auto& p = As<PlaceObject2Tag>(t);
         ASSERT_EQ(p.clipActions.records.size(), 1u);
         EXPECT_TRUE(p.clipActions.records[0].eventFlags.load);
         EXPECT_EQ(p.clipActions.records[0].actions.actions.size(), 1u);
       }},
      {"PLACEOBJECT2 clip actions, version 5", kPLACEOBJECT2,
       Hex("82 01 00 02 00  00 00  01 00  01 00 02 00 00 00 07 00  00 00"),
       [](const Tag& t, const SwfDocument&) {
         EXPECT_EQ(As<PlaceObject2Tag>(t).clipActions.records.size(), 1u);
       },
       {}, 5},
      // keyPress is the second of the three flags after the 5 reserved bits of the third byte; the size
      // field counts the key code byte and the actions: 1 + 2, whatever was stored (9).
      {"PLACEOBJECT2 clip action with a key", kPLACEOBJECT2,
       Hex("82 01 00 02 00  00 00  00 00 02 00  00 00 02 00 09 00 00 00 41 07 00  00 00 00 00"),
       [](const Tag& t, const SwfDocument&) {
         const ClipActionRecord& r = As<PlaceObject2Tag>(t).clipActions.records.at(0);
         EXPECT_TRUE(r.eventFlags.keyPress);
         EXPECT_EQ(r.keyCode, 0x41);
         EXPECT_EQ(r.actionRecordSize, 9u);
       },
       Hex("82 01 00 02 00  00 00  00 00 02 00  00 00 02 00 03 00 00 00 41 07 00  00 00 00 00")},
      {"REMOVEOBJECT", kREMOVEOBJECT, Hex("01 00 02 00"),
       [](const Tag& t, const SwfDocument&) { EXPECT_EQ(As<RemoveObjectTag>(t).depth, 2); }},
      {"REMOVEOBJECT2", kREMOVEOBJECT2, Hex("02 00"),
       [](const Tag& t, const SwfDocument&) { EXPECT_EQ(As<RemoveObject2Tag>(t).depth, 2); }},
      {"SETBACKGROUNDCOLOR is always three bytes", kSETBACKGROUNDCOLOR, Hex("ff 10 00 aa"),
       [](const Tag& t, const SwfDocument& doc) {
         EXPECT_EQ(As<SetBackgroundColorTag>(t).color, (Color{0xFF, 0x10, 0x00, 255}));
         EXPECT_EQ(doc.backgroundTag, &t);
       },
       Hex("ff 10 00")},
      {"FRAMELABEL drops its anchor byte", kFRAMELABEL, Hex("73 74 61 72 74 00 01"),
       [](const Tag& t, const SwfDocument&) { EXPECT_EQ(As<FrameLabelTag>(t).name, "start"); },
       Hex("73 74 61 72 74 00")},
      {"EXPORTASSETS empty", kEXPORTASSETS, Hex("00 00"),
       [](const Tag& t, const SwfDocument&) { EXPECT_TRUE(As<ExportAssetsTag>(t).assets.empty()); }},
      {"EXPORTASSETS two names", kEXPORTASSETS, Hex("02 00 01 00 61 00 02 00 62 63 00"),
       [](const Tag& t, const SwfDocument&) {
         const auto& e = As<ExportAssetsTag>(t);
         ASSERT_EQ(e.assets.size(), 2u);
         EXPECT_EQ(e.assets[1].characterId, 2);
         EXPECT_EQ(e.assets[1].name, "bc");
       }},
  });
}

TEST(ActionCodecs, Table) {
  RunCases({
      {"an empty DOACTION", kDOACTION, Hex("00"),
       [](const Tag& t, const SwfDocument&) {
         const auto& a = As<DoActionTag>(t);
         EXPECT_TRUE(a.actions.actions.empty());
         EXPECT_EQ(a.actions.byteLength, 1u);
       }},
      {"DOINITACTION", kDOINITACTION, Hex("07 00 06 07 00"),
       [](const Tag& t, const SwfDocument&) {
         const auto& a = As<DoActionTag>(t);
         EXPECT_EQ(a.spriteId, 7);
         ASSERT_EQ(a.actions.actions.size(), 2u);
         EXPECT_EQ(a.actions.actions[1].code, 0x07);
         EXPECT_TRUE(a.actions.actions[1].operands.empty());
       }},
      {"push with no operand bytes", kDOACTION, Hex("96 00 00 00"),
       [](const Tag& t, const SwfDocument&) {
         const ActionRecord& r = As<DoActionTag>(t).actions.actions.at(0);
         EXPECT_EQ(r.code, 0x96);
         EXPECT_EQ(r.length, 0);
         EXPECT_TRUE(r.operands.empty());
       }},
      {"operands and a code below 0x80 without a length", kDOACTION, Hex("96 03 00 00 61 00 26 07 00"),
       [](const Tag& t, const SwfDocument&) {
         const auto& a = As<DoActionTag>(t).actions;
         ASSERT_EQ(a.actions.size(), 3u);
         EXPECT_EQ(a.actions[0].operands, Hex("00 61 00"));
         EXPECT_EQ(a.byteLength, 9u);
       }},
      {"bytes after the end of the list are dropped", kDOACTION, Hex("07 00 ff ff"), NoCheck, Hex("07 00")},
  });
}

TEST(ActionCodecs, OpcodeNames) {
  // Every line of the list names its code and its enum constant stands for that code.
  size_t listed = 0;
#define KORVAN_OPCODE(code, name, text)       \
  EXPECT_EQ(OpcodeName(code), text) << #name; \
  EXPECT_EQ(kAction##name, code) << #name;    \
  ++listed;
#include "swf/Opcodes.def"
#undef KORVAN_OPCODE
  // No code is listed twice: as many codes have a name as there are lines.
  size_t named = 0;
  for (int code = 0; code < 256; ++code) named += OpcodeName(static_cast<uint8_t>(code)).rfind("0x", 0) != 0;
  EXPECT_EQ(named, listed);
  // Texts as dumps have always shown them, and codes without a name.
  const std::pair<uint8_t, const char*> kCases[] = {
      {0x00, "end"}, {0x2B, "caseOp"}, {0x9F, "gotoFrame2"}, {0x2D, "0x2D"}, {0x80, "0x80"}, {0xFF, "0xFF"},
  };
  for (const auto& [code, text] : kCases) EXPECT_EQ(OpcodeName(code), text) << text;
}

// A DEFINEBUTTON2 record shown in the up state: states 0001, character 2, depth 1, identity matrix, and a
// colour transform without terms (written 10 bits wide: 0 0 1010).
const char* const kButton2Record = "01 02 00 01 00 00 28";

TEST(ButtonCodecs, Table) {
  RunCases({
      {"DEFINEBUTTON without records or actions", kDEFINEBUTTON, Hex("05 00 00 00"),
       [](const Tag& t, const SwfDocument& doc) {
         EXPECT_TRUE(As<DefineButtonTag>(t).buttonRecords.empty());
         EXPECT_EQ(doc.dictionary[5], &t);
       }},
      {"DEFINEBUTTON with a record and actions", kDEFINEBUTTON, Hex("05 00  0f 02 00 01 00 00  00  06 00"),
       [](const Tag& t, const SwfDocument&) {
         const auto& b = As<DefineButtonTag>(t);
         ASSERT_EQ(b.buttonRecords.size(), 1u);
         EXPECT_TRUE(b.buttonRecords[0].stateHitTest && b.buttonRecords[0].stateUp);
         EXPECT_EQ(b.actions.actions.size(), 1u);
       }},
      {"DEFINEBUTTON2 without conditions", kDEFINEBUTTON2, Hex(std::string("01 00 00 00 00 ") + kButton2Record + " 00"),
       [](const Tag& t, const SwfDocument&) {
         const auto& b = As<DefineButton2Tag>(t);
         EXPECT_EQ(b.actionOffset, 0);
         EXPECT_TRUE(b.conditions.empty());
         EXPECT_EQ(b.buttonRecords.size(), 1u);
       }},
      // actionOffset 10 = its own 2 bytes, the 7-byte record and the end byte. The first condition is
      // 6 bytes (size, flags, key, stop, end); the last has size 0 and key 13 (13 << 1 = 0x1A).
      {"DEFINEBUTTON2 with two conditions", kDEFINEBUTTON2,
       Hex(std::string("01 00 01 0a 00 ") + kButton2Record + " 00  06 00 01 00 07 00  00 00 00 1a 06 00"),
       [](const Tag& t, const SwfDocument&) {
         const auto& b = As<DefineButton2Tag>(t);
         EXPECT_TRUE(b.trackAsMenu);
         ASSERT_EQ(b.conditions.size(), 2u);
         EXPECT_TRUE(b.conditions[0].idleToOverUp);
         EXPECT_EQ(b.conditions[1].keyCode, 13);
         EXPECT_FALSE(b.conditions[1].idleToOverUp || b.conditions[1].overDownToIdle);
       }},
      // The record's matrix is stored wider than needed (0 0 00100 0000 0000: translate width 4 holding
      // 0, 0, two bytes): written in one byte, the action offset shrinks from 11 to 10.
      {"DEFINEBUTTON2 whose records shrink", kDEFINEBUTTON2,
       Hex("01 00 00 0b 00  01 02 00 01 00 08 00 28  00  00 00 00 00 07 00"),
       [](const Tag& t, const SwfDocument&) { EXPECT_EQ(As<DefineButton2Tag>(t).actionOffset, 11); },
       Hex(std::string("01 00 00 0a 00 ") + kButton2Record + " 00  00 00 00 00 07 00")},
      // The first record announces a filter list and a blend mode (0011 before the states 0001): after its
      // colour transform, one blur filter (count 1, id 1, BlurX and BlurY 1.0, one pass: 1 << 3) and blend
      // mode 3 (multiply); the second record (up, character 1, depth 2) follows them.
      {"DEFINEBUTTON2 with a filter list and a blend mode", kDEFINEBUTTON2,
       Hex("01 00 00 00 00  31 02 00 01 00 00 28  01 01 00 00 01 00 00 00 01 00 08  03  01 01 00 02 00 00 28  00"),
       [](const Tag& t, const SwfDocument&) {
         const auto& b = As<DefineButton2Tag>(t);
         ASSERT_EQ(b.buttonRecords.size(), 2u);
         EXPECT_EQ(b.buttonRecords[0].filters.size(), 1u);
         EXPECT_EQ(b.buttonRecords[0].blendMode, 3);
         EXPECT_EQ(b.buttonRecords[1].characterId, 1);
         EXPECT_EQ(b.buttonRecords[1].depth, 2);
       }},
      {"DEFINEBUTTONSOUND with the second sound only", kDEFINEBUTTONSOUND,
       Hex("05 00  00 00  03 00 00  00 00  00 00"),
       [](const Tag& t, const SwfDocument& doc) {
         const auto& s = As<DefineButtonSoundTag>(t);
         EXPECT_EQ(s.sounds[0].soundId, 0);
         EXPECT_EQ(s.sounds[1].soundId, 3);
         EXPECT_EQ(As<DefineButtonTag>(*doc.dictionary[5]).soundTag, &s);
       },
       {}, 6, {test::TagBytes(kDEFINEBUTTON, Hex("05 00 00 00"))}},
      {"DEFINEBUTTONCXFORM", kDEFINEBUTTONCXFORM, Hex("05 00  a8 0a fd 80 00"),
       [](const Tag& t, const SwfDocument&) { EXPECT_EQ(As<DefineButtonCxformTag>(t).cxform.greenAdd, -10); }},
  });
}

std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

std::vector<uint8_t> Filled(size_t count, uint8_t first) {
  std::vector<uint8_t> bytes(count);
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(first + i);
  return bytes;
}

TEST(BitmapCodecs, Table) {
  // Lossless pixel data is deflated with zlib's default level, as the writer does, so the body written
  // is the one read.
  RunCases({
      {"empty JPEGTABLES", kJPEGTABLES, {},
       [](const Tag& t, const SwfDocument& doc) {
         EXPECT_TRUE(As<JpegTablesTag>(t).data.empty());
         EXPECT_EQ(doc.jpegTablesTag, &t);
       }},
      {"DEFINEBITS", kDEFINEBITS, Hex("01 00 ff d8 ff d9"),
       [](const Tag& t, const SwfDocument&) { EXPECT_EQ(As<DefineBitsTag>(t).data, Hex("ff d8 ff d9")); }},
      {"DEFINEBITJPEG3 with 100 JPEG bytes in 150", kDEFINEBITJPEG3,
       Concat({Hex("01 00 64 00 00 00"), Filled(100, 0), Filled(44, 100)}),
       [](const Tag& t, const SwfDocument&) {
         const auto& j = As<DefineBitsJpeg3Tag>(t);
         EXPECT_EQ(j.jpegData.size(), 100u);
         EXPECT_EQ(j.alphaData, Filled(44, 100));
       }},
      // Format 3, 3 x 2, 4 colours: rows of 3 indexes padded to 4, plus 4 RGB entries: 20 bytes.
      {"lossless colour-mapped", kDEFINEBITSLOSSLESS,
       Concat({Hex("01 00 03 03 00 02 00 03"), test::Deflate(Filled(20, 1))}),
       [](const Tag& t, const SwfDocument&) {
         const auto& b = As<DefineBitsLosslessTag>(t);
         EXPECT_EQ(b.UnpackedData(), Filled(20, 1));
         EXPECT_EQ(b.code, kDEFINEBITSLOSSLESS);
       }},
      // Format 5, 2 x 2: 3-byte pixels make rows of 6, padded to 8, so 16 bytes; 4-byte pixels fit too.
      {"lossless 32-bit, two pixels wide", kDEFINEBITSLOSSLESS,
       Concat({Hex("01 00 05 02 00 02 00"), test::Deflate(Filled(16, 1))}),
       [](const Tag& t, const SwfDocument&) {
         EXPECT_EQ(As<DefineBitsLosslessTag>(t).code, kDEFINEBITSLOSSLESS);
         EXPECT_EQ(As<DefineBitsLosslessTag>(t).UnpackedData().size(), 16u);
       }},
      {"lossless2 32-bit, 3 x 1", kDEFINEBITSLOSSLESS2,
       Concat({Hex("01 00 05 03 00 01 00"), test::Deflate(Filled(12, 1))}),
       [](const Tag& t, const SwfDocument&) { EXPECT_EQ(As<DefineBitsLosslessTag>(t).UnpackedData().size(), 12u); }},
      {"1 x 1 lossless", kDEFINEBITSLOSSLESS2, Concat({Hex("01 00 05 01 00 01 00"), test::Deflate(Filled(4, 9))}),
       [](const Tag& t, const SwfDocument&) { EXPECT_EQ(As<DefineBitsLosslessTag>(t).UnpackedData(), Filled(4, 9)); }},
  });
}

TEST(BitmapCodecs, LosslessFormat5HoldsFourBytesAPixelUnderBothCodes) {
  // 4 x 2 pixels of 4 bytes (an unused byte, red, green, blue): 32 bytes. The tag keeps its code when saved:
  // under code 36 the first byte of each pixel would become its alpha.
  SwfDocument doc;
  const auto body = Concat({Hex("01 00 05 04 00 02 00"), test::Deflate(Filled(32, 1))});
  ASSERT_NE(doc.LoadFromMemory(test::MovieOf({test::TagBytes(kDEFINEBITSLOSSLESS, body)}), nullptr, nullptr), 0u);
  const auto& bitmap = As<DefineBitsLosslessTag>(*doc.tags[0]);
  EXPECT_EQ(bitmap.code, kDEFINEBITSLOSSLESS);
  EXPECT_EQ(bitmap.UnpackedData(), Filled(32, 1));
  std::vector<uint8_t> out;
  doc.WriteTag(*doc.tags[0], out);
  EXPECT_EQ((out[0] | (out[1] << 8)) >> 6, kDEFINEBITSLOSSLESS);
  EXPECT_EQ(std::vector<uint8_t>(out.begin() + 2, out.end()), body);
}

TEST(BitmapCodecs, BitmapsThatDoNotInflateAreKeptAsRead) {
  struct Bitmap {
    const char* name;
    std::vector<uint8_t> body;
  };
  const Bitmap cases[] = {
      // 65535 x 65535 x 4 bytes claimed by a few bytes of zlib data: nothing that size is allocated.
      {"huge claim", Concat({Hex("01 00 05 ff ff ff ff"), test::Deflate(Filled(64, 0))})},
      {"corrupt data", Hex("01 00 05 02 00 02 00 78 9c ff ff ff ff 00 11 22")},
      {"no data", Hex("01 00 03 02 00 02 00 07")},
  };
  for (const Bitmap& c : cases) {
    SwfDocument doc;
    ASSERT_NE(doc.LoadFromMemory(test::MovieOf({test::TagBytes(kDEFINEBITSLOSSLESS, c.body)}), nullptr, nullptr), 0u)
        << c.name;
    const auto& bitmap = static_cast<const DefineBitsLosslessTag&>(*doc.tags[0]);
    EXPECT_TRUE(bitmap.InflateFailed()) << c.name;
    EXPECT_TRUE(bitmap.UnpackedData().empty()) << c.name;
    EXPECT_EQ(BodyWritten(doc, bitmap), c.body) << c.name;
  }
}

TEST(SoundVideoCodecs, Table) {
  RunCases({
      {"DEFINESOUND of 100 bytes", kDEFINESOUND, Concat({Hex("01 00 2e 10 27 00 00"), Filled(93, 5)}),
       [](const Tag& t, const SwfDocument&) {
         const auto& s = As<DefineSoundTag>(t);
         EXPECT_EQ(s.soundFormat, 2);  // 0010 | 11 | 1 | 0
         EXPECT_EQ(s.soundRate, 3);
         EXPECT_EQ(s.soundSize, 1);
         EXPECT_EQ(s.soundType, 0);
         EXPECT_EQ(s.sampleCount, 10000u);
         EXPECT_EQ(s.data.size(), 93u);
       }},
      {"STARTSOUND without flags", kSTARTSOUND, Hex("01 00 00"),
       [](const Tag& t, const SwfDocument&) { EXPECT_TRUE(As<StartSoundTag>(t).soundInfo.envelope.empty()); }},
      // 00 0 0 1 (envelope) 0 0 1 (in point) | in point | 2 points of 8 bytes
      {"sound info with an in point and an envelope", kSTARTSOUND,
       Hex("01 00 09  10 00 00 00  02  00 00 00 00 ff 00 ff 00  44 ac 00 00 00 00 ff 7f"),
       [](const Tag& t, const SwfDocument&) {
         const SoundInfo& i = As<StartSoundTag>(t).soundInfo;
         EXPECT_EQ(i.inPoint, 16u);
         ASSERT_EQ(i.envelope.size(), 2u);
         EXPECT_EQ(i.envelope[1].pos44, 44100u);
         EXPECT_EQ(i.envelope[1].rightLevel, 0x7FFF);
       }},
      {"SOUNDSTREAMBLOCK", kSOUNDSTREAMBLOCK, Hex("01 02 03"),
       [](const Tag& t, const SwfDocument&) { EXPECT_EQ(As<SoundStreamBlockTag>(t).data, Hex("01 02 03")); }},
      {"SOUNDSTREAMHEAD is kept as read", 18, Hex("06 0e 01 00"),
       [](const Tag& t, const SwfDocument&) { EXPECT_EQ(As<GenericTag>(t).body, Hex("06 0e 01 00")); }},
      {"DEFINEVIDEOSTREAM", kDEFINEVIDEOSTREAM, Hex("01 00 0a 00 40 01 f0 00 05 02"),
       [](const Tag& t, const SwfDocument&) {
         const auto& v = As<DefineVideoStreamTag>(t);
         EXPECT_EQ(v.width, 320);
         EXPECT_EQ(v.deblocking, 2);  // 00000 | 10 | 1
         EXPECT_EQ(v.smoothing, 1);
         EXPECT_EQ(v.codecId, 2);
       }},
      {"VIDEOFRAME without data", kVIDEOFRAME, Hex("01 00 03 00"),
       [](const Tag& t, const SwfDocument&) { EXPECT_TRUE(As<VideoFrameTag>(t).data.empty()); }},
  });
}

// 255 solid RGB fills: the count is the byte 255 and a 16-bit 255, in every shape tag version.
std::vector<uint8_t> ShapeWith255Fills() {
  std::vector<uint8_t> body = Hex("01 00  00  ff ff 00");
  for (int i = 0; i < 255; ++i) body.insert(body.end(), {0x00, static_cast<uint8_t>(i), 0x00, 0x00});
  const auto rest = Hex("00  80  00");  // no lines; NumFillBits 8, NumLineBits 0; the end record
  body.insert(body.end(), rest.begin(), rest.end());
  return body;
}

TEST(ShapeCodecs, Table) {
  RunCases({
      {"255 fill styles", kDEFINESHAPE, ShapeWith255Fills(),
       [](const Tag& t, const SwfDocument&) {
         const auto& s = As<DefineShapeTag>(t);
         ASSERT_EQ(s.Shapes.FillStyles.size(), 255u);
         EXPECT_EQ(s.Shapes.FillStyles[254].color.red, 254);
         EXPECT_TRUE(s.Shapes.Records.empty());  // the first record is the end record
       }},
      // No styles; index widths 1 and 1; straight edges of NumBits 0 (2-bit deltas): general (-2, 1),
      // horizontal 1, vertical -2; a curve (1, -2, -1, 1); the end record.
      {"edges of every kind at NumBits 0", kDEFINESHAPE2, Hex("02 00 00  00 00 11  c3 38 0e 0d 03 68 00"),
       [](const Tag& t, const SwfDocument&) {
         const auto& r = As<DefineShapeTag>(t).Shapes.Records;
         ASSERT_EQ(r.size(), 4u);
         const auto& general = std::get<StraightEdgeRecord>(r[0]);
         EXPECT_EQ(general.DeltaX, -2);
         EXPECT_EQ(general.DeltaY, 1);
         EXPECT_EQ(std::get<StraightEdgeRecord>(r[1]).HorizontalDeltaX, 1);
         EXPECT_EQ(std::get<StraightEdgeRecord>(r[2]).VerticalDeltaY, -2);
         EXPECT_EQ(std::get<StraightEdgeRecord>(r[2]).VertLineFlag, 1);
         const auto& curve = std::get<CurvedEdgeRecord>(r[3]);
         EXPECT_EQ(curve.ControlDeltaY, -2);
         EXPECT_EQ(curve.AnchorDeltaY, 1);
       }},
      // A style change: line style and fill style 0 (each 1 bit) and a move of 7 bits to (40, -40):
      // 0 0 1 0 1 1 | 00111 | 0101000 | 1011000 | 1 | 1 | end record.
      {"a style change with a move", kDEFINESHAPE, Hex("03 00 00  00 00 11  2c ea 2c 60 00"),
       [](const Tag& t, const SwfDocument&) {
         const auto& c = std::get<StyleChangeRecord>(As<DefineShapeTag>(t).Shapes.Records.at(0));
         EXPECT_EQ(c.MoveDeltaX, 40);
         EXPECT_EQ(c.MoveDeltaY, -40);
         EXPECT_EQ(c.FillStyle0, 1u);
         EXPECT_EQ(c.LineStyle, 1u);
         EXPECT_FALSE(c.StateFillStyle1);
       }},
      // New styles with two empty arrays still carry the new index widths (2 and 3).
      {"new styles with empty arrays", kDEFINESHAPE2, Hex("04 00 00  00 00 00  40 00 00 23 00"),
       [](const Tag& t, const SwfDocument&) {
         const auto& c = std::get<StyleChangeRecord>(As<DefineShapeTag>(t).Shapes.Records.at(0));
         ASSERT_NE(c.newStyles, nullptr);
         EXPECT_EQ(c.newStyles->NumFillBits, 2);
         EXPECT_EQ(c.newStyles->NumLineBits, 3);
       }},
      {"DEFINESHAPE3 keeps RGBA, a gradient and a bitmap fill", kDEFINESHAPE3,
       Hex("05 00 00  03  00 11 22 33 44  10 00 02 00 aa bb cc dd ff 11 22 33 80  41 07 00 00  01 28 00 01 02 03 04  00  00"),
       [](const Tag& t, const SwfDocument&) {
         const auto& s = As<DefineShapeTag>(t).Shapes;
         ASSERT_EQ(s.FillStyles.size(), 3u);
         EXPECT_EQ(s.FillStyles[0].color.alpha, 0x44);
         EXPECT_EQ(s.FillStyles[1].gradient.records.size(), 2u);
         EXPECT_EQ(s.FillStyles[1].gradient.records[1].color.alpha, 0x80);
         EXPECT_EQ(s.FillStyles[2].BitmapId, 7);
         EXPECT_EQ(s.LineStyles.at(0).Width, 40);
         EXPECT_EQ(s.LineStyles.at(0).color.alpha, 4);
       }},
  });
}

TEST(MorphShapeCodecs, Table) {
  std::vector<uint8_t> manyLines = Hex("01 00  00 00  0c 00 00 00  00  ff 2c 01");  // 300 line styles
  for (int i = 0; i < 300; ++i) manyLines.insert(manyLines.end(), {1, 0, 2, 0, 1, 2, 3, 4, 5, 6, 7, 8});
  manyLines.insert(manyLines.end(), {0x00, 0x00, 0x00, 0x00});
  // The offset counts from its own end to the end edges: both style arrays and the start edges.
  const uint32_t offset = 1 + 3 + 300 * 12 + 2;
  for (int k = 0; k < 4; ++k) manyLines[4 + static_cast<size_t>(k)] = static_cast<uint8_t>(offset >> (8 * k));
  RunCases({
      // Solid (eight colour bytes), a two-stop gradient (1 + 2 x 10 bytes after its matrices) and a
      // bitmap fill with both matrices; no lines; start and end edges of just the end record.
      {"morph fills", kDEFINEMORPHSHAPE,
       Hex("01 00 00 00  2a 00 00 00  03  00 01 02 03 04 05 06 07 08  10 00 00 02 00 01 02 03 04 05 06 07 08 09 "
           "ff 11 12 13 14 15 16 17 18 19  40 07 00 00 00  00  00 00  00 00"),
       [](const Tag& t, const SwfDocument&) {
         const auto& m = As<DefineMorphShapeTag>(t);
         ASSERT_EQ(m.MorphFillStyles.size(), 3u);
         EXPECT_EQ(m.MorphFillStyles[0].EndColor, (Color{5, 6, 7, 8}));
         EXPECT_EQ(m.MorphFillStyles[1].gradient.records.size(), 2u);
         EXPECT_EQ(m.MorphFillStyles[1].gradient.records[1].EndRatio, 0x15);
         EXPECT_EQ(m.MorphFillStyles[2].BitmapId, 7);
         EXPECT_TRUE(m.StartEdges.Records.empty());
         EXPECT_EQ(m.Offset, 42u);
       }},
      {"300 morph line styles", kDEFINEMORPHSHAPE, manyLines,
       [](const Tag& t, const SwfDocument&) {
         EXPECT_EQ(As<DefineMorphShapeTag>(t).MorphLineStyles.size(), 300u);
       }},
  });
}

TEST(FontCodecs, Table) {
  // Four glyphs, each "10 00": index widths 1 and 0, then the end record.
  const auto glyphs = Hex("10 00 10 00 10 00 10 00");
  RunCases({
      {"DEFINEFONT with four glyphs", kDEFINEFONT, Concat({Hex("01 00 08 00 0a 00 0c 00 0e 00"), glyphs}),
       [](const Tag& t, const SwfDocument&) {
         const auto& f = As<DefineFontTag>(t);
         EXPECT_EQ(f.NumGlyphs(), 4);
         EXPECT_EQ(f.OffsetTable[3], 14u);
         EXPECT_EQ(f.GlyphShapes[2].NumFillBits, 1);
       }},
      {"DEFINEFONT without glyphs", kDEFINEFONT, Hex("01 00"),
       [](const Tag& t, const SwfDocument&) { EXPECT_EQ(As<DefineFontTag>(t).NumGlyphs(), 0); }},
      // No layout, narrow offsets and codes: name "ab", two glyphs, offsets 6 and 8, code table offset 10.
      {"DEFINEFONT2 narrow", kDEFINEFONT2,
       Concat({Hex("02 00 00 00 02 61 62  02 00  06 00 08 00 0a 00"), Hex("10 00 10 00"), Hex("41 42")}),
       [](const Tag& t, const SwfDocument&) {
         const auto& f = As<DefineFont2Tag>(t);
         EXPECT_EQ(f.FontName, "ab");
         EXPECT_EQ(f.CodeTableOffset, 10u);
         EXPECT_EQ(f.CodeTable, (std::vector<uint16_t>{0x41, 0x42}));
       }},
      // Layout, wide offsets and wide codes (1000 1100): 32-bit offsets, 16-bit codes and kerning codes.
      {"DEFINEFONT2 wide with layout", kDEFINEFONT2,
       Concat({Hex("02 00 8c 00 00  01 00  08 00 00 00  0a 00 00 00"), Hex("10 00"), Hex("41 30"),
               Hex("20 03 c8 00 00 00  64 00  00  01 00  41 30 42 30 f6 ff")}),
       [](const Tag& t, const SwfDocument&) {
         const auto& f = As<DefineFont2Tag>(t);
         EXPECT_EQ(f.CodeTable.at(0), 0x3041);
         EXPECT_EQ(f.FontAscent, 800);
         EXPECT_EQ(f.AdvanceTable.at(0), 100);
         ASSERT_EQ(f.KerningTable.size(), 1u);
         EXPECT_EQ(f.KerningTable[0].Code2, 0x3042);
         EXPECT_EQ(f.KerningTable[0].Adjustment, -10);
       }},
      {"DEFINEFONT2 without glyphs keeps its code table offset", kDEFINEFONT2, Hex("02 00 00 00 00  00 00  02 00"),
       [](const Tag& t, const SwfDocument&) { EXPECT_EQ(As<DefineFont2Tag>(t).CodeTableOffset, 2u); }},
      // After a DEFINEFONT of four glyphs: name "A", flags ANSI and WideCodes off, four 8-bit codes.
      {"DEFINEFONTINFO links to its font", kDEFINEFONTINFO, Hex("01 00 01 41 00 61 62 63 64"),
       [](const Tag& t, const SwfDocument& doc) {
         const auto& info = As<DefineFontInfoTag>(t);
         EXPECT_EQ(info.CodeTable.size(), 4u);
         EXPECT_EQ(As<DefineFontTag>(*doc.dictionary[1]).FontInfo, &info);
       },
       {}, 6, {test::TagBytes(kDEFINEFONT, Concat({Hex("01 00 08 00 0a 00 0c 00 0e 00"), glyphs}))}},
      {"DEFINEFONTINFO2 carries a language code", kDEFINEFONTINFO2, Hex("01 00 01 41 01 02 61 00"),
       [](const Tag& t, const SwfDocument&) {
         const auto& info = As<DefineFontInfoTag>(t);
         EXPECT_TRUE(info.WideCodes);
         EXPECT_EQ(info.LanguageCode, 2);
         EXPECT_EQ(info.CodeTable, (std::vector<uint16_t>{0x61}));
       },
       {}, 6, {test::TagBytes(kDEFINEFONT, Hex("01 00 02 00 10 00"))}},
  });
}

TEST(TextCodecs, Table) {
  RunCases({
      {"DEFINETEXT without records", kDEFINETEXT, Hex("01 00 00 00 07 09 00"),
       [](const Tag& t, const SwfDocument&) { EXPECT_TRUE(As<DefineTextTag>(t).TextRecords.empty()); }},
      // A record with font, colour and Y offset (1 000 1 1 1 0): font id, RGB colour, YOffset, height,
      // two glyph entries of 7 + 9 bits packed: (5, 100) and (127, -1).
      {"DEFINETEXT record", kDEFINETEXT, Hex("01 00 00 00 07 09  8e 02 00 ff 00 00 14 00 f0 00  02 0a 64 ff ff  00"),
       [](const Tag& t, const SwfDocument&) {
         const TextRecord& r = As<DefineTextTag>(t).TextRecords.at(0);
         EXPECT_EQ(r.FontId, 2);
         EXPECT_EQ(r.TextColor, (Color{0xFF, 0, 0, 255}));
         EXPECT_EQ(r.XOffset, 0);
         EXPECT_EQ(r.YOffset, 20);
         EXPECT_EQ(r.TextHeight, 240);
         ASSERT_EQ(r.GlyphEntries.size(), 2u);
         EXPECT_EQ(r.GlyphEntries[1].GlyphIndex, 127u);
         EXPECT_EQ(r.GlyphEntries[1].GlyphAdvance, -1);
       }},
      {"DEFINETEXT2 colours are RGBA", kDEFINETEXT2, Hex("01 00 00 00 07 09  84 11 22 33 44 00  00"),
       [](const Tag& t, const SwfDocument&) {
         EXPECT_EQ(As<DefineTextTag>(t).TextRecords.at(0).TextColor.alpha, 0x44);
       }},
      // HasText and HasFont (1000 0001, 0000 0000): font, height, variable name, initial text.
      {"DEFINEEDITTEXT", kDEFINEEDITTEXT, Hex("01 00 00  81 00  02 00 f0 00  76 00  68 69 00"),
       [](const Tag& t, const SwfDocument&) {
         const auto& e = As<DefineEditTextTag>(t);
         EXPECT_EQ(e.FontHeight, 240);
         EXPECT_EQ(e.VariableName, "v");
         EXPECT_EQ(e.InitialText, "hi");
       }},
      {"DEFINEEDITTEXT without text", kDEFINEEDITTEXT, Hex("01 00 00  00 00  00"),
       [](const Tag& t, const SwfDocument&) { EXPECT_TRUE(As<DefineEditTextTag>(t).VariableName.empty()); }},
  });
  const uint8_t indices[] = {0, 1, 2};
  EXPECT_EQ(MakeSampleTextRecord(indices, 0, 1), nullptr);
  const auto sample = MakeSampleTextRecord(indices, 3, 9);
  ASSERT_NE(sample, nullptr);
  EXPECT_EQ(sample->TextHeight, 140);
  EXPECT_EQ(sample->GlyphEntries.at(2).GlyphAdvance, 160);
}

}  // namespace
}  // namespace korvan
