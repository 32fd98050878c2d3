#include "svg/FrameWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

#include "svg/DeviceFonts.h"
#include "svg/FrameSvg.h"
#include "svg/SvgBitmaps.h"
#include "svg/SvgFilters.h"
#include "svg/SvgText.h"
#include "svg/SvgVideo.h"
#include "svg/SvgWriter.h"
#include "swf/SwfDocument.h"
#include "swf/TagVisit.h"

namespace korvan {
namespace {

// A mask's region, in the user space of what it masks: far larger than any stage.
constexpr const char* kMaskRegion = "x=\"-100000\" y=\"-100000\" width=\"200000\" height=\"200000\"";

bool IsIdentity(const Matrix& m) {
  return m.scaleX == 65536 && m.scaleY == 65536 && m.rotateSkew0 == 0 && m.rotateSkew1 == 0 &&
         m.translateX == 0 && m.translateY == 0;
}

bool IsIdentity(const Affine& m) {
  return m.a == 1 && m.b == 0 && m.c == 0 && m.d == 1 && m.tx == 0 && m.ty == 0;
}

// The blend mode that inverts what lies under an object: see Whitened in FramePlayer.cpp.
constexpr uint8_t kInvertBlend = 10;

// The CSS blend mode of a PLACEOBJECT3 blend mode; none for normal and layer, and for the modes CSS has no
// match for (add, subtract, alpha, erase), which draw as normal.
const char* CssBlendMode(uint8_t mode) {
  switch (mode) {
    case kInvertBlend:
      return "difference";
    case 3:
      return "multiply";
    case 4:
      return "screen";
    case 5:
      return "lighten";
    case 6:
      return "darken";
    case 7:
      return "difference";
    case 13:
      return "overlay";
    case 14:
      return "hard-light";
    default:
      return nullptr;
  }
}

void AppendBlend(std::string& out, const char* blend) {
  if (blend != nullptr) out += std::string(" style=\"mix-blend-mode: ") + blend + ";\"";
}

class Writer {
 public:
  Writer(SvgWriter& svg, const FrameModel& model, VideoPictures& videos, double stageScale, size_t stageFrom)
      : svg_(svg),
        out_(svg.text()),
        model_(model),
        items_(model.items),
        videos_(videos),
        stageScale_(stageScale),
        stageFrom_(std::min(stageFrom, svg.text().size())) {}

  size_t Write() {
    if (items_.empty()) return 0;
    FindCoveredTexts();
    if (model_.characterRoot) {
      WriteCharacter(0);
    } else {
      WriteStage(0);
    }
    return leavesDrawn_;
  }

 private:
  Paint PaintOf(const DrawItem& item) const {
    Paint paint;
    paint.silhouette = item.mask;
    if (!item.mask) {
      paint.color = model_.ColorOf(item);
      paint.stageScale = stageScale_;
    }
    paint.device = item.device;
    return paint;
  }

  void WriteStage(uint32_t group) {
    const bool blendGroup = OpenBlendGroup(group);
    // The clip depths of the mask groups open around the objects drawn now, innermost last.
    std::vector<uint16_t> open;
    // Objects up to this depth are left out with the clip layer that could not be drawn over them.
    int32_t leftOutThrough = -1;
    model_.ForChildren(group, [&](uint32_t c) {
      const DrawItem& item = items_[c];
      while (!open.empty() && item.depth > open.back()) {
        CloseGroup();
        open.pop_back();
      }
      if (item.depth <= leftOutThrough) return;
      if (item.clipDepth == 0) {
        WriteObject(c);
        return;
      }
      // A clip layer is not painted: its fills are the mask of the depths above it up to its clip depth.
      if (!svg_.Room() || !item.maskDrawn) {
        leftOutThrough = item.clipDepth;
        return;
      }
      const std::string id = svg_.NewId("mask");
      out_ += "<mask id=\"" + id + "\" maskUnits=\"userSpaceOnUse\" " + kMaskRegion + ">\n";
      WriteObject(c);
      out_ += "</mask>\n";
      OpenGroup("<g mask=\"url(#" + id + ")\">\n");
      open.push_back(item.clipDepth);
    });
    for (size_t i = 0; i < open.size(); ++i) CloseGroup();
    if (blendGroup) blendGroups_.pop_back();
  }

