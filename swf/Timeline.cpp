#include "swf/Timeline.h"

#include <algorithm>
#include <map>
#include <variant>

#include "swf/ActionRecords.h"
#include "swf/Avm2Tags.h"
#include "swf/ButtonTags.h"
#include "swf/DisplayListTags.h"
#include "swf/SoundVideoTags.h"
#include "swf/SwfDocument.h"
#include "swf/vector/FontTags.h"
#include "swf/vector/MorphShapeTags.h"
#include "swf/vector/ShapeTags.h"
#include "swf/vector/TextTags.h"

namespace korvan {
namespace {

template <class Record>
const Record* As(const Tag& tag) {
  return dynamic_cast<const Record*>(&tag);
}

// PLACEOBJECT always puts a new object at its depth, whatever stood there.
void ApplyPlaceObject(const PlaceObjectTag& place, Stage& stage) {
  PlacedObject& object = stage.insert_or_assign(place.depth, PlacedObject{}).first->second;
  object.depth = place.depth;
  object.characterId = place.characterId;
  object.matrix = place.matrix;
  // The reader holds a colour transform without terms as absent.
  if (place.cxform.hasAddTerms || place.cxform.hasMultTerms) object.cxform = place.cxform;
  object.placedBy = &place;
}

// Players read the move and hasCharacter flags as three actions: a new object (hasCharacter alone, which
// takes the place of whatever stood at the depth), a change of the given fields (move alone), and a new
// character keeping the fields not given (both). The last two change nothing at an empty depth, and a
// tag with neither flag is ignored. A PLACEOBJECT3 that names a class without a character id places that
// class the way hasCharacter places a character. Returns the object changed, or null.
PlacedObject* ApplyPlaceObject2(const PlaceObject2Tag& place, bool placesClass, Stage& stage) {
  const bool places = place.hasCharacter != 0 || placesClass;
  const bool move = place.move != 0;
  Stage::iterator at = stage.find(place.depth);
  if (places && !move) {
    at = stage.insert_or_assign(place.depth, PlacedObject{}).first;
    at->second.depth = place.depth;
  } else if (!move || at == stage.end()) {
    return nullptr;
  }
  PlacedObject& object = at->second;
  if (places) {
    object.characterId = place.characterId;
    object.placedBy = &place;
  }
  if (place.hasMatrix) object.matrix = place.matrix;
  if (place.hasColorTransform) object.cxform = place.cxform;
  if (place.hasRatio) object.ratio = place.ratio;
  if (place.hasName) object.name = place.name;
  if (place.hasClipDepth) object.clipDepth = place.clipDepth;
  return &object;
}

// A PLACEOBJECT3 acts as a PLACEOBJECT2 and sets the further fields it gives.
void ApplyPlaceObject3(const PlaceObject3Tag& place, Stage& stage) {
  PlacedObject* object = ApplyPlaceObject2(place, place.HoldsClassName() && !place.hasCharacter, stage);
  if (object == nullptr) return;
  if (place.hasCharacter || place.HoldsClassName()) object->className = place.HoldsClassName() ? place.className : "";
  if (place.hasFilterList) object->filtersFrom = &place;
  if (place.hasBlendMode) object->blendMode = place.blendMode;
  if (place.hasCacheAsBitmap) object->cacheAsBitmap = place.bitmapCache != 0;
  if (place.hasVisible) object->visible = place.visible != 0;
  if (place.opaqueBackground) object->backgroundColor = place.backgroundColor;
}

void ApplyDisplayListTag(const Tag& tag, Stage& stage) {
  switch (tag.code) {
    case kPLACEOBJECT:
      if (const auto* place = As<PlaceObjectTag>(tag)) ApplyPlaceObject(*place, stage);
      break;
    case kPLACEOBJECT2:
      if (const auto* place = As<PlaceObject2Tag>(tag)) ApplyPlaceObject2(*place, false, stage);
      break;
    case kPLACEOBJECT3:
    case kPLACEOBJECT4:
      if (const auto* place = As<PlaceObject3Tag>(tag)) ApplyPlaceObject3(*place, stage);
      break;
    case kREMOVEOBJECT:
      // Players remove what stands at the depth without comparing its character with the one named.
      if (const auto* remove = As<RemoveObjectTag>(tag)) stage.erase(remove->depth);
      break;
    case kREMOVEOBJECT2:
      if (const auto* remove = As<RemoveObject2Tag>(tag)) stage.erase(remove->depth);
      break;
    default:
      break;
  }
}

}  // namespace

Timeline::Timeline(const TagList& tags) : tags_(&tags) {
  // A list holds at most kMaxTagsPerList tags, so an index fits 32 bits.
  for (size_t i = 0; i < tags.size(); ++i) {
    if (tags[i]->code == kSHOWFRAME) frameEnds_.push_back(static_cast<uint32_t>(i + 1));
  }
}

std::optional<FrameRange> Timeline::FrameTags(uint32_t n) const {
  if (n == 0 || n > frameEnds_.size()) return std::nullopt;
  return FrameRange{n == 1 ? 0 : frameEnds_[n - 2], frameEnds_[n - 1]};
}

void Timeline::RunFrame(uint32_t n, Stage& stage) const {
  const std::optional<FrameRange> range = FrameTags(n);
  if (!range) return;
  for (size_t i = range->first; i < range->end; ++i) ApplyDisplayListTag(*(*tags_)[i], stage);
}

DisplayList Timeline::DisplayListAt(uint32_t n) const {
  const uint32_t frames = std::min(n, FrameCount());
  const size_t end = frames == 0 ? 0 : frameEnds_[frames - 1];
  Stage stage;
  for (size_t i = 0; i < end; ++i) ApplyDisplayListTag(*(*tags_)[i], stage);
  DisplayList list;
  list.reserve(stage.size());
  for (auto& [depth, object] : stage) list.push_back(std::move(object));
  return list;
}

std::vector<std::optional<size_t>> MaskingClipLayers(const DisplayList& list) {
  std::vector<std::optional<size_t>> masks(list.size());
  // The clip layers whose range the walk is in, innermost last. A player draws the list the same way,
  // so a clip layer nested in another keeps the outer one in force up to its own clip depth.
  std::vector<size_t> open;
  for (size_t i = 0; i < list.size(); ++i) {
    while (!open.empty() && list[i].depth > list[open.back()].clipDepth) open.pop_back();
    if (!open.empty()) masks[i] = open.back();
    if (list[i].clipDepth != 0) open.push_back(i);
  }
  return masks;
}

namespace {

// Ids in the order added, each once. Most tags name a few ids, found by a linear search; a set that
// outgrows it gets a table of every id.
class IdSet {
 public:
  void Add(uint16_t id) {
    if (id == 0 || Contains(id)) return;
    ids_.push_back(id);
    if (!seen_.empty()) {
      seen_[id] = true;
    } else if (ids_.size() > kLinearSearchLimit) {
      seen_.assign(kDictionarySize, false);
      for (uint16_t added : ids_) seen_[added] = true;
    }
  }
  std::vector<uint16_t> Take() { return std::move(ids_); }

