#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "swf/Tag.h"

namespace korvan {

class DependencyIndex;

// The characters a character uses directly, each once in the order its records hold them: what its record
// refers to (placements of a sprite, button records, fonts of texts, bitmap fills, sounds started) and what
// its describing tags refer to (a button's sounds). What a standalone movie of it carries is these and, in
// turn, what they use.
std::vector<uint16_t> UsedCharacters(const Tag& character, const DependencyIndex& index);

// The characters on the stage of a timeline, frame after frame, in one walk of its list: a frame's file
// depends on what its stage shows.
class StageWalk {
 public:
  explicit StageWalk(const TagList& list) : list_(list) {}
  // The ids on the stage at the end of frame n (1-based), each once, ascending. n may not go back: the walk
  // only goes forward. Empty past the last frame.
  std::vector<uint16_t> Advance(uint32_t n);

 private:
  const TagList& list_;
  size_t next_ = 0;
  uint32_t frame_ = 0;
  std::unordered_map<uint16_t, uint16_t> depths_;  // depth -> character
};

}  // namespace korvan
