#include "svg/FrameModel.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "core/OutputLimits.h"
#include "svg/SvgBitmaps.h"
#include "svg/SvgFilters.h"
#include "svg/SvgText.h"
#include "svg/SvgWriter.h"
#include "swf/SwfDocument.h"
#include "swf/TagVisit.h"

namespace korvan {
namespace {

// A renderer keeps every result of a filter, each a picture of the filter's region, until the filter ends.
constexpr double kMaxFilterResultBytes = 512.0 * 1024 * 1024;
// The characters the edit texts of one drawing lay out at most, beyond the first field: a field placed
// many times at as many stretches is laid out for each, and each layout is held until the drawing is
// written.
constexpr size_t kMaxLaidOutCharacters = size_t{8} << 20;

// What a renderer spends per pixel of the picture on the filter that composes an object with a blend mode
// of ComposedBlend with what lies under it: the filter, the picture of what lies under it, and its
// primitives (see the writer's).
double ComposedBlendWork(uint8_t mode) {
  const double simple = mode == 9 ? 6 : 2;
  const double transfers = mode == 9 ? 2 : 0;
  return DrawingCost::kFilterPerPixel + simple * DrawingCost::kSimplePrimitive +
         transfers * DrawingCost::kTransferPrimitive;
}

// The inverse of a map, or nothing when it flattens the plane.
std::optional<Affine> Inverse(const Affine& m) {
  const double det = m.a * m.d - m.b * m.c;
  if (!std::isfinite(det) || std::abs(det) < 1e-12) return std::nullopt;
  return Affine{m.d / det,
                -m.b / det,
                -m.c / det,
                m.a / det,
                (m.c * m.ty - m.d * m.tx) / det,
                (m.b * m.tx - m.a * m.ty) / det};
}

// Places the items of a model in the order they are painted, as PlaceFrameModel says.
class Placer {
 public:
  Placer(FrameModel& model, const SwfDocument& doc, const FrameView& view, DrawingWork& work,
         FieldLayouts& layouts, DeviceFontSource& devices)
      : model_(model),
        items_(model.items),
        doc_(doc),
        view_(view),
        work_(work),
        layouts_(layouts),
        devices_(devices) {}

  void Place() {
    if (items_.empty()) return;
    // Grids are placed afresh for each picture.
    for (ItemExtra& extra : model_.extras) extra.grid.reset();
    DrawItem& root = items_[0];
    root.device = view_.rootDevice;
    if (model_.characterRoot) {
      PlaceCharacter(0);
    } else {
      root.placed = true;
      PlaceStage(0);
    }
  }

 private:
  double PicturePixels() const { return view_.width * view_.height; }
  // The pixels of the picture that a rectangle (x0, y0, x1, y1) covers through toPicture.
  double PictureArea(const Affine& toPicture, double x0, double y0, double x1, double y1) const {
    Bounds b;
    b.AddRect(toPicture, x0, y0, x1, y1);
    if (b.Empty()) return 0;
    const double w = view_.width;
    const double h = view_.height;
    const double covered = (std::clamp(b.x1, 0.0, w) - std::clamp(b.x0, 0.0, w)) *
                           (std::clamp(b.y1, 0.0, h) - std::clamp(b.y0, 0.0, h));
    return std::isfinite(covered) ? covered : PicturePixels();
  }
  double PictureArea(const Affine& toPicture, const Rect& r) const {
    return PictureArea(toPicture, r.xMin, r.yMin, r.xMax, r.yMax);
  }

