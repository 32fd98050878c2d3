/*
 * Checks the bytes a SwfDocument writes when it is saved. Several cases put tag bytes behind one
 * fixed movie header, load and save the result through SaveOf, and compare it with a whole file
 * built by MakeMovie, so a wrong header, length or body fails the same check. Others call
 * WriteTagHeader directly, save to disk, or assemble a document with AddTag.
 */
#include <gtest/gtest.h>

#include "app/SampleMovie.h"
#include "swf/DisplayListTags.h"
#include "swf/SwfDocument.h"
#include "swf/TagIo.h"
#include "tests/TestSupport.h"

namespace korvan {
namespace {

using test::Hex;
using test::MakeMovie;

const char* const kHeader = "78 00 05 5f 00 00 0f a0 00  00 0c  01 00";

// Adds no END tag, so the tag bytes passed in must finish with 00 00 themselves.
std::vector<uint8_t> Body(const std::vector<uint8_t>& tags) {
  std::vector<uint8_t> body = Hex(kHeader);
  body.insert(body.end(), tags.begin(), tags.end());
  return body;
}

// Uses EXPECT_NE because a fatal ASSERT needs a function returning void; after a failed load the
// caller still compares whatever was saved.
std::vector<uint8_t> SaveOf(const std::vector<uint8_t>& file) {
  SwfDocument doc;
  EXPECT_NE(doc.LoadFromMemory(file, nullptr, nullptr), 0u);
  return doc.SaveToMemory();
}

TEST(Save, HeaderIsPlainWithTheFileLengthPatched) {
  const std::vector<uint8_t> body = Body(Hex("40 00 00 00"));
  std::vector<uint8_t> compressed = MakeMovie(body, 'C');
  // Byte 3 is the version, which lies outside the compressed part, so it can be changed after
  // packing. Saving must keep it while the signature's C turns into F.
  compressed[3] = 7;
  const std::vector<uint8_t> saved = SaveOf(compressed);
  EXPECT_EQ(saved[0], 'F');
  EXPECT_EQ(saved[1], 'W');
  EXPECT_EQ(saved[2], 'S');
  EXPECT_EQ(saved[3], 7);
  const uint32_t stated = uint32_t{saved[4]} | (uint32_t{saved[5]} << 8) | (uint32_t{saved[6]} << 16) | (uint32_t{saved[7]} << 24);
  EXPECT_EQ(stated, saved.size());
  std::vector<uint8_t> expected = MakeMovie(body);
  expected[3] = 7;
  EXPECT_EQ(saved, expected);
}

TEST(Save, ShortAndLongTagHeaders) {
  struct Case {
    const char* name;
    uint16_t code;
    uint32_t length;
    const char* header;
  };
  // Six bits hold a short length and the value 63 announces the 32-bit form, so 62 is the largest
  // that fits. The sprite is long even for 4 bytes: 39 << 6 | 63 is 0x09ff, stored as ff 09.
  const Case cases[] = {
      {"62 bytes: short", 200, 62, "3e 32"},            // 200 << 6 | 62
      {"63 bytes: long", 200, 63, "3f 32 3f 00 00 00"},  // 200 << 6 | 63, then 63 in 32 bits
      {"sprite, always long", kDEFINESPRITE, 4, "ff 09 04 00 00 00"},
      {"END", kEND, 0, "00 00"},
  };
  for (const Case& c : cases) {
    BitBuffer buffer;
    buffer.Init(0);
    const uint16_t word = WriteTagHeader(c.code, c.length, buffer);
    std::vector<uint8_t> out;
    buffer.FlushTo(out);
    EXPECT_EQ(out, Hex(c.header)) << c.name;
    EXPECT_EQ(word, out[0] | (out[1] << 8)) << c.name;
  }
}

TEST(Save, GenericBodiesGoBackByteForByteAndLongHeadersShrink) {
  // Code 200 with a 3-byte body in the long form; code 201 with a 70-byte body.
  std::vector<uint8_t> tags = Hex("3f 32 03 00 00 00 01 02 03  7f 32 46 00 00 00");
  for (int i = 0; i < 70; ++i) tags.push_back(static_cast<uint8_t>(i));
  const std::vector<uint8_t> end = Hex("00 00");
  tags.insert(tags.end(), end.begin(), end.end());
  std::vector<uint8_t> expected = Hex("03 32 01 02 03  7f 32 46 00 00 00");
  // Skips the first tag's 9 bytes and the second's 6-byte header (9 + 6 = 15), leaving the 70 body
  // bytes and END.
  expected.insert(expected.end(), tags.begin() + 15, tags.end());
  EXPECT_EQ(SaveOf(MakeMovie(Body(tags))), MakeMovie(Body(expected)));
}

TEST(Save, FrameLabelsAndSprites) {
  // FRAMELABEL "hello" NUL anchor (43 << 6 | 7); a sprite stating 5 frames with one SHOWFRAME, whose
  // body is written back stating 1; an empty sprite of just END.
  const auto in = Hex(
      "c7 0a 68 65 6c 6c 6f 00 01"
      "ff 09 08 00 00 00 01 00 05 00 40 00 00 00"
      "ff 09 06 00 00 00 02 00 00 00 00 00"
      "00 00");
  // Without the anchor byte the label's length drops from 7 to 6, so c7 becomes c6. The first
  // sprite keeps length 8, since only its frame count changes.
  const auto out = Hex(
      "c6 0a 68 65 6c 6c 6f 00"
      "ff 09 08 00 00 00 01 00 01 00 40 00 00 00"
      "ff 09 06 00 00 00 02 00 00 00 00 00"
      "00 00");
  EXPECT_EQ(SaveOf(MakeMovie(Body(in))), MakeMovie(Body(out)));
}

TEST(Save, TheSampleMovieSavesToItsPlainForm) {
  const std::vector<uint8_t> first = SaveOf(BuildSampleMovie(true));
  EXPECT_EQ(first, BuildSampleMovie(false));
  EXPECT_EQ(SaveOf(first), first);  // saving twice gives the same bytes
}

TEST(Save, AFileThatCannotBeCreatedIsReported) {
  test::TempDir dir;
  SwfDocument doc;
  ASSERT_NE(doc.LoadFromMemory(BuildSampleMovie(false), nullptr, nullptr), 0u);
  std::string error;
  EXPECT_FALSE(doc.Save(dir / "no" / "such" / "folder.swf", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(doc.Save(dir / "ok.swf", &error)) << error;
  EXPECT_EQ(test::ReadFile(dir / "ok.swf"), BuildSampleMovie(false));
}

TEST(Save, AddTagBuildsABorrowingDocument) {
  SwfDocument source;
  source.ownsTags = true;
  ASSERT_NE(source.LoadFromMemory(BuildSampleMovie(false), nullptr, nullptr), 0u);
  {
    SwfDocument borrower;
    // AddTag returns the tag count after adding, or 0 for a refused tag. Null and a repeated id
    // leave the count alone, which is why END later gives 2.
    EXPECT_EQ(borrower.AddTag(nullptr), 0u);
    EXPECT_EQ(borrower.AddTag(source.dictionary[3]), 1u);  // the sprite
    EXPECT_EQ(borrower.AddTag(source.dictionary[3]), 0u);  // its id is taken
    // On the stack, so the borrower must not try to delete it.
    EndTag end;
    EXPECT_EQ(borrower.AddTag(&end), 2u);
    EXPECT_EQ(borrower.dictionary[3], source.dictionary[3]);
    borrower.signature = source.signature;
    borrower.version = source.version;
    borrower.frameRect = source.frameRect;
    SwfDocument reloaded;
    const std::vector<uint8_t> bytes = borrower.SaveToMemory();
    EXPECT_EQ(reloaded.LoadFromMemory(bytes, nullptr, nullptr), 2u);
    EXPECT_EQ(reloaded.TagCountOf(3), 5u);
  }
  EXPECT_EQ(source.TagCountOf(3), 5u);  // the borrower released nothing
}

}  // namespace
}  // namespace korvan
