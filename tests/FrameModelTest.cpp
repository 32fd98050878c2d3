// The frame model: a timeline played into draw items frame after frame. A table of cases (placements
// moved, replaced and removed, clip layers, sprites nested over many frames and looping, morph ratios,
// video ratios, buttons) is checked as the items of each frame, played in turn and played from the start;
// every frame of the corpus drawn in turn by one player is the document each frame drawn alone gives.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "svg/FrameModel.h"
#include "svg/FramePlayer.h"
#include "svg/FrameSvg.h"
#include "swf/ButtonTags.h"
#include "swf/SoundVideoTags.h"
#include "swf/vector/MorphShapeTags.h"
#include "tests/MovieFixtures.h"
#include "tests/TestSupport.h"

namespace korvan {
namespace {

using namespace fixtures;

const char* KindName(DrawKind kind) {
  switch (kind) {
    case DrawKind::kNone:
      return "none";
    case DrawKind::kShape:
      return "shape";
    case DrawKind::kMorph:
      return "morph";
    case DrawKind::kText:
      return "text";
    case DrawKind::kEditText:
      return "edit";
    case DrawKind::kBitmap:
      return "bitmap";
    case DrawKind::kVideo:
      return "video";
    case DrawKind::kSprite:
      return "sprite";
    case DrawKind::kButton:
      return "button";
  }
  return "?";
}

// The items of a frame below its root, one line each, indented by their nesting: depth, kind and
// character, translation in pixels when not 0, ratio of morphs and videos, frames run by sprites and
// buttons, clip depth, and whether they are hidden or drawn as a mask.
std::string Describe(const FrameModel& model) {
  std::string text;
  for (uint32_t i = 1; i < model.items.size(); ++i) {
    const DrawItem& item = model.items[i];
    int level = 0;
    for (uint32_t p = item.parent; p != 0 && p != DrawItem::kNone; p = model.items[p].parent) ++level;
    text += std::string(static_cast<size_t>(level) * 2, ' ') + std::to_string(item.depth) + " " +
            KindName(item.kind) + " #" + std::to_string(item.characterId);
    if (item.matrix.translateX != 0 || item.matrix.translateY != 0) {
      text += " at " + std::to_string(item.matrix.translateX / 20) + "," +
              std::to_string(item.matrix.translateY / 20);
    }
    if (item.kind == DrawKind::kMorph || item.kind == DrawKind::kVideo)
      text += " ratio " + std::to_string(item.ratio);
    if (item.kind == DrawKind::kSprite || item.kind == DrawKind::kButton) {
      text += " elapsed " + std::to_string(item.elapsed);
    }
    if (item.clipDepth != 0) text += " clips " + std::to_string(item.clipDepth);
    if (!item.shown || !item.visible) text += " hidden";
    if (item.mask) text += " mask";
    text += "\n";
  }
  return text;
}

// A PLACEOBJECT2 that changes what stands at a depth: its matrix, its character (a replacement keeps the
// rest) or its ratio.
std::unique_ptr<PlaceObject2Tag> Move(uint16_t depth, std::optional<Matrix> matrix, uint16_t character = 0,
                                      std::optional<uint16_t> ratio = std::nullopt) {
  auto place = std::make_unique<PlaceObject2Tag>();
  place->move = 0x01;
  place->depth = depth;
  if (matrix) {
    place->hasMatrix = 0x04;
    place->matrix = *matrix;
  }
  if (character != 0) {
    place->hasCharacter = 0x02;
    place->characterId = character;
  }
  if (ratio) {
    place->hasRatio = 0x10;
    place->ratio = *ratio;
  }
  return place;
}

std::unique_ptr<PlaceObject2Tag> PlaceWithRatio(uint16_t depth, uint16_t id, uint16_t ratio) {
  auto place = Place(depth, id);
  place->hasRatio = 0x10;
  place->ratio = ratio;
  return place;
}

struct Case {
  const char* name;
  std::function<void(Movie&)> build;
  std::vector<std::pair<uint32_t, std::string>> frames;  // frame, its items
};

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"a placement moved, replaced and removed",
       [](Movie& movie) {
         movie.Add(Square(1, Solid(255, 0, 0)));
         movie.Add(Square(2, Solid(0, 255, 0)));
         movie.Add(Place(1, 1, Translate(100, 200)));
         movie.ShowFrame();
         movie.Add(Move(1, Translate(300, 0)));
         movie.ShowFrame();
         movie.Add(Move(1, std::nullopt, 2));  // a new character keeps the matrix
         movie.ShowFrame();
         movie.Add(Remove(1));
         movie.ShowFrame();
         movie.Add(Place(1, 1));  // placed anew at the depth: the identity
         movie.ShowFrame();
       },
       {{1, "1 shape #1 at 5,10\n"},
        {2, "1 shape #1 at 15,0\n"},
        {3, "1 shape #2 at 15,0\n"},
        {4, ""},
        {5, "1 shape #1\n"},
        {6, "1 shape #1 at 5,10\n"}}},
      {"clip layers mask what they clip, and only over something painted",
       [](Movie& movie) {
         movie.Add(Square(1, Solid(255, 0, 0)));
         movie.Add(Square(2, Solid(0, 255, 0)));
         movie.Add(Place(1, 1, {}, 3));
         movie.Add(Place(2, 2));
         movie.Add(Place(4, 1));
         movie.Add(Place(5, 1, {}, 6));  // nothing above it up to depth 6
         movie.ShowFrame();
         movie.Add(Remove(2));  // the first clip layer clips nothing now
         movie.ShowFrame();
       },
       {{1, "1 shape #1 clips 3 mask\n2 shape #2\n4 shape #1\n"}, {2, "4 shape #1\n"}}},
      {"sprites nested over many frames, looping",
       [](Movie& movie) {
         movie.Add(Square(1, Solid(255, 0, 0)));
         // Sprite 10 moves its square a pixel a frame for three frames, then loops.
         movie.Add(Sprite(10, TagsOf(Place(1, 1), std::make_unique<ShowFrameTag>(), Move(1, Translate(20, 0)),
                                     std::make_unique<ShowFrameTag>(), Move(1, Translate(40, 0)),
                                     std::make_unique<ShowFrameTag>())));
         // Sprite 11 holds sprite 10 throughout (it lives on when 11 loops) and a second copy in its second
         // frame only (placed anew each time round).
         movie.Add(Sprite(
             11, TagsOf(Place(1, 10), std::make_unique<ShowFrameTag>(), Place(2, 10, Translate(0, 400)),
                        std::make_unique<ShowFrameTag>(), Remove(2), std::make_unique<ShowFrameTag>())));
         movie.Add(Place(1, 11));
         movie.ShowFrame();
         movie.ShowFrame();
         movie.Add(Place(2, 10, Translate(1000, 0)));  // from frame 3 on: its frames count from there
         for (int i = 0; i < 5; ++i) movie.ShowFrame();
       },
       {{1, "1 sprite #11 elapsed 0\n  1 sprite #10 elapsed 0\n    1 shape #1\n"},
        {2,
         "1 sprite #11 elapsed 1\n  1 sprite #10 elapsed 1\n    1 shape #1 at 1,0\n"
         "  2 sprite #10 at 0,20 elapsed 0\n    1 shape #1\n"},
        {3,
         "1 sprite #11 elapsed 2\n  1 sprite #10 elapsed 2\n    1 shape #1 at 2,0\n"
         "2 sprite #10 at 50,0 elapsed 0\n  1 shape #1\n"},
        {4,
         "1 sprite #11 elapsed 3\n  1 sprite #10 elapsed 3\n    1 shape #1\n"
         "2 sprite #10 at 50,0 elapsed 1\n  1 shape #1 at 1,0\n"},
        {5,
         "1 sprite #11 elapsed 4\n  1 sprite #10 elapsed 4\n    1 shape #1 at 1,0\n"
         "  2 sprite #10 at 0,20 elapsed 0\n    1 shape #1\n"
         "2 sprite #10 at 50,0 elapsed 2\n  1 shape #1 at 2,0\n"},
        {7,
         "1 sprite #11 elapsed 6\n  1 sprite #10 elapsed 6\n    1 shape #1\n"
         "2 sprite #10 at 50,0 elapsed 4\n  1 shape #1 at 1,0\n"},
        // Past its last frame the movie loops: what its first frame placed and its last frame still shows
        // lives on; what came later is placed anew.
        {8,
         "1 sprite #11 elapsed 7\n  1 sprite #10 elapsed 7\n    1 shape #1 at 1,0\n"
         "  2 sprite #10 at 0,20 elapsed 0\n    1 shape #1\n"}}},
      {"a morph shape at the ratio of its placement",
       [](Movie& movie) {
         auto morph = std::make_unique<DefineMorphShapeTag>();
         morph->characterId = 5;
         movie.Add(std::move(morph));
         movie.Add(PlaceWithRatio(1, 5, 0));
         movie.ShowFrame();
         movie.Add(Move(1, std::nullopt, 0, 32768));
         movie.ShowFrame();
         movie.ShowFrame();       // the ratio stays
         movie.Add(Place(1, 5));  // a new placement at the depth starts at ratio 0
         movie.ShowFrame();
       },
       {{1, "1 morph #5 ratio 0\n"},
        {2, "1 morph #5 ratio 32768\n"},
        {3, "1 morph #5 ratio 32768\n"},
        {4, "1 morph #5 ratio 0\n"}}},
      {"a video at the frame its ratio selects",
       [](Movie& movie) {
         auto video = std::make_unique<DefineVideoStreamTag>();
         video->characterId = 7;
         video->numFrames = 3;
         video->width = video->height = 10;
         movie.Add(std::move(video));
         movie.Add(PlaceWithRatio(1, 7, 0));
         movie.ShowFrame();
         movie.Add(Move(1, std::nullopt, 0, 1));
         movie.ShowFrame();
         movie.Add(Move(1, Translate(20, 20), 0, 2));
         movie.ShowFrame();
       },
       {{1, "1 video #7 ratio 0\n"}, {2, "1 video #7 ratio 1\n"}, {3, "1 video #7 at 1,1 ratio 2\n"}}},
      {"a button's up state plays as long as the button",
       [](Movie& movie) {
         movie.Add(Square(1, Solid(255, 0, 0)));
         movie.Add(Sprite(10, TagsOf(Place(1, 1), std::make_unique<ShowFrameTag>(), Move(1, Translate(20, 0)),
                                     std::make_unique<ShowFrameTag>())));
         auto button = std::make_unique<DefineButton2Tag>();
         button->characterId = 20;
         ButtonRecord over;  // not in the up state
         over.stateOver = 1;
         over.characterId = 1;
         over.depth = 1;
         ButtonRecord up;
         up.stateUp = 1;
         up.characterId = 10;
         up.depth = 2;
         up.cxform.hasMultTerms = 1;
         up.cxform.redMult = up.cxform.greenMult = up.cxform.blueMult = 256;
         up.cxform.alphaMult = 0;  // the record shows nothing
         ButtonRecord upBelow = up;
         upBelow.depth = 1;
         upBelow.cxform = {};
         button->buttonRecords = {over, up, upBelow};
         movie.Add(std::move(button));
         movie.Add(Place(1, 20));
         movie.ShowFrame();
         movie.ShowFrame();
       },
       {{1,
         "1 button #20 elapsed 0\n  1 sprite #10 elapsed 0\n    1 shape #1\n  2 sprite #10 elapsed 0 "
         "hidden\n"},
        {2,
         "1 button #20 elapsed 1\n  1 sprite #10 elapsed 1\n    1 shape #1 at 1,0\n  2 sprite #10 elapsed 1 "
         "hidden\n"}}},
  };
  return cases;
}

