#include <gtest/gtest.h>

#include "app/SampleMovie.h"
#include "swf/SwfDocument.h"
#include "tests/TestSupport.h"

namespace korvan {
namespace {

using test::Hex;
using test::MakeMovie;

std::vector<uint8_t> Movie(const std::string& tags) {
  std::vector<uint8_t> body = Hex("78 00 05 5f 00 00 0f a0 00  00 0c  01 00");
  const std::vector<uint8_t> rest = Hex(tags);
  body.insert(body.end(), rest.begin(), rest.end());
  return MakeMovie(body);
}

// Sprites nested depth deep, each holding the next and an END.
std::string NestedSprites(int depth) {
  if (depth == 0) return "40 00 00 00";
  const std::string inner = NestedSprites(depth - 1);
  const size_t innerBytes = Hex(inner).size();
  char header[64];
  // Only the innermost sprite holds a SHOWFRAME, so each states the frames it really has.
  std::snprintf(header, sizeof header, "ff 09 %02zx %02zx 00 00 01 00 %02x 00 ", (innerBytes + 6) & 0xFF,
                (innerBytes + 6) >> 8, depth == 1 ? 1 : 0);
  return std::string(header) + inner + " 00 00";
}

// Loads the file, saves it, loads the saved copy: the copy must load whole and hold the same records.
void ExpectCleanRoundTrip(const std::vector<uint8_t>& file, const std::string& name) {
  SwfDocument doc;
  doc.ownsTags = true;
  std::string info;
  TextLog log;
  log.AttachString(&info);
  const uint32_t count = doc.LoadFromMemory(file, &log, nullptr);
  if (count == 0) return;  // a clean failure
  ASSERT_FALSE(doc.tags.empty()) << name;
  EXPECT_EQ(doc.tags.back()->code, kEND) << name;
  const std::vector<uint8_t> saved = doc.SaveToMemory();
  SwfDocument again;
  ASSERT_EQ(again.LoadFromMemory(saved, nullptr, nullptr), count) << name;
  EXPECT_TRUE(SameTagList(doc.tags, again.tags)) << name;
  EXPECT_EQ(again.SaveToMemory(), saved) << name;
}

TEST(Malformed, Table) {
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    uint32_t tags;
  };
  const Case cases[] = {
      {"tag length past the end", Movie("bf 00 22 ff 00 01 02"), 2},  // DEFINESHAPE states 0x0100FF22 bytes
      {"long header cut off", Movie("40 00 3f 00 05 00"), 2},
      {"one stray byte", Movie("40 00 07"), 2},
      {"no tags at all", Movie(""), 1},
      {"header record cut off", MakeMovie(Hex("78 00 05")), 1},
      {"sprite that never ends", Movie("ff 09 06 00 00 00 01 00 01 00 40 00  40 00 00 00"), 3},
      {"sprite longer than the file", Movie("ff 09 ff 00 00 00 01 00 01 00 40 00 40 00"), 2},
      {"sprite that states fewer bytes than its id", Movie("ff 09 01 00 00 00 01 00 00 00"), 2},
      {"sprites nested past the depth limit", Movie(NestedSprites(40) + " 00 00"), 2},
  };
  for (const Case& c : cases) {
    SwfDocument doc;
    doc.ownsTags = true;
    EXPECT_EQ(doc.LoadFromMemory(c.file, nullptr, nullptr), c.tags) << c.name;
    EXPECT_EQ(doc.tags.back()->code, kEND) << c.name;
    ExpectCleanRoundTrip(c.file, c.name);
  }
}

TEST(Malformed, SpriteListStopsAtItsOwnEnd) {
  // The sprite's body holds a SHOWFRAME and no END; the top level goes on after it.
  SwfDocument doc;
  ASSERT_EQ(doc.LoadFromMemory(Movie("ff 09 06 00 00 00 01 00 01 00 40 00  40 00 00 00"), nullptr, nullptr), 3u);
  EXPECT_EQ(doc.TagCountOf(1), 2u);  // SHOWFRAME and the added END
  EXPECT_EQ(doc.tags[1]->code, kSHOWFRAME);
  EXPECT_EQ(doc.framesRead, 1);
}

TEST(Malformed, DeepSpritesAreKeptAsRead) {
  const std::vector<uint8_t> file = Movie(NestedSprites(40) + " 00 00");
  SwfDocument doc;
  ASSERT_EQ(doc.LoadFromMemory(file, nullptr, nullptr), 2u);
  // Saved with the same bytes: the sprites below the limit are rewritten exactly, the deeper one is kept.
  EXPECT_EQ(doc.SaveToMemory(), file);
}

TEST(Malformed, EveryTruncationOfTheSampleLoadsOrFailsCleanly) {
  for (bool compressed : {false, true}) {
    const std::vector<uint8_t> whole = BuildSampleMovie(compressed);
    for (size_t length = 0; length < whole.size(); ++length) {
      const std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
      ExpectCleanRoundTrip(cut, (compressed ? "compressed cut at " : "plain cut at ") + std::to_string(length));
    }
  }
}

TEST(Malformed, EveryByteFlipOfTheSampleLoadsOrFailsCleanly) {
  const std::vector<uint8_t> whole = BuildSampleMovie(false);
  for (size_t at = 8; at < whole.size(); ++at) {
    for (uint8_t value : {uint8_t{0x00}, uint8_t{0xFF}, uint8_t{0x3F}}) {
      std::vector<uint8_t> bent = whole;
      bent[at] = value;
      ExpectCleanRoundTrip(bent, "byte " + std::to_string(at) + " = " + std::to_string(value));
    }
  }
}

TEST(Malformed, TooManyTagsStopAtTheListCapacity) {
  std::vector<uint8_t> body = Hex("00  00 0c  01 00");  // an empty RECT
  body.reserve(body.size() + 2 * (kMaxTagsPerList + 10));
  for (size_t i = 0; i < kMaxTagsPerList + 10; ++i) {
    body.push_back(0x40);  // SHOWFRAME
    body.push_back(0x00);
  }
  SwfDocument doc;
  std::string info;
  TextLog log;
  log.AttachString(&info);
  EXPECT_EQ(doc.LoadFromMemory(MakeMovie(body), &log, nullptr), kMaxTagsPerList);
  EXPECT_EQ(doc.tags.back()->code, kEND);
  EXPECT_NE(info.find("the list reaches 175000 tags"), std::string::npos);
}

}  // namespace
}  // namespace korvan