  // What a renderer spends on a character that shows something itself, by the pixels it covers; 0 for
  // sprites and buttons, whose items count for themselves.
  double LeafWork(const DrawItem& item) const {
    const GridPlacement* grid = model_.GridOf(item);
    const Affine d = grid != nullptr ? item.device.Of(grid->measured) : item.device;
    return VisitRecord(*item.character,
                       Overloaded{
                           [&](const DefineShapeTag& shape) {
                             return DrawingCost::kFillPerPixel * PictureArea(d, shape.ShapeBounds);
                           },
                           [&](const DefineMorphShapeTag& morph) {
                             const Rect& a = morph.StartBounds;
                             const Rect& b = morph.EndBounds;
                             return DrawingCost::kFillPerPixel *
                                    PictureArea(d, std::min(a.xMin, b.xMin), std::min(a.yMin, b.yMin),
                                                std::max(a.xMax, b.xMax), std::max(a.yMax, b.yMax));
                           },
                           [&](const DefineTextTag& text) {
                             return DrawingCost::kFillPerPixel * PictureArea(d, text.TextBounds);
                           },
                           [&](const DefineEditTextTag& edit) {
                             return DrawingCost::kFillPerPixel * PictureArea(d, edit.Bounds);
                           },
                           [&](const DefineVideoStreamTag& video) {
                             return DrawingCost::kPicturePerPixel *
                                    PictureArea(d, 0, 0, video.width * 20.0, video.height * 20.0);
                           },
                           [](const DefineSpriteTag&) { return 0.0; },
                           [](const DefineButtonTag&) { return 0.0; },
                           [](const DefineButton2Tag&) { return 0.0; },
                           [&](const Tag& tag) {
                             const auto size = BitmapSize(doc_, tag);
                             return size ? DrawingCost::kPicturePerPixel *
                                               PictureArea(d, 0, 0, size->first * 20.0, size->second * 20.0)
                                         : 0.0;
                           },
                       });
  }

  // The objects of a timeline's stage, clip layers masking the depths above them.
  void PlaceStage(uint32_t group) {
    int32_t leftOutThrough = -1;
    model_.ForChildren(group, [&](uint32_t c) {
      DrawItem& item = items_[c];
      if (item.depth <= leftOutThrough) return;
      if (item.clipDepth == 0) {
        PlaceObject(c, items_[group].device);
        return;
      }
      // A mask works over the whole picture. One that cannot be drawn takes what it clips with it: those
      // objects unmasked would show what the player hides.
      if (!work_.Take(DrawingCost::kMaskPerPixel * PicturePixels())) {
        leftOutThrough = item.clipDepth;
        return;
      }
      item.maskDrawn = true;
      // A mask's silhouette is drawn from the root's paint of a picture at its own size.
      PlaceObject(c, Affine{0.05, 0, 0, 0.05, 0, 0});
    });
  }

  void PlaceObject(uint32_t i, const Affine& parentDevice) {
    DrawItem& item = items_[i];
    if (!item.visible) return;
    PlaceGrid(i);
    item.device = parentDevice.Of(WrittenOf(i));
    if (!item.shown) return;
    if (item.hasBackground && !item.mask) PlaceBackground(i, parentDevice);
    // A mask takes the shapes of its objects, not their filters.
    if (!item.mask && item.filters != nullptr && !item.filters->empty()) PlaceFiltered(i, parentDevice);
    PlaceCharacter(i);
    PlaceComposedBlend(i);
  }

  // A blend mode that reads what lies under the object is a filter over the whole picture, each primitive
  // over all its pixels.
  void PlaceComposedBlend(uint32_t i) {
    DrawItem& item = items_[i];
    item.blendComposed = false;
    if (item.mask || !item.placed || !ComposedBlend(item.blendMode)) return;
    if (LayerBlendOnly(item.blendMode) && layers_ == 0) return;  // drawn as nothing
    const double work = ComposedBlendWork(item.blendMode) * PicturePixels();
    if (composedBlends_ >= kMaxComposedBlends || work > work_.Left()) {
      ++model_.blendsCut;
      return;
    }
    work_.Take(work);
    ++composedBlends_;
    item.blendComposed = true;
  }

  void PlaceCharacter(uint32_t i) {
    DrawItem& item = items_[i];
    if (item.character == nullptr || !item.entered) return;
    if (const double work = LeafWork(item); work > 0 && !work_.Take(work)) return;
    item.placed = true;
    // The objects in a group with the layer blend mode may blend with it by alpha or erase.
    const size_t layer = !item.mask && item.blendMode == kLayerBlend ? 1 : 0;
    layers_ += layer;
    switch (item.kind) {
      case DrawKind::kSprite:
        PlaceStage(i);
        break;
      case DrawKind::kButton:
        model_.ForChildren(i, [&](uint32_t r) {
          DrawItem& record = items_[r];
          if (!record.shown) return;
          PlaceGrid(r);
          record.device = items_[i].device.Of(WrittenOf(r));
          if (!record.mask && record.filters != nullptr && !record.filters->empty())
            PlaceFiltered(r, items_[i].device);
          PlaceCharacter(r);
          PlaceComposedBlend(r);
        });
        break;
      case DrawKind::kEditText:
        LayOutField(item);
        break;
      default:
        break;
    }
    layers_ -= layer;
  }

