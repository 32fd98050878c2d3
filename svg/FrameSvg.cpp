/*
 * Draws a frame, a single character or a morph shape as a standalone SVG document, and measures
 * characters. A frame goes to a FramePlayer made for that call, so no playing state is kept
 * between calls. The character and morph paths build a one-root model, turn twips bounds into a
 * pixel box and pass both to WriteModelDocument. Checks that can fail come before anything touches
 * the output string.
 */
#include "svg/FrameSvg.h"

#include <algorithm>
#include <cmath>

#include "svg/FramePlayer.h"
#include "svg/FrameWriter.h"
#include "svg/SvgText.h"
#include "swf/SwfDocument.h"
#include "swf/vector/MorphShapeTags.h"

namespace korvan {
namespace {

bool Drawable(const Tag* tag) {
  if (tag == nullptr) return false;
  const std::optional<ResourceKind> kind = KindOfCode(tag->code);
  // Edit text is accepted by its tag code on both paths, whether or not KindOfCode gives it a
  // kind.
  if (!kind) return tag->code == kDEFINEEDITTEXT;
  switch (*kind) {
    case kShapeKind:
    case kMorphKind:
    case kTextKind:
    case kButtonKind:
    case kSpriteKind:
    case kImageKind:
    case kVideoKind:
      return true;
    default:
      return tag->code == kDEFINEEDITTEXT;
  }
}

// The bounds of a character model's root, rounded to whole twips.
std::optional<Rect> RootBounds(const SwfDocument& doc, FrameModel& model) {
  if (model.items.empty()) return std::nullopt;
  Bounds bounds;
  AddItemBounds(model, doc, 0, Affine{}, bounds);
  if (bounds.Empty()) return std::nullopt;
  // Halves round up (10.5 to 11, -2.5 to -2); the clamp keeps large values within int32_t, where
  // the cast is defined.
  auto twips = [](double v) { return static_cast<int32_t>(std::clamp(std::floor(v + 0.5), -1e9, 1e9)); };
  Rect rect;
  rect.xMin = twips(bounds.x0);
  rect.yMin = twips(bounds.y0);
  rect.xMax = twips(bounds.x1);
  rect.yMax = twips(bounds.y1);
  return rect;
}

}  // namespace

bool WriteFrameSvg(const SwfDocument& doc, uint16_t timelineId, uint32_t n, std::string& out, double scale,
                   DrawingReport* report) {
  FramePlayer player(doc, timelineId);
  return player.WriteFrame(n, out, scale, report);
}

std::optional<Rect> CharacterBounds(const SwfDocument& doc, uint16_t id, uint32_t frame) {
  FrameModel model;
  // Frames count from 1 but elapsed from 0: frame 3 gives 2. Frame 0 is taken as 1, since the
  // unsigned subtraction would wrap.
  BuildCharacterModel(doc, id, frame > 0 ? frame - 1 : 0, 0, model);
  return RootBounds(doc, model);
}

bool WriteCharacterSvg(const SwfDocument& doc, uint16_t id, uint32_t frame, std::string& out, double scale,
                       DrawingReport* report) {
  if (!Drawable(doc.dictionary[id])) return false;
  FrameModel model;
  BuildCharacterModel(doc, id, frame > 0 ? frame - 1 : 0, 0, model);
  // Without bounds, the zero rectangle gives an unsized one-pixel box, and onlySized then skips
  // the drawing.
  const DrawingBox box = BoxOf(RootBounds(doc, model).value_or(Rect{}));
  FieldLayouts layouts;
  DocumentOptions options;
  options.onlySized = true;
  options.scale = scale;
  WriteModelDocument(doc, model, box, options, layouts, out, report);
  return true;
}

bool WriteMorphSvg(const SwfDocument& doc, uint16_t id, uint16_t ratio, std::string& out, double scale,
                   DrawingReport* report) {
  const Tag* tag = doc.dictionary[id];
  // The kind must be checked before the cast below, which checks nothing itself.
  if (tag == nullptr || DrawKindOf(*tag) != DrawKind::kMorph) return false;
  const auto& morph = static_cast<const DefineMorphShapeTag&>(*tag);
  const Rect& a = morph.StartBounds;
  const Rect& b = morph.EndBounds;
  Rect both;
  // The union of both bounds: x from 0 to 100 and from -40 to 60 gives -40 to 100.
  both.xMin = std::min(a.xMin, b.xMin);
  both.yMin = std::min(a.yMin, b.yMin);
  both.xMax = std::max(a.xMax, b.xMax);
  both.yMax = std::max(a.yMax, b.yMax);
  FrameModel model;
  BuildCharacterModel(doc, id, 0, ratio, model);
  FieldLayouts layouts;
  DocumentOptions options;
  options.onlySized = true;
  options.scale = scale;
  WriteModelDocument(doc, model, BoxOf(both), options, layouts, out, report);
  return true;
}

}  // namespace korvan
