#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "svg/FrameModel.h"

namespace korvan {

class SwfDocument;
struct DrawingReport;

// Plays a timeline (the movie's, or a sprite's) frame after frame without its scripts, as players do:
// each frame's stages (the timeline's and those of the sprites it shows, wherever they nest) come from the
// frame before by that frame's tags, so that drawing every frame of an animation costs one pass over it.
// A frame asked for out of turn is played from the start. Each frame is a model of draw items (FrameModel)
// drawn as a standalone SVG document, the one WriteFrameSvg writes.
class FramePlayer {
 public:
  // timelineId 0 plays the movie's own timeline, any other id the sprite it names. The document must
  // outlive the player, unchanged.
  FramePlayer(const SwfDocument& doc, uint16_t timelineId);
  ~FramePlayer();
  FramePlayer(const FramePlayer&) = delete;
  FramePlayer& operator=(const FramePlayer&) = delete;

  // False when the id names no sprite: the player shows nothing.
  bool Valid() const;
  // The frames of the timeline (a list without any SHOWFRAME shows its tags as one).
  uint32_t FrameCount() const;
  // The display list of frame n (1-based; 0 is taken as 1; past the last frame the timeline loops) as
  // draw items, not yet placed on a picture. Valid until the next call.
  const FrameModel& Model(uint32_t n);
  // The SVG document of frame n, as WriteFrameSvg writes it; false, writing nothing, when !Valid().
  bool WriteFrame(uint32_t n, std::string& out, double scale = 1.0, DrawingReport* report = nullptr);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Frames first..last of a timeline drawn in one pass, each handed to each(n, svg, report) in turn; each
// returns false to stop. False when the timeline id names no sprite.
bool WriteFrameRange(const SwfDocument& doc, uint16_t timelineId, uint32_t first, uint32_t last, double scale,
                     const std::function<bool(uint32_t, const std::string&, const DrawingReport&)>& each);

// The model of one character drawn by itself (items[0]), as a frame would draw it at the given frames since
// its placement (sprites, and buttons' sprites) and ratio (morph shapes, video). Every item is kept, shown
// or not, so that its bounds can be measured. Empty when the id names nothing.
void BuildCharacterModel(const SwfDocument& doc, uint16_t id, uint32_t elapsed, uint16_t ratio,
                         FrameModel& model);

}  // namespace korvan