  // Groups open around what is written now, each closed by "</g>": what lies under an object composed with
  // it is written again inside them.
  void OpenGroup(std::string opening) {
    out_ += opening;
    groups_.push_back(std::move(opening));
  }
  void CloseGroup() {
    out_ += "</g>\n";
    groups_.pop_back();
  }

  // Whether the objects of group blend with what it holds alone (the root, an object with a blend mode or
  // filters, as players draw them on a picture of their own); if so, where its objects start.
  bool OpenBlendGroup(uint32_t group) {
    const DrawItem& item = items_[group];
    const ItemExtra* extra = model_.ExtraOf(item);
    if (group != 0 &&
        (item.mask || (!BlendGroup(item.blendMode) && (extra == nullptr || extra->filter.used == 0))))
      return false;
    blendGroups_.push_back({group == 0 ? stageFrom_ : out_.size(), groups_.size(), item.device,
                            group != 0 && item.blendMode == kLayerBlend});
    return true;
  }
  bool InLayer() const {
    return std::any_of(blendGroups_.begin(), blendGroups_.end(),
                       [](const BlendGroupStart& g) { return g.layer; });
  }

  void WriteObject(uint32_t i) {
    const DrawItem& item = items_[i];
    if (!item.visible || !item.shown) return;
    if (!item.mask && LayerBlendOnly(item.blendMode) && !InLayer()) return;
    const ItemExtra* extra = model_.ExtraOf(item);
    // The object's picture holds its background, and its colour transform changes it too (jpexs graphics,
    // "CacheAsBitmap + BGColor").
    if (item.blendComposed && OpenComposed(item)) {
      if (extra != nullptr && extra->backgroundBounds) WriteBackground(item, *extra, model_.ColorOf(item));
      WritePlaced(i, nullptr);
      CloseComposed();
      return;
    }
    if (extra != nullptr && extra->backgroundBounds) WriteBackground(item, *extra, model_.ColorOf(item));
    WritePlaced(i, item.mask ? nullptr : CssBlendMode(item.blendMode));
  }

  // An object in its parent: in a group with its transform and blend, or filtered.
  void WritePlaced(uint32_t i, const char* blend) {
    const DrawItem& item = items_[i];
    const ItemExtra* extra = model_.ExtraOf(item);
    if (extra != nullptr && extra->filter.used > 0) {
      WriteFiltered(i, extra->filter, blend);
      return;
    }
    const GridPlacement* grid = model_.GridOf(item);
    const bool moved = grid != nullptr ? !IsIdentity(grid->matrix) : !IsIdentity(item.matrix);
    if (moved || blend != nullptr) {
      std::string opening = "<g";
      if (moved) AppendMatrix(opening, item);
      AppendBlend(opening, blend);
      opening += ">\n";
      OpenGroup(std::move(opening));
    }
    WriteCharacter(i);
    if (moved || blend != nullptr) CloseGroup();
  }

