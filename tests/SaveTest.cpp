#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "app/SampleMovie.h"
#include "swf/DisplayListTags.h"
#include "swf/SwfDocument.h"
#include "swf/TagIo.h"
#include "swf/vector/ShapeTags.h"
#include "tests/TestSupport.h"
#include "ui/HeaderPanel.h"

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

// A movie saved as read is the movie; written anew, each record goes through its writer: headers in their
// short form under 63 bytes, each field in the fewest bits, a sprite's stated frame count replaced by the
// frames it holds, and an END where a list had none.
TEST(Save, AsReadTheMovieWrittenAnewItsRecordsWriters) {
  struct Case {
    const char* name;
    const char* in;
    const char* reencoded;
  };
  const Case cases[] = {
      {"generic bodies, a short one in the long form",
       "3f 32 03 00 00 00 01 02 03  00 00",  // code 200 << 6 | 63, 3 bytes
       "03 32 01 02 03  00 00"},
      {"a label with an anchor, which the record does not keep",
       "c7 0a 68 65 6c 6c 6f 00 01  00 00",  // FRAMELABEL (43 << 6 | 7) "hello" NUL, anchor 1
       "c6 0a 68 65 6c 6c 6f 00  00 00"},
      {"a sprite stating 5 frames with one SHOWFRAME",
       "ff 09 08 00 00 00 01 00 05 00 40 00 00 00  00 00",  // id 1, 5 frames, SHOWFRAME, END
       "ff 09 08 00 00 00 01 00 01 00 40 00 00 00  00 00"},
      {"a sprite without an END, with bytes after it",
       "ff 09 06 00 00 00 02 00 00 00 40 00  ff 09 07 00 00 00 03 00 00 00 00 00 ee  00 00",
       "ff 09 08 00 00 00 02 00 01 00 40 00 00 00  ff 09 06 00 00 00 03 00 00 00 00 00  00 00"},
      {"a list without an END", "40 00", "40 00 00 00"},
      {"bytes after the END", "40 00 00 00 aa bb", "40 00 00 00"},
  };
  // A frame rectangle in 16-bit fields where 15 would do: 16 (10000), 0, 11000, 0, 8000; 12 fps, 1 frame.
  const std::vector<uint8_t> wide = Hex("80 00 01 57 c0 00 00 fa 00  00 0c  01 00");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> body = wide;
    const std::vector<uint8_t> tags = Hex(c.in);
    body.insert(body.end(), tags.begin(), tags.end());
    const std::vector<uint8_t> movie = MakeMovie(body);
    SwfDocument doc;
    ASSERT_NE(doc.LoadFromMemory(movie, nullptr, nullptr), 0u);
    EXPECT_EQ(doc.SaveToMemory(), movie);
    EXPECT_EQ(doc.SaveToMemory(Compression::kNone, SaveEncoding::kReencoded),
              MakeMovie(Body(Hex(c.reencoded))));
  }
}

