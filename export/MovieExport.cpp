#include "export/MovieExport.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "export/Dependencies.h"
#include "export/OutputFile.h"
#include "swf/ButtonTags.h"
#include "swf/DisplayListTags.h"
#include "swf/SoundVideoTags.h"
#include "swf/Timeline.h"
#include "swf/vector/FontTags.h"
#include "swf/vector/MorphShapeTags.h"
#include "swf/vector/ShapeTags.h"
#include "swf/vector/TextTags.h"

namespace korvan {
namespace {

// A standalone movie plays in the version it was taken from when that is later than 6: from version 7 on,
// ActionScript names are case-sensitive, and scripts keep their meaning only there.
constexpr uint8_t kLeastMovieVersion = 6;
constexpr Color kGreyBackground{128, 128, 128, 255};
constexpr int32_t kMargin = 50;  // twips around a shape or morph shape on its stage
constexpr int kMorphFrames = 100;
constexpr uint16_t kLastRatio = 65535;
// The font movie's sample line: at most this many glyphs, each this far from the last, this high.
constexpr uint8_t kSampleGlyphs = 50;
constexpr int32_t kSampleAdvance = 160;
constexpr int32_t kFontStageWidth = 2000;
constexpr int32_t kFontStageHalfHeight = 200;
constexpr uint16_t kFirstSampleTextId = 3;

// The placement flags as the writer joins them into the flags byte.
constexpr uint8_t kMove = 0x01, kHasCharacter = 0x02, kHasMatrix = 0x04, kHasRatio = 0x10, kHasClipDepth = 0x40;

int32_t ClampTwips(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

// The export document lists the loaded movie's records by the pointer type of a tag list; it never changes
// them (its writers take const records).
Tag* Borrow(const Tag& tag) { return const_cast<Tag*>(&tag); }

bool IsDescribingCode(uint16_t code) {
  switch (code) {
    case kDEFINEFONTINFO:
    case kDEFINEFONTINFO2:
    case kDEFINEFONTALIGNZONES:
    case kDEFINEFONTNAME:
    case kDEFINEBUTTONSOUND:
    case kDEFINEBUTTONCXFORM:
    case kDEFINESCALINGGRID:
    case kCSMTEXTSETTINGS:
      return true;
    default:
      return false;
  }
}

// The character a describing tag is about; 0 when its record was not read.
uint16_t DescribedCharacter(const Tag& tag) {
  if (const auto* info = dynamic_cast<const DefineFontInfoTag*>(&tag)) return info->FontId;
  if (const auto* zones = dynamic_cast<const DefineFontAlignZonesTag*>(&tag)) return zones->FontId;
  if (const auto* name = dynamic_cast<const DefineFontNameTag*>(&tag)) return name->FontId;
  if (const auto* sound = dynamic_cast<const DefineButtonSoundTag*>(&tag)) return sound->buttonId;
  if (const auto* cxform = dynamic_cast<const DefineButtonCxformTag*>(&tag)) return cxform->buttonId;
  if (const auto* grid = dynamic_cast<const DefineScalingGridTag*>(&tag)) return grid->CharacterId;
  if (const auto* settings = dynamic_cast<const CsmTextSettingsTag*>(&tag)) return settings->TextId;
  return 0;
}

class MovieBuilder {
 public:
  MovieBuilder(const SwfDocument& source, const DependencyIndex* index)
      : source_(source), movie_(std::make_unique<StandaloneMovie>()) {
    if (index == nullptr) {
      ownIndex_.emplace(source);
      index = &*ownIndex_;
    }
    index_ = index;
    SwfDocument& doc = movie_->doc;
    doc.ownsTags = false;
    doc.signature = {'F', 'W', 'S'};
    doc.version = std::max(source.version, kLeastMovieVersion);
    doc.frameRate = source.frameRate;
    doc.frameCount = 1;
  }

  SwfDocument& Doc() { return movie_->doc; }

  void Stage(int64_t xMin, int64_t xMax, int64_t yMin, int64_t yMax) {
    Rect& rect = movie_->doc.frameRect;
    rect.xMin = ClampTwips(xMin);
    rect.xMax = ClampTwips(xMax);
    rect.yMin = ClampTwips(yMin);
    rect.yMax = ClampTwips(yMax);
  }
  // The loaded movie's stage, centred on the origin.
  void CentredStage() {
    const Rect& frame = source_.frameRect;
    const int64_t halfWidth = (int64_t{frame.xMax} - frame.xMin) / 2;
    const int64_t halfHeight = (int64_t{frame.yMax} - frame.yMin) / 2;
    Stage(-halfWidth, halfWidth, -halfHeight, halfHeight);
  }

  template <class Record>
  Record* Make() {
    auto record = std::make_unique<Record>();
    Record* raw = record.get();
    movie_->made.push_back(std::move(record));
    return raw;
  }
  void Add(Tag* tag) {
    if (tag != nullptr) movie_->doc.AddTag(tag);
  }
  void Background() {
    auto* background = Make<SetBackgroundColorTag>();
    background->color = kGreyBackground;
    Add(background);
  }
  void JpegTables() { Add(source_.jpegTablesTag); }
  void ShowFrame() { Add(Make<ShowFrameTag>()); }
  void End() { Add(Make<EndTag>()); }
  // A PLACEOBJECT2 at depth 1 with the flags given, a translation only, and clip depth 0 where flagged.
  void Place(uint8_t flags, uint16_t id, int64_t x, int64_t y, uint16_t ratio) {
    auto* place = Make<PlaceObject2Tag>();
    place->hasClipDepth = flags & kHasClipDepth;
    place->hasRatio = flags & kHasRatio;
    place->hasMatrix = flags & kHasMatrix;
    place->hasCharacter = flags & kHasCharacter;
    place->move = flags & kMove;
    place->depth = 1;
    place->characterId = (flags & kHasCharacter) != 0 ? id : 0;
    place->matrix.translateX = ClampTwips(x);
    place->matrix.translateY = ClampTwips(y);
    place->ratio = (flags & kHasRatio) != 0 ? ratio : 0;
    Add(place);
  }

  // Adds every character that tag uses, and what those use in turn, each once and ahead of its first user,
  // followed by its describing tags. One rule for every kind of user: the ids come from
  // ReferencedCharacters (placements, button records and sounds, text and edit-text fonts, bitmap fills of
  // every shape version and of morph shapes, sounds started, the lists of sprites). A character already
  // in the movie, or on the way to it (a cycle), is not taken again.
  void CollectDependencies(const Tag& user) {
    if (const uint16_t id = CharacterIdOf(user)) visited_[id] = true;
    struct Step {
      Tag* tag;
      std::vector<uint16_t> uses;
      size_t next = 0;
    };
    std::vector<Step> path;
    path.push_back(Step{nullptr, Uses(user)});
    bool tooDeep = false;
    while (!path.empty()) {
      Step& step = path.back();
      if (step.next < step.uses.size()) {
        const uint16_t id = step.uses[step.next++];
        Tag* used = source_.dictionary[id];
        if (visited_[id] || used == nullptr) continue;
        if (path.size() > kMaxCharacterNesting) {
          tooDeep = true;
          continue;
        }
        visited_[id] = true;
        std::vector<uint16_t> uses = Uses(*used);
        path.push_back(Step{used, std::move(uses)});
        continue;
      }
      Tag* done = step.tag;
      path.pop_back();
      if (done != nullptr) AddWithNotes(done);
    }
    if (tooDeep) {
      movie_->notes.push_back("characters nested more than " + std::to_string(kMaxCharacterNesting) +
                              " deep are left out");
    }
  }
  // A character followed by its describing tags.
  void AddWithNotes(Tag* tag) {
    Add(tag);
    if (const uint16_t id = CharacterIdOf(*tag)) {
      visited_[id] = true;
      for (Tag* note : index_->NotesOf(id)) Add(note);
    }
  }

  std::unique_ptr<StandaloneMovie> Take() { return std::move(movie_); }

 private:
  // The ids a character uses, its describing tags' included (a button's sounds).
  std::vector<uint16_t> Uses(const Tag& tag) const { return UsedCharacters(tag, *index_); }

  const SwfDocument& source_;
  std::optional<DependencyIndex> ownIndex_;
  const DependencyIndex* index_ = nullptr;
  std::unique_ptr<StandaloneMovie> movie_;
  std::vector<bool> visited_ = std::vector<bool>(kDictionarySize, false);
};

void ShapeMovie(MovieBuilder& b, const DefineShapeTag& shape) {
  const Rect& bounds = shape.ShapeBounds;
  b.Stage(0, int64_t{bounds.xMax} - bounds.xMin + 2 * kMargin, 0, int64_t{bounds.yMax} - bounds.yMin + 2 * kMargin);
  b.Background();
  b.JpegTables();
  b.CollectDependencies(shape);
  b.AddWithNotes(Borrow(shape));
  b.Place(kHasClipDepth | kHasMatrix | kHasCharacter, shape.characterId, kMargin - int64_t{bounds.xMin},
          kMargin - int64_t{bounds.yMin}, 0);
  b.ShowFrame();
  b.End();
}

// The morph runs from its start shape (ratio 0) in the first frame to its end shape (ratio 65535) in the
// last, at twice the movie's rate.
void MorphMovie(MovieBuilder& b, const DefineMorphShapeTag& morph) {
  const Rect& s = morph.StartBounds;
  const Rect& e = morph.EndBounds;
  const int64_t xMin = std::min(s.xMin, e.xMin), xMax = std::max(s.xMax, e.xMax);
  const int64_t yMin = std::min(s.yMin, e.yMin), yMax = std::max(s.yMax, e.yMax);
  b.Stage(0, xMax - xMin + 2 * kMargin, 0, yMax - yMin + 2 * kMargin);
  // A rate that doubles past what 8.8 holds stays at the largest one.
  b.Doc().frameRate = static_cast<uint16_t>(std::min<unsigned>(unsigned{b.Doc().frameRate} * 2, 0xFFFFu));
  b.Doc().frameCount = kMorphFrames;
  b.Background();
  b.JpegTables();
  b.CollectDependencies(morph);
  b.AddWithNotes(Borrow(morph));
  for (int i = 0; i < kMorphFrames; ++i) {
    const auto ratio = static_cast<uint16_t>((i * kLastRatio + (kMorphFrames - 1) / 2) / (kMorphFrames - 1));
    if (i == 0) {
      b.Place(kHasClipDepth | kHasRatio | kHasMatrix | kHasCharacter, morph.characterId, kMargin - xMin,
              kMargin - yMin, ratio);
    } else {
      b.Place(kHasClipDepth | kHasRatio | kMove, 0, 0, 0, ratio);
    }
    b.ShowFrame();
  }
  b.End();
}

// The font and a line of its first glyphs, white on grey, in a stage as wide as the line. It runs at the
// movie's rate: at 1/256 frame a second a player may wait minutes before it shows the first frame.
void FontMovie(MovieBuilder& b, const CharacterTag& font) {
  unsigned glyphs = 0;
  if (const auto* font1 = dynamic_cast<const DefineFontTag*>(&font)) {
    glyphs = font1->NumGlyphs();
  } else if (const auto* font2 = dynamic_cast<const DefineFont2Tag*>(&font)) {
    glyphs = static_cast<unsigned>(std::min<size_t>(font2->NumGlyphs, font2->GlyphShapes.size()));
  }
  const auto shown = static_cast<uint8_t>(std::min<unsigned>(glyphs, kSampleGlyphs));
  b.Stage(0, std::max(kFontStageWidth, (shown + 1) * kSampleAdvance), -kFontStageHalfHeight, kFontStageHalfHeight);
  b.Background();
  b.AddWithNotes(Borrow(font));
  auto* exports = b.Make<ExportAssetsTag>();
  exports->count = 1;
  exports->assets.push_back(ExportedAsset{font.characterId, ""});
  b.Add(exports);
  // The text takes the first id from 3 on that the font leaves free.
  uint16_t textId = kFirstSampleTextId;
  while (b.Doc().dictionary[textId] != nullptr) ++textId;
  auto* text = b.Make<DefineTextTag>();
  text->code = kDEFINETEXT;
  text->characterId = textId;
  text->GlyphBits = 32;
  text->AdvanceBits = 32;
  uint8_t indices[kSampleGlyphs];
  for (uint8_t i = 0; i < shown; ++i) indices[i] = i;
  if (std::unique_ptr<TextRecord> record = MakeSampleTextRecord(indices, shown, font.characterId)) {
    text->TextRecords.push_back(std::move(*record));
  }
  b.Add(text);
  b.Place(kHasClipDepth | kHasCharacter, textId, 0, 0, 0);
  b.ShowFrame();
  b.End();
}

void TextMovie(MovieBuilder& b, const DefineTextTag& text) {
  b.CentredStage();
  b.Background();
  b.JpegTables();
  b.CollectDependencies(text);
  b.AddWithNotes(Borrow(text));
  b.Place(kHasMatrix | kHasCharacter, text.characterId, 0, 0, 0);
  b.ShowFrame();
  b.End();
}

void ButtonMovie(MovieBuilder& b, const CharacterTag& button) {
  b.CentredStage();
  b.Background();
  b.JpegTables();
  b.CollectDependencies(button);
  b.AddWithNotes(Borrow(button));  // and its DEFINEBUTTONSOUND and DEFINEBUTTONCXFORM
  b.Place(kHasClipDepth | kHasMatrix | kHasCharacter, button.characterId, 0, 0, 0);
  b.ShowFrame();
  b.End();
}

// The sprite's own timeline becomes the movie's: the whole of it (n = 0), or its first n frames run as one.
void SpriteMovie(MovieBuilder& b, const DefineSpriteTag& sprite, unsigned n) {
  b.CentredStage();
  b.Background();
  b.JpegTables();
  b.CollectDependencies(sprite);
  unsigned frames = 0;
  for (const TagPtr& tag : sprite.spriteTags) {
    if (tag->code == kEND) continue;
    // Tags kept unparsed hold frames of their own: they belong to the whole timeline only.
    if (tag->code == kUnparsedTagsCode && n != 0) continue;
    if (tag->code == kSHOWFRAME) {
      ++frames;
      if (n == 0) b.Add(tag.get());
      if (n != 0 && frames >= n) break;
      continue;
    }
    b.Add(tag.get());
  }
  if (n == 0) {
    // Tags after the last SHOWFRAME form no frame and stay as they are; a list without any gets one frame.
    if (frames == 0) {
      b.ShowFrame();
      frames = 1;
    }
    b.Doc().frameCount = static_cast<uint16_t>(std::min<unsigned>(frames, 0xFFFF));
  } else {
    b.ShowFrame();
  }
  b.End();
}

// The VIDEOFRAMEs of a stream wherever they are: in the movie's list and in the lists of its sprites (Flash
// puts them in the sprite that shows the video), in list order, each frame number once, at most as many as
// the stream declares.
void FindVideoFrames(const TagList& list, uint16_t streamId, size_t wanted, int depth, std::vector<bool>& seenFrames,
                     std::vector<const VideoFrameTag*>& frames) {
  for (const TagPtr& tag : list) {
    if (frames.size() >= wanted) return;
    if (tag->code == kVIDEOFRAME) {
      const auto* frame = dynamic_cast<const VideoFrameTag*>(tag.get());
      if (frame != nullptr && frame->streamId == streamId && !seenFrames[frame->frameNum]) {
        seenFrames[frame->frameNum] = true;
        frames.push_back(frame);
      }
    } else if (tag->code == kDEFINESPRITE && depth < kMaxSpriteDepth) {
      if (const auto* sprite = dynamic_cast<const DefineSpriteTag*>(tag.get())) {
        FindVideoFrames(sprite->spriteTags, streamId, wanted, depth + 1, seenFrames, frames);
      }
    }
  }
}

// Each VIDEOFRAME in a frame of its own, the stream placed (then moved) at the frame's own number.
void VideoMovie(MovieBuilder& b, const SwfDocument& source, const DefineVideoStreamTag& stream) {
  b.Stage(0, (int64_t{stream.width} + 5) * 20, 0, (int64_t{stream.height} + 5) * 20);
  b.Background();
  b.AddWithNotes(Borrow(stream));
  std::vector<const VideoFrameTag*> frames;
  std::vector<bool> seenFrames(65536, false);
  FindVideoFrames(source.tags, stream.characterId, stream.numFrames, 0, seenFrames, frames);
  if (frames.empty()) {
    b.Place(kHasClipDepth | kHasRatio | kHasMatrix | kHasCharacter, stream.characterId, kMargin, kMargin, 0);
    b.ShowFrame();
  }
  for (size_t k = 0; k < frames.size(); ++k) {
    const uint16_t ratio = frames[k]->frameNum;
    if (k == 0) {
      b.Place(kHasClipDepth | kHasRatio | kHasMatrix | kHasCharacter, stream.characterId, kMargin, kMargin, ratio);
    } else {
      b.Place(kHasClipDepth | kHasRatio | kMove, 0, 0, 0, ratio);
    }
    b.Add(Borrow(*frames[k]));
    b.ShowFrame();
  }
  b.Doc().frameCount = static_cast<uint16_t>(std::max<size_t>(frames.size(), 1));
  b.End();
}

// Writes a movie to the path its maker gave (made false: its folder could not be made, for reason).
bool WriteMovie(const StandaloneMovie& movie, const std::string& label, const std::filesystem::path& path, bool made,
                const std::string& reason, ExportReport* report) {
  for (const std::string& note : movie.notes) NoteSkipped(report, label + ": " + note);
  if (!made) {
    NoteFailure(report, "Cannot make the folder for " + path.filename().string() + ": " + reason);
    return false;
  }
  const std::vector<uint8_t> bytes = movie.doc.SaveToMemory();
  if (!ExportRoom(movie.doc, report, bytes.size())) return false;
  return WriteWholeExport(path, bytes, report);
}

bool WriteNamedMovie(const SwfDocument& doc, const StandaloneMovie& movie, const char* kindWord, unsigned long number,
                     ExportReport* report) {
  std::filesystem::path path;
  std::string reason;
  const bool made = MakeExportPath(doc, kindWord, number, "swf", path, &reason, report);
  return WriteMovie(movie, std::string(kindWord) + " " + std::to_string(number), path, made, reason, report);
}

}  // namespace

DependencyIndex::DependencyIndex(const SwfDocument& movie) {
  for (const TagPtr& tag : movie.tags) {
    if (!IsDescribingCode(tag->code)) continue;
    if (const uint16_t id = DescribedCharacter(*tag)) notes_[id].push_back(tag.get());
  }
}

std::span<Tag* const> DependencyIndex::NotesOf(uint16_t id) const {
  const auto found = notes_.find(id);
  if (found == notes_.end()) return {};
  return found->second;
}

std::unique_ptr<StandaloneMovie> AssembleCharacterMovie(const SwfDocument& source, const Tag& character,
                                                        const DependencyIndex* index) {
  const std::optional<ResourceKind> kind = KindOfCode(character.code);
  if (!kind) return nullptr;
  MovieBuilder b(source, index);
  switch (*kind) {
    case kShapeKind:
      if (const auto* shape = dynamic_cast<const DefineShapeTag*>(&character)) {
        ShapeMovie(b, *shape);
        return b.Take();
      }
      break;
    case kMorphKind:
      if (const auto* morph = dynamic_cast<const DefineMorphShapeTag*>(&character)) {
        MorphMovie(b, *morph);
        return b.Take();
      }
      break;
    case kFontKind:
      if (const auto* font = dynamic_cast<const CharacterTag*>(&character)) {
        FontMovie(b, *font);
        return b.Take();
      }
      break;
    case kTextKind:
      if (const auto* text = dynamic_cast<const DefineTextTag*>(&character)) {
        TextMovie(b, *text);
        return b.Take();
      }
      break;
    case kButtonKind:
      if (const auto* button = dynamic_cast<const CharacterTag*>(&character)) {
        ButtonMovie(b, *button);
        return b.Take();
      }
      break;
    case kSpriteKind:
      if (const auto* sprite = dynamic_cast<const DefineSpriteTag*>(&character)) {
        SpriteMovie(b, *sprite, 0);
        return b.Take();
      }
      break;
    case kVideoKind:
      if (const auto* stream = dynamic_cast<const DefineVideoStreamTag*>(&character)) {
        VideoMovie(b, source, *stream);
        return b.Take();
      }
      break;
    default:
      break;
  }
  return nullptr;
}

std::unique_ptr<StandaloneMovie> AssembleSpriteFrameMovie(const SwfDocument& source, const DefineSpriteTag& sprite,
                                                          unsigned n, const DependencyIndex* index) {
  MovieBuilder b(source, index);
  SpriteMovie(b, sprite, n == 0 ? 1 : n);
  return b.Take();
}

std::unique_ptr<StandaloneMovie> AssembleFrameMovie(const SwfDocument& source, unsigned n) {
  auto movie = std::make_unique<StandaloneMovie>();
  SwfDocument& doc = movie->doc;
  doc.ownsTags = false;
  doc.signature = {'F', 'W', 'S'};
  doc.version = source.version;
  doc.frameRect = source.frameRect;
  doc.frameRate = source.frameRate;
  doc.frameCount = 1;  // frames 1 to n run as one: the movie holds one SHOWFRAME
  // A FILEATTRIBUTES tag must stay the movie's first (players read the ActionScript 3 flag only there).
  Tag* attributes = nullptr;
  for (const TagPtr& tag : source.tags) {
    if (tag->code == kFILEATTRIBUTES) {
      attributes = tag.get();
      break;
    }
  }
  if (attributes != nullptr) doc.AddTag(attributes);
  if (source.backgroundTag != nullptr) doc.AddTag(source.backgroundTag);
  if (n != 0) {
    unsigned shown = 0;
    for (const TagPtr& tag : source.tags) {
      const uint16_t code = tag->code;
      if (code == kSHOWFRAME) {
        if (++shown >= n) break;
        continue;
      }
      // Tags kept unparsed hold frames of their own, which a movie of one frame cannot.
      if (code == kEND || tag.get() == attributes || code == kDEFINESOUND || code == kSTARTSOUND ||
          code == kSTARTSOUND2 || code == kSOUNDSTREAMBLOCK || code == kUnparsedTagsCode) {
        continue;
      }
      doc.AddTag(tag.get());
    }
  }
  auto show = std::make_unique<ShowFrameTag>();
  doc.AddTag(show.get());
  movie->made.push_back(std::move(show));
  auto end = std::make_unique<EndTag>();
  doc.AddTag(end.get());
  movie->made.push_back(std::move(end));
  return movie;
}

bool ExportCharacterMovie(const SwfDocument& doc, const Tag& character, ExportReport* report,
                          const DependencyIndex* index) {
  const std::unique_ptr<StandaloneMovie> movie = AssembleCharacterMovie(doc, character, index);
  if (movie == nullptr) return false;
  return WriteNamedMovie(doc, *movie, KindName(*KindOfCode(character.code)), CharacterIdOf(character), report);
}

bool ExportSpriteMovie(const SwfDocument& doc, const DefineSpriteTag& sprite, unsigned n, ExportReport* report,
                       const DependencyIndex* index) {
  if (n == 0) return ExportCharacterMovie(doc, sprite, report, index);
  const std::unique_ptr<StandaloneMovie> movie = AssembleSpriteFrameMovie(doc, sprite, n, index);
  std::filesystem::path path;
  std::string reason;
  const bool made = MakeSpriteFrameExportPath(doc, sprite.characterId, n, "swf", path, &reason, report);
  return WriteMovie(*movie, "frame " + std::to_string(n) + " of sprite " + std::to_string(sprite.characterId), path,
                    made, reason, report);
}

bool ExportFrameMovie(const SwfDocument& doc, unsigned n, ExportReport* report) {
  const std::unique_ptr<StandaloneMovie> movie = AssembleFrameMovie(doc, n);
  return WriteNamedMovie(doc, *movie, KindName(kFrameKind), n, report);
}

}  // namespace korvan