  // An object whose blend mode reads what lies under it (ComposedBlend) is drawn as a filter over it that
  // takes what lies under it in its blend group: that is moved into a definition the filter draws, and the
  // filter's result, over the whole picture, stands in its place. The groups open between the blend
  // group and the object are closed around what lies under it and opened again around the object and
  // after it. The filter works in a space whose origin is the corner of the picture: renderers differ on
  // where an feImage draws an element when its region does not start at the origin. False, writing
  // nothing, when the object is drawn as normal.
  bool OpenComposed(const DrawItem& item) {
    if (blendGroups_.empty()) return false;
    const BlendGroupStart& group = blendGroups_.back();
    const std::optional<PictureBox> box = PictureIn(group.device);
    const uint32_t levels = static_cast<uint32_t>(groups_.size() - group.groups);
    if (!box || svg_.DeepestNesting() + 2 + SvgWriter::kOpeningLevels > svg_.Limits().svgDepth ||
        !svg_.Room(SvgWriter::kOpeningLevels + 2 * levels + 4)) {
      ++svg_.blendsCut;
      return false;
    }
    std::string reopened;
    std::string closed;
    for (size_t g = group.groups; g < groups_.size(); ++g) {
      reopened += groups_[g];
      closed += "</g>\n";
    }
    const std::string belowId = svg_.NewId("below");
    const std::string filterId = svg_.NewId("filter");
    std::string origin;
    AppendFixed(origin, box->x, 2);
    origin += ',';
    AppendFixed(origin, box->y, 2);
    std::string back;
    AppendFixed(back, -box->x, 2);
    back += ',';
    AppendFixed(back, -box->y, 2);
    // Chromium draws an feImage's element only within the element's bounding box: a rectangle without
    // paint makes it the picture's.
    std::string area;
    AppendFixed(area, box->x, 2);
    area += "\" y=\"";
    AppendFixed(area, box->y, 2);
    area += "\" width=\"";
    AppendFixed(area, box->width, 2);
    area += "\" height=\"";
    AppendFixed(area, box->height, 2);
    svg_.Insert(group.from, "<defs>\n<g id=\"" + belowId + "\" transform=\"translate(" + back +
                                ")\">\n<rect x=\"" + area + "\" style=\"fill: none;\"/>\n");
    out_ += closed + "</g>\n</defs>\n";
    AppendFilterOpening(out_, filterId, 0, 0, box->width, box->height);
    out_ += "<feImage xlink:href=\"#" + belowId + "\" x=\"0\" y=\"0\" width=\"";
    AppendFixed(out_, box->width, 2);
    out_ += "\" height=\"";
    AppendFixed(out_, box->height, 2);
    out_ += "\" result=\"below\"/>\n";
    out_ += ComposedPrimitives(item.blendMode);
    out_ += "</filter>\n<g transform=\"translate(" + origin + ")\" filter=\"url(#" + filterId +
            ")\">\n<g transform=\"translate(" + back + ")\">\n" + reopened;
    composedReopen_.push_back(std::move(reopened));
    composedClose_.push_back(std::move(closed));
    return true;
  }
  void CloseComposed() {
    out_ += composedClose_.back() + "</g>\n</g>\n" + composedReopen_.back();
    composedReopen_.pop_back();
    composedClose_.pop_back();
  }

  // The primitives after the feImage "below" that compose SourceGraphic with it, on premultiplied pixels,
  // as the player's renderer blends: add sums the colours (alpha over); subtract takes the object's colour
  // from what lies under it (alpha over), written as the inverse of the sum of the object and the inverse
  // of what lies under it made opaque on black; alpha keeps what lies under it by the object's alpha (none
  // of it where the object is not), and erase by the object's lack of alpha.
  static std::string ComposedPrimitives(uint8_t mode) {
    const std::string invert =
        "<feFuncR type=\"linear\" slope=\"-1\" intercept=\"1\"/><feFuncG type=\"linear\" slope=\"-1\" "
        "intercept=\"1\"/><feFuncB type=\"linear\" slope=\"-1\" intercept=\"1\"/>";
    switch (mode) {
      case 8:
        return "<feComposite in=\"below\" in2=\"SourceGraphic\" operator=\"arithmetic\" k2=\"1\" "
               "k3=\"1\"/>\n";
      case 9:
        return "<feFlood flood-color=\"#000000\" result=\"black\"/>\n"
               "<feComposite in=\"below\" in2=\"black\" operator=\"over\" result=\"opaque\"/>\n"
               "<feComponentTransfer in=\"opaque\" result=\"inverse\">" +
               invert +
               "</feComponentTransfer>\n"
               "<feComposite in=\"inverse\" in2=\"SourceGraphic\" operator=\"arithmetic\" k2=\"1\" k3=\"1\" "
               "result=\"sum\"/>\n"
               "<feComponentTransfer in=\"sum\" result=\"difference\">" +
               invert +
               "</feComponentTransfer>\n"
               "<feComposite in=\"SourceGraphic\" in2=\"below\" operator=\"over\" result=\"cover\"/>\n"
               "<feComposite in=\"difference\" in2=\"cover\" operator=\"in\"/>\n";
      case 11:
        return "<feComposite in=\"below\" in2=\"SourceGraphic\" operator=\"in\"/>\n";
      default:
        return "<feComposite in=\"below\" in2=\"SourceGraphic\" operator=\"out\"/>\n";
    }
  }