  Affine WrittenOf(uint32_t i) const {
    const GridPlacement* grid = model_.GridOf(items_[i]);
    return grid != nullptr ? grid->matrix : Affine::From(items_[i].matrix);
  }

  // A gridded sprite or shape whose placement scales it, without turning or skewing it (players then scale
  // it as usual), is stretched by its grid: its bounds cut by the grid's lines into nine parts, the
  // corners keep their size, the edges stretch along them, the middle both ways. A sprite's grid works on
  // the shapes and morph shapes it holds directly, in its space; its other objects scale as usual.
  void PlaceGrid(uint32_t i) {
    const ItemExtra* extra = model_.ExtraOf(items_[i]);
    if (extra == nullptr || !extra->scalingGrid || extra->grid || !items_[i].entered) return;
    const Rect grid = *extra->scalingGrid;
    const Affine m = Affine::From(items_[i].matrix);
    if (m.b != 0 || m.c != 0 || m.a == 0 || m.d == 0) return;
    const double sx = std::abs(m.a);
    const double sy = std::abs(m.d);
    if ((sx == 1 && sy == 1) || grid.xMin >= grid.xMax || grid.yMin >= grid.yMax) return;
    Bounds bounds;
    AddItemBounds(model_, doc_, i, Affine{}, bounds);
    if (bounds.Empty()) return;
    ScaleGridMap map;
    map.x = ScaleGridAxis::Make(bounds.x0, bounds.x1, grid.xMin, grid.xMax, sx);
    map.y = ScaleGridAxis::Make(bounds.y0, bounds.y1, grid.yMin, grid.yMax, sy);
    const Affine scale{sx, 0, 0, sy, 0, 0};
    GridPlacement own;
    own.matrix = {m.a > 0 ? 1.0 : -1.0, 0, 0, m.d > 0 ? 1.0 : -1.0, m.tx, m.ty};
    own.measured = scale;
    if (items_[i].kind == DrawKind::kShape) {
      own.map = map;
    } else {
      model_.ForChildren(i, [&](uint32_t c) {
        GridPlacement child;
        const Affine placement = Affine::From(items_[c].matrix);
        child.measured = scale.Of(placement);
        if (items_[c].kind == DrawKind::kShape || items_[c].kind == DrawKind::kMorph) {
          child.map = map;
          child.map->before = placement;
          child.matrix = Affine{};
        } else {
          child.matrix = child.measured;
          child.measured = Affine{};
        }
        model_.ExtraFor(items_[c]).grid = child;
      });
    }
    model_.ExtraFor(items_[i]).grid = own;
  }

  void LayOutField(DrawItem& item) {
    const auto& field = static_cast<const DefineEditTextTag&>(*item.character);
    ItemExtra& extra = model_.ExtraFor(item);
    extra.layout = layouts_.Of(&doc_, field, item.device, devices_,
                               extra.shownText.empty() ? nullptr : &extra.shownText);
    if (extra.layout == nullptr || !held_.insert(extra.layout.get()).second) return;
    heldCharacters_ += LaidOutCharacters(*extra.layout);
    if (heldCharacters_ > kMaxLaidOutCharacters && held_.size() > 1) {
      heldCharacters_ -= LaidOutCharacters(*extra.layout);
      held_.erase(extra.layout.get());
      extra.layout.reset();
      ++model_.textsLeftOut;
    }
  }

  // Where an item placed in the parent's space (parentDevice) lies in the root's user space: the map back
  // from there to the parent's space, the character's map into it, and its bounds there. False when the
  // parent's space is flattened or the character covers nothing.
  bool StagePlacement(uint32_t i, const Affine& parentDevice, Affine& undo, Affine& placed, Bounds& bounds) {
    const Affine parent = view_.rootFromDevice.Of(parentDevice);
    const std::optional<Affine> inverse = Inverse(parent);
    if (!inverse) return false;
    undo = *inverse;
    placed = parent.Of(WrittenOf(i));
    // A scaling grid keeps the bounds the plain scale gives.
    const GridPlacement* grid = model_.GridOf(items_[i]);
    AddItemBounds(model_, doc_, i, grid != nullptr ? placed.Of(grid->measured) : placed, bounds);
    return !bounds.Empty();
  }