TEST(FrameModel, EachFrameAsDrawItems) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    Movie movie;
    c.build(movie);
    // Frame after frame, each from the one before; and each by itself, played from the start.
    FramePlayer inTurn(movie.doc, 0);
    uint32_t shown = 0;
    for (const auto& [n, expected] : c.frames) {
      while (shown + 1 < n) inTurn.Model(++shown);
      shown = n;
      EXPECT_EQ(Describe(inTurn.Model(n)), expected) << "frame " << n << ", played in turn";
      FramePlayer alone(movie.doc, 0);
      EXPECT_EQ(Describe(alone.Model(n)), expected) << "frame " << n << ", played from the start";
    }
  }
}

// One pass over frames first..last draws each frame as WriteFrameSvg draws it alone, and may stop early.
TEST(FrameModel, AFrameRangeIsDrawnInOnePass) {
  const Case& nested = Cases()[2];
  Movie movie;
  nested.build(movie);
  std::vector<uint32_t> drawn;
  ASSERT_TRUE(WriteFrameRange(movie.doc, 0, 2, 9, 1.0,
                              [&](uint32_t n, const std::string& svg, const DrawingReport& report) {
                                std::string alone;
                                EXPECT_TRUE(WriteFrameSvg(movie.doc, 0, n, alone));
                                EXPECT_EQ(svg, alone) << "frame " << n;
                                EXPECT_FALSE(report.empty);
                                drawn.push_back(n);
                                return n < 6;
                              }));
  EXPECT_EQ(drawn, (std::vector<uint32_t>{2, 3, 4, 5, 6}));
  EXPECT_FALSE(WriteFrameRange(movie.doc, 99, 1, 2, 1.0,
                               [](uint32_t, const std::string&, const DrawingReport&) { return true; }));
  FramePlayer sprite(movie.doc, 11);
  EXPECT_TRUE(sprite.Valid());
  EXPECT_EQ(sprite.FrameCount(), 3u);
  EXPECT_FALSE(FramePlayer(movie.doc, 1).Valid());
}