 private:
  static constexpr size_t kLinearSearchLimit = 32;
  bool Contains(uint16_t id) const {
    return seen_.empty() ? std::find(ids_.begin(), ids_.end(), id) != ids_.end()
                         : static_cast<bool>(seen_[id]);
  }
  std::vector<uint16_t> ids_;
  std::vector<bool> seen_;
};

void AddBitmaps(const FillStyleArray& styles, IdSet& ids) {
  for (const FillStyle& style : styles) {
    if (IsBitmapFill(style.FillStyleType)) ids.Add(style.BitmapId);
  }
}

// A LINESTYLE2 may be painted with a bitmap fill.
void AddLineBitmaps(const LineStyleArray& styles, IdSet& ids) {
  for (const LineStyle& style : styles) {
    for (const FillStyle& fill : style.FillType) {
      if (IsBitmapFill(fill.FillStyleType)) ids.Add(fill.BitmapId);
    }
  }
}

// Style-change records may bring new fill and line styles, and with them more bitmaps.
void AddNewStyleBitmaps(const Shape& shape, IdSet& ids) {
  for (const ShapeRecord& record : shape.Records) {
    const auto* change = std::get_if<StyleChangeRecord>(&record);
    if (change != nullptr && change->newStyles != nullptr) {
      AddBitmaps(change->newStyles->NewFillStyles, ids);
      AddLineBitmaps(change->newStyles->NewLineStyles, ids);
    }
  }
}

void AddMorphBitmap(const MorphFillStyle& style, IdSet& ids) {
  if (IsBitmapFill(style.FillStyleType)) ids.Add(style.BitmapId);
}

void AddButtonRecords(const std::vector<ButtonRecord>& records, IdSet& ids) {
  for (const ButtonRecord& record : records) ids.Add(record.characterId);
}

void AddReferences(const Tag& tag, IdSet& ids, int spriteDepth);

// Sprites read from a file nest at most kMaxSpriteDepth deep. A list assembled by hand may nest deeper, or
// hold a sprite inside itself: it is followed to that depth and no further.
void AddSpriteReferences(const DefineSpriteTag& sprite, IdSet& ids, int spriteDepth) {
  if (spriteDepth >= kMaxSpriteDepth) return;
  for (const TagPtr& inner : sprite.spriteTags) AddReferences(*inner, ids, spriteDepth + 1);
}

void AddReferences(const Tag& tag, IdSet& ids, int spriteDepth) {
  switch (tag.code) {
    case kPLACEOBJECT:
      if (const auto* t = As<PlaceObjectTag>(tag)) ids.Add(t->characterId);
      break;
    case kPLACEOBJECT2:
    case kPLACEOBJECT3:
    case kPLACEOBJECT4:
      if (const auto* t = As<PlaceObject2Tag>(tag); t != nullptr && t->hasCharacter) ids.Add(t->characterId);
      break;
    case kREMOVEOBJECT:
      if (const auto* t = As<RemoveObjectTag>(tag)) ids.Add(t->characterId);
      break;
    case kDEFINEBUTTON:
      if (const auto* t = As<DefineButtonTag>(tag)) AddButtonRecords(t->buttonRecords, ids);
      break;
    case kDEFINEBUTTON2:
      if (const auto* t = As<DefineButton2Tag>(tag)) AddButtonRecords(t->buttonRecords, ids);
      break;
    case kDEFINEBUTTONSOUND:
      if (const auto* t = As<DefineButtonSoundTag>(tag)) {
        ids.Add(t->buttonId);
        for (const ButtonSound& sound : t->sounds) ids.Add(sound.soundId);
      }
      break;
    case kDEFINEBUTTONCXFORM:
      if (const auto* t = As<DefineButtonCxformTag>(tag)) ids.Add(t->buttonId);
      break;
    case kDEFINESHAPE:
    case kDEFINESHAPE2:
    case kDEFINESHAPE3:
    case kDEFINESHAPE4:
      if (const auto* t = As<DefineShapeTag>(tag)) {
        AddBitmaps(t->Shapes.FillStyles.Styles(), ids);
        AddLineBitmaps(t->Shapes.LineStyles.Styles(), ids);
        AddNewStyleBitmaps(t->Shapes, ids);
      }
      break;
    case kDEFINEMORPHSHAPE:
    case kDEFINEMORPHSHAPE2:
      if (const auto* t = As<DefineMorphShapeTag>(tag)) {
        for (const MorphFillStyle& style : t->MorphFillStyles) AddMorphBitmap(style, ids);
        for (const MorphLineStyle& style : t->MorphLineStyles) {
          for (const MorphFillStyle& fill : style.FillType) AddMorphBitmap(fill, ids);
        }
        AddNewStyleBitmaps(t->StartEdges, ids);
        AddNewStyleBitmaps(t->EndEdges, ids);
      }
      break;
    case kDEFINEFONTALIGNZONES:
      if (const auto* t = As<DefineFontAlignZonesTag>(tag)) ids.Add(t->FontId);
      break;
    case kDEFINEFONTNAME:
      if (const auto* t = As<DefineFontNameTag>(tag)) ids.Add(t->FontId);
      break;
    case kCSMTEXTSETTINGS:
      if (const auto* t = As<CsmTextSettingsTag>(tag)) ids.Add(t->TextId);
      break;
    case kDEFINESCALINGGRID:
      if (const auto* t = As<DefineScalingGridTag>(tag)) ids.Add(t->CharacterId);
      break;
    case kSYMBOLCLASS:
      if (const auto* t = As<SymbolClassTag>(tag)) {
        for (const SymbolClassEntry& entry : t->symbols) ids.Add(entry.characterId);
      }
      break;
    case kDEFINEFONTINFO:
    case kDEFINEFONTINFO2:
      if (const auto* t = As<DefineFontInfoTag>(tag)) ids.Add(t->FontId);
      break;
    case kDEFINETEXT:
    case kDEFINETEXT2:
      if (const auto* t = As<DefineTextTag>(tag)) {
        for (const TextRecord& record : t->TextRecords) {
          if (record.StyleFlagsHasFont) ids.Add(record.FontId);
        }
      }
      break;
    case kDEFINEEDITTEXT:
      if (const auto* t = As<DefineEditTextTag>(tag); t != nullptr && t->HasFont) ids.Add(t->FontId);
      break;
    case kSTARTSOUND:
      if (const auto* t = As<StartSoundTag>(tag)) ids.Add(t->soundId);
      break;
    case kVIDEOFRAME:
      if (const auto* t = As<VideoFrameTag>(tag)) ids.Add(t->streamId);
      break;
    case kDOINITACTION:
      if (const auto* t = As<DoActionTag>(tag)) ids.Add(t->spriteId);
      break;
    case kEXPORTASSETS:
      if (const auto* t = As<ExportAssetsTag>(tag)) {
        for (const ExportedAsset& asset : t->assets) ids.Add(asset.characterId);
      }
      break;
    case kDEFINESPRITE:
      if (const auto* t = As<DefineSpriteTag>(tag)) AddSpriteReferences(*t, ids, spriteDepth);
      break;
    default:
      break;
  }
}

}  // namespace

std::vector<uint16_t> ReferencedCharacters(const Tag& tag) {
  IdSet ids;
  AddReferences(tag, ids, 0);
  return ids.Take();
}

}  // namespace korvan