  // An opaque background fills the rectangle the object covers on the stage before the object is drawn.
  void PlaceBackground(uint32_t i, const Affine& parentDevice) {
    Affine undo;
    Affine placed;
    Bounds bounds;
    if (!StagePlacement(i, parentDevice, undo, placed, bounds)) return;
    ItemExtra& extra = model_.ExtraFor(items_[i]);
    extra.backgroundBounds = bounds;
    extra.backgroundUndo = undo;
  }

  // Filters work on the stage's pixels: their blurs and distances do not scale, turn or skew with the
  // object or what holds it. The filtered object is drawn in the root's user space, from a whole pixel.
  void PlaceFiltered(uint32_t i, const Affine& parentDevice) {
    DrawItem& item = items_[i];
    const std::span<const Filter> filters = item.Filters();
    const ColorTransform& color = model_.ColorOf(item);
    FilterCost cost;
    if (SurfaceFilterPrimitives(filters, color, &cost).empty()) return;
    FilterPlan plan;
    if (!StagePlacement(i, parentDevice, plan.undo, plan.placed, plan.bounds)) return;
    Bounds& bounds = plan.bounds;
    Affine device = item.device;
    // Players draw a filtered object as a bitmap whose corner lies on a whole pixel of the picture: the
    // object moves by less than half a pixel, its bounds' corner rounded (halves away from zero).
    const Affine& fromDevice = view_.rootFromDevice;
    const double pixel = fromDevice.a;  // twips of the root in one picture pixel
    const bool onGrid = pixel > 0 && std::isfinite(pixel);
    if (onGrid) {
      const double cornerX = (bounds.x0 - fromDevice.tx) / pixel;
      const double cornerY = (bounds.y0 - fromDevice.ty) / pixel;
      const double shiftX = (std::round(cornerX) - cornerX) * pixel;
      const double shiftY = (std::round(cornerY) - cornerY) * pixel;
      if (std::isfinite(shiftX) && std::isfinite(shiftY)) {
        plan.placed.tx += shiftX;
        plan.placed.ty += shiftY;
        device.tx += shiftX / pixel;
        device.ty += shiftY / pixel;
        bounds.x0 += shiftX;
        bounds.x1 += shiftX;
        bounds.y0 += shiftY;
        bounds.y1 += shiftY;
      }
    }
    // A renderer draws the filter over the whole picture, and each primitive over the filter's region (the
    // object's bounds grown by the filters' reach, within the picture), keeping every result until the
    // end. Filters that would pass the drawing's ceiling are cut to the longest run from the first that
    // keeps within it; when not even the first does, the object is drawn without them.
    const auto workOf = [&](std::span<const Filter> used, const FilterCost& c, double& work) {
      const double grow = FilterReach(used) * 20;
      const double region =
          onGrid ? PictureArea(
                       Affine{1 / pixel, 0, 0, 1 / pixel, -fromDevice.tx / pixel, -fromDevice.ty / pixel},
                       bounds.x0 - grow, bounds.y0 - grow, bounds.x1 + grow, bounds.y1 + grow)
                 : PicturePixels();
      work = DrawingCost::kFilterPerPixel * PicturePixels() + c.perPixel * region;
      return work <= work_.Left() && region * 4 * static_cast<double>(c.primitives) <= kMaxFilterResultBytes;
    };
    size_t used = filters.size();
    double work = 0;
    if (!workOf(filters, cost, work)) {
      ++model_.filtersCut;
      size_t fit = 0;
      double fittedWork = 0;
      for (size_t low = 1, high = filters.size() - 1; low <= high;) {
        const size_t mid = low + (high - low) / 2;
        FilterCost c;
        const bool drawn = !SurfaceFilterPrimitives(filters.first(mid), color, &c).empty();
        double w = 0;
        if (drawn && workOf(filters.first(mid), c, w)) {
          fit = mid;
          fittedWork = w;
          low = mid + 1;
        } else {
          high = mid - 1;
        }
      }
      if (fit == 0) return;
      used = fit;
      work = fittedWork;
    }
    work_.Take(work);
    plan.used = used;
    items_[i].device = device;
    model_.ExtraFor(items_[i]).filter = plan;
  }

