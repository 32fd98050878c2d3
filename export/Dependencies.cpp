/*
 * Finds which characters something depends on, in two ways: by the references in a character's own
 * tag and the tags that describe it, or by what stands on a timeline's stage at the end of a
 * frame. The second keeps its place in the list between calls, so a whole timeline is read once.
 */
#include "export/Dependencies.h"

#include <algorithm>

#include "export/MovieExport.h"
#include "swf/DisplayListTags.h"
#include "swf/Timeline.h"

namespace korvan {

std::vector<uint16_t> UsedCharacters(const Tag& character, const DependencyIndex& index) {
  std::vector<uint16_t> ids = ReferencedCharacters(character);
  // Id 0 means there is no character to look up notes for.
  if (const uint16_t id = CharacterIdOf(character)) {
    for (const Tag* note : index.NotesOf(id)) {
      for (const uint16_t more : ReferencedCharacters(*note)) {
        if (std::find(ids.begin(), ids.end(), more) == ids.end()) ids.push_back(more);
      }
    }
  }
  return ids;
}

std::vector<uint16_t> StageWalk::Advance(uint32_t n) {
  // Stops just past the SHOWFRAME that ends frame n, so the next call goes on from there. Asking
  // for the same n again reads nothing and gives the same stage.
  while (frame_ < n && next_ < list_.size()) {
    const Tag& tag = *list_[next_++];
    switch (tag.code) {
      case kPLACEOBJECT:
        if (const auto* place = dynamic_cast<const PlaceObjectTag*>(&tag))
          depths_[place->depth] = place->characterId;
        break;
      case kPLACEOBJECT2:
      case kPLACEOBJECT3:
      case kPLACEOBJECT4:
        if (const auto* place = dynamic_cast<const PlaceObject2Tag*>(&tag);
            place != nullptr && place->hasCharacter) {
          depths_[place->depth] = place->characterId;
        }
        break;
      case kREMOVEOBJECT:
        if (const auto* remove = dynamic_cast<const RemoveObjectTag*>(&tag)) depths_.erase(remove->depth);
        break;
      case kREMOVEOBJECT2:
        if (const auto* remove = dynamic_cast<const RemoveObject2Tag*>(&tag)) depths_.erase(remove->depth);
        break;
      case kSHOWFRAME:
        ++frame_;
        break;
      default:
        break;
    }
  }
  if (frame_ < n) return {};
  std::vector<uint16_t> ids;
  ids.reserve(depths_.size());
  for (const auto& [depth, id] : depths_) {
    if (id != 0) ids.push_back(id);
  }
  // One character may stand at several depths, and unique drops only neighbours, hence the sort:
  // depths holding 7, 4, 7 give 4, 7.
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

}  // namespace korvan
