// Every character of the shared corpus that goes out as a standalone movie, and every movie's frame 1:
// each one reloads, and each id it uses is defined ahead of the use. The check reads the records itself,
// apart from the dependency collection it checks.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <variant>

#include "export/MovieExport.h"
#include "swf/ButtonTags.h"
#include "swf/DisplayListTags.h"
#include "swf/SwfDocument.h"
#include "swf/vector/MorphShapeTags.h"
#include "swf/vector/ShapeTags.h"
#include "swf/vector/TextTags.h"
#include "tests/TestSupport.h"

namespace korvan {
namespace {

// Uses of ids that the file does not define before them, split by whether the movie it came from defines
// them at all.
struct UseCheck {
  // Must be set before List runs: Use looks every id not yet defined up in this movie's
  // dictionary, without a null check. It decides only how a failed use is classed, never whether
  // the id counts as defined.
  const SwfDocument* source = nullptr;
  // Indexed by character id and filled as List passes each definition, so at any moment it holds
  // just the ids defined so far in tag order.
  std::vector<bool> defined = std::vector<bool>(kDictionarySize, false);
  std::vector<std::string> missing;  // the source defines the id, the export lacks it here
  // Runs parallel to missing: entry i of both describes the same use, which lets the caller excuse
  // a use by its id and still print its text.
  std::vector<uint16_t> missingIds;
  size_t danglingInSource = 0;       // the source does not define it either