// Played in turn, every frame of the corpus (up to the thirtieth) and of its sprites (up to the tenth) is
// the document that frame drawn by itself is.
TEST(FrameModelCorpus, FramesPlayedInTurnAreFramesDrawnAlone) {
  const auto movies = test::CorpusMovies();
  if (movies.empty()) GTEST_SKIP() << "the shared corpus (../shared/corpus) is not there";
  size_t frames = 0;
  for (const auto& path : movies) {
    SCOPED_TRACE(path.filename().string());
    SwfDocument doc;
    if (doc.LoadFromMemory(test::ReadFile(path), nullptr, nullptr) == 0) continue;
    std::vector<uint16_t> timelines{0};
    for (const TagPtr& tag : doc.tags) {
      if (tag->code == kDEFINESPRITE && CharacterIdOf(*tag) != 0) timelines.push_back(CharacterIdOf(*tag));
    }
    for (const uint16_t timeline : timelines) {
      FramePlayer player(doc, timeline);
      const uint32_t last = std::min(player.FrameCount(), timeline == 0 ? 30u : 10u);
      WriteFrameRange(doc, timeline, 1, last, 1.0,
                      [&](uint32_t n, const std::string& svg, const DrawingReport&) {
                        std::string alone;
                        EXPECT_TRUE(WriteFrameSvg(doc, timeline, n, alone));
                        EXPECT_TRUE(svg == alone) << "timeline " << timeline << " frame " << n;
                        ++frames;
                        return svg == alone;
                      });
    }
  }
  EXPECT_GT(frames, movies.size());
}

}  // namespace
}  // namespace korvan