  // The picture's rectangle in the user space of a group whose twips device maps to the picture's pixels,
  // out to whole units: what a filter over the whole picture covers there.
  struct PictureBox {
    double x = 0, y = 0, width = 0, height = 0;
  };
  std::optional<PictureBox> PictureIn(const Affine& device) const {
    const double det = device.a * device.d - device.b * device.c;
    if (!std::isfinite(det) || std::abs(det) < 1e-12) return std::nullopt;
    const Affine inverse{device.d / det,
                         -device.b / det,
                         -device.c / det,
                         device.a / det,
                         (device.c * device.ty - device.d * device.tx) / det,
                         (device.b * device.tx - device.a * device.ty) / det};
    Bounds b;
    b.AddRect(Affine{0.05, 0, 0, 0.05, 0, 0}.Of(inverse), 0, 0, svg_.PictureWidth(), svg_.PictureHeight());
    if (b.Empty()) return std::nullopt;
    PictureBox box{std::floor(b.x0) - 1, std::floor(b.y0) - 1, 0, 0};
    box.width = std::ceil(b.x1) + 1 - box.x;
    box.height = std::ceil(b.y1) + 1 - box.y;
    // Past this the user space is too fine for the numbers written.
    constexpr double kLargest = 1e9;
    if (!std::isfinite(box.width) || !std::isfinite(box.height) || std::abs(box.x) > kLargest ||
        std::abs(box.y) > kLargest || box.width > kLargest || box.height > kLargest)
      return std::nullopt;
    return box;
  }

  // The transform attribute of an item's matrix, or of what a scaling grid leaves of it.
  void AppendMatrix(std::string& text, const DrawItem& item) const {
    if (const GridPlacement* grid = model_.GridOf(item)) {
      AppendAffineAttribute(text, grid->matrix);
    } else {
      AppendTransformAttribute(text, item.matrix);
    }
  }

  void WriteBackground(const DrawItem& item, const ItemExtra& extra, const ColorTransform& color) {
    const Bounds& b = *extra.backgroundBounds;
    const Color background = color.Apply(item.background);
    out_ += "<g";
    AppendAffineAttribute(out_, extra.backgroundUndo);
    out_ += "><rect ";
    AppendRectAttributes(out_, b.x0, b.y0, b.x1, b.y1);
    out_ += " style=\"fill: ";
    AppendColorHex(out_, background);
    if (background.alpha != 255) {
      out_ += "; fill-opacity: ";
      AppendFixed(out_, background.alpha / 255.0, 3);
    }
    out_ += ";\"/></g>\n";
  }

  // The filtered group is drawn in the root's user space, between a transform that undoes the parent's
  // and one that places the object from there.
  void WriteFiltered(uint32_t i, const FilterPlan& plan, const char* blend) {
    const DrawItem& item = items_[i];
    const std::span<const Filter> used = item.Filters().first(plan.used);
    const std::string primitives = SurfaceFilterPrimitives(used, model_.ColorOf(item));
    const double reach = FilterReach(used);
    const Bounds& bounds = plan.bounds;
    const std::string filterId = svg_.NewId("filter");
    AppendFilterOpening(out_, filterId, bounds.x0 * 0.05 - reach, bounds.y0 * 0.05 - reach,
                        (bounds.x1 - bounds.x0) * 0.05 + 2 * reach,
                        (bounds.y1 - bounds.y0) * 0.05 + 2 * reach);
    out_ += primitives + "</filter>\n";
    std::string opening = "<g";
    AppendAffineAttribute(opening, plan.undo);
    opening += ">\n";
    OpenGroup(std::move(opening));
    opening = "<g filter=\"url(#" + filterId + ")\"";
    AppendBlend(opening, blend);
    opening += ">\n";
    OpenGroup(std::move(opening));
    opening = "<g";
    AppendAffineAttribute(opening, plan.placed);
    opening += ">\n";
    OpenGroup(std::move(opening));
    WriteCharacter(i);
    CloseGroup();
    CloseGroup();
    CloseGroup();
  }

  // A text drawn again later at the same place in the same glyphs, opaque, in no mask, filter or blend
  // (the same text in other colours, stacked: gnash text_formatting's pages) is left out where it lies under
  // the last copy: the player's coverage samples show only the top one, where a viewer's coverage
  // blending lets the colours below tint every glyph's edge.
  struct TextCopy {
    uint32_t item;
    bool covers;     // it may hide the copies under it
    bool coverable;  // it may be left out under a copy
  };

  void FindCoveredTexts() {
    std::vector<TextCopy> copies;
    ScanGroup(0, true, true, copies, 0);
    if (copies.size() < 2) return;
    std::unordered_set<std::string> covering;
    for (auto copy = copies.rbegin(); copy != copies.rend(); ++copy) {
      const std::string key = TextKey(items_[copy->item]);
      if (copy->coverable && covering.contains(key)) covered_.insert(copy->item);
      if (copy->covers) covering.insert(key);
    }
  }

