#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/Records.h"
#include "svg/ShapePaths.h"
#include "svg/SvgStyles.h"
#include "swf/FilterRecords.h"

namespace korvan {

class DrawingWork;
class SwfDocument;
struct FieldLayout;
struct Tag;

// What a character draws as: a leaf that paints itself, or a group whose items follow it.
enum class DrawKind : uint8_t {
  kNone,      // no character, or one that draws nothing
  kShape,     // DEFINESHAPE 1 to 4
  kMorph,     // DEFINEMORPHSHAPE 1 and 2, at the item's ratio
  kText,      // DEFINETEXT 1 and 2: glyph runs
  kEditText,  // DEFINEEDITTEXT, laid out on the model
  kBitmap,    // the bitmap tags
  kVideo,     // DEFINEVIDEOSTREAM, the picture of the item's ratio
  kSprite,    // a timeline at the frame it has reached: the objects of its stage follow it
  kButton,    // the records of its up state follow it
};
// From the code table: what a record defines.
DrawKind DrawKindOf(const Tag& tag);

// Points in twips: what a drawing covers.
struct Bounds {
  double x0 = std::numeric_limits<double>::max(), y0 = std::numeric_limits<double>::max();
  double x1 = std::numeric_limits<double>::lowest(), y1 = std::numeric_limits<double>::lowest();
  bool Empty() const { return x0 > x1 || y0 > y1; }
  void AddRect(const Affine& m, double left, double top, double right, double bottom);
  void AddRect(const Affine& m, const Rect& r) { AddRect(m, r.xMin, r.yMin, r.xMax, r.yMax); }
  // Other bounds grown by margin on every side.
  void AddGrown(const Bounds& other, double margin);
};

// How an object's surface filters are drawn, decided on the model: in the root's user space, from a whole
// pixel, cut to the drawing's ceiling of work.
struct FilterPlan {
  size_t used = 0;  // how many of the object's filters are drawn, from the first; 0: drawn without them
  Affine undo;      // from the root's user space back to the parent's
  Affine placed;    // from the character's space to the root's, moved onto the pixel grid
  Bounds bounds;    // what the filters work on, in the root's space (twips)
};

// How an item is drawn when a scaling grid stretches it (PlaceFrameModel). A gridded character whose
// placement scales it without turning or skewing it is written with its placement's translation (and
// mirroring) alone; the scale goes into the vertices of its shapes (its own, or those a gridded sprite
// holds directly), and into the transforms of the sprite's other objects, which scale as usual.
struct GridPlacement {
  Affine matrix;  // written in place of the item's matrix, from its space into its parent's
  // What the plain transform (without the grid) does after the written one: the work and bounds of the
  // item are measured through matrix.Of(measured).
  Affine measured;
  std::optional<ScaleGridMap> map;  // a shape's: the map of its vertices
};

// What few items need besides what every item holds: filtered objects, objects with a background, edit
// texts, gridded characters.
struct ItemExtra {
  FilterPlan filter;
  std::optional<Bounds> backgroundBounds;  // the rectangle its background fills, in the root's space
  Affine backgroundUndo;                   // from the root's user space back to the parent's
  std::string shownText;  // an edit text bound to a variable of its own name: the path it shows
  std::shared_ptr<const FieldLayout> layout;  // an edit text's lines; none when it draws no text
  std::optional<Rect> scalingGrid;            // a sprite's or shape's DEFINESCALINGGRID, in its space (twips)
  std::optional<GridPlacement> grid;
};

// One object of a frame: a placement on a stage (or a button's record) and the character it shows. Items
// are plain data, listed in the order they are painted; a group's items follow it, up to its end. An item
// keeps what the timeline gave it (its transform in its parent, colour transform, clip depth, filters,
// blend mode, depth, character); what depends on where it lands on the picture (its transform to the
// picture's pixels, its filters' region, its text's layout, whether the drawing's work allows it) is
// computed on the model for one picture (PlaceFrameModel) before it is written.
struct DrawItem {
  static constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();

  const Tag* character = nullptr;  // the record the character is defined by; null when the id names none
  const std::vector<Filter>* filters = nullptr;  // the surface filters of its placement or record
  Matrix matrix;                                 // from its own space into its parent's
  Affine device;  // from its character's space (twips) to the picture's pixels (PlaceFrameModel)
  uint32_t parent = kNone;
  uint32_t end = 0;        // one past its last item
  uint32_t elapsed = 0;    // frames a sprite or button has run since its placement
  uint32_t color = 0;      // its colour transform, composed down the nesting: FrameModel::colors
  uint32_t extra = kNone;  // FrameModel::extras, or none
  uint16_t characterId = 0;
  uint16_t depth = 0;
  // Not 0: a clip layer. Its own items (painted as a silhouette) mask the items after it, in the same
  // group, whose depth is at most this. Only clip layers over something painted are kept.
  uint16_t clipDepth = 0;
  uint16_t ratio = 0;  // a morph shape's ratio; a video's frame
  DrawKind kind = DrawKind::kNone;
  uint8_t blendMode = 0;      // as in PlaceObject3Tag: 0 and 1 normal
  bool buttonRecord = false;  // a button's record: written with its transform even at the identity
  bool visible = true;        // PLACEOBJECT3 may hide an object: it draws nothing and covers nothing
  bool mask = false;          // painted as the silhouette of a clip layer (inside its mask)
  // Whether the object shows anything: false when its colour transform leaves nothing of it; its items
  // are then only kept where something needs its bounds.
  bool shown = true;
  // Whether its character is drawn: false when it nests too deep, passes the items a frame holds, or would
  // hold itself.
  bool entered = false;
  bool hasBackground = false;
  Color background;  // the opaque background of its placement, when it has one
  // Decided for the picture it is drawn on (PlaceFrameModel).
  bool placed = false;     // painted: shown and within the work the drawing may ask for
  bool maskDrawn = false;  // a clip layer whose mask fits the work: false leaves out what it clips
  // Its blend mode is one CSS has no match for (ComposedBlend), and composing it with what lies under it
  // fits the work: false draws it as normal.
  bool blendComposed = false;

