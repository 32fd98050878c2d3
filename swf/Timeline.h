#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/Records.h"
#include "swf/Tag.h"

namespace korvan {

// The tags of one frame, as indexes into its list: first up to end, end one past the SHOWFRAME that
// ends the frame.
struct FrameRange {
  size_t first = 0;
  size_t end = 0;
  bool operator==(const FrameRange&) const = default;
};

struct PlaceObject3Tag;

// One object on the stage. Fields no tag has given keep their defaults: the identity matrix, no colour
// transform, ratio 0, no name, no clip depth; for what only PLACEOBJECT3 gives, no class name, no filters,
// the normal blend mode, not cached as a bitmap, visible, no background.
struct PlacedObject {
  uint16_t depth = 0;
  uint16_t characterId = 0;
  Matrix matrix;
  std::optional<Cxform> cxform;
  uint16_t ratio = 0;
  std::string name;
  // Not 0: a clip layer, drawn as a mask over the objects above its depth up to and including this one.
  uint16_t clipDepth = 0;
  const Tag* placedBy = nullptr;  // the PLACEOBJECT, PLACEOBJECT2 or PLACEOBJECT3 that put characterId here
  std::string className;  // an ActionScript 3 class placed by name (PLACEOBJECT3)
  // The last PLACEOBJECT3 at this depth that gave filters (its filters), or none.
  const PlaceObject3Tag* filtersFrom = nullptr;
  uint8_t blendMode = 0;     // as in PlaceObject3Tag: 0 and 1 normal
  bool cacheAsBitmap = false;
  bool visible = true;
  std::optional<Color> backgroundColor;  // RGBA: the opaque background of a cached bitmap
};

// A stage in depth order, each depth once.
using DisplayList = std::vector<PlacedObject>;
// A stage being played, by depth: what DisplayListAt lists.
using Stage = std::map<uint16_t, PlacedObject>;

// The frames of one tag list: a movie's top-level list or a sprite's own. Frame n is the run of tags
// ended by the n-th SHOWFRAME; tags after the last SHOWFRAME form no frame. The timeline borrows the
// list, which must outlive it unchanged.
class Timeline {
 public:
  explicit Timeline(const TagList& tags);

  uint32_t FrameCount() const { return static_cast<uint32_t>(frameEnds_.size()); }
  // The tags of frame n (1-based); nothing when n is 0 or past the last frame.
  std::optional<FrameRange> FrameTags(uint32_t n) const;
  // The stage after frames 1..n have run from an empty one. An n past the last frame runs them all.
  DisplayList DisplayListAt(uint32_t n) const;
  // Runs the display-list tags of frame n (1-based) on stage: a player goes from one frame's stage to the
  // next this way. Nothing for n 0 or past the last frame.
  void RunFrame(uint32_t n, Stage& stage) const;

 private:
  const TagList* tags_;
  std::vector<uint32_t> frameEnds_;  // one past each SHOWFRAME, in list order
};

// For each object of a display list, in the same order, the index of the clip layer that masks it: the
// innermost one. A clip layer masked in turn by an outer one names that one at its own index.
std::vector<std::optional<size_t>> MaskingClipLayers(const DisplayList& list);

// The character ids a tag uses, each once, in the order the record holds them; 0 is never listed. A
// DEFINESPRITE gives the union over its own list. A record read only in part gives what it holds; a body
// kept unread (GenericTag) gives none.
std::vector<uint16_t> ReferencedCharacters(const Tag& tag);

}  // namespace korvan
