#include <gtest/gtest.h>

#include "app/SampleMovie.h"
#include "swf/SwfDocument.h"
#include "tests/TestSupport.h"

namespace korvan {
namespace {

using test::Hex;
using test::MakeMovie;

// Wraps the tags behind a valid movie header, so any damage lies in the tag bytes alone. No END is
// added; a case that wants one has to spell it out.
std::vector<uint8_t> Movie(const std::string& tags) {
  std::vector<uint8_t> body = Hex("78 00 05 5f 00 00 0f a0 00  00 0c  01 00");
  const std::vector<uint8_t> rest = Hex(tags);
  body.insert(body.end(), rest.begin(), rest.end());
  return MakeMovie(body);
}

// Sprites nested depth deep, each holding the next and an END.
std::string NestedSprites(int depth) {
  // The innermost content: a SHOWFRAME and an END.
  if (depth == 0) return "40 00 00 00";
  const std::string inner = NestedSprites(depth - 1);
  // Hex drops the spaces, so this is the size in bytes and not in characters. The stated length
  // adds 6 to it: sprite id 2, frame count 2 and the closing END 2. At depth 1 that is 4 + 6 = 10,
  // written 0a 00. Only the low two length bytes are filled in, which holds up to 65535; depth 40
  // needs 478.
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
  // The log text is not checked here. Passing a log makes the loader describe the damaged records
  // as well, so that code runs on the same input.
  const uint32_t count = doc.LoadFromMemory(file, &log, nullptr);
  // A loader that refused everything would pass this check, so a test that needs the file to load
  // has to assert the count itself.
  if (count == 0) return;  // a clean failure
  ASSERT_FALSE(doc.tags.empty()) << name;
  EXPECT_EQ(doc.tags.back()->code, kEND) << name;
  const std::vector<uint8_t> saved = doc.SaveToMemory();
  SwfDocument again;
  // A fatal assertion leaves only this helper, so the caller's loop still goes on to its next
  // input.
  ASSERT_EQ(again.LoadFromMemory(saved, nullptr, nullptr), count) << name;
  EXPECT_TRUE(SameTagList(doc.tags, again.tags)) << name;
  // Compared with the first save and not with the input, because a load may add an END that the
  // input lacks. From the first save on, the bytes must no longer change.
  EXPECT_EQ(again.SaveToMemory(), saved) << name;
}

TEST(Malformed, Table) {
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    // Top-level records only, counting the END that the loader adds when the data has none: a
    // movie with no tags gives 1.
    uint32_t tags;
  };
  // A tag whose header is complete but whose length runs past the file still counts as a record,
  // while a header that is itself cut off does not. So the oversized DEFINESHAPE gives 2 with END,
  // and a SHOWFRAME followed by one stray byte also gives 2.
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
  // The sprite states 6 bytes: id, frame count and one SHOWFRAME. A reader that went looking for
  // an END beyond them would swallow the top level's SHOWFRAME, and the count would drop from 3 to
  // 2.
  ASSERT_EQ(doc.LoadFromMemory(Movie("ff 09 06 00 00 00 01 00 01 00 40 00  40 00 00 00"), nullptr, nullptr), 3u);
  EXPECT_EQ(doc.TagCountOf(1), 2u);  // SHOWFRAME and the added END
  EXPECT_EQ(doc.tags[1]->code, kSHOWFRAME);
  // Two SHOWFRAMEs were read, but the one inside the sprite does not count as a frame of the
  // movie.
  EXPECT_EQ(doc.framesRead, 1);
}

TEST(Malformed, DeepSpritesAreKeptAsRead) {
  const std::vector<uint8_t> file = Movie(NestedSprites(40) + " 00 00");
  SwfDocument doc;
  // The outermost sprite and END; the other 39 sprites are inside the first record.
  ASSERT_EQ(doc.LoadFromMemory(file, nullptr, nullptr), 2u);
  // Saved with the same bytes: the sprites below the limit are rewritten exactly, the deeper one is kept.
  EXPECT_EQ(doc.SaveToMemory(), file);
}

TEST(Malformed, TheFamiliesMoviesReadWhole) {
  for (const std::vector<uint8_t>& movie : {test::FamiliesMovie(), test::ModernMovie()}) {
    SwfDocument doc;
    ASSERT_NE(doc.LoadFromMemory(movie, nullptr, nullptr), 0u);
    for (const TagPtr& tag : doc.tags) EXPECT_FALSE(tag->malformed) << TagName(tag->code);
    // Stricter than the round trip helper, as the save must equal the input itself. It also shows
    // that the movies bent in the flip test are sound before a byte is changed.
    EXPECT_EQ(doc.SaveToMemory(), movie);
  }
}

TEST(Malformed, EveryTruncationOfTheSampleLoadsOrFailsCleanly) {
  // The sample plain, zlib- and LZMA-compressed, and the two families movies.
  std::vector<uint8_t> lzma = BuildSampleMovie(false);
  // The sample already has an 8-byte file header. It is taken off so that MakeMovie can compress
  // the bare body and put a new header in front.
  lzma = test::MakeMovie(std::vector<uint8_t>(lzma.begin() + 8, lzma.end()), 'Z');
  const std::vector<uint8_t> movies[] = {BuildSampleMovie(false), BuildSampleMovie(true), lzma,
                                         test::FamiliesMovie(), test::ModernMovie()};
  for (const std::vector<uint8_t>& whole : movies) {
    // Lengths 0 to 7 cut into the file header, and the whole file is left out. Each length loads a
    // fresh prefix, so the time grows with the square of the movie's size.
    for (size_t length = 0; length < whole.size(); ++length) {
      const std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
      // The signature letter comes from the whole movie because the first cut is empty and has no
      // byte 0.
      ExpectCleanRoundTrip(cut, std::string(1, static_cast<char>(whole[0])) + "WS cut at " + std::to_string(length));
    }
  }
}

TEST(Malformed, EveryByteFlipOfTheSampleLoadsOrFailsCleanly) {
  for (const std::vector<uint8_t>& whole : {BuildSampleMovie(false), test::FamiliesMovie(), test::ModernMovie()}) {
  // Starts behind the file header, so the signature, version and stated length stay valid and each
  // change reaches the body.
  for (size_t at = 8; at < whole.size(); ++at) {
    // 0x3F sets all six length bits when it lands on the low byte of a tag header, which announces
    // a four-byte length and turns the bytes after it into a size.
    for (uint8_t value : {uint8_t{0x00}, uint8_t{0xFF}, uint8_t{0x3F}}) {
      // Copied anew each time, so exactly one position differs from the intact movie at most.
      std::vector<uint8_t> bent = whole;
      bent[at] = value;
      ExpectCleanRoundTrip(bent, "byte " + std::to_string(at) + " = " + std::to_string(value));
    }
  }
  }
}

// Damaged bodies of every family: each is kept (marked when its codec could not read it whole), the walk
// resumes at the next tag, a SHOWFRAME placed after it, and a saved copy reads back the same.
TEST(Malformed, DamagedBodiesOfEveryFamily) {
  struct Case {
    const char* name;
    uint16_t code;
    const char* body;
  };
  // Many bodies state a count or size far beyond their few bytes. The DEFINEFONT body has the
  // first offset 0xFFFE, and as offsets take two bytes each, that claims 0xFFFE / 2 = 32767
  // glyphs. The SYMBOLCLASS body states 5 symbols and holds one.
  const Case cases[] = {
      {"shape records cut short", kDEFINESHAPE, "01 00 00  00 00 11  c3 38"},
      {"fill style count past the body", kDEFINESHAPE3, "01 00 00  ff ff ff 00 11 22"},
      {"line style count past the body", kDEFINESHAPE2, "01 00 00  00 ff 10 27 28 00"},
      {"gradient past the body", kDEFINESHAPE, "01 00 00  01 10 00 0f 00"},
      {"font whose first offset claims 32767 glyphs", kDEFINEFONT, "01 00 fe ff 10 00"},
      {"font2 with 65535 glyphs in a few bytes", kDEFINEFONT2, "01 00 00 00 00 ff ff 00 00"},
      {"font2 with a name past the body", kDEFINEFONT2, "01 00 00 00 ff 61 62"},
      {"font info for no font", kDEFINEFONTINFO, "09 00 03 61"},
      {"action list without its zero byte", kDOACTION, "96 03 00 00 61 00 07"},
      {"action operands past the body", kDOACTION, "96 ff 7f 00"},
      {"init action without a sprite id", kDOINITACTION, "07"},
      {"button records without an end", kDEFINEBUTTON, "05 00 0f 02 00 01 00 00"},
      {"button2 conditions cut short", kDEFINEBUTTON2, "01 00 00 0a 00 01 02 00 01 00 00 28 00 06 00 01"},
      {"button sound without its infos", kDEFINEBUTTONSOUND, "05 00 01 00"},
      {"clip actions cut short", kPLACEOBJECT2, "82 01 00 02 00 00 00 01 00 00 00 01 00 00 00 02"},
      {"text records cut short", kDEFINETEXT, "01 00 00 00 07 09 8e 02 00 ff"},
      {"text glyph count past the body", kDEFINETEXT2, "01 00 00 00 10 10 80 ff 01 02"},
      {"edit text whose flags promise more", kDEFINEEDITTEXT, "01 00 00 ff ff"},
      {"morph styles past the body", kDEFINEMORPHSHAPE, "01 00 00 00 00 00 00 00 ff ff 00 00"},
      {"jpeg3 length past the body", kDEFINEBITJPEG3, "01 00 ff ff ff 7f 01 02"},
      {"jpeg with no id", kDEFINEBITS, "01"},
      {"lossless header cut short", kDEFINEBITSLOSSLESS, "01 00 05 04"},
      {"sound shorter than its fixed fields", kDEFINESOUND, "01 00 2e 10"},
      {"sound envelope past the body", kSTARTSOUND, "01 00 08 ff 00 00"},
      {"video frame shorter than its fields", kVIDEOFRAME, "01"},
      {"export names without NULs", kEXPORTASSETS, "05 00 01 00 61 62"},
      {"place object without a matrix", kPLACEOBJECT, "01 00"},
      {"file attributes cut short", kFILEATTRIBUTES, "08 00"},
      {"metadata without its NUL", kMETADATA, "3c 72"},
      {"debugger password without its NUL", kENABLEDEBUGGER2, "00 00 24 31"},
      {"script limits cut short", kSCRIPTLIMITS, "e8"},
      {"tab index cut short", kSETTABINDEX, "05 00 02"},
      {"import count past the body", kIMPORTASSETS, "61 00 05 00 01 00 62 00"},
      {"import2 without its reserved bytes", kIMPORTASSETS2, "61 00 01"},
      {"product info cut short", kPRODUCTINFO, "03 00 00 00 06"},
      {"abc name without its NUL", kDOABC2, "01 00 00 00 66 72"},
      {"symbol count past the body", kSYMBOLCLASS, "05 00 01 00 41 00"},
      {"binary data without its reserved word", kDEFINEBINARYDATA, "05 00 00"},
      {"placement with an unknown filter", kPLACEOBJECT3, "01 01 03 00 01 09 00 00"},
      {"filter list past the body", kPLACEOBJECT3, "01 01 03 00 02 00 00 00 00 80"},
      {"convolution matrix past the body", kPLACEOBJECT3, "01 01 03 00 01 05 ff ff 00 00 80 3f"},
      {"class name without its NUL", kPLACEOBJECT3, "00 08 01 00 4d 63"},
      {"scaling grid cut short", kDEFINESCALINGGRID, "07 00 50 28"},
      {"scene count past the body", kDEFINESCENEANDFRAMELABELDATA, "ff ff ff ff 0f 00 41 00"},
      {"shape4 edge bounds cut short", kDEFINESHAPE4, "01 00 40 03 20 03 20 40"},
      {"line style fill past the body", kDEFINESHAPE4, "01 00 00 00 00 00 01 14 00 08 00 10"},
      {"focal gradient without its focal point", kDEFINESHAPE4, "01 00 00 00 00 01 13 00 41 00 ff 00 00 ff"},
      {"morph2 line styles past the body", kDEFINEMORPHSHAPE2, "02 00 00 00 00 00 00 00 00 00 00 00 ff ff 00"},
      {"font3 with 65535 glyphs in a few bytes", kDEFINEFONT3, "01 00 04 00 00 ff ff 00 00"},
      {"font4 name without its NUL", kDEFINEFONT4, "04 00 05 46 34"},
      {"align zone cut short", kDEFINEFONTALIGNZONES, "03 00 40 02 00 00 00 3c"},
      {"font name copyright without its NUL", kDEFINEFONTNAME, "03 00 41 00 28 63"},
      {"text settings cut short", kCSMTEXTSETTINGS, "08 00 48 00 00"},
      {"sound class without its NUL", kSTARTSOUND2, "53 6e 64"},
      {"jpeg4 length past the body", kDEFINEBITSJPEG4, "09 00 ff ff ff 7f 00 01 ff d8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // TagBytes supplies a header for the bytes actually given, so the damage is confined to the
    // body and the start of the next tag is still known.
    const auto file = test::MovieOf({test::TagBytes(c.code, Hex(c.body)), Hex("40 00")});
    SwfDocument doc;
    // The damaged tag, SHOWFRAME and END. Being fatal in the test body, a wrong count here ends
    // the whole loop, and the later cases do not run.
    ASSERT_EQ(doc.LoadFromMemory(file, nullptr, nullptr), 3u);
    EXPECT_EQ(doc.tags[0]->code, c.code);
    EXPECT_TRUE(doc.tags[0]->malformed);        // kept as read
    EXPECT_EQ(doc.tags[1]->code, kSHOWFRAME);  // the walk went on at the next tag
    ExpectCleanRoundTrip(file, c.name);
  }
}

// The tags of a list past its capacity are kept as they are in one record, and a save gives back every byte:
// in a list of 175,001 tags (OverlongTags and an END), the 175,000th, which the writer would shorten. The
// sprite's list holds tags of an unlisted code, 200, before it: the kept SHOWFRAME is its one frame, which
// its header states.
TEST(Malformed, TagsPastTheListCapacityAreKeptAsTheyAre) {
  const std::vector<uint8_t> tags = test::OverlongTags();
  std::vector<uint8_t> spriteBody = Hex("01 00  01 00");  // sprite 1, one frame
  const std::vector<uint8_t> spriteTags = test::OverlongTags(200);
  spriteBody.insert(spriteBody.end(), spriteTags.begin(), spriteTags.end());
  spriteBody.insert(spriteBody.end(), {0x00, 0x00});
  // The kept tag's offset in the file: the file header (8), the movie's RECT, rate and count (5), in the
  // sprite the DEFINESPRITE header (6), id and frame count (4), then the 174,999 SHOWFRAMEs.
  const size_t before = 8 + 5 + 2 * (kMaxTagsPerList - 1);
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    uint16_t spriteId;
    size_t keptOffset;
    const char* note;
  };
  const Case cases[] = {
      {"the movie's list", test::MovieOf({tags}), 0, before,
       "The movie's tag list is too long to parse: its tags from the 175000th on, 1 of them, are kept as "
       "they are, unparsed, and saved back unchanged."},
      {"a sprite's list", test::MovieOf({test::TagBytes(kDEFINESPRITE, spriteBody), Hex("40 00")}), 1,
       before + 6 + 4,
       "A sprite's tag list is too long to parse: its tags from the 175000th on, 1 of them, are kept as they "
       "are, unparsed, and saved back unchanged."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SwfDocument doc;
    std::string info;
    TextLog log;
    log.AttachString(&info);
    ASSERT_NE(doc.LoadFromMemory(c.file, &log, nullptr), 0u);
    log.Close();
    const TagList* list = doc.TagListOf(c.spriteId);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->size(), kMaxTagsPerList + 1);
    const auto* unparsed = dynamic_cast<const UnparsedTagsTag*>((*list)[kMaxTagsPerList - 1].get());
    ASSERT_NE(unparsed, nullptr);
    EXPECT_EQ(unparsed->tagCount, 1u);
    EXPECT_EQ(unparsed->tags, Hex("7f 00 00 00 00 00"));
    EXPECT_EQ(list->back()->code, kEND);
    EXPECT_EQ(doc.SaveToMemory(), c.file);
    EXPECT_EQ(doc.loadNotes, std::vector<std::string>{c.note});
    // The log names the kept tag where it stands, between the notes that open and close what is kept.
    char line[64];
    std::snprintf(line, sizeof line, "\r\n%s%08zX: SHOWFRAME\r\n", c.spriteId != 0 ? "\t" : "", c.keptOffset);
    const size_t opened =
        info.find("[the list passes 175000 tags: its tags from here up to its END are kept");
    const size_t named = info.find(line);
    const size_t closed = info.find("[tags kept as they are: 1]");
    EXPECT_LT(opened, named);
    EXPECT_LT(named, closed);
    EXPECT_NE(closed, std::string::npos);
  }
}

}  // namespace
}  // namespace korvan
