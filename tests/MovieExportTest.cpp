// Standalone movies: the tags each exporter lists, in order, from a hand-made movie; the dependency rule
// over every kind of user; and the SSWF script of a movie's shapes.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "core/TextLog.h"
#include "export/ExportDispatch.h"
#include "export/MovieExport.h"
#include "export/SswfExport.h"
#include "swf/BitmapTags.h"
#include "swf/ButtonTags.h"
#include "swf/ControlTags.h"
#include "swf/DisplayListTags.h"
#include "swf/SwfDocument.h"
#include "swf/vector/FontTags.h"
#include "swf/vector/MorphShapeTags.h"
#include "swf/vector/ShapeTags.h"
#include "swf/vector/TextTags.h"
#include "tests/TestSupport.h"

namespace korvan {
namespace {

using test::Hex;
using test::TagBytes;
using Lines = std::vector<std::string>;

// A movie using every kind of standalone export. Ids: shape 1, font 3, text 4, bitmap 5, edit text 6,
// button 7, sound 8, sprite 9, morph 10, video 11.
std::vector<uint8_t> FixtureMovie(uint8_t version) {
  // The same placement bytes serve twice, inside sprite 9 and in the movie's second frame, so
  // shape 1 is reached from two timelines. The expected lists still hold its definition and its
  // bitmap once.
  const std::vector<uint8_t> placeShape = TagBytes(26, Hex("02 01 00 01 00"));  // hasCharacter, depth 1, id 1
  // These four bytes are the head of the sprite's body. The loop below appends whole tags with
  // their own headers, so the body becomes a nested tag stream that its own END closes. Two
  // SHOWFRAME tags go in, matching the count of 2 written here.
  std::vector<uint8_t> sprite = Hex("09 00  02 00");                             // id 9, 2 frames
  for (const std::vector<uint8_t>& tag : {
           placeShape,
           TagBytes(26, Hex("02 02 00 09 00")),  // the sprite places itself at depth 2
           TagBytes(26, Hex("02 03 00 06 00")),  // the edit text at depth 3
           TagBytes(26, Hex("02 04 00 07 00")),  // the button at depth 4
           TagBytes(26, Hex("02 05 00 0b 00")),  // the video at depth 5
           TagBytes(61, Hex("0b 00 00 00 aa")),  // stream 11, frame 0
           TagBytes(1, {}),
           TagBytes(61, Hex("0b 00 01 00 bb")),  // stream 11, frame 1
           TagBytes(1, {}),
           TagBytes(0, {}),
       }) {
    sprite.insert(sprite.end(), tag.begin(), tag.end());
  }
  // Order matters here, since each exporter's expected list follows it. The movie has two frames
  // of its own: the first places sprite 9 and starts sound 8, the second places shape 1. The
  // bit-packed bytes are written by hand, so changing one coordinate shifts the bits after it; the
  // notes inside the hex strings say what each run decodes to.
  return test::MovieOf(
      {
          TagBytes(9, Hex("ff 00 80")),
          TagBytes(8, Hex("ff d8 ff d9")),
          TagBytes(21, Hex("05 00 ff d8 ff d9")),
          TagBytes(2, Hex("01 00"
                          "50 00 c8 00 06 40  # RECT nBits 10: x 0..400, y 0..200\n"
                          "02  41 05 00 00  41 05 00 00  # two clipped bitmap fills of bitmap 5, empty matrices\n"
                          "00  20  # no line styles; 2 fill bits, 0 line bits\n"
                          "14 ca 28 ed 64 32 00  # 000101 move (6 bits) 20,20, fill1 = 1; general line 8 bits "
                          "100,50; end\n")),
          TagBytes(10, Hex("03 00  02 00  10 00  # font 3: one glyph at offset 2, an empty SHAPE")),
          TagBytes(13, Hex("03 00  01 41  00  41  # font info of font 3: name \"A\", narrow codes, code 'A'")),
          TagBytes(11, Hex("04 00  00  00  08 08  # text 4: empty bounds, identity matrix, 8-bit glyphs and "
                           "advances\n"
                           "88 03 00 14 00  01 00 10  00  # record: font 3, height 20, glyph 0 advance 16; end")),
          TagBytes(37, Hex("06 00  00  01 00  03 00 14 00  00  # edit text 6: HasFont, font 3, height 20, no "
                           "variable")),
          TagBytes(14, Hex("08 00  00  01 00 00 00  00  # sound 8: raw, one sample")),
          TagBytes(7, Hex("07 00  01 01 00 01 00 00  04 01 00 02 00 00  00  00  # button 7: up and down both "
                          "shape 1")),
          TagBytes(17, Hex("07 00  08 00 00  00 00  00 00  00 00  # button 7 sound: sound 8 at over-up to idle")),
          TagBytes(46, Hex("0a 00"
                           "50 00 64 00 06 40  # start bounds x 0..200, y 0..200\n"
                           "50 c8 c8 73 83 20  # end bounds x 100..400, y -100..100\n"
                           "09 00 00 00  # the end edges 9 bytes on\n"
                           "01  41 05 00 00 00  00  # one bitmap fill of bitmap 5; no line styles\n"
                           "10 00  00 00  # start and end edges: no records")),
          TagBytes(60, Hex("0b 00  02 00  40 00 30 00  00  02  # video 11: 2 frames of 64 x 48, codec 2")),
          TagBytes(39, sprite),
          TagBytes(61, Hex("0b 00 01 00 cc")),  // frame 1 again, and a frame 2 the stream does not declare
          TagBytes(61, Hex("0b 00 02 00 dd")),
          TagBytes(26, Hex("02 01 00 09 00")),  // the sprite at depth 1
          TagBytes(15, Hex("08 00 00")),        // start sound 8
          TagBytes(1, {}),
          placeShape,
          TagBytes(1, {}),
      },
      version);
}

// Loads a movie and keeps its document for the length of a test. ownsTags is set before loading so
// that the document owns the tags it reads. A return of 0 from LoadFromMemory counts as a failed
// load and is recorded here, but the constructor still finishes.
struct Loaded {
  SwfDocument doc;
  explicit Loaded(const std::vector<uint8_t>& file) {
    doc.ownsTags = true;
    EXPECT_GT(doc.LoadFromMemory(file, nullptr, nullptr), 0u);
  }
};

// A tag as the expectations name it: its name, the id it defines, and a placement's fields.
std::string Describe(const Tag& tag) {
  // Tags for which CharacterIdOf gives 0 show their name alone, which is why the expectations have
  // a bare DEFINEFONTINFO or DEFINEBUTTONSOUND although those tags refer to an id.
  std::string text = TagName(tag.code);
  if (const uint16_t id = CharacterIdOf(tag)) text += " " + std::to_string(id);
  if (const auto* place = dynamic_cast<const PlaceObject2Tag*>(&tag)) {
    char fields[96];
    // The flags are rebuilt from the parsed fields, each turned into its bit whatever nonzero
    // value the field holds. For example 46 is clip depth 0x40 + matrix 0x04 + character 0x02, and
    // 51 is clip depth 0x40 + ratio 0x10 + move 0x01, a change to what already stands at that
    // depth.
    const unsigned flags = (place->hasClipDepth ? 0x40u : 0u) | (place->hasRatio ? 0x10u : 0u) |
                           (place->hasMatrix ? 0x04u : 0u) | (place->hasCharacter ? 0x02u : 0u) |
                           (place->move ? 0x01u : 0u);
    std::snprintf(fields, sizeof fields, " %02x d%u c%u (%d,%d) r%u", flags, unsigned{place->depth},
                  unsigned{place->characterId}, place->matrix.translateX, place->matrix.translateY,
                  unsigned{place->ratio});
    text += fields;
  }
  return text;
}

// Only the top-level list is walked. What a sprite holds shows up in the result only when an
// exporter has laid the sprite's own tags out as the movie's timeline.
Lines Sequence(const SwfDocument& doc) {
  Lines lines;
  for (const TagPtr& tag : doc.tags) lines.push_back(Describe(*tag));
  return lines;
}

// The numbers are printed raw: the rectangle in twips, 20 to a pixel, and the rate in 8.8 fixed
// point, so 3072 means 3072 / 256 = 12 frames a second.
std::string Header(const SwfDocument& doc) {
  const Rect& r = doc.frameRect;
  return "v" + std::to_string(doc.version) + " [" + std::to_string(r.xMin) + "," + std::to_string(r.xMax) + "]x[" +
         std::to_string(r.yMin) + "," + std::to_string(r.yMax) + "] rate " + std::to_string(doc.frameRate) +
         " frames " + std::to_string(doc.frameCount);
}

// The movie as saved reads back with the same tags and header.
void ExpectReloads(const StandaloneMovie& movie) {
  // A full round trip through bytes. Comparing framesRead with the declared frameCount also
  // catches a header whose count differs from the number of frames the tags really make.
  Loaded back(movie.doc.SaveToMemory());
  EXPECT_EQ(Sequence(back.doc), Sequence(movie.doc));
  EXPECT_EQ(Header(back.doc), Header(movie.doc));
  EXPECT_EQ(back.doc.framesRead, movie.doc.frameCount);
}

// Finds the character in the document's dictionary and runs the exporter for its tag. An id
// without a tag records a failure and yields nullptr instead of a crash on the dereference.
std::unique_ptr<StandaloneMovie> MovieOfId(const SwfDocument& doc, uint16_t id) {
  const Tag* tag = doc.dictionary[id];
  EXPECT_NE(tag, nullptr);
  return tag != nullptr ? AssembleCharacterMovie(doc, *tag) : nullptr;
}

// One row of the exporter table. id and frame together pick the exporter: id 0 takes the movie's
// frame, an id with a nonzero frame takes that frame of a sprite, and an id with frame 0 takes the
// character's own movie.
struct ExporterCase {
  const char* name;
  uint16_t id;  // 0: the movie's frame 2; a sprite id with frame: that frame of it
  unsigned frame;
  std::string header;
  Lines tags;
};

TEST(MovieExport, EachExporterListsItsTagsInOrder) {
  Loaded in(FixtureMovie(6));
  // The stage is set by hand to 550 by 400 pixels. Text, button and sprite movies get a stage of
  // that size centred on the origin, -5500..5500 by -4000..4000, and the frame movie keeps it as
  // it is. The shape and the video are sized from their own bounds plus 50 twips on each side: 400
  // + 100 = 500 for the shape, 64 * 20 + 100 = 1380 for the video.
  in.doc.frameRect = Rect{0, 0, 11000, 0, 8000};
  // Only the tag's name is compared, not the colour it holds. The frame movie lists it twice, once
  // from the exporter and once from the movie itself. JPEGTABLES is expected for the text too,
  // which carries no bitmap, but not for the font or the video.
  const std::string grey = "SETBACKGROUNDCOLOR";
  // Placements: flags byte, depth, character, translation, ratio.
  const ExporterCase cases[] = {
      {"shape: bitmap 5 once, after the tables",
       1,
       0,
       "v6 [0,500]x[0,300] rate 3072 frames 1",
       {grey, "JPEGTABLES", "DEFINEBITJPEG2 5", "DEFINESHAPE 1", "PLACEOBJECT2 46 d1 c1 (50,50) r0", "SHOWFRAME",
        "END"}},
      {"text: its font and the font's info",
       4,
       0,
       "v6 [-5500,5500]x[-4000,4000] rate 3072 frames 1",
       {grey, "JPEGTABLES", "DEFINEFONT 3", "DEFINEFONTINFO", "DEFINETEXT 4", "PLACEOBJECT2 06 d1 c4 (0,0) r0",
        "SHOWFRAME", "END"}},
      {"button: one shape for two states, then its sound",
       7,
       0,
       "v6 [-5500,5500]x[-4000,4000] rate 3072 frames 1",
       {grey, "JPEGTABLES", "DEFINEBITJPEG2 5", "DEFINESHAPE 1", "DEFINESOUND 8", "DEFINEBUTTON 7", "DEFINEBUTTONSOUND",
        "PLACEOBJECT2 46 d1 c7 (0,0) r0", "SHOWFRAME", "END"}},
      {"font 3: the text takes id 4, the stage fits one glyph",
       3,
       0,
       "v6 [0,2000]x[-200,200] rate 3072 frames 1",
       {grey, "DEFINEFONT 3", "DEFINEFONTINFO", "EXPORTASSETS", "DEFINETEXT 4", "PLACEOBJECT2 42 d1 c4 (0,0) r0",
        "SHOWFRAME", "END"}},
      {"video: frames from the sprite, as many as declared, ratio = frame number",
       11,
       0,
       "v6 [0,1380]x[0,1060] rate 3072 frames 2",
       {grey, "DEFINEVIDEOSTREAM 11", "PLACEOBJECT2 56 d1 c11 (50,50) r0", "VIDEOFRAME", "SHOWFRAME",
        "PLACEOBJECT2 51 d1 c0 (0,0) r1", "VIDEOFRAME", "SHOWFRAME", "END"}},
      {"sprite: every dependency once, itself never, its own list as the timeline",
       9,
       0,
       "v6 [-5500,5500]x[-4000,4000] rate 3072 frames 2",
       {grey, "JPEGTABLES", "DEFINEBITJPEG2 5", "DEFINESHAPE 1", "DEFINEFONT 3", "DEFINEFONTINFO", "DEFINEEDITTEXT 6",
        "DEFINESOUND 8", "DEFINEBUTTON 7", "DEFINEBUTTONSOUND", "DEFINEVIDEOSTREAM 11",
        "PLACEOBJECT2 02 d1 c1 (0,0) r0", "PLACEOBJECT2 02 d2 c9 (0,0) r0", "PLACEOBJECT2 02 d3 c6 (0,0) r0",
        "PLACEOBJECT2 02 d4 c7 (0,0) r0", "PLACEOBJECT2 02 d5 c11 (0,0) r0", "VIDEOFRAME", "SHOWFRAME", "VIDEOFRAME",
        "SHOWFRAME", "END"}},
      {"sprite frame 1: its tags up to the first frame, one SHOWFRAME",
       9,
       1,
       "v6 [-5500,5500]x[-4000,4000] rate 3072 frames 1",
       {grey, "JPEGTABLES", "DEFINEBITJPEG2 5", "DEFINESHAPE 1", "DEFINEFONT 3", "DEFINEFONTINFO", "DEFINEEDITTEXT 6",
        "DEFINESOUND 8", "DEFINEBUTTON 7", "DEFINEBUTTONSOUND", "DEFINEVIDEOSTREAM 11",
        "PLACEOBJECT2 02 d1 c1 (0,0) r0", "PLACEOBJECT2 02 d2 c9 (0,0) r0", "PLACEOBJECT2 02 d3 c6 (0,0) r0",
        "PLACEOBJECT2 02 d4 c7 (0,0) r0", "PLACEOBJECT2 02 d5 c11 (0,0) r0", "VIDEOFRAME", "SHOWFRAME", "END"}},
      {"movie frame 2: frames 1 and 2 as one, sounds left out, one frame declared",
       0,
       2,
       "v6 [0,11000]x[0,8000] rate 3072 frames 1",
       {grey, grey, "JPEGTABLES", "DEFINEBITJPEG2 5", "DEFINESHAPE 1", "DEFINEFONT 3", "DEFINEFONTINFO", "DEFINETEXT 4",
        "DEFINEEDITTEXT 6", "DEFINEBUTTON 7", "DEFINEBUTTONSOUND", "DEFINEMORPHSHAPE 10", "DEFINEVIDEOSTREAM 11",
        "DEFINESPRITE 9", "VIDEOFRAME", "VIDEOFRAME", "PLACEOBJECT2 02 d1 c9 (0,0) r0",
        "PLACEOBJECT2 02 d1 c1 (0,0) r0", "SHOWFRAME", "END"}},
  };
  for (const ExporterCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<StandaloneMovie> movie;
    if (c.id == 0) {
      movie = AssembleFrameMovie(in.doc, c.frame);
    } else if (c.frame != 0) {
      // The cast result is dereferenced at once, so a row with a nonzero frame must name an id
      // that is a sprite in the fixture.
      movie = AssembleSpriteFrameMovie(in.doc, *dynamic_cast<const DefineSpriteTag*>(in.doc.dictionary[c.id]), c.frame);
    } else {
      movie = MovieOfId(in.doc, c.id);
    }
    // ASSERT rather than EXPECT, because the lines below dereference the movie. It ends the whole
    // test, so later rows are not run after a null result.
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(Header(movie->doc), c.header);
    EXPECT_EQ(Sequence(movie->doc), c.tags);
    // An SWF signature that starts with F marks an uncompressed file; compressed ones start with C
    // or Z.
    EXPECT_EQ(movie->doc.signature[0], 'F');
    ExpectReloads(*movie);
  }
}

// The union of the two bounds is x 0..400 and y -100..200. With 50 twips on each side the stage is
// 500 by 400, and the placement at (50,150) moves the lowest y, -100, to 50.
TEST(MovieExport, MorphRunsFromStartToEndShapeInOneHundredFrames) {
  Loaded in(FixtureMovie(6));
  const std::unique_ptr<StandaloneMovie> movie = MovieOfId(in.doc, 10);
  ASSERT_NE(movie, nullptr);
  // Union of x 0..200 / 100..400 and y 0..200 / -100..100, 50 twips around; twice the rate (12 fps).
  EXPECT_EQ(Header(movie->doc), "v6 [0,500]x[0,400] rate 6144 frames 100");
  const Lines tags = Sequence(movie->doc);
  // Five tags stand outside the frames: background, tables, bitmap, morph shape and END. Each of
  // the 100 frames adds a placement and a SHOWFRAME.
  ASSERT_EQ(tags.size(), 5u + 200u);
  EXPECT_EQ(Lines(tags.begin(), tags.begin() + 6),
            (Lines{"SETBACKGROUNDCOLOR", "JPEGTABLES", "DEFINEBITJPEG2 5", "DEFINEMORPHSHAPE 10",
                   "PLACEOBJECT2 56 d1 c10 (50,150) r0", "SHOWFRAME"}));
  // The ratio runs from 0 in the first frame to 65535 in the last, so 100 frames make 99 steps.
  // The first step is 65535 / 99 = 661.97, expected as 662 and not cut down to 661.
  EXPECT_EQ(tags[6], "PLACEOBJECT2 51 d1 c0 (0,0) r662");
  // The last three tags are placement, SHOWFRAME and END, so this is the placement of frame 100.
  EXPECT_EQ(tags[tags.size() - 3], "PLACEOBJECT2 51 d1 c0 (0,0) r65535");
  EXPECT_EQ(tags.back(), "END");
  ExpectReloads(*movie);
}

TEST(MovieExport, VersionIsKeptAboveSixAndRaisedToSixBelow) {
  for (const auto& [version, expected] : {std::pair{4, 6}, std::pair{6, 6}, std::pair{7, 7}, std::pair{10, 10}}) {
    Loaded in(FixtureMovie(static_cast<uint8_t>(version)));
    // One id for each kind of character that becomes a movie of its own. Bitmap 5 and sound 8 are
    // missing because they are exported in their own formats.
    for (int id : {1, 3, 4, 7, 9, 10, 11}) {
      EXPECT_EQ(MovieOfId(in.doc, static_cast<uint16_t>(id))->doc.version, expected) << "version " << version << ", id " << id;
    }
    // A frame movie is not raised to version 6: it keeps the source's version, so 4 stays 4 here
    // while the character movies above give 6.
    EXPECT_EQ(AssembleFrameMovie(in.doc, 1)->doc.version, version);
  }
}

TEST(MovieExport, AFullExportLeavesTheLoadedMovieAsItWasAndEveryFileReloads) {
  const std::vector<uint8_t> file = FixtureMovie(6);
  Loaded in(file);
  // A second load of the same bytes that no exporter touches. It is the reference for the tag list
  // and header once the exports have run on the first document.
  Loaded twin(file);
  test::TempDir dir;
  // The output folder and file names come from this path: the stem gives the folder fixture and
  // the prefix of each file name, all inside the temporary directory.
  in.doc.path = dir / "fixture.swf";
  const std::vector<uint8_t> before = in.doc.SaveToMemory();
  ExportReport report;
  ExportAllOfKind(in.doc, kAllKinds, &report);
  ExportAllOfKind(in.doc, kFrameKind, &report);
  // Sprite 9, frame 2. It writes to the same name as the movie's frame 2, yet the report lists the
  // path again, so the count below is 7 characters + 2 movie frames + 1 sprite frame = 10.
  ExportFrame(in.doc, 9, 2, &report);
  EXPECT_EQ(report.failures, std::vector<std::string>{});
  // Shape, font, text, button, sprite, morph, video; frames 1 and 2 (the sprite's frame 2 overwrites the
  // movie's); and the bitmap and the sound in their own formats.
  size_t movies = 0;
  for (const auto& path : report.written) {
    if (path.extension() != ".swf") continue;
    ++movies;
    Loaded back(test::ReadFile(path));
    EXPECT_GT(back.doc.framesRead, 0u) << path;
  }
  EXPECT_EQ(movies, 10u);
  EXPECT_TRUE(std::filesystem::exists(dir / "fixture" / "shape" / "fixture_shape_00001.swf"));
  EXPECT_TRUE(std::filesystem::exists(dir / "fixture" / "frame" / "fixture_frame_00002.swf"));
  // The save is compared with the movie's own save from before the exports, not with the input
  // file, so a difference that saving alone makes does not count as a change.
  EXPECT_EQ(in.doc.SaveToMemory(), before);
  EXPECT_TRUE(SameTagList(in.doc.tags, twin.doc.tags));
  EXPECT_EQ(Header(in.doc), Header(twin.doc));
}

TEST(MovieExport, EveryByteFlipOfTheFixtureAssemblesSavesAndReloads) {
  const std::vector<uint8_t> whole = FixtureMovie(6);
  size_t movies = 0;
  // Starts after the 8 bytes of signature, version and file length, so the damage falls on the
  // rest of the header and on the tags. Each position is overwritten twice, with 0xFF and with
  // 0x3F, from a fresh copy each time, so one byte at most differs from the fixture.
  for (size_t at = 8; at < whole.size(); ++at) {
    for (uint8_t value : {uint8_t{0xFF}, uint8_t{0x3F}}) {
      std::vector<uint8_t> bent = whole;
      bent[at] = value;
      SwfDocument doc;
      doc.ownsTags = true;
      // A damaged movie may be refused, and then there is nothing to export. One that loads must
      // go through the exporters below, whatever its tags now hold.
      if (doc.LoadFromMemory(bent, nullptr, nullptr) == 0) continue;
      std::vector<std::unique_ptr<StandaloneMovie>> made;
      for (const TagPtr& tag : doc.tags) {
        // The exporter may return nullptr for a damaged character. Such entries are skipped below,
        // but a movie that is returned has to save and load again.
        if (KindOfCode(tag->code)) made.push_back(AssembleCharacterMovie(doc, *tag));
        if (const auto* sprite = dynamic_cast<const DefineSpriteTag*>(tag.get())) {
          made.push_back(AssembleSpriteFrameMovie(doc, *sprite, 2));
        }
      }
      made.push_back(AssembleFrameMovie(doc, 2));
      for (const auto& movie : made) {
        if (movie == nullptr) continue;
        SwfDocument back;
        back.ownsTags = true;
        EXPECT_GT(back.LoadFromMemory(movie->doc.SaveToMemory(), nullptr, nullptr), 0u) << "byte " << at;
        ++movies;
      }
    }
  }
  // Guards against an empty pass: if most damaged files were refused or gave no movie, the loop
  // would check little and still succeed.
  EXPECT_GT(movies, 1000u);
}

// Documents made in code for the dependency rule: each case lists characters and what the exported one
// must carry, in order.
struct Maker {
  // Builds a document from records instead of bytes. Characters may name ids that are added later
  // or not at all, since only the number is stored; that is how a case can make a loop.
  SwfDocument doc;
  Maker() { doc.ownsTags = true; }
  template <class Record>
  Record* Add(std::unique_ptr<Record> record) {
    // The pointer is taken before release() hands the record over to the document, and it is what
    // the caller gets back. A return of 0 from AddTag counts as a failure.
    Record* raw = record.get();
    EXPECT_GT(doc.AddTag(record.release()), 0u);
    return raw;
  }
  void Bitmap(uint16_t id) {
    auto bitmap = std::make_unique<DefineBitsTag>();
    bitmap->code = kDEFINEBITJPEG2;
    bitmap->characterId = id;
    Add(std::move(bitmap));
  }
  void Shape(uint16_t code, uint16_t id, uint16_t bitmap) {
    // DEFINESHAPE4 has a record class of its own, while the other versions share one and differ
    // only in the code set on the next line. One bitmap fill is all the dependency rule needs, so
    // bounds and edges stay at their defaults.
    auto shape = code == kDEFINESHAPE4 ? std::make_unique<DefineShape4Tag>() : std::make_unique<DefineShapeTag>();
    shape->code = code;
    shape->characterId = id;
    FillStyle fill;
    fill.FillStyleType = 0x41;
    fill.BitmapId = bitmap;
    shape->Shapes.FillStyles = StyleArray<FillStyle>(FillStyleArray{fill});
    Add(std::move(shape));
  }
  void Morph(uint16_t id, uint16_t bitmap) {
    auto morph = std::make_unique<DefineMorphShapeTag>();
    morph->characterId = id;
    MorphFillStyle fill;
    // 0x40 is the repeating bitmap fill, where Shape uses the clipped 0x41, so the cases cover
    // both types.
    fill.FillStyleType = 0x40;
    fill.BitmapId = bitmap;
    morph->MorphFillStyles.push_back(fill);
    Add(std::move(morph));
  }
  void Font(uint16_t id) {
    auto font = std::make_unique<DefineFont2Tag>();
    font->characterId = id;
    Add(std::move(font));
    auto info = std::make_unique<DefineFontNameTag>();
    // The name tag is tied to the font by FontId alone. Movies that carry the font are expected to
    // list this tag straight after it.
    info->FontId = id;
    Add(std::move(info));
  }
  void EditText(uint16_t id, uint16_t font) {
    auto edit = std::make_unique<DefineEditTextTag>();
    edit->characterId = id;
    // In an edit text the font id is present only under this flag, so without it FontId would name
    // no font to bring along.
    edit->HasFont = 1;
    edit->FontId = font;
    Add(std::move(edit));
  }
  void Button(uint16_t id, std::vector<uint16_t> parts) {
    auto button = std::make_unique<DefineButton2Tag>();
    button->characterId = id;
    for (uint16_t part : parts) {
      ButtonRecord record;
      // A button's record list ends at a zero flags byte, so each record needs at least one state
      // set to survive saving and reloading.
      record.stateUp = 1;
      record.characterId = part;
      button->buttonRecords.push_back(record);
    }
    Add(std::move(button));
  }
  void Sprite(uint16_t id, std::vector<uint16_t> placed) {
    auto sprite = std::make_unique<DefineSpriteTag>();
    sprite->characterId = id;
    uint16_t depth = 0;
    for (uint16_t part : placed) {
      auto place = std::make_unique<PlaceObject3Tag>();
      place->hasCharacter = 0x02;
      // Each placement gets its own depth, counted from 1: placing {2, 1, 2} uses depths 1, 2 and
      // 3, so none displaces another.
      place->depth = ++depth;
      place->characterId = part;
      sprite->spriteTags.push_back(OwnedTag(std::move(place)));
    }
    // One SHOWFRAME and the closing END match the frameCount of 1 below. When this sprite is
    // exported, its list becomes the movie's timeline and the reload check compares the frames
    // read with the declared count.
    sprite->spriteTags.push_back(OwnedTag(std::make_unique<ShowFrameTag>()));
    sprite->spriteTags.push_back(OwnedTag(std::make_unique<EndTag>()));
    sprite->frameCount = 1;
    Add(std::move(sprite));
  }
};

// The characters and describing tags of a movie between its background (and tables) and its placement.
Lines Carried(const StandaloneMovie& movie) {
  // Placements, frames and the opening tags are dropped, so the cases compare only definitions and
  // the tags that describe them. An exported sprite is not in the result, because its tags are the
  // timeline and it gets no DEFINESPRITE of its own.
  Lines lines;
  for (const TagPtr& tag : movie.doc.tags) {
    const uint16_t code = tag->code;
    if (code == kSETBACKGROUNDCOLOR || code == kJPEGTABLES || code == kPLACEOBJECT2 || code == kPLACEOBJECT3 ||
        code == kSHOWFRAME || code == kEND) {
      continue;
    }
    lines.push_back(Describe(*tag));
  }
  return lines;
}

TEST(MovieExport, OneDependencyRuleForEveryUserAndShapeVersion) {
  struct Case {
    const char* name;
    std::function<void(Maker&)> make;
    uint16_t exported;
    Lines carried;
  };
  // In each expected list a character follows what it uses, depth first: button 3 with shapes 1
  // and 2 gives bitmap 5, shape 1, bitmap 6, shape 2, then the button. A character met a second
  // time is not repeated, and a use that leads back to the exported one is not followed.
  const Case cases[] = {
      {"a DEFINESHAPE3 in a sprite brings its bitmap",
       [](Maker& m) {
         m.Bitmap(5);
         m.Shape(kDEFINESHAPE3, 1, 5);
         m.Sprite(2, {1});
       },
       2,
       {"DEFINEBITJPEG2 5", "DEFINESHAPE3 1"}},
      {"a DEFINESHAPE2 and a DEFINESHAPE4 in a button bring theirs",
       [](Maker& m) {
         m.Bitmap(5);
         m.Bitmap(6);
         m.Shape(kDEFINESHAPE2, 1, 5);
         m.Shape(kDEFINESHAPE4, 2, 6);
         m.Button(3, {1, 2});
       },
       3,
       {"DEFINEBITJPEG2 5", "DEFINESHAPE2 1", "DEFINEBITJPEG2 6", "DEFINESHAPE4 2", "DEFINEBUTTON2 3"}},
      {"a morph shape in a button brings its bitmap",
       [](Maker& m) {
         m.Bitmap(5);
         m.Morph(1, 5);
         m.Button(2, {1});
       },
       2,
       {"DEFINEBITJPEG2 5", "DEFINEMORPHSHAPE 1", "DEFINEBUTTON2 2"}},
      {"an edit text in a button and in a sprite brings its font and the font's name",
       [](Maker& m) {
         m.Font(4);
         m.EditText(1, 4);
         m.Button(2, {1});
         m.Sprite(3, {2, 1});
       },
       3,
       {"DEFINEFONT2 4", "DEFINEFONTNAME", "DEFINEEDITTEXT 1", "DEFINEBUTTON2 2"}},
      {"a sprite that places itself is not carried",
       [](Maker& m) {
         m.Bitmap(5);
         m.Shape(kDEFINESHAPE, 1, 5);
         m.Sprite(2, {2, 1, 2});
       },
       2,
       {"DEFINEBITJPEG2 5", "DEFINESHAPE 1"}},
      {"a button and a sprite that use each other end",
       [](Maker& m) {
         m.Sprite(2, {1});
         m.Button(1, {2});
       },
       1,
       {"DEFINESPRITE 2", "DEFINEBUTTON2 1"}},
      {"a font whose id is 3 shows its glyphs with text 4",
       [](Maker& m) { m.Font(3); },
       3,
       {"DEFINEFONT2 3", "DEFINEFONTNAME", "EXPORTASSETS", "DEFINETEXT 4"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new document for each case, since the cases reuse the same small ids.
    Maker m;
    c.make(m);
    const std::unique_ptr<StandaloneMovie> movie = MovieOfId(m.doc, c.exported);
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(Carried(*movie), c.carried);
    ExpectReloads(*movie);
  }
}

TEST(MovieExport, NestingPastTheLimitEndsWithANote) {
  Maker m;
  // Sprite 1 places sprite 2, which places sprite 3, ... down to one more than the limit.
  const auto deepest = static_cast<uint16_t>(kMaxCharacterNesting + 2);
  // Runs from the deepest sprite up, so each one is added after the sprite it places. The deepest
  // places nothing.
  for (uint16_t id = deepest; id >= 1; --id) m.Sprite(id, id < deepest ? std::vector<uint16_t>{uint16_t(id + 1)}
                                                                       : std::vector<uint16_t>{});
  const std::unique_ptr<StandaloneMovie> movie = MovieOfId(m.doc, 1);
  ASSERT_NE(movie, nullptr);
  EXPECT_EQ(Carried(*movie).size(), kMaxCharacterNesting);
  ASSERT_EQ(movie->notes.size(), 1u);
  EXPECT_NE(movie->notes[0].find("nested"), std::string::npos);
}

TEST(MovieExport, FontMovieShowsAtMostFiftyGlyphsOnAStageThatHoldsThem) {
  // Each row gives the glyphs in the font, the glyphs shown and the stage width in twips. 80
  // glyphs are cut to 50 and widen the stage to 8160, while 5 glyphs and none both get 2000.
  for (const auto& [glyphs, shown, width] : {std::tuple{80, 50, 8160}, std::tuple{0, 0, 2000}, std::tuple{5, 5, 2000}}) {
    SCOPED_TRACE(glyphs);
    Maker m;
    auto font = std::make_unique<DefineFontTag>();
    font->characterId = 7;
    font->GlyphShapes.resize(static_cast<size_t>(glyphs));
    m.Add(std::move(font));
    const std::unique_ptr<StandaloneMovie> movie = MovieOfId(m.doc, 7);
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(movie->doc.frameRect.xMax, width);
    // The added text takes id 3 here because the font is 7. A font that has id 3 itself pushes the
    // text to 4, as the cases above expect.
    const auto* text = dynamic_cast<const DefineTextTag*>(movie->doc.dictionary[3]);
    ASSERT_NE(text, nullptr);
    // A font without glyphs still gets a text character, but with no records in it.
    if (shown == 0) {
      EXPECT_TRUE(text->TextRecords.empty());
    } else {
      ASSERT_EQ(text->TextRecords.size(), 1u);
      EXPECT_EQ(text->TextRecords[0].GlyphEntries.size(), static_cast<size_t>(shown));
      // Glyph indexes count from 0, so the last of 50 shown glyphs is 49.
      EXPECT_EQ(text->TextRecords[0].GlyphEntries.back().GlyphIndex, static_cast<uint32_t>(shown - 1));
    }
    ExpectReloads(*movie);
  }
}

TEST(MovieExport, FrameMovieKeepsFileAttributesFirst) {
  // FILEATTRIBUTES has to be the first tag of a file from version 8 on, so the exporter's own
  // background must go after it and not at the very front. Two backgrounds are expected: the added
  // one and the movie's.
  Loaded in(test::MovieOf({TagBytes(69, Hex("08 00 00 00")), TagBytes(9, Hex("00 00 00")), TagBytes(1, {})}, 8));
  EXPECT_EQ(Sequence(AssembleFrameMovie(in.doc, 1)->doc),
            (Lines{"FILEATTRIBUTES", "SETBACKGROUNDCOLOR", "SETBACKGROUNDCOLOR", "SHOWFRAME", "END"}));
  // Past the last frame: every tag, the movie's END left out.
  EXPECT_EQ(Sequence(AssembleFrameMovie(in.doc, 5)->doc),
            (Lines{"FILEATTRIBUTES", "SETBACKGROUNDCOLOR", "SETBACKGROUNDCOLOR", "SHOWFRAME", "END"}));
}

TEST(MovieExport, FrameMovieLeavesOutTheTagsKeptUnparsed) {
  // Tags of an unlisted code fill the list's capacity; its one frame ends in the tags kept unparsed.
  Loaded in(test::MovieOf({test::OverlongTags(200)}));
  ASSERT_EQ(in.doc.framesRead, 1);
  const std::unique_ptr<StandaloneMovie> movie = AssembleFrameMovie(in.doc, 1);
  size_t frames = 0;
  for (const TagPtr& tag : movie->doc.tags) {
    // The entry with the leftover bytes is no real tag and must not reach the exported list.
    EXPECT_NE(tag->code, kUnparsedTagsCode);
    // The comparison adds 0 or 1. Exactly one SHOWFRAME is expected even though the source's frame
    // ends in the unparsed tags.
    frames += tag->code == kSHOWFRAME;
  }
  EXPECT_EQ(frames, 1u);
}

std::string Sswf(const SwfDocument& doc) {
  // Declared before the log that writes into it, so the string outlives the log. Close() runs
  // before the return, so the text is read only once the log has finished.
  std::string text;
  TextLog out;
  out.AttachString(&text);
  WriteSswf(doc, out);
  out.Close();
  return text;
}

TEST(Sswf, ScriptOfTheFixtureShape) {
  Loaded in(FixtureMovie(6));
  in.doc.frameRect = Rect{0, 0, 11000, 0, 8000};
  // Lengths are in pixels, twips divided by 20: 11000 gives 550.000, the edge 100,50 gives 5.000,
  // 2.500. The bitmap fill leaves only a comment with its type, 65, which is 0x41. Id 4 is a text
  // in this movie, so shape 1 is the one placed. The fixture's other characters leave nothing in
  // the script.
  EXPECT_EQ(Sswf(in.doc),
            "screen_width=550.000;\r\nscreen_height=400.000;\r\n"
            "rectangle \"screen\" { 0, 0, screen_width, screen_height };\r\n"
            "fill style \"no_fill\" { };\r\n"
            "\r\nshape \"shape_00001\" {\r\n"
            "\trect { 0.000, 0.000, 20.000, 10.000 };\r\n"
            "\t//fStateMoveTo\r\n"
            "\t//fStateFillStyle1\r\n"
            "\t//fill type: 65\r\n"
            "\tmove: 1.000, 1.000;\r\n"
            "\r\n\tedges {\r\n"
            "\t\t 5.000, 2.500;\r\n"
            "\t\tclose: 0,0;\r\n\t};\r\n"
            "};\r\n\r\n"
            "\r\nsequence \"main\" {\r\n"
            "\tframe_rate=12.000;\r\n"
            "\tcompress=false;\r\n"
            "\tscreen;\r\n"
            "\tset background color { 255, 0, 128 };\r\n"
            "\tshape_00001;\r\n"
            "\tplace object {id: shape_00001; depth: 1; matrix {translate: 100,100;};};\r\n"
            "\tshow frame;\r\n"
            "};");
}

TEST(Sswf, StylesEdgesAndThePlacedShape) {
  // Shape 9: a red-ish solid fill, a line style of width 40, records built in code. Shape 4 after it.
  Maker m;
  auto shape = std::make_unique<DefineShapeTag>();
  shape->code = kDEFINESHAPE;
  shape->characterId = 9;
  FillStyle solid;
  // Fill colours are written as fractions of 255, so 128 becomes 0.50196, while the background
  // colour is written as whole bytes.
  solid.color = Color{255, 0, 128, 255};
  shape->Shapes.FillStyles = StyleArray<FillStyle>(FillStyleArray{solid});
  LineStyle line;
  line.Width = 40;
  line.color = Color{0, 0, 255, 255};
  shape->Shapes.LineStyles = StyleArray<LineStyle>(LineStyleArray{line});
  std::vector<ShapeRecord> records;
  StyleChangeRecord move;
  move.StateMoveTo = 1;
  // The pen starts at 200 / 20 = 10 and 400 / 20 = 20 pixels. The style lines come first in the
  // script and the move after them, just before the edges block opens.
  move.MoveDeltaX = 200;
  move.MoveDeltaY = 400;
  move.StateFillStyle0 = 1;
  move.FillStyle0 = 1;
  move.StateLineStyle = 1;
  move.LineStyle = 1;
  records.push_back(std::move(move));
  StraightEdgeRecord vertical;
  // A vertical edge of 40 twips, 2 pixels down, takes the pen from 10,20 to 10,22. That is the
  // point the next style change repeats as its move.
  vertical.VertLineFlag = 1;
  vertical.VerticalDeltaY = 40;
  records.push_back(vertical);
  StyleChangeRecord lineOnly;  // inside the open edges block, past the line array: index 0
  lineOnly.StateLineStyle = 1;
  lineOnly.LineStyle = 7;
  records.push_back(std::move(lineOnly));
  CurvedEdgeRecord curve;
  // The control point is 20 twips to the right and the anchor 20 twips up from there, so the pen
  // ends at 11,21. Both deltas are relative, which is why the script shows 1.000, 0.000, 0.000,
  // -1.000.
  curve.ControlDeltaX = 20;
  curve.AnchorDeltaY = -20;
  records.push_back(curve);
  // Unlike the line-only change before it, this one closes the edges block. It then writes the
  // move to 11,21, and no new block opens because no edge follows.
  StyleChangeRecord fill1;
  fill1.StateFillStyle1 = 1;
  fill1.FillStyle1 = 3;  // past the fill array: no fill
  records.push_back(std::move(fill1));
  shape->Shapes.Records = ShapeRecordList(std::move(records));
  m.Add(std::move(shape));
  // Added after shape 9 so that the placement check below can tell a choice of id 4 from a choice
  // of the first shape.
  m.Shape(kDEFINESHAPE2, 4, 0);
  const std::string script = Sswf(m.doc);
  const std::string block =
      "\r\nshape \"shape_00009\" {\r\n"
      "\trect { 0.000, 0.000, 0.000, 0.000 };\r\n"
      "\t//fStateMoveTo\r\n"
      "\t//fStateFillStyle0\r\n"
      "\tfill0: fill style { color { 1.00000, 0.00000, 0.50196 }; };\r\n"
      "\t//fStateLineStyle (1)\r\n"
      "\tline style { 2.000; color { 0.00000, 0.00000, 1.00000 }; };\r\n"
      "\tmove: 10.000, 20.000;\r\n"
      "\r\n\tedges {\r\n"
      "\t\t 0.000, 2.000;\r\n"
      "\t//fStateLineStyle (7)\r\n"
      "\tline style { };\r\n"
      "\tmove: 10.000, 22.000;\r\n"
      "\t\t1.000, 0.000, 0.000, -1.000;\r\n"
      "\t\tclose: 0,0;\r\n\t};\r\n\r\n"
      "\t//fStateFillStyle1\r\n"
      "\tfill1: no_fill;\r\n"
      "\tmove: 11.000, 21.000;\r\n"
      "};\r\n\r\n";
  // The block is searched for rather than compared whole, since the script also holds shape 4 and
  // the sequence. On failure the full script is printed.
  EXPECT_NE(script.find(block), std::string::npos) << script;
  // Shape 4 is placed when the movie has it; a movie without SETBACKGROUNDCOLOR gets white.
  EXPECT_NE(script.find("\tset background color { 255, 255, 255 };\r\n\tshape_00004;\r\n"
                        "\tplace object {id: shape_00004; depth: 1;"),
            std::string::npos);
}

TEST(Sswf, AMovieWithoutShapesPlacesNone) {
  // Without a shape there is neither a shape block nor a placement, but the sequence still sets
  // the movie's background and shows one frame. The stage was left empty, so both screen sizes are
  // 0.000.
  Loaded in(test::MovieOf({TagBytes(9, Hex("01 02 03"))}));
  EXPECT_EQ(Sswf(in.doc),
            "screen_width=0.000;\r\nscreen_height=0.000;\r\n"
            "rectangle \"screen\" { 0, 0, screen_width, screen_height };\r\n"
            "fill style \"no_fill\" { };\r\n"
            "\r\nsequence \"main\" {\r\n\tframe_rate=12.000;\r\n\tcompress=false;\r\n\tscreen;\r\n"
            "\tset background color { 1, 2, 3 };\r\n\tshow frame;\r\n};");
}

}  // namespace
}  // namespace korvan
