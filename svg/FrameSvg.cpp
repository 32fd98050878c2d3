#include "svg/FrameSvg.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "svg/SvgBitmaps.h"
#include "svg/SvgFilters.h"
#include "svg/DeviceFonts.h"
#include "svg/SvgText.h"
#include "svg/SvgVideo.h"
#include "svg/SvgWriter.h"
#include "swf/BitmapTags.h"
#include "swf/ButtonTags.h"
#include "swf/DisplayListTags.h"
#include "swf/SoundVideoTags.h"
#include "swf/SwfDocument.h"
#include "swf/Timeline.h"
#include "swf/vector/FontTags.h"
#include "swf/vector/MorphShapeTags.h"
#include "swf/vector/TextTags.h"

namespace korvan {
namespace {

// Characters nest at most this deep (sprites in sprites, buttons, clip layers) and a document draws at most
// this many objects: a movie built to explode (a sprite placing itself, or many copies at every level)
// ends there.
constexpr size_t kMaxNesting = 64;
constexpr size_t kMaxDrawnObjects = 500000;
// A renderer keeps every result of a filter, each a picture of the filter's region, until the filter ends.
constexpr double kMaxFilterResultBytes = 512.0 * 1024 * 1024;

// A mask's region, in the user space of what it masks: far larger than any stage.
constexpr const char* kMaskRegion = "x=\"-100000\" y=\"-100000\" width=\"200000\" height=\"200000\"";

bool IsIdentity(const Matrix& m) {
  return m.scaleX == 65536 && m.scaleY == 65536 && m.rotateSkew0 == 0 && m.rotateSkew1 == 0 && m.translateX == 0 &&
         m.translateY == 0;
}

struct Bounds {
  double x0 = std::numeric_limits<double>::max(), y0 = std::numeric_limits<double>::max();
  double x1 = std::numeric_limits<double>::lowest(), y1 = std::numeric_limits<double>::lowest();
  bool Empty() const { return x0 > x1 || y0 > y1; }
  void AddRect(const Affine& m, double left, double top, double right, double bottom) {
    if (left > right || top > bottom) return;
    for (double x : {left, right}) {
      for (double y : {top, bottom}) {
        const double px = m.a * x + m.c * y + m.tx;
        const double py = m.b * x + m.d * y + m.ty;
        x0 = std::min(x0, px);
        y0 = std::min(y0, py);
        x1 = std::max(x1, px);
        y1 = std::max(y1, py);
      }
    }
  }
  void AddRect(const Affine& m, const Rect& r) { AddRect(m, r.xMin, r.yMin, r.xMax, r.yMax); }
  // Other bounds grown by margin on every side.
  void AddGrown(const Bounds& other, double margin) {
    if (other.Empty()) return;
    x0 = std::min(x0, other.x0 - margin);
    y0 = std::min(y0, other.y0 - margin);
    x1 = std::max(x1, other.x1 + margin);
    y1 = std::max(y1, other.y1 + margin);
  }
};

// A list without any SHOWFRAME (a sprite that ends at its END) shows its tags as one frame, as players do:
// its tags, borrowed, and a SHOWFRAME after them. Any other list is used as it is.
const TagList& AsFrames(const TagList& tags, TagList& closed) {
  if (tags.empty()) return tags;
  for (const TagPtr& tag : tags) {
    if (tag->code == kSHOWFRAME) return tags;
  }
  closed.reserve(tags.size() + 1);
  for (const TagPtr& tag : tags) closed.emplace_back(tag.get(), TagDeleter{false});
  closed.push_back(OwnedTag(std::make_unique<ShowFrameTag>()));
  return closed;
}

// The frames of one tag list, the display lists reached so far and the frame each tag stands in.
struct TimelineState {
  explicit TimelineState(const TagList& tags) : timeline(AsFrames(tags, closed)) {
    uint32_t frame = 1;
    for (const TagPtr& tag : tags) {
      frameOfTag.emplace(tag.get(), frame);
      if (tag->code == kSHOWFRAME) ++frame;
    }
  }
  const DisplayList& At(uint32_t frame) {
    auto found = lists.find(frame);
    if (found == lists.end()) found = lists.emplace(frame, timeline.DisplayListAt(frame)).first;
    return found->second;
  }
  TagList closed;  // see AsFrames; declared before the timeline that borrows it
  Timeline timeline;
  std::unordered_map<const Tag*, uint32_t> frameOfTag;
  std::map<uint32_t, DisplayList> lists;
};

class Composer {
 public:
  Composer(const SwfDocument& doc, SvgWriter& svg) : doc_(doc), svg_(svg), out_(svg.text()) {}

  // The paint of the document's root, whose user space is the view box's (x, y at its corner) in pixels.
  Paint RootPaint(double x, double y, double scale) {
    Paint paint;
    paint.device = {0.05 * scale, 0, 0, 0.05 * scale, -x * scale, -y * scale};
    paint.stageScale = scale;
    rootFromDevice_ = {20 / scale, 0, 0, 20 / scale, 20 * x, 20 * y};
    return paint;
  }