  // The items of a group in painting order (as WriteStage and WriteButton draw them), the texts among them
  // noted with whether nothing but their own paint decides what they show (plain) and whether nothing
  // spreads them past their glyphs (unfiltered).
  void ScanGroup(uint32_t group, bool plain, bool unfiltered, std::vector<TextCopy>& copies, size_t depth) {
    if (depth > kMaxNesting) return;
    const bool button = items_[group].kind == DrawKind::kButton;
    std::vector<uint16_t> open;
    model_.ForChildren(group, [&](uint32_t c) {
      const DrawItem& item = items_[c];
      while (!open.empty() && item.depth > open.back()) open.pop_back();
      if (!button && item.clipDepth != 0) {
        open.push_back(item.clipDepth);
        return;
      }
      if (!item.visible || !item.shown || item.mask) return;
      const ItemExtra* extra = model_.ExtraOf(item);
      const bool filtered = extra != nullptr && extra->filter.used > 0;
      const bool itemPlain = plain && open.empty() && !filtered && item.blendMode <= 1;
      const bool itemUnfiltered = unfiltered && !filtered;
      if (item.character == nullptr || !item.entered || !item.placed) return;
      if (item.kind == DrawKind::kSprite || item.kind == DrawKind::kButton) {
        ScanGroup(c, itemPlain, itemUnfiltered, copies, depth + 1);
      } else if (item.kind == DrawKind::kText) {
        copies.push_back({c, itemPlain && OpaqueText(item), itemUnfiltered});
      }
    });
  }

  // The record of a text item (kind kText: DEFINETEXT and DEFINETEXT2 are read as DefineTextTag).
  static const DefineTextTag& TextOf(const DrawItem& item) {
    return static_cast<const DefineTextTag&>(*item.character);
  }

  bool OpaqueText(const DrawItem& item) const {
    const DefineTextTag* text = &TextOf(item);
    const ColorTransform& color = model_.ColorOf(item);
    Color shown{0, 0, 0, 255};
    for (const TextRecord& record : text->TextRecords) {
      if (record.StyleFlagsHasColor) shown = record.TextColor;
      if (!record.GlyphEntries.empty() && color.Apply(shown).alpha != 255) return false;
    }
    return true;
  }

  // What decides a text's glyphs on the picture: its place there and its records but for their colours.
  std::string TextKey(const DrawItem& item) const {
    const DefineTextTag* text = &TextOf(item);
    std::string key;
    const Affine& m = item.device;
    char number[48];
    for (double v : {m.a, m.b, m.c, m.d, m.tx, m.ty}) {
      std::snprintf(number, sizeof number, "%.4f,", v);
      key += number;
    }
    const Matrix& t = text->TextMatrix;
    for (int32_t v : {t.scaleX, t.scaleY, t.rotateSkew0, t.rotateSkew1, t.translateX, t.translateY}) {
      key += std::to_string(v) + ',';
    }
    for (const TextRecord& record : text->TextRecords) {
      key += '|';
      if (record.StyleFlagsHasFont)
        key += "f" + std::to_string(record.FontId) + "h" + std::to_string(record.TextHeight);
      if (record.StyleFlagsHasXOffset) key += "x" + std::to_string(record.XOffset);
      if (record.StyleFlagsHasYOffset) key += "y" + std::to_string(record.YOffset);
      for (const GlyphEntry& entry : record.GlyphEntries) {
        key += ' ' + std::to_string(entry.GlyphIndex) + ':' + std::to_string(entry.GlyphAdvance);
      }
    }
    return key;
  }