  FrameModel& model_;
  std::vector<DrawItem>& items_;
  const SwfDocument& doc_;
  const FrameView& view_;
  DrawingWork& work_;
  FieldLayouts& layouts_;
  DeviceFontSource& devices_;
  std::unordered_set<const FieldLayout*> held_;
  size_t heldCharacters_ = 0;
  size_t composedBlends_ = 0;
  size_t layers_ = 0;  // groups with the layer blend mode around the object being placed
};

}  // namespace

DrawKind DrawKindOf(const Tag& tag) {
  return VisitRecord(tag, Overloaded{
                              [](const DefineShapeTag&) { return DrawKind::kShape; },
                              [](const DefineMorphShapeTag&) { return DrawKind::kMorph; },
                              [](const DefineTextTag&) { return DrawKind::kText; },
                              [](const DefineEditTextTag&) { return DrawKind::kEditText; },
                              [](const DefineButtonTag&) { return DrawKind::kButton; },
                              [](const DefineButton2Tag&) { return DrawKind::kButton; },
                              [](const DefineSpriteTag&) { return DrawKind::kSprite; },
                              [](const DefineVideoStreamTag&) { return DrawKind::kVideo; },
                              [](const DefineBitsTag&) { return DrawKind::kBitmap; },
                              [](const DefineBitsJpeg3Tag&) { return DrawKind::kBitmap; },
                              [](const DefineBitsLosslessTag&) { return DrawKind::kBitmap; },
                              [](const Tag&) { return DrawKind::kNone; },
                          });
}

void Bounds::AddRect(const Affine& m, double left, double top, double right, double bottom) {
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

void Bounds::AddGrown(const Bounds& other, double margin) {
  if (other.Empty()) return;
  x0 = std::min(x0, other.x0 - margin);
  y0 = std::min(y0, other.y0 - margin);
  x1 = std::max(x1, other.x1 + margin);
  y1 = std::max(y1, other.y1 + margin);
}

namespace {

// What filters draw reaches beyond what they filter by their reach in stage pixels: in the root's space,
// where filters are drawn, 20 twips each.
void AddFilteredBounds(FrameModel& model, const SwfDocument& doc, uint32_t i, const Affine& m,
                       Bounds& bounds) {
  const std::span<const Filter> filters = model.items[i].Filters();
  if (filters.empty()) {
    AddItemBounds(model, doc, i, m, bounds);
    return;
  }
  Bounds own;
  AddItemBounds(model, doc, i, m, own);
  bounds.AddGrown(own, 20 * FilterReach(filters));
}

}  // namespace

void AddItemBounds(FrameModel& model, const SwfDocument& doc, uint32_t i, const Affine& m, Bounds& bounds) {
  const DrawItem& item = model.items[i];
  if (item.character == nullptr || !item.entered) return;
  switch (item.kind) {
    case DrawKind::kButton:
      model.ForChildren(i, [&](uint32_t r) {
        AddFilteredBounds(model, doc, r, m.Of(Affine::From(model.items[r].matrix)), bounds);
      });
      return;
    case DrawKind::kSprite:
      model.ForChildren(i, [&](uint32_t c) {
        const DrawItem& child = model.items[c];
        if (child.clipDepth == 0 && child.visible) {
          AddFilteredBounds(model, doc, c, m.Of(Affine::From(child.matrix)), bounds);
        }
      });
      return;
    default:
      break;
  }
  VisitRecord(*item.character,
              Overloaded{
                  [&](const DefineShapeTag& shape) { bounds.AddRect(m, shape.ShapeBounds); },
                  [&](const DefineMorphShapeTag& morph) { bounds.AddRect(m, morph.StartBounds); },
                  [&](const DefineTextTag& text) { bounds.AddRect(m, text.TextBounds); },
                  [&](const DefineEditTextTag& edit) { bounds.AddRect(m, edit.Bounds); },
                  [&](const DefineVideoStreamTag& video) {
                    bounds.AddRect(m, 0, 0, video.width * 20.0, video.height * 20.0);
                  },
                  [&](const Tag& tag) {
                    auto [size, added] = model.bitmapSizes.try_emplace(&tag);
                    if (added) {
                      if (const std::optional<EncodedImage> image = EncodeBitmap(doc, tag)) {
                        size->second = std::make_pair(image->width, image->height);
                      }
                    }
                    if (size->second) {
                      bounds.AddRect(m, 0, 0, size->second->first * 20.0, size->second->second * 20.0);
                    }
                  },
              });
}

void PlaceFrameModel(FrameModel& model, const SwfDocument& doc, const FrameView& view, DrawingWork& work,
                     FieldLayouts& layouts, DeviceFontSource& devices) {
  Placer(model, doc, view, work, layouts, devices).Place();
}

}  // namespace korvan
