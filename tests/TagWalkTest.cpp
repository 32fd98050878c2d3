#include <gtest/gtest.h>

#include "swf/DisplayListTags.h"
#include "swf/SwfDocument.h"
#include "tests/TestSupport.h"

namespace korvan {
namespace {

using test::Hex;
using test::MakeMovie;

std::vector<uint8_t> Movie(const char* tags) {
  std::vector<uint8_t> body = Hex("78 00 05 5f 00 00 0f a0 00  00 0c  02 00");  // 550 x 400, 12 fps, 2 frames
  const std::vector<uint8_t> rest = Hex(tags);
  body.insert(body.end(), rest.begin(), rest.end());
  return MakeMovie(body);
}

struct Loaded {
  SwfDocument doc;
  std::string info;
  uint32_t count = 0;
};

std::unique_ptr<Loaded> LoadMovie(const std::vector<uint8_t>& file) {
  auto loaded = std::make_unique<Loaded>();
  TextLog log;
  log.AttachString(&loaded->info);
  loaded->doc.ownsTags = true;
  loaded->count = loaded->doc.LoadFromMemory(file, &log, nullptr);
  return loaded;
}

// Offsets are file offsets: the body starts at 8 and the 13-byte header puts the first tag at 0x15.
const char* const kWalkMovie =
    "43 02 ff 00 00                   # 15: SETBACKGROUNDCOLOR\n"
    "c7 0a 73 74 61 72 74 00 01       # 1A: FRAMELABEL 'start', NUL and an anchor byte (43 << 6 | 7)\n"
    "ff 09 08 00 00 00  05 00 05 00   # 23: DEFINESPRITE, long form, 8 bytes: id 5, states 5 frames\n"
    "  40 00                          # 2D:   SHOWFRAME\n"
    "  00 00                          # 2F:   END\n"
    "01 32 aa                         # 31: code 200, one byte (200 << 6 | 1 = 0x3201)\n"
    "40 00                            # 34: SHOWFRAME\n"
    "ff 00 02 00 00 00 bb cc          # 36: code 3 in the long form although its body is 2 bytes\n"
    "40 00                            # 3E: SHOWFRAME\n"
    "00 00                            # 40: END\n";

TEST(TagWalk, ParseLogFormat) {
  auto loaded = LoadMovie(Movie(kWalkMovie));
  ASSERT_EQ(loaded->count, 8u);
  const std::string expected =
      "\r\n\r\n*** Frame 1 ***\r\n"
      "\r\n00000015: SETBACKGROUNDCOLOR"
      "\r\n0000001A: FRAMELABEL"
      "\r\n00000023: DEFINESPRITE"
      "\r\n\r\n\t*** Frame 1 ***\r\n"
      "\r\n\t0000002D: SHOWFRAME"
      "\r\n\r\n\t*** Frame 2 ***\r\n"
      "\r\n\t0000002F: END"
      "\r\n\r\n\t2 tags read\r\n"
      "\r\n00000031: 200"
      "\r\n00000034: SHOWFRAME"
      "\r\n\r\n*** Frame 2 ***\r\n"
      "\r\n00000036: 3"
      "\r\n0000003E: SHOWFRAME"
      "\r\n\r\n*** Frame 3 ***\r\n"
      "\r\n00000040: END"
      "\r\n\r\n8 tags read\r\n";
  EXPECT_EQ(loaded->info, expected);
}

TEST(TagWalk, TheLogNamesLaterCodesByNumber) {
  // FILEATTRIBUTES (69 << 6 | 4), IMPORTASSETS (57 << 6 | 4: "a" and a count of 0), DEBUGID (63 << 6, empty),
  // PLACEOBJECT3 (70 << 6 | 4: move depth 1), END. The log's names stop at code 66 and skip 41 and 63; the
  // dump names every code the table knows.
  auto loaded = LoadMovie(Movie("44 11 08 00 00 00  44 0e 61 00 00 00  c0 0f  84 11 01 00 01 00  00 00"));
  ASSERT_EQ(loaded->count, 5u);
  for (const char* line : {"\r\n00000015: 69", "\r\n0000001B: IMPORTASSETS", "\r\n00000021: 63", "\r\n00000023: 70"}) {
    EXPECT_NE(loaded->info.find(line), std::string::npos) << line;
  }
  EXPECT_EQ(TagName(kFILEATTRIBUTES), "FILEATTRIBUTES");
  EXPECT_EQ(LogTagName(kFILEATTRIBUTES), "69");
  EXPECT_EQ(TagName(kPRODUCTINFO), "PRODUCTINFO");
  EXPECT_EQ(LogTagName(kPRODUCTINFO), "41");
  EXPECT_EQ(LogTagName(kSETTABINDEX), "SETTABINDEX");
  EXPECT_EQ(LogTagName(kDEFINESHAPE3), "DEFINESHAPE3");
  EXPECT_EQ(LogTagName(200), "200");
}

TEST(TagWalk, RecordsFramesLabelsSpritesAndLookups) {
  auto loaded = LoadMovie(Movie(kWalkMovie));
  const SwfDocument& doc = loaded->doc;
  EXPECT_EQ(doc.framesRead, 2);
  EXPECT_EQ(doc.FrameCountOf(0), 2);
  EXPECT_EQ(doc.TagCountOf(0), 8u);

  // The label stands before the first SHOWFRAME: frame 1. Its anchor byte was skipped by the walk.
  ASSERT_EQ(doc.labels.size(), 1u);
  EXPECT_EQ(doc.labels[0]->name, "start");
  EXPECT_EQ(doc.FindLabel(0, 1), doc.labels[0]);
  EXPECT_EQ(doc.FindLabel(0, 2), nullptr);

  // The sprite counts its own SHOWFRAMEs, not the five it states.
  ASSERT_NE(doc.dictionary[5], nullptr);
  EXPECT_EQ(doc.dictionary[5]->code, kDEFINESPRITE);
  EXPECT_EQ(doc.FrameCountOf(5), 1);
  EXPECT_EQ(doc.TagCountOf(5), 2u);
  ASSERT_NE(doc.TagListOf(5), nullptr);
  EXPECT_EQ(doc.TagListOf(5)->back()->code, kEND);
  EXPECT_EQ(doc.TagListOf(6), nullptr);
  EXPECT_EQ(doc.TagCountOf(6), 0u);

  // Unknown codes are generic records with their bodies; a long header keeps its word.
  const auto* unknown = dynamic_cast<const GenericTag*>(doc.tags[3].get());
  ASSERT_NE(unknown, nullptr);
  EXPECT_EQ(unknown->code, 200);
  EXPECT_EQ(unknown->body, Hex("aa"));
  EXPECT_EQ(unknown->firstWord, 0xAA);
  const auto* longForm = dynamic_cast<const GenericTag*>(doc.tags[5].get());
  ASSERT_NE(longForm, nullptr);
  EXPECT_EQ(longForm->rawHeader, 0x00FF);
  EXPECT_EQ(longForm->length, 2u);
  EXPECT_EQ(longForm->firstWord, 0xCCBB);
  EXPECT_NE(doc.backgroundTag, nullptr);
}

TEST(TagWalk, LaterDefinitionOfAnIdWinsInTheDictionary) {
  // Two DEFINESHAPE (code 2) tags, both id 7: 2 << 6 | 3 = 0x83.
  auto loaded = LoadMovie(Movie("83 00 07 00 01  83 00 07 00 02  00 00"));
  const SwfDocument& doc = loaded->doc;
  ASSERT_EQ(doc.tagCount(), 3u);
  EXPECT_EQ(doc.dictionary[7], doc.tags[1].get());
  EXPECT_EQ(CharacterIdOf(*doc.tags[0]), 7);
}

TEST(TagWalk, LabelsBelongToTheFrameTheyStandIn) {
  // FRAMELABEL "a" (43 << 6 | 2 = 0xAC2), SHOWFRAME, FRAMELABEL "b", SHOWFRAME, END
  auto loaded = LoadMovie(Movie("c2 0a 61 00  40 00  c2 0a 62 00  40 00  00 00"));
  const SwfDocument& doc = loaded->doc;
  ASSERT_EQ(doc.labels.size(), 2u);
  EXPECT_EQ(doc.labels[0]->frameNumber, 1);
  EXPECT_EQ(doc.labels[1]->frameNumber, 2);
  EXPECT_EQ(doc.FindLabel(0, 2)->name, "b");
}

TEST(TagWalk, TheAddedEndIsLogged) {
  auto loaded = LoadMovie(Movie("40 00"));  // SHOWFRAME and nothing after it
  ASSERT_EQ(loaded->count, 2u);
  EXPECT_EQ(loaded->doc.tags.back()->code, kEND);
  EXPECT_NE(loaded->info.find("[the data ends before an END tag: an END was added]"), std::string::npos);
  EXPECT_NE(loaded->info.find("2 tags read"), std::string::npos);
}

}  // namespace
}  // namespace korvan