  // A timeline that has run `elapsed` frames since it was placed (0: it shows its first frame).
  void DrawTimeline(const TagList& tags, uint64_t elapsed, const Paint& paint);
  void DrawCharacter(uint16_t id, const Paint& paint, uint16_t ratio, uint64_t elapsed);
  void AddBounds(uint16_t id, const Affine& m, uint64_t elapsed, Bounds& bounds);
  // The bounds of a character's own drawing, with the stack of characters entered.
  void AddBoundsOf(const Tag& character, const Affine& m, uint64_t elapsed, Bounds& bounds);
  void AddFilteredBounds(uint16_t id, const Affine& m, const std::vector<Filter>& filters, uint64_t elapsed,
                         Bounds& bounds);
  // Characters drawn that show something themselves (not sprites and buttons, which hold others): none
  // means an empty picture.
  size_t leavesDrawn = 0;
  // Characters left out because they nest too deep or come after the most objects a drawing holds.
  size_t leftByNesting = 0;

 private:
  // The pixels of the picture that a rectangle (x0, y0, x1, y1) covers through toPicture.
  double PictureArea(const Affine& toPicture, double x0, double y0, double x1, double y1) const;
  double PictureArea(const Affine& toPicture, const Rect& r) const {
    return PictureArea(toPicture, r.xMin, r.yMin, r.xMax, r.yMax);
  }
  double PicturePixels() const { return svg_.PictureWidth() * svg_.PictureHeight(); }
  // What a renderer spends on drawing a character that shows something itself, by the pixels it covers
  // (DrawingCost); 0 for sprites and buttons.
  double LeafWork(const Tag& tag, const Paint& paint) const;
  TimelineState& StateOf(const TagList& tags) {
    std::unique_ptr<TimelineState>& state = timelines_[&tags];
    if (state == nullptr) state = std::make_unique<TimelineState>(tags);
    return *state;
  }
  // The frames a placed sprite has run: from the frame that placed it. An object placed in the first frame
  // that stays to the last lives on when the timeline loops; any other is placed anew each time round.
  uint64_t ElapsedOf(TimelineState& state, const PlacedObject& object, uint64_t elapsed) {
    const uint32_t frames = state.timeline.FrameCount();
    const auto frame = static_cast<uint32_t>(elapsed % frames + 1);
    uint32_t placed = 1;
    if (auto found = state.frameOfTag.find(object.placedBy); found != state.frameOfTag.end()) placed = found->second;
    placed = std::min(placed, frame);
    if (elapsed >= frames && placed == 1) {
      const DisplayList& last = state.At(frames);
      auto same = std::find_if(last.begin(), last.end(), [&](const PlacedObject& o) { return o.depth == object.depth; });
      if (same != last.end() && same->placedBy == object.placedBy) return elapsed;
    }
    return frame - placed;
  }
  void DrawObject(const PlacedObject& object, const Paint& paint, uint64_t elapsed);
  struct OnStage {
    Affine undo;    // from the root's user space back to the parent's
    Affine placed;  // from the character's space to the root's
    Bounds bounds;  // the character's, in the root's space (twips)
  };
  std::optional<OnStage> StagePlacement(uint16_t id, const Matrix& matrix, const Paint& paint, uint64_t elapsed);
  void DrawBackground(const PlacedObject& object, const Paint& paint, uint64_t elapsed);
  // Draws a character placed with matrix (in paint's space) through surface filters; false, drawing
  // nothing, when they change nothing.
  bool DrawFiltered(uint16_t id, const Matrix& matrix, const std::vector<Filter>& filters, const Paint& inner,
                    const Paint& paint, const char* blend, uint16_t ratio, uint64_t elapsed);
  void DrawText(const DefineTextTag& text, const Paint& paint);
  void DrawButton(const std::vector<ButtonRecord>& records, const ColorTransform* buttonColor, const Paint& paint,
                  uint64_t elapsed);
  void DrawBitmapCharacter(uint16_t id, const Paint& paint);
  // The colour transform DEFINEBUTTONCXFORM gives a DEFINEBUTTON, if any.
  const Cxform* ButtonCxformOf(uint16_t buttonId);
  // The character a placement names. Players also place a character defined with id 0, which the dictionary
  // leaves out (0 there means "no character"): the first one the movie defines.
  const Tag* CharacterOf(uint16_t id) {
    if (id != 0) return doc_.dictionary[id];
    if (!characterZero_) {
      characterZero_ = nullptr;
      for (const TagPtr& tag : doc_.tags) {
        const auto* character = dynamic_cast<const CharacterTag*>(tag.get());
        if (character != nullptr && character->characterId == 0 && tag->length >= 2 && !tag->malformed) {
          characterZero_ = tag.get();
          break;
        }
      }
    }
    return *characterZero_;
  }
  bool Enter(uint16_t id) {
    if (stack_.size() >= kMaxNesting || svg_.drawnObjects >= kMaxDrawnObjects) {
      ++leftByNesting;
      return false;
    }
    if (std::find(stack_.begin(), stack_.end(), id) != stack_.end()) return false;
    stack_.push_back(id);
    return true;
  }

