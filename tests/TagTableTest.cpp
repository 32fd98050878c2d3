// The code table: every code it lists is read, written, compared and dumped through the same record type,
// so that a tag can neither vanish on a save nor come back as another record.

#include <gtest/gtest.h>

#include <cctype>

#include "swf/DisplayListTags.h"
#include "swf/SwfDocument.h"
#include "swf/TagDump.h"
#include "swf/TagIo.h"
#include "tests/TestSupport.h"

namespace korvan {
namespace {

TEST(CodeTable, EveryListedCodeIsWrittenReadComparedAndDumped) {
  int listed = 0;
  for (uint16_t code = 1; code < 1024; ++code) {
    if (std::isdigit(static_cast<unsigned char>(TagName(code)[0]))) continue;  // not in the table
    SCOPED_TRACE(TagName(code));
    ++listed;
    TagPtr record = NewTagRecord(code);
    ASSERT_EQ(record->code, code);
    if (auto* sprite = dynamic_cast<DefineSpriteTag*>(record.get())) {
      sprite->spriteTags.push_back(TagPtr(new EndTag(), TagDeleter(true)));
    }
    SwfDocument writer;
    writer.version = 6;
    std::vector<uint8_t> written;
    writer.WriteTag(*record, written);
    ASSERT_GE(written.size(), 2u);
    EXPECT_EQ((written[0] | (written[1] << 8)) >> 6, code);  // the tag is there, under its own code

    // Read back, a record is what the file says (a made record may hold values no file can, such as a
    // colour transform without terms whose multipliers are 0): from then on it stays the same.
    SwfDocument first;
    ASSERT_NE(first.LoadFromMemory(test::MovieOf({written}), nullptr, nullptr), 0u);
    ASSERT_EQ(first.tags.size(), 2u);
    const Tag& read = *first.tags[0];
    EXPECT_FALSE(read.malformed);
    const Tag& made = *record;
    EXPECT_EQ(typeid(read), typeid(made));
    std::vector<uint8_t> again;
    first.WriteTag(read, again);
    SwfDocument doc;
    ASSERT_NE(doc.LoadFromMemory(test::MovieOf({again}), nullptr, nullptr), 0u);
    EXPECT_TRUE(SameTag(*doc.tags[0], read));
    std::vector<uint8_t> third;
    doc.WriteTag(*doc.tags[0], third);
    EXPECT_EQ(third, again);
    EXPECT_NE(DumpTagList(doc.tags).find("] " + TagName(code)), std::string::npos);
  }
  EXPECT_GT(listed, 40);
}

TEST(CodeTable, KindsAndCharacters) {
  EXPECT_EQ(KindOfCode(kDEFINESHAPE3), kShapeKind);
  EXPECT_EQ(KindOfCode(kDEFINEBITSLOSSLESS2), kImageKind);
  EXPECT_EQ(KindOfCode(kDEFINESPRITE), kSpriteKind);
  EXPECT_FALSE(KindOfCode(kDEFINEEDITTEXT).has_value());
  EXPECT_FALSE(KindOfCode(kPLACEOBJECT2).has_value());
  EXPECT_TRUE(DefinesCharacter(kDEFINEEDITTEXT));
  EXPECT_FALSE(DefinesCharacter(kDEFINEFONTINFO));
  EXPECT_FALSE(DefinesCharacter(1000));
  EXPECT_STREQ(KindName(kScriptKind), "script");
  EXPECT_STREQ(KindCaption(kVideoKind), "Video");
  EXPECT_EQ(TagName(200), "200");
}

}  // namespace
}  // namespace korvan
