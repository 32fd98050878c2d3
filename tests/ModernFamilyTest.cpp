// The codecs of the tags of Flash 7 and later on hand-made bodies (tests/CodecCases.h): read, fields
// checked, written back byte for byte. Bodies are derived by hand from the tag layouts; bit groups are
// spelled out in the comments. Multi-byte numbers are little-endian; FIXED is 16.16, FIXED8 8.8, FLOAT
// IEEE single precision (1.0 = 00 00 80 3f), FLOAT16 IEEE half precision (1.0 = 00 3c).

#include <gtest/gtest.h>

#include "swf/Avm2Tags.h"
#include "swf/BitmapTags.h"
#include "swf/ControlTags.h"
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

using test::As;
using test::Case;
using test::Hex;
using test::NoCheck;
using test::RunCases;

TEST(ControlCodecs, Table) {
  RunCases({
      // 0000 1000: ActionScript3; then 24 reserved bits.
      {"FILEATTRIBUTES of an ActionScript 3 movie", kFILEATTRIBUTES, Hex("08 00 00 00"),
       [](const Tag& t, const SwfDocument&) {
         const auto& f = As<FileAttributesTag>(t);
         EXPECT_TRUE(f.ActionScript3);
         EXPECT_FALSE(f.HasMetadata || f.UseNetwork || f.UseGPU || f.UseDirectBlit);
       },
       {}, 9},
      // 0 1 1 1 0 11 1: direct blit, GPU, metadata, reserved 3, network; reserved bits 00 00 01.
      {"FILEATTRIBUTES with every flag and reserved bits", kFILEATTRIBUTES, Hex("77 00 00 01"),
       [](const Tag& t, const SwfDocument&) {
         const auto& f = As<FileAttributesTag>(t);
         EXPECT_TRUE(f.UseDirectBlit && f.UseGPU && f.HasMetadata && f.UseNetwork);
         EXPECT_FALSE(f.ActionScript3);
         EXPECT_EQ(f.Reserved2, 3);
         EXPECT_EQ(f.Reserved3, 1u);
       }},
      {"METADATA", kMETADATA, Hex("3c 72 64 66 2f 3e 00"),  // "<rdf/>"
       [](const Tag& t, const SwfDocument&) { EXPECT_EQ(As<MetadataTag>(t).Metadata, "<rdf/>"); }},
      {"ENABLEDEBUGGER", kENABLEDEBUGGER, Hex("24 31 24 00"),  // "$1$"
       [](const Tag& t, const SwfDocument&) { EXPECT_EQ(As<EnableDebuggerTag>(t).Password, "$1$"); }},
      {"ENABLEDEBUGGER2 with its reserved word", kENABLEDEBUGGER2, Hex("07 00 24 31 24 00"),
       [](const Tag& t, const SwfDocument&) {
         EXPECT_EQ(As<EnableDebuggerTag>(t).Reserved, 7);
         EXPECT_EQ(As<EnableDebuggerTag>(t).Password, "$1$");
       }},
      {"SCRIPTLIMITS", kSCRIPTLIMITS, Hex("e8 03 3c 00"),  // 1000 levels, 60 seconds
       [](const Tag& t, const SwfDocument&) {
         EXPECT_EQ(As<ScriptLimitsTag>(t).MaxRecursionDepth, 1000);
         EXPECT_EQ(As<ScriptLimitsTag>(t).ScriptTimeoutSeconds, 60);
       }},
      {"SETTABINDEX", kSETTABINDEX, Hex("05 00 02 00"),
       [](const Tag& t, const SwfDocument&) {
         EXPECT_EQ(As<SetTabIndexTag>(t).Depth, 5);
         EXPECT_EQ(As<SetTabIndexTag>(t).TabIndex, 2);
       }},
      // "lib.swf", one asset: id 7 under the name "b".
      {"IMPORTASSETS", kIMPORTASSETS, Hex("6c 69 62 2e 73 77 66 00  01 00  07 00 62 00"),
       [](const Tag& t, const SwfDocument&) {
         const auto& i = As<ImportAssetsTag>(t);
         EXPECT_EQ(i.URL, "lib.swf");
         ASSERT_EQ(i.assets.size(), 1u);
         EXPECT_EQ(i.assets[0], (ImportedAsset{7, "b"}));
       }},
      {"IMPORTASSETS2 with its reserved bytes 1 and 0", kIMPORTASSETS2,
       Hex("6c 69 62 2e 73 77 66 00  01 00  01 00  07 00 62 00"),
       [](const Tag& t, const SwfDocument&) {
         const auto& i = As<ImportAssetsTag>(t);
         EXPECT_EQ(i.Reserved1, 1);
         EXPECT_EQ(i.Reserved2, 0);
         EXPECT_EQ(i.assets.at(0).name, "b");
       }},
      // Product 3, edition 6, version 3.2, build 1234 (64 bits), compiled 10,000,000,000 ms after 1970.
      {"PRODUCTINFO", kPRODUCTINFO,
       Hex("03 00 00 00  06 00 00 00  03 02  d2 04 00 00 00 00 00 00  00 e4 0b 54 02 00 00 00"),
       [](const Tag& t, const SwfDocument&) {
         const auto& p = As<ProductInfoTag>(t);
         EXPECT_EQ(p.ProductId, 3u);
         EXPECT_EQ(p.Edition, 6u);
         EXPECT_EQ(p.MinorVersion, 2);
         EXPECT_EQ(p.BuildNumber, 1234u);
         EXPECT_EQ(p.CompilationDate, 10'000'000'000u);
       }},
      {"DEBUGID", kDEBUGID, Hex("00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f"),
       [](const Tag& t, const SwfDocument&) { EXPECT_EQ(As<DebugIdTag>(t).Id.size(), 16u); }},
  });
}

TEST(Avm2Codecs, Table) {
  RunCases({
      // Flags 1 (lazy), name "frame1", then an ABC file's version (minor 16, major 46).
      {"DOABC2", kDOABC2, Hex("01 00 00 00  66 72 61 6d 65 31 00  10 00 2e 00"),
       [](const Tag& t, const SwfDocument&) {
         const auto& a = As<DoAbcTag>(t);
         EXPECT_EQ(a.Flags, kDoAbcLazyInitialize);
         EXPECT_EQ(a.Name, "frame1");
         EXPECT_EQ(a.AbcData, Hex("10 00 2e 00"));
       },
       {}, 9},
      {"DOABC holds bytecode only", kDOABC, Hex("10 00 2e 00 00"),
       [](const Tag& t, const SwfDocument&) {
         EXPECT_TRUE(As<DoAbcTag>(t).Name.empty());
         EXPECT_EQ(As<DoAbcTag>(t).AbcData.size(), 5u);
       },
       {}, 9},
      {"SYMBOLCLASS", kSYMBOLCLASS, Hex("02 00  01 00 41 00  00 00 4d 61 69 6e 00"),  // 1 "A", 0 "Main"
       [](const Tag& t, const SwfDocument&) {
         const auto& s = As<SymbolClassTag>(t);
         ASSERT_EQ(s.symbols.size(), 2u);
         EXPECT_EQ(s.symbols[1], (SymbolClassEntry{0, "Main"}));
       }},
      {"DEFINEBINARYDATA is a character", kDEFINEBINARYDATA, Hex("05 00  00 00 00 00  de ad be ef"),
       [](const Tag& t, const SwfDocument& doc) {
         EXPECT_EQ(As<DefineBinaryDataTag>(t).Data, Hex("de ad be ef"));
         EXPECT_EQ(doc.dictionary[5], &t);
         EXPECT_FALSE(KindOfCode(kDEFINEBINARYDATA).has_value());
       }},
  });
}

// The eight filters of a FILTERLIST, in the order of their ids.
const char* const kEveryFilter =
    "08"
    // 0 drop shadow: RGBA, blur x 5.0 and y 5.0, angle 0.7854 (0xC90F), distance 4.0, strength 1.0,
    // then inner 0, knockout 0, composite 1, passes 00001.
    " 00 00 00 00 80  00 00 05 00  00 00 05 00  0f c9 00 00  00 00 04 00  00 01  21"
    // 1 blur: x 2.0, y 2.0, passes 00011 and 3 reserved bits.
    " 01 00 00 02 00  00 00 02 00  18"
    // 2 glow: RGBA, blur 6.0 and 6.0, strength 2.0, inner 1, knockout 0, composite 1, passes 00001.
    " 02 ff 00 00 ff  00 00 06 00  00 00 06 00  00 02  a1"
    // 3 bevel: highlight then shadow colour, blur, angle, distance, strength, inner 0 knockout 0
    // composite 1 on top 0, passes 0001.
    " 03 ff ff ff ff  00 00 00 ff  00 00 05 00  00 00 05 00  0f c9 00 00  00 00 04 00  00 01  21"
    // 4 gradient glow: 2 colours, then their ratios 0 and 255, blur, angle 0, distance 0, strength,
    // inner 0 knockout 0 composite 1 on top 1, passes 0001.
    " 04 02 ff ff ff 00  ff 00 00 ff  00 ff  00 00 04 00  00 00 04 00  00 00 00 00  00 00 00 00  00 01  31"
    // 5 convolution: 3 x 1, divisor 1.0, bias 0.0, matrix 0 1 0, default colour, clamp 1.
    " 05 03 01  00 00 80 3f  00 00 00 00  00 00 00 00 00 00 80 3f 00 00 00 00  00 00 00 00  02"
    // 6 colour matrix: the identity, 20 floats.
    " 06 00 00 80 3f 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
    "    00 00 00 00 00 00 80 3f 00 00 00 00 00 00 00 00 00 00 00 00"
    "    00 00 00 00 00 00 00 00 00 00 80 3f 00 00 00 00 00 00 00 00"
    "    00 00 00 00 00 00 00 00 00 00 00 00 00 00 80 3f 00 00 00 00"
    // 7 gradient bevel: 2 colours, ratios, blur, angle, distance, strength, inner 1 knockout 0
    // composite 1 on top 0, passes 0001.
    " 07 02 ff ff ff ff  00 00 00 ff  00 ff  00 00 04 00  00 00 04 00  0f c9 00 00  00 00 04 00  00 01  a1";

TEST(DisplayListCodecs, PlaceObject3) {
  RunCases({
      // Flags 0000 0110 (matrix, character) and 0000 1000 (class name); depth 1; "Mc"; character 3;
      // an identity matrix without translation (0 0 00000).
      {"a class name before the character", kPLACEOBJECT3, Hex("06 08  01 00  4d 63 00  03 00  00"),
       [](const Tag& t, const SwfDocument&) {
         const auto& p = As<PlaceObject3Tag>(t);
         EXPECT_TRUE(p.hasClassName && p.hasCharacter && p.hasMatrix);
         EXPECT_EQ(p.className, "Mc");
         EXPECT_EQ(p.characterId, 3);
         EXPECT_EQ(p.code, kPLACEOBJECT3);
       }},
      // Second flags 0001 0000: an image without a character id brings a class name.
      {"an image placed by class", kPLACEOBJECT3, Hex("00 10  01 00  42 6d 70 00"),
       [](const Tag& t, const SwfDocument&) {
         EXPECT_TRUE(As<PlaceObject3Tag>(t).HoldsClassName());
         EXPECT_EQ(As<PlaceObject3Tag>(t).className, "Bmp");
       }},
      // Flags 0000 0010 and 0110 0110 (background, visible, cache, blend mode); depth 2; character 4;
      // blend 3 (multiply); cached; hidden; background 11 22 33 ff.
      {"blend mode, cache, visibility and background", kPLACEOBJECT3,
       Hex("02 66  02 00  04 00  03  01  00  11 22 33 ff"),
       [](const Tag& t, const SwfDocument&) {
         const auto& p = As<PlaceObject3Tag>(t);
         EXPECT_EQ(p.blendMode, 3);
         EXPECT_STREQ(BlendModeName(p.blendMode), "multiply");
         EXPECT_EQ(p.bitmapCache, 1);
         EXPECT_TRUE(p.hasVisible);
         EXPECT_EQ(p.visible, 0);
         EXPECT_EQ(p.backgroundColor, (Color{0x11, 0x22, 0x33, 0xff}));
       }},
      // Flags 0000 0001 (move) and 0000 0001 (filter list); depth 3; the eight filters.
      {"every filter", kPLACEOBJECT3, Hex(std::string("01 01  03 00 ") + kEveryFilter),
       [](const Tag& t, const SwfDocument&) {
         const auto& p = As<PlaceObject3Tag>(t);
         ASSERT_EQ(p.filters.size(), 8u);
         for (size_t i = 0; i < 8; ++i) EXPECT_EQ(p.filters[i].index(), i);
         const auto& shadow = std::get<DropShadowFilter>(p.filters[0]);
         EXPECT_EQ(shadow.BlurX, 5 << 16);
         EXPECT_EQ(shadow.Angle, 0xC90F);
         EXPECT_EQ(shadow.Strength, 256);
         EXPECT_TRUE(shadow.CompositeSource);
         EXPECT_EQ(shadow.Passes, 1);
         EXPECT_EQ(std::get<BlurFilter>(p.filters[1]).Passes, 3);
         EXPECT_TRUE(std::get<GlowFilter>(p.filters[2]).InnerGlow);
         EXPECT_EQ(std::get<BevelFilter>(p.filters[3]).HighlightColor, (Color{255, 255, 255, 255}));
         const auto& glow = std::get<GradientGlowFilter>(p.filters[4]);
         ASSERT_EQ(glow.stops.size(), 2u);
         EXPECT_EQ(glow.stops[1].ratio, 255);
         EXPECT_TRUE(glow.OnTop);
         const auto& convolution = std::get<ConvolutionFilter>(p.filters[5]);
         EXPECT_EQ(convolution.MatrixX, 3);
         EXPECT_EQ(FloatFromBits(convolution.Matrix.at(1)), 1.0f);
         EXPECT_TRUE(convolution.Clamp);
         EXPECT_EQ(FloatFromBits(std::get<ColorMatrixFilter>(p.filters[6]).Matrix[18]), 1.0f);
         EXPECT_TRUE(std::get<GradientBevelFilter>(p.filters[7]).InnerShadow);
         EXPECT_STREQ(FilterName(p.filters[7]), "gradient bevel");
       }},
      // Flags 1000 0010 and 0: clip actions as in PLACEOBJECT2 (version 8: 4-byte event flags).
      {"clip actions", kPLACEOBJECT3,
       Hex("82 00  01 00  02 00  00 00  01 00 00 00  01 00 00 00 02 00 00 00 07 00  00 00 00 00"),
       [](const Tag& t, const SwfDocument&) {
         const auto& p = As<PlaceObject3Tag>(t);
         ASSERT_EQ(p.clipActions.records.size(), 1u);
         EXPECT_TRUE(p.clipActions.records[0].eventFlags.load);
       },
       {}, 8},
  });
}

TEST(DisplayListCodecs, PlaceObject4) {
  RunCases({
      // A PLACEOBJECT3 layout: flags 0000 0110 (matrix, character) and 0; depth 1; character 3; an identity
      // matrix (0 0 00000); then the AMF data, the rest of the body: AMF3 0a (object) 0b (dynamic, no
      // sealed members) 01 (empty class name) 01 (no dynamic members).
      {"a placement with AMF data", kPLACEOBJECT4, Hex("06 00  01 00  03 00  00  0a 0b 01 01"),
       [](const Tag& t, const SwfDocument&) {
         const auto& p = As<PlaceObject4Tag>(t);
         EXPECT_EQ(p.code, kPLACEOBJECT4);
         EXPECT_EQ(p.characterId, 3);
         EXPECT_EQ(p.amfData.ToVector(), Hex("0a 0b 01 01"));
       }},
      // Flags 1000 0010 and 0: clip actions end with their 4-byte zero end flag; the AMF data follows.
      {"clip actions, then AMF data", kPLACEOBJECT4,
       Hex("82 00  01 00  02 00  00 00  01 00 00 00  01 00 00 00 02 00 00 00 07 00  00 00 00 00  06"),
       [](const Tag& t, const SwfDocument&) {
         const auto& p = As<PlaceObject4Tag>(t);
         ASSERT_EQ(p.clipActions.records.size(), 1u);
         EXPECT_EQ(p.amfData.size(), 1u);
       },
       {}, 8},
      // Without AMF data: a PLACEOBJECT3 body under the new code.
      {"no AMF data", kPLACEOBJECT4, Hex("02 00  05 00  09 00"),
       [](const Tag& t, const SwfDocument&) {
         EXPECT_EQ(As<PlaceObject4Tag>(t).depth, 5);
         EXPECT_EQ(As<PlaceObject4Tag>(t).amfData.size(), 0u);
       }},
  });
}

TEST(DisplayListCodecs, PlaceObject3WithoutItsCacheByteIsKeptAsRead) {
  // Flags 0000 0010 and 0000 0100 (cache as bitmap); depth 1; character 2; the cache byte is missing.
  const auto body = Hex("02 04  01 00  02 00");
  SwfDocument doc;
  ASSERT_NE(doc.LoadFromMemory(test::MovieOf({test::TagBytes(kPLACEOBJECT3, body)}), nullptr, nullptr), 0u);
  const auto& place = As<PlaceObject3Tag>(*doc.tags[0]);
  EXPECT_EQ(place.bitmapCache, 1);  // as players read it
  EXPECT_TRUE(place.malformed);
  EXPECT_EQ(test::BodyWritten(doc, place), body);
}

TEST(DisplayListCodecs, LaterTimelineTags) {
  RunCases({
      // Character 7; RECT of width 10: 01010 | 20 | 200 | 40 | 400 twips, then 3 bits of padding.
      {"DEFINESCALINGGRID", kDEFINESCALINGGRID, Hex("07 00  50 28 64 05 0c 80"),
       [](const Tag& t, const SwfDocument&) {
         const auto& g = As<DefineScalingGridTag>(t);
         EXPECT_EQ(g.CharacterId, 7);
         EXPECT_EQ(g.Splitter, (Rect{10, 20, 200, 40, 400}));
       }},
      // One scene at frame 0, "Scene 1"; two labels: "start" at 0, "end" at 200 (EncodedU32 c8 01:
      // 200 = 1 * 128 + 72, 72 | 0x80 = c8).
      {"DEFINESCENEANDFRAMELABELDATA", kDEFINESCENEANDFRAMELABELDATA,
       Hex("01  00 53 63 65 6e 65 20 31 00  02  00 73 74 61 72 74 00  c8 01 65 6e 64 00"),
       [](const Tag& t, const SwfDocument&) {
         const auto& d = As<DefineSceneAndFrameLabelDataTag>(t);
         ASSERT_EQ(d.scenes.size(), 1u);
         EXPECT_EQ(d.scenes[0], (SceneLabel{0, "Scene 1"}));
         ASSERT_EQ(d.frameLabels.size(), 2u);
         EXPECT_EQ(d.frameLabels[1], (SceneLabel{200, "end"}));
       }},
  });
}

TEST(DisplayListCodecs, EncodedU32) {
  const std::pair<uint32_t, const char*> kCases[] = {
      {0, "00"}, {127, "7f"}, {128, "80 01"}, {200, "c8 01"}, {0xFFFFFFFF, "ff ff ff ff 0f"}};
  for (const auto& [value, hex] : kCases) {
    BitBuffer out;
    out.Init(0);
    WriteEncodedU32(out, value);
    std::vector<uint8_t> bytes;
    out.FlushTo(bytes);
    EXPECT_EQ(bytes, Hex(hex)) << value;
    BitBuffer in;
    in.Borrow(bytes);
    EXPECT_EQ(ReadEncodedU32(in), value) << value;
  }
}

// DEFINESHAPE4 with a focal gradient and two LINESTYLE2s, one with a miter join and one painted with a
// fill. ShapeBounds 0..100 x 0..100 (01000 and four 8-bit fields), EdgeBounds 10..90 likewise.
const char* const kShape4 =
    "01 00  40 03 20 03 20  40 52 d0 52 d0"
    // Reserved 00000, fill winding 0, non-scaling strokes 1, scaling strokes 0.
    " 02"
    // One fill: focal gradient 0x13, matrix 0 0 00000, head 01 01 0010 (reflect, linear RGB, 2 stops):
    // ratio 0 red, ratio 255 blue, focal point 0.5.
    " 01 13 00 52  00 ff 00 00 ff  ff 00 00 ff ff  80 00"
    // Two lines. Width 20; start cap 01, join 10, fill 0, no h-scale 1, no v-scale 0, hinting 1,
    // reserved 00000, no close 1, end cap 10; miter limit 3.0; black.
    " 02 14 00  65 06  00 03  00 00 00 ff"
    // Width 40; caps and joins 0, fill 1; a solid fill 11 22 33 44.
    "    28 00  08 00  00 11 22 33 44"
    // NumFillBits 1, NumLineBits 2; a style change (0 0 1 1 0 1) moving (5 bits) to 10, 10 with fill 1 and
    // line 01; a horizontal line (1 1 0110 0 0) of 80 in 8 bits; the end record.
    " 12  34 aa 55 d8 50 00";

TEST(ShapeCodecs, LaterShapes) {
  RunCases({
      {"DEFINESHAPE4", kDEFINESHAPE4, Hex(kShape4),
       [](const Tag& t, const SwfDocument& doc) {
         const auto& s = As<DefineShape4Tag>(t);
         EXPECT_EQ(doc.dictionary[1], &t);
         EXPECT_EQ(s.EdgeBounds, (Rect{8, 10, 90, 10, 90}));
         EXPECT_TRUE(s.UsesNonScalingStrokes);
         EXPECT_FALSE(s.UsesScalingStrokes || s.UsesFillWindingRule);
         const FillStyle& fill = s.Shapes.FillStyles.at(0);
         EXPECT_EQ(fill.FillStyleType, 0x13);
         EXPECT_EQ(fill.gradient.SpreadMode, 1);
         EXPECT_EQ(fill.gradient.InterpolationMode, 1);
         EXPECT_EQ(fill.gradient.FocalPoint, 128);
         ASSERT_EQ(fill.gradient.records.size(), 2u);
         EXPECT_EQ(fill.gradient.records[1].color, (Color{0, 0, 255, 255}));
         const LineStyle& miter = s.Shapes.LineStyles.at(0);
         EXPECT_EQ(miter.StartCapStyle, 1);
         EXPECT_EQ(miter.JoinStyle, 2);
         EXPECT_TRUE(miter.NoHScaleFlag && miter.PixelHintingFlag && miter.NoClose);
         EXPECT_EQ(miter.EndCapStyle, 2);
         EXPECT_EQ(miter.MiterLimitFactor, 0x300);
         EXPECT_EQ(miter.color, (Color{0, 0, 0, 255}));
         const LineStyle& filled = s.Shapes.LineStyles.at(1);
         ASSERT_TRUE(filled.HasFillFlag);
         ASSERT_EQ(filled.FillType.size(), 1u);
         EXPECT_EQ(filled.FillType[0].color, (Color{0x11, 0x22, 0x33, 0x44}));
         ASSERT_EQ(s.Shapes.Records.size(), 2u);
         EXPECT_EQ(std::get<StraightEdgeRecord>(s.Shapes.Records[1]).HorizontalDeltaX, 80);
       }},
      // A DEFINESHAPE3 in a movie of version 8 has gradient modes: head 10 00 0010 (repeat, 2 stops).
      {"DEFINESHAPE3 gradient with a spread mode", kDEFINESHAPE3,
       Hex("02 00 00  01 10 00 82  00 ff 00 00 ff  ff 00 00 ff ff  00  00 00"),
       [](const Tag& t, const SwfDocument&) {
         const Gradient& g = As<DefineShapeTag>(t).Shapes.FillStyles.at(0).gradient;
         EXPECT_EQ(g.SpreadMode, 2);
         EXPECT_EQ(g.records.size(), 2u);
       },
       {}, 8},
      // Before version 8 all eight bits are the count: one stop.
      {"DEFINESHAPE3 gradient count in version 7", kDEFINESHAPE3,
       Hex("02 00 00  01 10 00 01  00 ff 00 00 ff  00  00 00"),
       [](const Tag& t, const SwfDocument&) {
         const Gradient& g = As<DefineShapeTag>(t).Shapes.FillStyles.at(0).gradient;
         EXPECT_EQ(g.SpreadMode, 0);
         EXPECT_EQ(g.records.size(), 1u);
       },
       {}, 7},
  });
}

TEST(ShapeCodecs, GradientModesDependOnTheVersion) {
  // The head byte 82 is a repeat spread and 2 stops from version 8 on, and 130 stops before: those are
  // not there, and the body is kept as read.
  const auto body = Hex("02 00 00  01 10 00 82  00 ff 00 00 ff  ff 00 00 ff ff  00  00 00");
  SwfDocument doc;
  ASSERT_NE(doc.LoadFromMemory(test::MovieOf({test::TagBytes(kDEFINESHAPE3, body)}, 7), nullptr, nullptr), 0u);
  EXPECT_TRUE(doc.tags[0]->malformed);
  EXPECT_EQ(doc.SaveToMemory(), test::MovieOf({test::TagBytes(kDEFINESHAPE3, body)}, 7));
}

TEST(MorphShapeCodecs, LaterMorphShapes) {
  RunCases({
      // Four empty RECTs; reserved 000000, non-scaling 0, scaling 1; offset 46 (to the end edges).
      // One fill: focal 0x13, two empty matrices, head 01 00 0010; stops: start ratio 0 red, end ratio 0
      // green; start ratio 255 blue, end ratio 255 white; focal points -0.5 (ff80) and 0.25 (0040).
      // One MORPHLINESTYLE2: widths 20 and 40, caps, joins and flags 0, colours red and green.
      // Start and end edges: no index bits, the end record.
      {"DEFINEMORPHSHAPE2", kDEFINEMORPHSHAPE2,
       Hex("02 00  00 00 00 00  01  2e 00 00 00"
           "  01 13 00 00 42  00 ff 00 00 ff 00 00 ff 00 ff  ff 00 00 ff ff ff ff ff ff ff  80 ff 40 00"
           "  01 14 00 28 00 00 00 ff 00 00 ff 00 ff 00 ff"
           "  00 00  00 00"),
       [](const Tag& t, const SwfDocument& doc) {
         const auto& m = As<DefineMorphShape2Tag>(t);
         EXPECT_EQ(doc.dictionary[2], &t);
         EXPECT_TRUE(m.UsesScalingStrokes);
         EXPECT_EQ(m.Offset, 46u);
         const MorphFillStyle& fill = m.MorphFillStyles.at(0);
         EXPECT_EQ(fill.gradient.SpreadMode, 1);
         EXPECT_EQ(fill.gradient.StartFocalPoint, -128);
         EXPECT_EQ(fill.gradient.EndFocalPoint, 64);
         ASSERT_EQ(fill.gradient.records.size(), 2u);
         const MorphLineStyle& line = m.MorphLineStyles.at(0);
         EXPECT_EQ(line.EndWidth, 40);
         EXPECT_EQ(line.EndColor, (Color{0, 255, 0, 255}));
       }},
      // No fills; one MORPHLINESTYLE2 with a miter join (00 10 1 000: join 2, fill) of limit 2.0 and a
      // solid morph fill from 11 22 33 44 to 55 66 77 88; offset 21.
      {"DEFINEMORPHSHAPE2 line painted with a fill", kDEFINEMORPHSHAPE2,
       Hex("03 00  00 00 00 00  00  15 00 00 00  00"
           "  01 14 00 28 00 28 00 00 02 00 11 22 33 44 55 66 77 88"
           "  00 00  00 00"),
       [](const Tag& t, const SwfDocument&) {
         const MorphLineStyle& line = As<DefineMorphShape2Tag>(t).MorphLineStyles.at(0);
         EXPECT_EQ(line.JoinStyle, 2);
         EXPECT_EQ(line.MiterLimitFactor, 0x200);
         ASSERT_EQ(line.FillType.size(), 1u);
         EXPECT_EQ(line.FillType[0].EndColor, (Color{0x55, 0x66, 0x77, 0x88}));
       }},
  });
}

TEST(FontCodecs, LaterFonts) {
  RunCases({
      // Font 3, flags 1000 0100 (layout, wide codes), language 1, name "Font", 1 glyph at offset 4, code
      // table at 6; the glyph: 1 fill bit, 0 line bits, the end record; code 'A'; ascent 1024, descent
      // 256, leading 0, advance 512; the glyph's bounds stored 1 bit wide (00001 and four 0 bits); no
      // kerning. The bounds are written back 1 bit wide.
      {"DEFINEFONT3", kDEFINEFONT3,
       Hex("03 00  84 01 04 46 6f 6e 74  01 00  04 00 06 00  10 00  41 00  00 04 00 01 00 00  00 02  08 00  00 00"),
       [](const Tag& t, const SwfDocument& doc) {
         const auto& f = As<DefineFont2Tag>(t);
         EXPECT_EQ(f.code, kDEFINEFONT3);
         EXPECT_EQ(doc.dictionary[3], &t);
         EXPECT_EQ(GlyphUnitsPerEm(f.code), 20480);
         EXPECT_EQ(f.FontName, "Font");
         EXPECT_EQ(f.CodeTable, std::vector<uint16_t>{0x41});
         ASSERT_EQ(f.BoundsTable.size(), 1u);
         EXPECT_EQ(f.BoundsTable[0].nBits, 1);
         EXPECT_EQ(KindOfCode(kDEFINEFONT3), kFontKind);
       }},
      // A device font: id 4, flags 0001 0000 (ANSI), language 0, name "_sans" and its NUL, no glyphs, and
      // nothing after: no code table offset.
      {"DEFINEFONT2 device font without a code table offset", kDEFINEFONT2,
       Hex("04 00 10 00 06 5f 73 61 6e 73 00 00 00"),
       [](const Tag& t, const SwfDocument&) { EXPECT_TRUE(As<DefineFont2Tag>(t).codeTableOffsetOmitted); }},
      // Flags 00000 1 0 1 (font data, bold); "F4"; the data "OTTO".
      {"DEFINEFONT4", kDEFINEFONT4, Hex("04 00 05 46 34 00 4f 54 54 4f"),
       [](const Tag& t, const SwfDocument& doc) {
         const auto& f = As<DefineFont4Tag>(t);
         EXPECT_TRUE(f.FontFlagsHasFontData && f.FontFlagsBold);
         EXPECT_FALSE(f.FontFlagsItalic);
         EXPECT_EQ(f.FontName, "F4");
         EXPECT_EQ(f.FontData, Hex("4f 54 54 4f"));
         EXPECT_EQ(doc.dictionary[4], &t);
       }},
      // Font 3, hint 01 (medium) and 6 reserved bits; two zone records of two zones each: x at 0.0 range
      // 1.0 (3c00), y at 0.5 (3800) range 0.25 (3400), mask 000000 1 1; then a record of zeros.
      {"DEFINEFONTALIGNZONES", kDEFINEFONTALIGNZONES,
       Hex("03 00 40  02 00 00 00 3c 00 38 00 34 03  02 00 00 00 00 00 00 00 00 00"),
       [](const Tag& t, const SwfDocument& doc) {
         const auto& z = As<DefineFontAlignZonesTag>(t);
         EXPECT_EQ(z.FontId, 3);
         EXPECT_EQ(z.CSMTableHint, 1);
         ASSERT_EQ(z.ZoneTable.size(), 2u);
         ASSERT_EQ(z.ZoneTable[0].zoneData.size(), 2u);
         EXPECT_EQ(HalfFloatToDouble(z.ZoneTable[0].zoneData[0].Range), 1.0);
         EXPECT_EQ(HalfFloatToDouble(z.ZoneTable[0].zoneData[1].AlignmentCoordinate), 0.5);
         EXPECT_TRUE(z.ZoneTable[0].ZoneMaskX && z.ZoneTable[0].ZoneMaskY);
         EXPECT_EQ(doc.dictionary[3], nullptr);  // it names a font, it defines none
       }},
      {"DEFINEFONTNAME", kDEFINEFONTNAME, Hex("03 00 41 72 69 61 6c 00 28 63 29 00"),  // "Arial", "(c)"
       [](const Tag& t, const SwfDocument&) {
         EXPECT_EQ(As<DefineFontNameTag>(t).FontName, "Arial");
         EXPECT_EQ(As<DefineFontNameTag>(t).FontCopyright, "(c)");
       }},
  });
}

TEST(TextCodecs, CsmTextSettings) {
  RunCases({
      // Text 8; 01 001 000 (advanced anti-aliasing, pixel grid fit); thickness 1.0, sharpness -2.0; 0.
      {"CSMTEXTSETTINGS", kCSMTEXTSETTINGS, Hex("08 00  48  00 00 80 3f  00 00 00 c0  00"),
       [](const Tag& t, const SwfDocument&) {
         const auto& c = As<CsmTextSettingsTag>(t);
         EXPECT_EQ(c.TextId, 8);
         EXPECT_EQ(c.UseFlashType, 1);
         EXPECT_EQ(c.GridFit, 1);
         EXPECT_EQ(FloatFromBits(c.Thickness), 1.0f);
         EXPECT_EQ(FloatFromBits(c.Sharpness), -2.0f);
       }},
      // A NaN thickness stays the same bits, and the record equals itself.
      {"CSMTEXTSETTINGS holding a NaN", kCSMTEXTSETTINGS, Hex("08 00  48  01 00 c0 7f  00 00 00 00  00"),
       [](const Tag& t, const SwfDocument&) { EXPECT_TRUE(SameTag(t, t)); }},
  });
}

TEST(SoundVideoCodecs, StartSound2) {
  RunCases({
      // "Snd"; sound info 0000 0100 (loops) and a loop count of 3.
      {"STARTSOUND2", kSTARTSOUND2, Hex("53 6e 64 00  04 03 00"),
       [](const Tag& t, const SwfDocument&) {
         const auto& s = As<StartSound2Tag>(t);
         EXPECT_EQ(s.soundClassName, "Snd");
         EXPECT_TRUE(s.soundInfo.hasLoops);
         EXPECT_EQ(s.soundInfo.loopCount, 3);
       }},
  });
}

TEST(BitmapCodecs, DefineBitsJpeg4) {
  RunCases({
      // Id 9; 4 image bytes; deblocking 1.0; a JPEG's start and end markers; 2 alpha bytes.
      {"DEFINEBITSJPEG4", kDEFINEBITSJPEG4, Hex("09 00  04 00 00 00  00 01  ff d8 ff d9  01 02"),
       [](const Tag& t, const SwfDocument& doc) {
         const auto& j = As<DefineBitsJpeg4Tag>(t);
         EXPECT_EQ(j.deblockParam, 0x100);
         EXPECT_EQ(j.jpegData, Hex("ff d8 ff d9"));
         EXPECT_EQ(j.alphaData, Hex("01 02"));
         EXPECT_EQ(doc.dictionary[9], &t);
         EXPECT_EQ(KindOfCode(kDEFINEBITSJPEG4), kImageKind);
       }},
  });
}

}  // namespace
}  // namespace korvan