  std::span<const Filter> Filters() const {
    return filters != nullptr ? std::span<const Filter>(*filters) : std::span<const Filter>();
  }
};

// The PLACEOBJECT3 blend modes that read what lies under an object and that SVG's blend modes have no
// match for: add (8), subtract (9), alpha (11) and erase (12). They are drawn as a filter over the object
// that takes what lies under it, in the nearest group that has a blend mode of its own (or the stage).
constexpr bool ComposedBlend(uint8_t mode) {
  return mode == 8 || mode == 9 || mode == 11 || mode == 12;
}
// Alpha (11) and erase (12) work on the nearest group with the layer blend mode (2) around the object; the
// player's renderer draws nothing of an object that has none around it.
constexpr uint8_t kLayerBlend = 2;
constexpr bool LayerBlendOnly(uint8_t mode) {
  return mode == 11 || mode == 12;
}
// A blend mode other than normal: a group with one is what the objects in it blend with.
constexpr bool BlendGroup(uint8_t mode) {
  return mode >= 2 && mode <= 14;
}
// At most this many objects of a drawing are composed with what lies under them: each wraps everything
// under it in two more levels of elements.
constexpr size_t kMaxComposedBlends = 16;

// The display list of one frame (or of one character drawn alone) as draw items. items[0] is the root: a
// timeline (kind kSprite without a character) whose stage is the frame's, or the character drawn alone.
struct FrameModel {
  std::vector<DrawItem> items;
  std::vector<ColorTransform> colors;  // colors[0] is the identity
  std::vector<ItemExtra> extras;
  bool characterRoot = false;  // items[0] is a character drawn by itself, not a timeline
  // Characters left out because they nest too deep or come after the most items a frame holds.
  size_t leftByNesting = 0;
  // Surface filters left out or cut short to keep within the drawing's work, and edit texts not laid out
  // past the characters a drawing lays out.
  size_t filtersCut = 0;
  size_t textsLeftOut = 0;
  // Objects whose blend mode is composed with what lies under them drawn as normal, past the work or the
  // number of them a drawing composes.
  size_t blendsCut = 0;
  // The sizes of the bitmaps measured for bounds: a bitmap counts as drawn where its picture decodes.
  std::unordered_map<const Tag*, std::optional<std::pair<uint32_t, uint32_t>>> bitmapSizes;

  // The items directly inside item i, in painting order.
  template <class Each>
  void ForChildren(uint32_t i, Each each) const {
    for (uint32_t c = i + 1; c < items[i].end; c = items[c].end) each(c);
  }
  const ColorTransform& ColorOf(const DrawItem& item) const { return colors[item.color]; }
  const ItemExtra* ExtraOf(const DrawItem& item) const {
    return item.extra != DrawItem::kNone ? &extras[item.extra] : nullptr;
  }
  const GridPlacement* GridOf(const DrawItem& item) const {
    const ItemExtra* extra = ExtraOf(item);
    return extra != nullptr && extra->grid ? &*extra->grid : nullptr;
  }
  ItemExtra& ExtraFor(DrawItem& item) {
    if (item.extra == DrawItem::kNone) {
      item.extra = static_cast<uint32_t>(extras.size());
      extras.emplace_back();
    }
    return extras[item.extra];
  }
};

// At most this many items in a frame, and characters nested at most this deep (sprites in sprites,
// buttons, clip layers): a movie built to explode (a sprite placing itself, or many copies at every level)
// ends there.
constexpr size_t kMaxFrameItems = 500000;
constexpr size_t kMaxNesting = 64;

// The picture a model is drawn on: the root's paint and the picture's size in pixels.
struct FrameView {
  Affine rootDevice;      // the root's twips to the picture's pixels
  Affine rootFromDevice;  // the picture's pixels to the root's twips
  double stageScale = 1;  // picture pixels per stage pixel
  double width = 0;
  double height = 0;
};

// Places every item of the model on the picture, in painting order: its transform to the picture, its
// background's and its filters' regions (on whole pixels, filters cut to what the work allows), its text's
// layout, and the work it asks of the renderer (fills by the pixels they cover, masks and filters by the
// picture), taken from work; what does not fit is left unpainted.
class FieldLayouts;
class DeviceFontSource;
void PlaceFrameModel(FrameModel& model, const SwfDocument& doc, const FrameView& view, DrawingWork& work,
                     FieldLayouts& layouts, DeviceFontSource& devices);

// The bounds of item i's character in the space m maps it to (twips), as players measure them: its leaves'
// rectangles, what surface filters draw around them, never clip layers and hidden objects.
void AddItemBounds(FrameModel& model, const SwfDocument& doc, uint32_t i, const Affine& m, Bounds& bounds);

}  // namespace korvan