  void WriteCharacter(uint32_t i) {
    const DrawItem& item = items_[i];
    if (item.character == nullptr || !item.shown || !svg_.Room() || !item.entered || !item.placed) return;
    if (covered_.contains(i)) {
      ++leavesDrawn_;
      return;
    }
    const Paint paint = PaintOf(item);
    switch (item.kind) {
      case DrawKind::kSprite:
        WriteStage(i);
        return;
      case DrawKind::kButton:
        WriteButton(i);
        return;
      default:
        break;
    }
    ++leavesDrawn_;
    VisitRecord(*item.character,
                Overloaded{
                    [&](const DefineShapeTag& shape) {
                      const GridPlacement* grid = model_.GridOf(item);
                      if (grid != nullptr && grid->map) {
                        svg_.WriteGriddedShape(shape, *grid->map, paint);
                      } else {
                        svg_.WriteShapeGroup(shape, nullptr, paint);
                      }
                    },
                    [&](const DefineMorphShapeTag& morph) {
                      const GridPlacement* grid = model_.GridOf(item);
                      svg_.WriteMorphShape(morph, item.ratio, paint,
                                           grid != nullptr && grid->map ? &*grid->map : nullptr);
                    },
                    [&](const DefineTextTag& text) { WriteText(text, paint); },
                    [&](const DefineEditTextTag& edit) {
                      const ItemExtra* extra = model_.ExtraOf(item);
                      if (extra != nullptr && extra->layout != nullptr) {
                        WriteFieldLayout(svg_, edit, *extra->layout, paint);
                      }
                    },
                    [&](const DefineVideoStreamTag& video) { videos_.Draw(svg_, video, item.ratio, paint); },
                    [&](const Tag&) { WriteBitmap(item.characterId, paint); },
                });
  }

  void WriteButton(uint32_t b) {
    const bool blendGroup = OpenBlendGroup(b);
    model_.ForChildren(b, [&](uint32_t r) {
      const DrawItem& record = items_[r];
      if (!record.shown || (!record.mask && LayerBlendOnly(record.blendMode) && !InLayer())) return;
      const bool composed = record.blendComposed && OpenComposed(record);
      WriteRecord(r, record.mask || composed ? nullptr : CssBlendMode(record.blendMode));
      if (composed) CloseComposed();
    });
    if (blendGroup) blendGroups_.pop_back();
  }

  // A button's record, written with its transform even at the identity.
  void WriteRecord(uint32_t r, const char* blend) {
    const DrawItem& record = items_[r];
    const ItemExtra* extra = model_.ExtraOf(record);
    if (extra != nullptr && extra->filter.used > 0) {
      WriteFiltered(r, extra->filter, blend);
      return;
    }
    std::string opening = "<g";
    AppendMatrix(opening, record);
    AppendBlend(opening, blend);
    opening += ">\n";
    OpenGroup(std::move(opening));
    WriteCharacter(r);
    CloseGroup();
  }

  void WriteText(const DefineTextTag& text, const Paint& paint) {
    out_ += "<g";
    AppendTransformAttribute(out_, text.TextMatrix);
    out_ += ">\n";
    GlyphRun run;
    const SwfDocument& doc = *svg_.document();
    for (const TextRecord& record : text.TextRecords) {
      if (record.StyleFlagsHasFont) {
        run.font = FontGlyphs::Of(doc, record.FontId);
        run.height = record.TextHeight;
      }
      if (record.StyleFlagsHasColor) run.color = record.TextColor;
      if (record.StyleFlagsHasXOffset) run.x = record.XOffset;
      if (record.StyleFlagsHasYOffset) run.y = record.YOffset;
      std::vector<std::pair<size_t, int32_t>> glyphs;
      glyphs.reserve(record.GlyphEntries.size());
      for (const GlyphEntry& entry : record.GlyphEntries)
        glyphs.emplace_back(entry.GlyphIndex, entry.GlyphAdvance);
      WriteGlyphRun(svg_, run, glyphs, paint);
    }
    out_ += "</g>\n";
  }