  // Id 0 counts as no reference. A failed use leaves the id undefined, so an id used three times
  // ahead of its definition is recorded three times.
  void Use(uint16_t id, const char* by) {
    if (id == 0 || defined[id]) return;
    if (source->dictionary[id] != nullptr) {
      missing.push_back(std::string(by) + " uses " + std::to_string(id));
      missingIds.push_back(id);
    } else {
      ++danglingInSource;
    }
  }
  void Fills(const FillStyleArray& fills) {
    for (const FillStyle& fill : fills) {
      // In SWF, fill types 0x40 to 0x43 are the bitmap fills; for solid colours and gradients
      // BitmapId names nothing and must not be checked.
      if (fill.FillStyleType >= 0x40 && fill.FillStyleType <= 0x43) Use(fill.BitmapId, "a fill");
    }
  }
  void Lines(const LineStyleArray& lines) {
    for (const LineStyle& line : lines) {
      for (const FillStyle& fill : line.FillType) {
        if (fill.FillStyleType >= 0x40 && fill.FillStyleType <= 0x43) Use(fill.BitmapId, "a line fill");
      }
    }
  }
  void Records(const Shape& shape) {
    for (const ShapeRecord& record : shape.Records) {
      // A style change in the middle of a shape can bring new style arrays, and a bitmap may be
      // named only there, so the shape's opening styles are not enough.
      if (const auto* change = std::get_if<StyleChangeRecord>(&record); change && change->newStyles) {
        Fills(change->newStyles->NewFillStyles);
        Lines(change->newStyles->NewLineStyles);
      }
    }
  }
  // Walks the tags in file order, checking what a tag uses before marking the id it defines. The
  // order of tags is therefore what is tested, not just their presence.
  void List(const TagList& tags) {
    for (const TagPtr& tag : tags) {
      const Tag* t = tag.get();
      if (const auto* place = dynamic_cast<const PlaceObjectTag*>(t)) Use(place->characterId, "a PLACEOBJECT");
      // A PLACEOBJECT2 without a character changes what already stands at its depth, so its
      // characterId is no use.
      if (const auto* place = dynamic_cast<const PlaceObject2Tag*>(t); place && place->hasCharacter) {
        Use(place->characterId, "a PLACEOBJECT2");
      }
      if (const auto* button = dynamic_cast<const DefineButtonTag*>(t)) {
        for (const ButtonRecord& r : button->buttonRecords) Use(r.characterId, "a button record");
      }
      if (const auto* button = dynamic_cast<const DefineButton2Tag*>(t)) {
        for (const ButtonRecord& r : button->buttonRecords) Use(r.characterId, "a button record");
      }
      if (const auto* text = dynamic_cast<const DefineTextTag*>(t)) {
        for (const TextRecord& r : text->TextRecords) {
          if (r.StyleFlagsHasFont) Use(r.FontId, "a text record");
        }
      }
      if (const auto* edit = dynamic_cast<const DefineEditTextTag*>(t); edit && edit->HasFont) {
        Use(edit->FontId, "an edit text");
      }
      if (const auto* shape = dynamic_cast<const DefineShapeTag*>(t)) {
        Fills(shape->Shapes.FillStyles.Styles());
        Lines(shape->Shapes.LineStyles.Styles());
        Records(shape->Shapes);
      }
      if (const auto* morph = dynamic_cast<const DefineMorphShapeTag*>(t)) {
        for (const MorphFillStyle& fill : morph->MorphFillStyles) {
          if (fill.FillStyleType >= 0x40 && fill.FillStyleType <= 0x43) Use(fill.BitmapId, "a morph fill");
        }
        Records(morph->StartEdges);
      }
      // The nested list shares the same defined flags, so a sprite's tags may use whatever came
      // before the sprite in the main list.
      if (const auto* sprite = dynamic_cast<const DefineSpriteTag*>(t)) List(sprite->spriteTags);
      // Marked last, after the tag's own uses: a sprite that places itself is reported as using an
      // id ahead of its definition.
      if (const auto* character = dynamic_cast<const CharacterTag*>(t)) defined[character->characterId] = true;
    }
  }
};

TEST(CorpusMovieExport, EveryCharacterAndFrameOneReloadsWithItsDependenciesAhead) {
  const std::vector<std::filesystem::path> movies = test::CorpusMovies();
  if (movies.empty()) GTEST_SKIP() << "the shared corpus (../shared/corpus) is absent: nothing to check";
  std::map<std::string, size_t> exported;  // by kind word
  size_t bytes = 0, dangling = 0, notes = 0, forwardAsInSource = 0;
  std::vector<std::string> failures;
  const auto start = std::chrono::steady_clock::now();
  for (const auto& moviePath : movies) {
    SwfDocument doc;
    doc.ownsTags = true;
    if (doc.LoadFromMemory(test::ReadFile(moviePath), nullptr, nullptr) == 0) continue;
    // Taken before any export, to be compared with a second save at the end of the loop:
    // assembling movies must leave the source as it was.
    const std::vector<uint8_t> before = doc.SaveToMemory();
    const DependencyIndex index(doc);
    // A frame movie keeps the movie's own order: ids the movie itself uses ahead of their definition.
    UseCheck own;
    own.source = &doc;
    own.List(doc.tags);
    // Saves one assembled movie, loads it again and checks the reloaded tags; sourceOrder excuses
    // forward uses that the source movie has too.
    auto check = [&](std::unique_ptr<StandaloneMovie> movie, const std::string& what, bool sourceOrder) {
      const std::string name = moviePath.filename().string() + " " + what;
      if (movie == nullptr) {
        failures.push_back(name + ": not assembled");
        return;
      }
      notes += movie->notes.size();
      const std::vector<uint8_t> file = movie->doc.SaveToMemory();
      bytes += file.size();
      SwfDocument back;
      back.ownsTags = true;
      // The tag counts are compared as well, since a load can succeed and still hold fewer tags
      // than were saved.
      if (back.LoadFromMemory(file, nullptr, nullptr) == 0 || back.tagCount() != movie->doc.tagCount()) {
        failures.push_back(name + ": does not reload whole");
        return;
      }
      UseCheck uses;
      // The original movie, not the reloaded one, is the reference. If the export uses 7 without
      // defining it first, that is a failure when the original defines 7, and merely a dangling
      // use when it does not.
      uses.source = &doc;
      uses.List(back.tags);
      dangling += uses.danglingInSource;
      for (size_t i = 0; i < uses.missing.size(); ++i) {
        if (sourceOrder && std::find(own.missingIds.begin(), own.missingIds.end(), uses.missingIds[i]) !=
                               own.missingIds.end()) {
          ++forwardAsInSource;
        } else {
          failures.push_back(name + ": " + uses.missing[i]);
        }
      }
    };
    for (const TagPtr& tag : doc.tags) {
      const std::optional<ResourceKind> kind = KindOfCode(tag->code);
      // Tags without a resource kind are passed over, and so are images and sounds.
      if (!kind || *kind == kImageKind || *kind == kSoundKind) continue;
      // A character defined twice goes out once, as its dictionary entry.
      const uint16_t id = CharacterIdOf(*tag);
      if (doc.dictionary[id] != tag.get()) continue;
      ++exported[KindName(*kind)];
      check(AssembleCharacterMovie(doc, *tag, &index), std::string(KindName(*kind)) + " " + std::to_string(id), false);
    }
    ++exported["frame"];
    check(AssembleFrameMovie(doc, 1), "frame 1", true);
    if (doc.SaveToMemory() != before) failures.push_back(moviePath.filename().string() + ": changed by its exports");
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  size_t total = 0;
  std::printf("corpus standalone movies:");
  for (const auto& [kind, n] : exported) {
    std::printf(" %zu %s,", n, kind.c_str());
    total += n;
  }
  std::printf(" %zu in all, %zu bytes, %.1f s; %zu failures, %zu uses of ids no movie defines, %zu uses ahead of the "
              "definition kept from the movie's own order, %zu notes\n",
              total, bytes, seconds, failures.size(), dangling, forwardAsInSource, notes);
  // The assertion below reports just a number, so the first 30 failures are printed here by name.
  for (size_t i = 0; i < failures.size() && i < 30; ++i) std::printf("  %s\n", failures[i].c_str());
  EXPECT_EQ(failures.size(), 0u);
}

}  // namespace
}  // namespace korvan
