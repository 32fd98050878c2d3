// The style arrays that a shape's style changes bring, in a shape loaded from its bytes (and so decoded
// afresh at every walk): how long a walk keeps them, where its decodes live, and every writer that walks
// shapes reading them. Run under the sanitizers, a use past their end aborts; so does a use of an
// arena's memory once the arena has let it go.

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "core/Arena.h"
#include "core/TextLog.h"
#include "export/MovieExport.h"
#include "export/SswfExport.h"
#include "svg/FrameSvg.h"
#include "swf/SwfDocument.h"
#include "swf/TagDump.h"
#include "swf/TagInfo.h"
#include "swf/Timeline.h"
#include "swf/vector/ShapeTags.h"
#include "tests/TestSupport.h"

#if defined(__SANITIZE_ADDRESS__)
#define KORVAN_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORVAN_TEST_ASAN 1
#endif
#endif
#ifdef KORVAN_TEST_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace korvan {
namespace {

using test::Hex;

// DEFINESHAPE 1 with a red fill and a blue line of its own. A style change brings a green fill, a
// bitmap fill of character 7 and a green line; after an edge has been decoded, a later change selects
// the green fill and line again.
//   01 00                        ShapeId 1
//   48 01 90 00 64 00            RECT: nBits 9 (01001), then 0, 200, 0, 200
//   01 00 ff 00 00               fills: 1, solid ff 00 00
//   01 14 00 00 00 ff            lines: 1, width 20, 00 00 ff
//   11                           NumFillBits 1, NumLineBits 1
// The records, bit by bit:
//   0 0 1 0 1 1 00001 0 0 1 1    change: line, fill0, move (1-bit deltas) to 0, 0; fill0 1, line 1
//   11 0111 0 0 011001000        horizontal line +200
//   0 1 0 0 1 0 1                change: new styles, fill0 1 (of the new fills); padding to the byte
//                                = 2c 27 b8 c8 4a
//   02 00 00 ff 00 41 07 00 00   new fills: 2, solid 00 ff 00; clipped bitmap 7, matrix without fields
//   01 28 00 00 80 00            new lines: 1, width 40, 00 80 00
//   21                           NumFillBits 2, NumLineBits 1
//   11 0110 0 1 01100100         vertical line +100
//   0 0 1 1 0 0 01 1             change: line, fill1; fill1 1, line 1 (of the new arrays)
//   11 0111 0 0 100111000        horizontal line -200
//   000000                       end, then padding
//                                = d9 64 31 ee 4e 00
constexpr const char* kShape =
    "01 00  48 01 90 00 64 00  01 00 ff 00 00  01 14 00 00 00 ff  11  2c 27 b8 c8 4a"
    "02 00 00 ff 00 41 07 00 00  01 28 00 00 80 00  21  d9 64 31 ee 4e 00";

// Bitmap 7 (a DEFINEBITSJPEG2 of an empty JPEG: start and end markers), the shape, a PLACEOBJECT2 of it at
// depth 1 (flags 02: a character) and one frame.
std::vector<uint8_t> FixtureMovie() {
  return test::MovieOf(
      {test::TagBytes(kDEFINEBITJPEG2, Hex("07 00  ff d8 ff d9")), test::TagBytes(kDEFINESHAPE, Hex(kShape)),
       test::TagBytes(kPLACEOBJECT2, Hex("02 01 00 01 00")), test::TagBytes(kSHOWFRAME, {})});
}

const DefineShapeTag& LoadedShape(SwfDocument& doc) {
  doc.ownsTags = true;
  EXPECT_NE(doc.LoadFromMemory(FixtureMovie(), nullptr, nullptr), 0u);
  const auto* shape = dynamic_cast<const DefineShapeTag*>(doc.dictionary[1]);
  if (shape == nullptr) throw std::runtime_error("the fixture's shape did not load");
  return *shape;
}

bool IsGreen(const Color& c) {
  return c.red == 0 && c.green == 255 && c.blue == 0;
}

TEST(StyleLifetime, AWalkKeepsEveryStyleArrayItDecodedUntilItEnds) {
  SwfDocument doc;
  const DefineShapeTag& shape = LoadedShape(doc);
  ShapeRecordList::Cursor cursor(shape.Shapes.Records, shape.Shapes.FillStyles.Styles(),
                                 shape.Shapes.LineStyles.Styles());
  // The arrays in force after each record, held past the steps that made them.
  std::vector<std::span<const FillStyle>> fills;
  std::vector<std::span<const LineStyle>> lines;
  const NewStyles* brought = nullptr;
  while (const ShapeRecord* record = cursor.Next()) {
    if (const auto* change = std::get_if<StyleChangeRecord>(record); change != nullptr && change->newStyles) {
      brought = change->newStyles.get();
    }
    fills.push_back(cursor.FillStyles());
    lines.push_back(cursor.LineStyles());
  }
  ASSERT_EQ(fills.size(), 6u);
  for (size_t i = 0; i < fills.size(); ++i) {
    SCOPED_TRACE(i);
    // The shape's own arrays until the third record, the new ones from there on.
    const bool renewed = i >= 2;
    ASSERT_EQ(fills[i].size(), renewed ? 2u : 1u);
    ASSERT_EQ(lines[i].size(), 1u);
    EXPECT_EQ(fills[i][0].color.red, renewed ? 0 : 255);
    EXPECT_EQ(lines[i][0].Width, renewed ? 40 : 20);
  }
  ASSERT_NE(brought, nullptr);
  EXPECT_EQ(brought->NewFillStyles[1].BitmapId, 7);
  EXPECT_TRUE(IsGreen(brought->NewFillStyles[0].color));
  EXPECT_EQ(fills[5].data(), brought->NewFillStyles.data());
}

TEST(StyleLifetime, DecodesLiveOnTheHeapWhateverArenaIsInScope) {
  SwfDocument doc;
  const DefineShapeTag& shape = LoadedShape(doc);
  // Another document's load has its arena in scope on this thread while this document's shape is decoded
  // for the first time: the caches, and a walk's decodes, must not land in that arena.
  Arena other;
  {
    ArenaScope scope(&other);
    ShapeRecordList::Cursor cursor(shape.Shapes.Records);
    while (cursor.Next() != nullptr) {
    }
    shape.Shapes.FillStyles.Styles();
    shape.Shapes.LineStyles.Styles();
    shape.Shapes.Records.at(0);
    other.Release();
    ASSERT_EQ(cursor.FillStyles().size(), 2u);
    EXPECT_EQ(cursor.FillStyles()[1].BitmapId, 7);
  }
  EXPECT_EQ(shape.Shapes.FillStyles[0].color.red, 255);
  EXPECT_EQ(shape.Shapes.LineStyles[0].Width, 20);
  const auto& change = std::get<StyleChangeRecord>(shape.Shapes.Records[2]);
  ASSERT_NE(change.newStyles, nullptr);
  EXPECT_EQ(change.newStyles->NewFillStyles[1].BitmapId, 7);
  EXPECT_EQ(change.newStyles->NewLineStyles[0].Width, 40);
}

TEST(StyleLifetime, EveryWriterReadsTheNewStylesOfAStoredShape) {
  SwfDocument doc;
  const DefineShapeTag& shape = LoadedShape(doc);

  // The SSWF script selects the new green fill and line in the last style change, two records after the
  // change that brought them.
  std::string sswf;
  TextLog log;
  log.AttachString(&sswf);
  WriteSswf(doc, log);
  log.Close();
  EXPECT_NE(sswf.find("\tfill1: fill style { color { 0.00000, 1.00000, 0.00000 }; };"), std::string::npos)
      << sswf;
  EXPECT_NE(sswf.find("\tline style { 2.000; color { 0.00000, 0.50196, 0.00000 }; };"), std::string::npos)
      << sswf;
  EXPECT_NE(sswf.find("\tfill0: fill style { color { 1.00000, 0.00000, 0.00000 }; };"), std::string::npos)
      << sswf;

  std::string svg;
  ASSERT_TRUE(WriteFrameSvg(doc, 0, 1, svg));
  EXPECT_NE(svg.find("fill: #00FF00"), std::string::npos) << svg;
  EXPECT_NE(svg.find("fill: #FF0000"), std::string::npos) << svg;

  const std::string dump = DumpDocument(doc);
  EXPECT_NE(dump.find("line [0] width 40: red 0 green 128 blue 0 alpha 255"), std::string::npos) << dump;
  EXPECT_NE(dump.find("BitmapId: 7"), std::string::npos) << dump;

  TagInfo info;
  EXPECT_EQ(DescribeTag(doc, kByCharacterId, 1, info), 1);
  EXPECT_EQ(info.name, "DEFINESHAPE");

  // The bitmap only the new styles use is a dependency of the shape, and goes ahead of it in its movie.
  EXPECT_EQ(ReferencedCharacters(shape), std::vector<uint16_t>{7});
  const auto movie = AssembleCharacterMovie(doc, shape);
  ASSERT_NE(movie, nullptr);
  std::vector<uint16_t> codes;
  for (const TagPtr& tag : movie->doc.tags) codes.push_back(tag->code);
  const auto bitmap = std::find(codes.begin(), codes.end(), uint16_t{kDEFINEBITJPEG2});
  EXPECT_LT(bitmap, std::find(codes.begin(), codes.end(), uint16_t{kDEFINESHAPE}));
  SwfDocument again;
  ASSERT_NE(again.LoadFromMemory(movie->doc.SaveToMemory(), nullptr, nullptr), 0u);
  const auto* copy = dynamic_cast<const DefineShapeTag*>(again.dictionary[1]);
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(copy->Shapes == shape.Shapes);
}

TEST(StyleLifetime, AnArenasReleasedBlocksArePoisoned) {
#ifndef KORVAN_TEST_ASAN
  GTEST_SKIP() << "only AddressSanitizer builds poison memory";
#else
  // A block of its own, large enough to be a mapping that is kept for the next large buffer rather than
  // given back to the system: the heap's own poisoning does not see it.
  constexpr size_t kBytes = size_t{3} << 20;
  Arena arena;
  auto* object = static_cast<uint8_t*>(arena.Allocate(kBytes, 16));
  object[0] = 1;
  EXPECT_FALSE(__asan_address_is_poisoned(object));
  arena.Release();
  EXPECT_TRUE(__asan_address_is_poisoned(object));
  EXPECT_TRUE(__asan_address_is_poisoned(object + kBytes - 1));
  // Taken again, the mapping can be used.
  auto* again = static_cast<uint8_t*>(arena.Allocate(kBytes, 16));
  again[kBytes - 1] = 1;
  EXPECT_FALSE(__asan_address_is_poisoned(again + kBytes - 1));
#endif
}

}  // namespace
}  // namespace korvan