// A record changed after the load, by whatever means, is written through its writer; every other one, and
// the sprite around a changed one, as it was read. Every tag of the movie has a header in the long form,
// which a writer never picks for a body this short.
TEST(Save, WhatWasChangedIsWrittenAnewAndNothingElse) {
  auto tag = [](uint16_t code, const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> out = {static_cast<uint8_t>(code << 6 | 63), static_cast<uint8_t>(code >> 2)};
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(bytes.size() >> shift));
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
  };
  // SETBACKGROUNDCOLOR, the DEFINESHAPE3 of the families movie, a PLACEOBJECT2 of it (character and matrix
  // flags, depth 1, id 2, a matrix of no fields), a sprite holding another, SHOWFRAME, END.
  const std::vector<uint8_t> place = tag(kPLACEOBJECT2, Hex("06 01 00 02 00 00"));
  std::vector<uint8_t> nested = Hex("0e 00 01 00");
  for (const auto& t : {place, tag(kSHOWFRAME, {}), tag(kEND, {})})
    nested.insert(nested.end(), t.begin(), t.end());
  const std::vector<std::vector<uint8_t>> tags = {
      tag(kSETBACKGROUNDCOLOR, Hex("ff 10 00")),
      tag(kDEFINESHAPE3, Hex("02 00 00 03 00 11 22 33 44 10 00 02 00 aa bb cc dd ff 11 22 33 80 41 07 00 00 "
                             "01 28 00 01 02 03 04 11 2c ea 2c 60 00")),
      place,
      tag(kDEFINESPRITE, nested),
      tag(kSHOWFRAME, {}),
  };
  const std::vector<uint8_t> movie = test::MovieOf(tags, 6);
  auto shape = [](SwfDocument& doc) -> DefineShapeTag& {
    return *dynamic_cast<DefineShapeTag*>(doc.dictionary[2]);
  };
  auto sprite = [](SwfDocument& doc) -> DefineSpriteTag& {
    return *dynamic_cast<DefineSpriteTag*>(doc.dictionary[14]);
  };
  struct Case {
    const char* name;
    // Changes the document; returns the record changed and the list that holds it.
    std::function<std::pair<Tag*, const TagList*>(SwfDocument&)> edit;
  };
  const Case cases[] = {
      {"the background colour, as the window's header panel sets it",
       [](SwfDocument& doc) {
         ui::HeaderPanelRecord record;
         ui::PanelFromDocument(doc, record);
         record.backgroundColour = {0x12, 0x34, 0x56};
         ui::DocumentFromPanel(doc, record);
         return std::pair<Tag*, const TagList*>(doc.backgroundTag, &doc.tags);
       }},
      {"shape records through their editing",
       [&](SwfDocument& doc) {
         shape(doc).Shapes.Records.Edit().pop_back();
         return std::pair<Tag*, const TagList*>(&shape(doc), &doc.tags);
       }},
      {"fill styles through their editing",
       [&](SwfDocument& doc) {
         shape(doc).Shapes.FillStyles.Edit()[0].color.red ^= 0xFF;
         return std::pair<Tag*, const TagList*>(&shape(doc), &doc.tags);
       }},
      {"a field set by hand",
       [](SwfDocument& doc) {
         auto* placed = dynamic_cast<PlaceObject2Tag*>(doc.tags[2].get());
         placed->depth = 7;
         return std::pair<Tag*, const TagList*>(placed, &doc.tags);
       }},
      {"a tag inside a sprite",
       [&](SwfDocument& doc) {
         auto* placed = dynamic_cast<PlaceObject2Tag*>(sprite(doc).spriteTags[0].get());
         placed->depth = 9;
         return std::pair<Tag*, const TagList*>(placed, &sprite(doc).spriteTags);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SwfDocument doc;
    ASSERT_NE(doc.LoadFromMemory(movie, nullptr, nullptr), 0u);
    const auto [edited, list] = c.edit(doc);
    // The movie as built, with the changed record's bytes in place of those it was read from.
    std::vector<uint8_t> written;
    doc.WriteTag(*edited, written);
    const std::span<const uint8_t> read = doc.StoredBytesOf(*edited);
    std::vector<uint8_t> expected(movie.begin(), movie.begin() + (edited->fileOffset));
    expected.insert(expected.end(), written.begin(), written.end());
    expected.insert(expected.end(), movie.begin() + edited->fileOffset + static_cast<long>(read.size()),
                    movie.end());
    if (list != &doc.tags) {
      // The sprite holding it: its stated length follows, the rest of it stays as read.
      const size_t lengthAt = sprite(doc).fileOffset + 2;
      const uint32_t length =
          sprite(doc).length + static_cast<uint32_t>(written.size()) - static_cast<uint32_t>(read.size());
      for (size_t i = 0; i < 4; ++i) expected[lengthAt + i] = static_cast<uint8_t>(length >> (8 * i));
    }
    for (size_t i = 0; i < 4; ++i) expected[4 + i] = static_cast<uint8_t>(expected.size() >> (8 * i));
    EXPECT_NE(written.size(), read.size());  // the writer's short header
    EXPECT_EQ(doc.SaveToMemory(), expected);
  }
  // The frame rectangle is part of the header, written from the document's fields.
  SwfDocument doc;
  ASSERT_NE(doc.LoadFromMemory(movie, nullptr, nullptr), 0u);
  EXPECT_EQ(doc.SaveToMemory(), movie);
  doc.frameRect.xMax = 11000;  // 0 to 11000 twips: 15-bit fields where the movie has a 0-bit rectangle
  const std::vector<uint8_t> saved = doc.SaveToMemory();
  const std::vector<uint8_t> rect = Hex("78 00 05 5f 00 00 00 00 00");  // 15, 0, 11000, 0, 0
  ASSERT_GT(saved.size(), movie.size());
  EXPECT_TRUE(std::equal(rect.begin(), rect.end(), saved.begin() + 8));
  EXPECT_TRUE(std::equal(movie.begin() + 9, movie.end(), saved.begin() + 8 + static_cast<long>(rect.size())));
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