  void WriteBitmap(uint16_t id, const Paint& paint) {
    // A bitmap placed by itself shows unsmoothed.
    const std::optional<SvgWriter::BitmapRef> bitmap =
        svg_.Bitmap(id, svg_.BlocksFor(id, paint.device.Magnification() * 20));
    if (!bitmap) return;
    if (paint.silhouette) {
      out_ += "<rect width=\"" + std::to_string(bitmap->width) + "\" height=\"" +
              std::to_string(bitmap->height) + "\" style=\"fill: #FFFFFF;\"/>\n";
      return;
    }
    const std::string effect =
        svg_.ColorEffect(out_, paint.color, -1, -1, bitmap->width + 2.0, bitmap->height + 2.0);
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

  SvgWriter& svg_;
  std::string& out_;
  const FrameModel& model_;
  const std::vector<DrawItem>& items_;
  VideoPictures& videos_;
  double stageScale_;
  size_t stageFrom_;
  size_t leavesDrawn_ = 0;
  // The groups open around what is written now (OpenGroup).
  std::vector<std::string> groups_;
  // The blend groups open around what is written now, innermost last: where their objects start in the
  // text, how many groups were open there, and their space's map to the picture's pixels.
  struct BlendGroupStart {
    size_t from = 0;
    size_t groups = 0;
    Affine device;
    bool layer = false;  // the layer blend mode
  };
  std::vector<BlendGroupStart> blendGroups_;
  // The groups to open again after a composed object, and to close at its end.
  std::vector<std::string> composedReopen_;
  std::vector<std::string> composedClose_;
  std::unordered_set<uint32_t> covered_;  // texts left out under a copy of themselves (FindCoveredTexts)
};

// A picture of one pixel, transparent: what a drawing of no size shows (20 twips a side).
constexpr double kEmptySide = 1.0;

}  // namespace

size_t WriteFrameModel(SvgWriter& svg, const FrameModel& model, VideoPictures& videos, double stageScale,
                       size_t stageFrom) {
  return Writer(svg, model, videos, stageScale, stageFrom).Write();
}

DrawingBox BoxOf(const Rect& twips) {
  DrawingBox box;
  box.x = twips.xMin * 0.05;
  box.y = twips.yMin * 0.05;
  box.width = twips.xMax * 0.05 - box.x;
  box.height = twips.yMax * 0.05 - box.y;
  box.sized = box.width > 0 && box.height > 0;
  if (!box.sized) box.width = box.height = kEmptySide;
  return box;
}

DrawingBox StageBox(const SwfDocument& doc) {
  return BoxOf(doc.frameRect);
}

void WriteModelDocument(const SwfDocument& doc, FrameModel& model, const DrawingBox& box,
                        const DocumentOptions& options, FieldLayouts& layouts, std::string& out,
                        DrawingReport* report) {
  const double scale = options.scale;
  SvgWriter svg(&doc);
  svg.WriteProlog(box.x, box.y, box.width, box.height, scale);
  std::string& text = svg.text();
  // What the stage's objects blend with starts with its background.
  const size_t stageFrom = text.size();
  if (options.background && box.sized) {
    Color background{255, 255, 255, 255};
    if (doc.backgroundTag != nullptr && doc.backgroundTag->code == kSETBACKGROUNDCOLOR) {
      VisitRecord(*doc.backgroundTag, Overloaded{
                                          [&](const SetBackgroundColorTag& set) { background = set.color; },
                                          [](const Tag&) {},
                                      });
    }
    text += "<rect x=\"";
    AppendFixed(text, box.x, 2);
    text += "\" y=\"";
    AppendFixed(text, box.y, 2);
    text += "\" width=\"";
    AppendFixed(text, box.width, 2);
    text += "\" height=\"";
    AppendFixed(text, box.height, 2);
    text += "\" style=\"fill: ";
    AppendColorHex(text, background);
    text += ";\"/>\n";
  }
  size_t leaves = 0;
  if (box.sized || !options.onlySized) {
    // The root's user space is the view box's (x, y at its corner) in pixels.
    FrameView view;
    view.rootDevice = {0.05 * scale, 0, 0, 0.05 * scale, -box.x * scale, -box.y * scale};
    view.rootFromDevice = {20 / scale, 0, 0, 20 / scale, 20 * box.x, 20 * box.y};
    view.stageScale = scale;
    view.width = svg.PictureWidth();
    view.height = svg.PictureHeight();
    PlaceFrameModel(model, doc, view, svg.Work(), layouts, SystemDeviceFonts());
    svg.filtersCut = model.filtersCut;
    svg.blendsCut = model.blendsCut;
    VideoPictures videos;
    leaves = WriteFrameModel(svg, model, videos, scale, stageFrom);
  }
  svg.WriteEnd();
  if (report != nullptr) {
    report->leftOut = svg.LeftOut();
    report->work = svg.WorkUsed();
    if (model.leftByNesting > 0) {
      report->leftOut.push_back(std::to_string(model.leftByNesting) +
                                " characters were left out: they nest more than " +
                                std::to_string(kMaxNesting) + " deep, or come after the " +
                                std::to_string(kMaxFrameItems) + " objects a drawing holds at most");
    }
    if (model.textsLeftOut > 0) {
      report->leftOut.push_back(
          std::to_string(model.textsLeftOut) +
          " text fields were left out: the drawing lays out no more of its fields' text");
    }
    report->empty = leaves == 0;
  }
  out = std::move(text);
}

}  // namespace korvan
