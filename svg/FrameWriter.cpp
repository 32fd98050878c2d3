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
  Writer(SvgWriter& svg, const FrameModel& model, VideoPictures& videos, double stageScale)
      : svg_(svg),
        out_(svg.text()),
        model_(model),
        items_(model.items),
        videos_(videos),
        stageScale_(stageScale) {}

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
    // The clip depths of the mask groups open around the objects drawn now, innermost last.
    std::vector<uint16_t> open;
    // Objects up to this depth are left out with the clip layer that could not be drawn over them.
    int32_t leftOutThrough = -1;
    model_.ForChildren(group, [&](uint32_t c) {
      const DrawItem& item = items_[c];
      while (!open.empty() && item.depth > open.back()) {
        out_ += "</g>\n";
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
      out_ += "</mask>\n<g mask=\"url(#" + id + ")\">\n";
      open.push_back(item.clipDepth);
    });
    for (size_t i = 0; i < open.size(); ++i) out_ += "</g>\n";
  }

  void WriteObject(uint32_t i) {
    const DrawItem& item = items_[i];
    if (!item.visible || !item.shown) return;
    const char* blend = item.mask ? nullptr : CssBlendMode(item.blendMode);
    const ItemExtra* extra = model_.ExtraOf(item);
    if (extra != nullptr && extra->backgroundBounds) WriteBackground(item, *extra);
    if (extra != nullptr && extra->filter.used > 0) {
      WriteFiltered(i, extra->filter, blend);
      return;
    }
    const bool moved = !IsIdentity(item.matrix);
    if (moved || blend != nullptr) {
      out_ += "<g";
      if (moved) AppendTransformAttribute(out_, item.matrix);
      AppendBlend(out_, blend);
      out_ += ">\n";
    }
    WriteCharacter(i);
    if (moved || blend != nullptr) out_ += "</g>\n";
  }

  void WriteBackground(const DrawItem& item, const ItemExtra& extra) {
    const Bounds& b = *extra.backgroundBounds;
    out_ += "<g";
    AppendAffineAttribute(out_, extra.backgroundUndo);
    out_ += "><rect ";
    AppendRectAttributes(out_, b.x0, b.y0, b.x1, b.y1);
    // The background is part of the object's picture: its colour transform changes it too (jpexs graphics,
    // "CacheAsBitmap + BGColor").
    const Color background = model_.ColorOf(item).Apply(item.background);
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
    out_ += primitives + "</filter>\n<g";
    AppendAffineAttribute(out_, plan.undo);
    out_ += ">\n<g filter=\"url(#" + filterId + ")\"";
    AppendBlend(out_, blend);
    out_ += ">\n<g";
    AppendAffineAttribute(out_, plan.placed);
    out_ += ">\n";
    WriteCharacter(i);
    out_ += "</g>\n</g>\n</g>\n";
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
                    [&](const DefineShapeTag& shape) { svg_.WriteShapeGroup(shape, nullptr, paint); },
                    [&](const DefineMorphShapeTag& morph) { svg_.WriteMorphShape(morph, item.ratio, paint); },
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
    model_.ForChildren(b, [&](uint32_t r) {
      const DrawItem& record = items_[r];
      if (!record.shown) return;
      const char* blend = record.mask ? nullptr : CssBlendMode(record.blendMode);
      const ItemExtra* extra = model_.ExtraOf(record);
      if (extra != nullptr && extra->filter.used > 0) {
        WriteFiltered(r, extra->filter, blend);
        return;
      }
      out_ += "<g";
      AppendTransformAttribute(out_, record.matrix);
      AppendBlend(out_, blend);
      out_ += ">\n";
      WriteCharacter(r);
      out_ += "</g>\n";
    });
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
  size_t leavesDrawn_ = 0;
  std::unordered_set<uint32_t> covered_;  // texts left out under a copy of themselves (FindCoveredTexts)
};

// A picture of one pixel, transparent: what a drawing of no size shows (20 twips a side).
constexpr double kEmptySide = 1.0;

}  // namespace

size_t WriteFrameModel(SvgWriter& svg, const FrameModel& model, VideoPictures& videos, double stageScale) {
  return Writer(svg, model, videos, stageScale).Write();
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
    VideoPictures videos;
    leaves = WriteFrameModel(svg, model, videos, scale);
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