  const SwfDocument& doc_;
  SvgWriter& svg_;
  std::string& out_;
  std::unordered_map<const TagList*, std::unique_ptr<TimelineState>> timelines_;
  std::vector<uint16_t> stack_;
  // Bounds of sprites and buttons in their own space, by character and frames elapsed, once visits pass
  // kMaxBoundsVisits (see AddBounds).
  static constexpr size_t kMaxBoundsVisits = 100'000;
  size_t boundsVisits_ = 0;
  std::map<std::pair<uint16_t, uint64_t>, Bounds> ownBounds_;
  // The instance names of the sprites being drawn, outermost first ("" for one without a name), and the
  // name of the object whose character is being drawn.
  std::vector<std::string> names_{"_level0"};
  std::string placedName_;
  std::unique_ptr<std::unordered_map<uint16_t, const Cxform*>> buttonCxforms_;
  VideoPictures videos_;
  std::optional<const Tag*> characterZero_;  // see CharacterOf; looked up on first use
  // From the pixels of the picture to the root's user space in twips.
  Affine rootFromDevice_{20, 0, 0, 20, 0, 0};
};

void Composer::DrawTimeline(const TagList& tags, uint64_t elapsed, const Paint& paint) {
  TimelineState& state = StateOf(tags);
  const uint32_t frames = state.timeline.FrameCount();
  if (frames == 0) return;
  const DisplayList& list = state.At(static_cast<uint32_t>(elapsed % frames + 1));
  // The first object painted (not a clip layer) from each position on. A clip layer over no painted object
  // changes nothing and is not written: runs of clip layers do not nest masks around nothing.
  std::vector<size_t> nextPainted(list.size() + 1, list.size());
  for (size_t i = list.size(); i-- > 0;) {
    const bool painted = list[i].clipDepth == 0 && list[i].visible && CharacterOf(list[i].characterId) != nullptr;
    nextPainted[i] = painted ? i : nextPainted[i + 1];
  }
  // The clip depths of the mask groups open around the objects drawn now, innermost last.
  std::vector<uint16_t> open;
  // Objects up to this depth are left out with the clip layer that could not be drawn over them.
  int32_t leftOutThrough = -1;
  for (size_t i = 0; i < list.size(); ++i) {
    const PlacedObject& object = list[i];
    while (!open.empty() && object.depth > open.back()) {
      out_ += "</g>\n";
      open.pop_back();
    }
    if (object.depth <= leftOutThrough) continue;
    const uint64_t childElapsed = ElapsedOf(state, object, elapsed);
    if (object.clipDepth == 0) {
      DrawObject(object, paint, childElapsed);
      continue;
    }
    // A clip layer is not painted: its fills are the mask of the depths above it up to its clip depth. One
    // whose character does not exist places nothing, and clips nothing.
    if (CharacterOf(object.characterId) == nullptr) continue;
    const size_t next = nextPainted[i + 1];
    if (next == list.size() || list[next].depth > object.clipDepth) continue;
    // A mask works over the whole picture. One that cannot be drawn takes what it clips with it: those
    // objects unmasked would show what the player hides.
    if (!svg_.Room() || !svg_.TakeWork(DrawingCost::kMaskPerPixel * PicturePixels())) {
      leftOutThrough = object.clipDepth;
      continue;
    }
    const std::string id = svg_.NewId("mask");
    out_ += "<mask id=\"" + id + "\" maskUnits=\"userSpaceOnUse\" " + kMaskRegion + ">\n";
    Paint silhouette;
    silhouette.silhouette = true;
    DrawObject(object, silhouette, childElapsed);
    out_ += "</mask>\n<g mask=\"url(#" + id + ")\">\n";
    open.push_back(object.clipDepth);
  }
  for (size_t i = 0; i < open.size(); ++i) out_ += "</g>\n";
}

// The blend mode that inverts what lies under an object, where the object is. It is drawn as the object
// painted white (keeping its alpha) in CSS's difference mode, which is the same thing.
constexpr uint8_t kInvertBlend = 10;

ColorTransform Whitened(const ColorTransform& color) {
  ColorTransform white;
  white.mult[0] = white.mult[1] = white.mult[2] = 0;
  white.add[0] = white.add[1] = white.add[2] = 255;
  return color.Then(white);
}

// The CSS blend mode of a PLACEOBJECT3 blend mode; none for normal and layer, and for the modes CSS has no
// match for (add, subtract, alpha, erase), which draw as normal.
const char* CssBlendMode(uint8_t mode) {
  switch (mode) {
    case kInvertBlend: return "difference";
    case 3: return "multiply";
    case 4: return "screen";
    case 5: return "lighten";
    case 6: return "darken";
    case 7: return "difference";
    case 13: return "overlay";
    case 14: return "hard-light";
    default: return nullptr;
  }
}

void Composer::DrawObject(const PlacedObject& object, const Paint& paint, uint64_t elapsed) {
  // A PLACEOBJECT3 may hide its object.
  if (!object.visible) return;
  Paint inner = paint;
  if (object.cxform && !paint.silhouette) inner.color = ColorTransform::From(*object.cxform).Then(paint.color);
  inner.device = paint.device.Of(Affine::From(object.matrix));
  if (inner.Invisible()) return;
  const char* blend = paint.silhouette ? nullptr : CssBlendMode(object.blendMode);
  if (object.backgroundColor && !paint.silhouette) DrawBackground(object, paint, elapsed);
  if (object.blendMode == kInvertBlend && !paint.silhouette) inner.color = Whitened(inner.color);
  // A mask takes the shapes of its objects, not their filters.
  if (object.filtersFrom != nullptr && !paint.silhouette) {
    placedName_ = object.name;
    const bool drawn = DrawFiltered(object.characterId, object.matrix, object.filtersFrom->filters, inner, paint, blend,
                                    object.ratio, elapsed);
    placedName_.clear();
    if (drawn) return;
  }
  const bool moved = !IsIdentity(object.matrix);
  if (moved || blend != nullptr) {
    out_ += "<g";
    if (moved) AppendTransformAttribute(out_, object.matrix);
    if (blend != nullptr) out_ += std::string(" style=\"mix-blend-mode: ") + blend + ";\"";
    out_ += ">\n";
  }
  placedName_ = object.name;
  DrawCharacter(object.characterId, inner, object.ratio, elapsed);
  placedName_.clear();
  if (moved || blend != nullptr) out_ += "</g>\n";
}

// The inverse of a map, or nothing when it flattens the plane.
std::optional<Affine> Inverse(const Affine& m) {
  const double det = m.a * m.d - m.b * m.c;
  if (!std::isfinite(det) || std::abs(det) < 1e-12) return std::nullopt;
  return Affine{m.d / det, -m.b / det, -m.c / det, m.a / det, (m.c * m.ty - m.d * m.tx) / det,
                (m.b * m.tx - m.a * m.ty) / det};
}

// Where a character placed with matrix (in paint's space) lies in the root's user space: the map back from
// there to paint's space, the character's map into it, and its bounds there. Nothing when paint's space is
// flattened or the character shows nothing.
std::optional<Composer::OnStage> Composer::StagePlacement(uint16_t id, const Matrix& matrix, const Paint& paint,
                                                          uint64_t elapsed) {
  const Affine parent = rootFromDevice_.Of(paint.device);
  const std::optional<Affine> undo = Inverse(parent);
  if (!undo) return std::nullopt;
  OnStage stage{*undo, parent.Of(Affine::From(matrix)), {}};
  AddBounds(id, stage.placed, elapsed, stage.bounds);
  if (stage.bounds.Empty()) return std::nullopt;
  return stage;
}

// An opaque background fills the rectangle the object covers on the stage before the object is drawn.
void Composer::DrawBackground(const PlacedObject& object, const Paint& paint, uint64_t elapsed) {
  const std::optional<OnStage> stage = StagePlacement(object.characterId, object.matrix, paint, elapsed);
  if (!stage) return;
  const Bounds& b = stage->bounds;
  out_ += "<g";
  AppendAffineAttribute(out_, stage->undo);
  out_ += "><rect ";
  AppendRectAttributes(out_, b.x0, b.y0, b.x1, b.y1);
  out_ += " style=\"fill: ";
  AppendColorHex(out_, *object.backgroundColor);
  if (object.backgroundColor->alpha != 255) {
    out_ += "; fill-opacity: ";
    AppendFixed(out_, object.backgroundColor->alpha / 255.0, 3);
  }
  out_ += ";\"/></g>\n";
}

// Filters work on the stage's pixels: their blurs and distances do not scale, turn or skew with the object
// or what holds it. The filtered group is therefore drawn in the root's user space, between a transform
// that undoes the parent's and one that places the object from there.
bool Composer::DrawFiltered(uint16_t id, const Matrix& matrix, const std::vector<Filter>& filters,
                            const Paint& inner, const Paint& paint, const char* blend, uint16_t ratio, uint64_t elapsed) {
  if (filters.empty()) return false;
  FilterCost cost;
  std::string primitives = SurfaceFilterPrimitives(filters, inner.color, &cost);
  if (primitives.empty()) return false;
  std::optional<OnStage> stage = StagePlacement(id, matrix, paint, elapsed);
  if (!stage) return false;
  Affine& placed = stage->placed;
  Bounds& bounds = stage->bounds;
  Paint drawn = inner;
  // Players draw a filtered object as a bitmap whose corner lies on a whole pixel of the picture: the object
  // moves by less than half a pixel, its bounds' corner rounded (halves away from zero).
  const double pixel = rootFromDevice_.a;  // twips of the root in one picture pixel
  if (pixel > 0 && std::isfinite(pixel)) {
    const double cornerX = (bounds.x0 - rootFromDevice_.tx) / pixel;
    const double cornerY = (bounds.y0 - rootFromDevice_.ty) / pixel;
    const double shiftX = (std::round(cornerX) - cornerX) * pixel;
    const double shiftY = (std::round(cornerY) - cornerY) * pixel;
    if (std::isfinite(shiftX) && std::isfinite(shiftY)) {
      placed.tx += shiftX;
      placed.ty += shiftY;
      drawn.device.tx += shiftX / pixel;
      drawn.device.ty += shiftY / pixel;
      bounds.x0 += shiftX;
      bounds.x1 += shiftX;
      bounds.y0 += shiftY;
      bounds.y1 += shiftY;
    }
  }
  // A renderer draws the filter over the whole picture, and each primitive over the filter's region (the
  // object's bounds grown by the filters' reach, within the picture), keeping every result until the end.
  // Filters that would pass the drawing's ceiling are cut to the longest run from the first that keeps
  // within it; when not even the first does, the object is drawn without them.
  const auto workOf = [&](std::span<const Filter> used, const FilterCost& c, double& work) {
    const double grow = FilterReach(used) * 20;
    const bool onGrid = pixel > 0 && std::isfinite(pixel);
    const double region =
        onGrid ? PictureArea(Affine{1 / pixel, 0, 0, 1 / pixel, -rootFromDevice_.tx / pixel, -rootFromDevice_.ty / pixel},
                             bounds.x0 - grow, bounds.y0 - grow, bounds.x1 + grow, bounds.y1 + grow)
               : PicturePixels();
    work = DrawingCost::kFilterPerPixel * PicturePixels() + c.perPixel * region;
    return work <= svg_.WorkLeft() && region * 4 * static_cast<double>(c.primitives) <= kMaxFilterResultBytes;
  };
  std::span<const Filter> used(filters);
  double work = 0;
  if (!workOf(used, cost, work)) {
    ++svg_.filtersCut;
    size_t fit = 0;
    std::string fitted;
    FilterCost fittedCost;
    double fittedWork = 0;
    for (size_t low = 1, high = filters.size() - 1; low <= high;) {
      const size_t mid = low + (high - low) / 2;
      FilterCost c;
      std::string p = SurfaceFilterPrimitives(used.first(mid), inner.color, &c);
      double w = 0;
      if (!p.empty() && workOf(used.first(mid), c, w)) {
        fit = mid;
        fitted = std::move(p);
        fittedCost = c;
        fittedWork = w;
        low = mid + 1;
      } else {
        high = mid - 1;
      }
    }
    if (fit == 0) return false;
    used = used.first(fit);
    primitives = std::move(fitted);
    work = fittedWork;
  }
  svg_.TakeWork(work);
  const double reach = FilterReach(used);
  const std::string filterId = svg_.NewId("filter");
  AppendFilterOpening(out_, filterId, bounds.x0 * 0.05 - reach, bounds.y0 * 0.05 - reach,
                      (bounds.x1 - bounds.x0) * 0.05 + 2 * reach, (bounds.y1 - bounds.y0) * 0.05 + 2 * reach);
  out_ += primitives + "</filter>\n<g";
  AppendAffineAttribute(out_, stage->undo);
  out_ += ">\n<g filter=\"url(#" + filterId + ")\"";
  if (blend != nullptr) out_ += std::string(" style=\"mix-blend-mode: ") + blend + ";\"";
  out_ += ">\n<g";
  AppendAffineAttribute(out_, placed);
  out_ += ">\n";
  DrawCharacter(id, drawn, ratio, elapsed);
  out_ += "</g>\n</g>\n</g>\n";
  return true;
}

double Composer::LeafWork(const Tag& tag, const Paint& paint) const {
  if (const auto* shape = dynamic_cast<const DefineShapeTag*>(&tag)) {
    return DrawingCost::kFillPerPixel * PictureArea(paint.device, shape->ShapeBounds);
  }
  if (const auto* morph = dynamic_cast<const DefineMorphShapeTag*>(&tag)) {
    const Rect& a = morph->StartBounds;
    const Rect& b = morph->EndBounds;
    return DrawingCost::kFillPerPixel * PictureArea(paint.device, std::min(a.xMin, b.xMin), std::min(a.yMin, b.yMin),
                                                    std::max(a.xMax, b.xMax), std::max(a.yMax, b.yMax));
  }
  if (const auto* text = dynamic_cast<const DefineTextTag*>(&tag)) {
    return DrawingCost::kFillPerPixel * PictureArea(paint.device, text->TextBounds);
  }
  if (const auto* edit = dynamic_cast<const DefineEditTextTag*>(&tag)) {
    return DrawingCost::kFillPerPixel * PictureArea(paint.device, edit->Bounds);
  }
  if (const auto* video = dynamic_cast<const DefineVideoStreamTag*>(&tag)) {
    return DrawingCost::kPicturePerPixel * PictureArea(paint.device, 0, 0, video->width * 20.0, video->height * 20.0);
  }
  if (dynamic_cast<const DefineSpriteTag*>(&tag) != nullptr || dynamic_cast<const DefineButtonTag*>(&tag) != nullptr ||
      dynamic_cast<const DefineButton2Tag*>(&tag) != nullptr) {
    return 0;  // what they hold is counted as it is drawn
  }
  if (const auto size = BitmapSize(doc_, tag)) {
    return DrawingCost::kPicturePerPixel * PictureArea(paint.device, 0, 0, size->first * 20.0, size->second * 20.0);
  }
  return 0;
}

double Composer::PictureArea(const Affine& toPicture, double x0, double y0, double x1, double y1) const {
  Bounds b;
  b.AddRect(toPicture, x0, y0, x1, y1);
  if (b.Empty()) return 0;
  const double w = svg_.PictureWidth();
  const double h = svg_.PictureHeight();
  const double covered = (std::clamp(b.x1, 0.0, w) - std::clamp(b.x0, 0.0, w)) * (std::clamp(b.y1, 0.0, h) - std::clamp(b.y0, 0.0, h));
  return std::isfinite(covered) ? covered : PicturePixels();
}

void Composer::DrawCharacter(uint16_t id, const Paint& paint, uint16_t ratio, uint64_t elapsed) {
  const Tag* tag = CharacterOf(id);
  if (tag == nullptr || paint.Invisible() || !svg_.Room() || !Enter(id)) return;
  // What a renderer spends on it counts against the drawing's ceiling of work; past it, it is left out.
  if (const double work = LeafWork(*tag, paint); work > 0 && !svg_.TakeWork(work)) {
    stack_.pop_back();
    return;
  }
  if (dynamic_cast<const DefineSpriteTag*>(tag) == nullptr && dynamic_cast<const DefineButtonTag*>(tag) == nullptr &&
      dynamic_cast<const DefineButton2Tag*>(tag) == nullptr) {
    ++leavesDrawn;
  }
  if (const auto* shape = dynamic_cast<const DefineShapeTag*>(tag)) {
    svg_.WriteShapeGroup(*shape, nullptr, paint);
  } else if (const auto* morph = dynamic_cast<const DefineMorphShapeTag*>(tag)) {
    svg_.WriteMorphShape(*morph, ratio, paint);
  } else if (const auto* text = dynamic_cast<const DefineTextTag*>(tag)) {
    DrawText(*text, paint);
  } else if (const auto* edit = dynamic_cast<const DefineEditTextTag*>(tag)) {
    // A field bound to a variable of the same name as the field itself shows the field: its target path.
    std::string path;
    if (!edit->VariableName.empty() && edit->VariableName == placedName_ &&
        std::find(names_.begin(), names_.end(), std::string()) == names_.end()) {
      for (const std::string& name : names_) path += name + ".";
      path += placedName_;
    }
    placedName_.clear();
    WriteEditText(svg_, *edit, paint, SystemDeviceFonts(), path.empty() ? nullptr : &path);
  } else if (const auto* button = dynamic_cast<const DefineButtonTag*>(tag)) {
    const Cxform* cxform = ButtonCxformOf(id);
    const ColorTransform color = cxform != nullptr ? ColorTransform::From(*cxform) : ColorTransform{};
    DrawButton(button->buttonRecords, &color, paint, elapsed);
  } else if (const auto* button2 = dynamic_cast<const DefineButton2Tag*>(tag)) {
    DrawButton(button2->buttonRecords, nullptr, paint, elapsed);
  } else if (const auto* sprite = dynamic_cast<const DefineSpriteTag*>(tag)) {
    ++svg_.drawnObjects;
    names_.push_back(placedName_);
    placedName_.clear();
    DrawTimeline(sprite->spriteTags, elapsed, paint);
    names_.pop_back();
  } else if (const auto* video = dynamic_cast<const DefineVideoStreamTag*>(tag)) {
    videos_.Draw(svg_, *video, ratio, paint);
  } else {
    DrawBitmapCharacter(id, paint);
  }
  stack_.pop_back();
}

const Cxform* Composer::ButtonCxformOf(uint16_t buttonId) {
  if (buttonCxforms_ == nullptr) {
    buttonCxforms_ = std::make_unique<std::unordered_map<uint16_t, const Cxform*>>();
    for (const TagPtr& tag : doc_.tags) {
      if (const auto* t = dynamic_cast<const DefineButtonCxformTag*>(tag.get())) (*buttonCxforms_)[t->buttonId] = &t->cxform;
    }
  }
  auto found = buttonCxforms_->find(buttonId);
  return found != buttonCxforms_->end() ? found->second : nullptr;
}

// A button shows the characters of its up state, in depth order, each with its record's transform and, in
// a DEFINEBUTTON2, its own colour transform.
void Composer::DrawButton(const std::vector<ButtonRecord>& records, const ColorTransform* buttonColor,
                          const Paint& paint, uint64_t elapsed) {
  std::vector<const ButtonRecord*> up;
  for (const ButtonRecord& record : records) {
    if (record.stateUp) up.push_back(&record);
  }
  std::stable_sort(up.begin(), up.end(), [](const ButtonRecord* a, const ButtonRecord* b) { return a->depth < b->depth; });
  for (const ButtonRecord* record : up) {
    Paint inner = paint;
    if (!paint.silhouette) {
      const ColorTransform own = buttonColor != nullptr ? *buttonColor : ColorTransform::From(record->cxform);
      inner.color = own.Then(paint.color);
    }
    if (inner.Invisible()) continue;
    inner.device = paint.device.Of(Affine::From(record->matrix));
    const char* blend = paint.silhouette ? nullptr : CssBlendMode(record->blendMode);
    if (record->blendMode == kInvertBlend && !paint.silhouette) inner.color = Whitened(inner.color);
    if (!paint.silhouette && DrawFiltered(record->characterId, record->matrix, record->filters, inner, paint, blend, 0, elapsed)) {
      continue;
    }
    out_ += "<g";
    AppendTransformAttribute(out_, record->matrix);
    if (blend != nullptr) out_ += std::string(" style=\"mix-blend-mode: ") + blend + ";\"";
    out_ += ">\n";
    DrawCharacter(record->characterId, inner, 0, elapsed);
    out_ += "</g>\n";
  }
}

void Composer::DrawText(const DefineTextTag& text, const Paint& paint) {
  ++svg_.drawnObjects;
  out_ += "<g";
  AppendTransformAttribute(out_, text.TextMatrix);
  out_ += ">\n";
  GlyphRun run;
  for (const TextRecord& record : text.TextRecords) {
    if (record.StyleFlagsHasFont) {
      run.font = FontGlyphs::Of(doc_, record.FontId);
      run.height = record.TextHeight;
    }
    if (record.StyleFlagsHasColor) run.color = record.TextColor;
    if (record.StyleFlagsHasXOffset) run.x = record.XOffset;
    if (record.StyleFlagsHasYOffset) run.y = record.YOffset;
    std::vector<std::pair<size_t, int32_t>> glyphs;
    glyphs.reserve(record.GlyphEntries.size());
    for (const GlyphEntry& entry : record.GlyphEntries) glyphs.emplace_back(entry.GlyphIndex, entry.GlyphAdvance);
    WriteGlyphRun(svg_, run, glyphs, paint);
  }
  out_ += "</g>\n";
}

void Composer::DrawBitmapCharacter(uint16_t id, const Paint& paint) {
  // A bitmap placed by itself shows unsmoothed.
  const std::optional<SvgWriter::BitmapRef> bitmap = svg_.Bitmap(id, svg_.BlocksFor(id, paint.device.Magnification() * 20));
  if (!bitmap) return;
  ++svg_.drawnObjects;
  if (paint.silhouette) {
    out_ += "<rect width=\"" + std::to_string(bitmap->width) + "\" height=\"" + std::to_string(bitmap->height) +
            "\" style=\"fill: #FFFFFF;\"/>\n";
    return;
  }
  const std::string effect = svg_.ColorEffect(out_, paint.color, -1, -1, bitmap->width + 2.0, bitmap->height + 2.0);
  // The bitmap's pixels are 20 twips each; shown at its own size it lies on the picture's pixels.
  const Affine placed = PixelAlignedBitmap(Affine{20, 0, 0, 20, 0, 0}, paint.device);
  out_ += "<use xlink:href=\"#" + bitmap->id + "\"";
  if (placed.tx != 0 || placed.ty != 0) {
    out_ += " transform=\"translate(";
    AppendTwips(out_, placed.tx);
    out_ += ',';
    AppendTwips(out_, placed.ty);
    out_ += ")\"";
  }
  out_ += " image-rendering=\"pixelated\"" + effect + "/>\n";
}

void Composer::AddBounds(uint16_t id, const Affine& m, uint64_t elapsed, Bounds& bounds) {
  const Tag* tag = CharacterOf(id);
  if (tag == nullptr) return;
  // Sprites and buttons that place many copies of one another (ten of the next, ten levels deep) would take
  // billions of visits walked copy by copy: past a budget of visits each one's bounds in its own space are
  // found once (from its children's, found the same way), at each frame it is shown at, and transformed as
  // a rectangle (a box around the exact one where the copies are turned).
  const bool holds = tag->code == kDEFINESPRITE || tag->code == kDEFINEBUTTON || tag->code == kDEFINEBUTTON2;
  if (holds && ++boundsVisits_ > kMaxBoundsVisits) {
    const auto key = std::make_pair(id, elapsed);
    auto found = ownBounds_.find(key);
    if (found == ownBounds_.end()) {
      // Marked while it is found, so that a character that holds itself counts as holding nothing.
      found = ownBounds_.emplace(key, Bounds{}).first;
      Bounds own;
      AddBoundsOf(*tag, Affine{}, elapsed, own);
      found = ownBounds_.insert_or_assign(key, own).first;
    }
    const Bounds& own = found->second;
    if (!own.Empty()) bounds.AddRect(m, own.x0, own.y0, own.x1, own.y1);
    return;
  }
  AddBoundsOf(*tag, m, elapsed, bounds);
}

void Composer::AddBoundsOf(const Tag& character, const Affine& m, uint64_t elapsed, Bounds& bounds) {
  const Tag* tag = &character;
  const uint16_t id = CharacterIdOf(character);
  if (!Enter(id)) return;
  if (const auto* shape = dynamic_cast<const DefineShapeTag*>(tag)) {
    bounds.AddRect(m, shape->ShapeBounds);
  } else if (const auto* morph = dynamic_cast<const DefineMorphShapeTag*>(tag)) {
    bounds.AddRect(m, morph->StartBounds);
  } else if (const auto* text = dynamic_cast<const DefineTextTag*>(tag)) {
    bounds.AddRect(m, text->TextBounds);
  } else if (const auto* edit = dynamic_cast<const DefineEditTextTag*>(tag)) {
    bounds.AddRect(m, edit->Bounds);
  } else if (dynamic_cast<const DefineButtonTag*>(tag) != nullptr || dynamic_cast<const DefineButton2Tag*>(tag) != nullptr) {
    const auto* b1 = dynamic_cast<const DefineButtonTag*>(tag);
    const std::vector<ButtonRecord>& records =
        b1 != nullptr ? b1->buttonRecords : dynamic_cast<const DefineButton2Tag*>(tag)->buttonRecords;
    for (const ButtonRecord& record : records) {
      if (record.stateUp) AddFilteredBounds(record.characterId, m.Of(Affine::From(record.matrix)), record.filters, elapsed, bounds);
    }
  } else if (const auto* sprite = dynamic_cast<const DefineSpriteTag*>(tag)) {
    TimelineState& state = StateOf(sprite->spriteTags);
    const uint32_t frames = state.timeline.FrameCount();
    if (frames != 0) {
      for (const PlacedObject& object : state.At(static_cast<uint32_t>(elapsed % frames + 1))) {
        if (object.clipDepth == 0 && object.visible) {
          static const std::vector<Filter> kNone;
          AddFilteredBounds(object.characterId, m.Of(Affine::From(object.matrix)),
                            object.filtersFrom != nullptr ? object.filtersFrom->filters : kNone,
                            ElapsedOf(state, object, elapsed), bounds);
        }
      }
    }
  } else if (const auto* video = dynamic_cast<const DefineVideoStreamTag*>(tag)) {
    bounds.AddRect(m, 0, 0, video->width * 20.0, video->height * 20.0);
  } else if (std::optional<EncodedImage> image = EncodeBitmap(doc_, *tag)) {
    bounds.AddRect(m, 0, 0, image->width * 20.0, image->height * 20.0);
  }
  stack_.pop_back();
}

// What filters draw reaches beyond what they filter by their reach in stage pixels: in the root's space,
// where filters are drawn, 20 twips each.
void Composer::AddFilteredBounds(uint16_t id, const Affine& m, const std::vector<Filter>& filters, uint64_t elapsed,
                                 Bounds& bounds) {
  if (filters.empty()) {
    AddBounds(id, m, elapsed, bounds);
    return;
  }
  Bounds own;
  AddBounds(id, m, elapsed, own);
  bounds.AddGrown(own, 20 * FilterReach(filters));
}

bool Drawable(const Tag* tag) {
  if (tag == nullptr) return false;
  const std::optional<ResourceKind> kind = KindOfCode(tag->code);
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

// A picture of one pixel, transparent: what a drawing of no size shows (20 twips a side).
constexpr double kEmptySide = 1.0;

void Finish(const SvgWriter& svg, const Composer& composer, DrawingReport* report) {
  if (report == nullptr) return;
  report->leftOut = svg.LeftOut();
  report->work = svg.WorkUsed();
  if (composer.leftByNesting > 0) {
    report->leftOut.push_back(std::to_string(composer.leftByNesting) + " characters were left out: they nest more than " +
                              std::to_string(kMaxNesting) + " deep, or come after the " +
                              std::to_string(kMaxDrawnObjects) + " objects a drawing holds at most");
  }
  report->empty = composer.leavesDrawn == 0;
}

}  // namespace

bool WriteFrameSvg(const SwfDocument& doc, uint16_t timelineId, uint32_t n, std::string& out, double scale,
                   DrawingReport* report) {
  const TagList* tags = doc.TagListOf(timelineId);
  if (tags == nullptr) return false;
  const Rect& stage = doc.frameRect;
  const double x = stage.xMin * 0.05;
  const double y = stage.yMin * 0.05;
  double width = stage.xMax * 0.05 - x;
  double height = stage.yMax * 0.05 - y;
  // A stage of no size is drawn as one pixel at its origin, without its background.
  const bool sized = width > 0 && height > 0;
  if (!sized) width = height = kEmptySide;
  SvgWriter svg(&doc);
  svg.WriteProlog(x, y, width, height, scale);
  std::string& text = svg.text();
  if (timelineId == 0 && sized) {
    Color background{255, 255, 255, 255};
    if (const auto* set = dynamic_cast<const SetBackgroundColorTag*>(doc.backgroundTag)) background = set->color;
    text += "<rect x=\"";
    AppendFixed(text, x, 2);
    text += "\" y=\"";
    AppendFixed(text, y, 2);
    text += "\" width=\"";
    AppendFixed(text, width, 2);
    text += "\" height=\"";
    AppendFixed(text, height, 2);
    text += "\" style=\"fill: ";
    AppendColorHex(text, background);
    text += ";\"/>\n";
  }
  Composer composer(doc, svg);
  const Paint paint = composer.RootPaint(x, y, scale);
  composer.DrawTimeline(*tags, n > 0 ? n - 1 : 0, paint);
  svg.WriteEnd();
  Finish(svg, composer, report);
  out = std::move(text);
  return true;
}

std::optional<Rect> CharacterBounds(const SwfDocument& doc, uint16_t id, uint32_t frame) {
  SvgWriter svg(&doc);
  Composer composer(doc, svg);
  Bounds bounds;
  composer.AddBounds(id, Affine{}, frame > 0 ? frame - 1 : 0, bounds);
  if (bounds.Empty()) return std::nullopt;
  auto twips = [](double v) { return static_cast<int32_t>(std::clamp(std::floor(v + 0.5), -1e9, 1e9)); };
  Rect rect;
  rect.xMin = twips(bounds.x0);
  rect.yMin = twips(bounds.y0);
  rect.xMax = twips(bounds.x1);
  rect.yMax = twips(bounds.y1);
  return rect;
}

bool WriteCharacterSvg(const SwfDocument& doc, uint16_t id, uint32_t frame, std::string& out, double scale,
                       DrawingReport* report) {
  const Tag* tag = doc.dictionary[id];
  if (!Drawable(tag)) return false;
  const Rect bounds = CharacterBounds(doc, id, frame).value_or(Rect{});
  const double x = bounds.xMin * 0.05;
  const double y = bounds.yMin * 0.05;
  double width = bounds.xMax * 0.05 - x;
  double height = bounds.yMax * 0.05 - y;
  const bool sized = width > 0 && height > 0;
  if (!sized) width = height = kEmptySide;
  SvgWriter svg(&doc);
  svg.WriteProlog(x, y, width, height, scale);
  Composer composer(doc, svg);
  const Paint paint = composer.RootPaint(x, y, scale);
  if (sized) composer.DrawCharacter(id, paint, 0, frame > 0 ? frame - 1 : 0);
  svg.WriteEnd();
  Finish(svg, composer, report);
  out = std::move(svg.text());
  return true;
}

bool WriteMorphSvg(const SwfDocument& doc, uint16_t id, uint16_t ratio, std::string& out, double scale,
                   DrawingReport* report) {
  const auto* morph = dynamic_cast<const DefineMorphShapeTag*>(doc.dictionary[id]);
  if (morph == nullptr) return false;
  const Rect& a = morph->StartBounds;
  const Rect& b = morph->EndBounds;
  const double x = std::min(a.xMin, b.xMin) * 0.05;
  const double y = std::min(a.yMin, b.yMin) * 0.05;
  double width = std::max(a.xMax, b.xMax) * 0.05 - x;
  double height = std::max(a.yMax, b.yMax) * 0.05 - y;
  const bool sized = width > 0 && height > 0;
  if (!sized) width = height = kEmptySide;
  SvgWriter svg(&doc);
  svg.WriteProlog(x, y, width, height, scale);
  Composer composer(doc, svg);
  const Paint paint = composer.RootPaint(x, y, scale);
  if (sized) composer.DrawCharacter(id, paint, ratio, 0);
  svg.WriteEnd();
  Finish(svg, composer, report);
  out = std::move(svg.text());
  return true;
}

}  // namespace korvan
