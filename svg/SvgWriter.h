#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "core/OutputLimits.h"
#include "core/Records.h"
#include "svg/ShapePaths.h"
#include "svg/SvgStyles.h"
#include "swf/vector/ShapeTags.h"

namespace korvan {

class SwfDocument;
struct DefineMorphShapeTag;
struct Shape;

// How a drawing is painted: through the colour transform composed down the nesting, or as the silhouette
// of a clip layer (every fill white and opaque, no strokes: a mask takes only the area a layer covers).
struct Paint {
  ColorTransform color;
  bool silhouette = false;
  // From the user space of the drawing, in twips, to the pixels of the picture (at the document's scale):
  // what players draw on the pixel grid (unsmoothed bitmaps, text field borders) needs it.
  Affine device{0.05, 0, 0, 0.05, 0, 0};
  // Picture pixels per stage pixel (the document's scale): lines that keep their width on the stage need it.
  double stageScale = 1;
  // Nothing of it shows: every colour ends fully transparent.
  bool Invisible() const { return !silhouette && color.mult[3] <= 0 && color.add[3] <= 0; }
};

// The drawing work a document asks of a renderer (estimated nanoseconds, DrawingCost), against its ceiling
// (OutputLimits::drawingWork): what a frame's model takes as it places each object, and what the document
// reports.
class DrawingWork {
 public:
  explicit DrawingWork(double ceiling) : ceiling_(ceiling) {}
  // Takes work: false, taking nothing and counting one object left out, when it would pass the ceiling.
  bool Take(double work);
  double Left() const { return ceiling_ - used_; }
  double Used() const { return used_; }
  size_t Refused() const { return refused_; }

 private:
  double ceiling_;
  double used_ = 0;
  size_t refused_ = 0;
};

// One SVG document being written: its text (with "\n" line ends) and the definitions it holds, so that
// every id is written once. Ids are a kind word and eight upper-case hexadecimal digits of a counter of
// the document ("gradient_0000000A"); bitmaps, glyphs and shape groups are named after their characters.
// The writer only reads the movie.
class SvgWriter {
 public:
  // doc gives bitmaps (fills) and nothing else; without it bitmap fills draw nothing.
  explicit SvgWriter(const SwfDocument* doc) : doc_(doc) {}

  std::string& text() { return text_; }
  // Puts whole elements (opening or closing ones) into the text at offset at, before what was written
  // there, and counts them as if they had been written in order; what follows them nests in the elements
  // they leave open.
  void Insert(size_t at, std::string_view elements);
  const SwfDocument* document() const { return doc_; }
  std::string NewId(std::string_view kind);
  // The attribute that shows an element under a colour transform: an opacity alone is exact as such;
  // anything else goes through a filter, written to out, over the region (x, y, width, height) of the
  // element's user space. Empty for the identity.
  std::string ColorEffect(std::string& out, const ColorTransform& color, double x, double y, double width,
                          double height);

  // The XML declaration, the document type, the generator comment and the opening svg element with both
  // namespaces: width and height are the view box's times scale.
  void WriteProlog(double x, double y, double width, double height, double scale = 1.0);
  void WriteEnd() { text_ += "</svg>"; }

  // A shape as a group (with the placement's transform when given). A shape painted alike more than once
  // is written once and used again by reference.
  void WriteShapeGroup(const DefineShapeTag& shape, const Matrix* placement, const Paint& paint);
  // A shape whose vertices a scaling grid moves (see ScaleGridMap), as a group of its own.
  void WriteGriddedShape(const DefineShapeTag& shape, const ScaleGridMap& map, const Paint& paint);
  // A morph shape at ratio (0 its start, 65535 its end), its vertices moved by a scaling grid when given.
  void WriteMorphShape(const DefineMorphShapeTag& morph, uint16_t ratio, const Paint& paint,
                       const ScaleGridMap* grid = nullptr);
  // The fills and strokes of an outline, layer by layer, with the paths' own styles.
  void WriteLayers(const EdgeLayers& layers, const Paint& paint);

  // The id of a glyph's outline, defined on first use as a path without paint of its own (nothing when the
  // glyph draws nothing). key names the font and glyph.
  std::optional<std::string> GlyphPathId(uint16_t fontId, size_t glyphIndex, const Shape& glyph);
  // A path without paint of its own defined once under id (data made on first use); false when it is empty.
  template <class MakeData>
  bool DefinePath(const std::string& id, MakeData makeData) {
    auto [found, added] = paths_.try_emplace(id, false);
    if (added) {
      const std::string data = makeData();
      found->second = !data.empty();
      if (found->second) text_ += "<defs><path id=\"" + id + "\" d=\"" + data + "\"/></defs>\n";
    }
    return found->second;
  }
  // The id of a bitmap's image element, defined on first use, and its size in pixels; nothing when the id
  // names no bitmap or its data does not decode. blocks as for EncodeBitmap.
  // How many times to enlarge the pixels of a bitmap shown unsmoothed at magnification, as EncodeBitmap's
  // blocks: 1 unless it is magnified, and never past a file of 4 Mi pixels.
  unsigned BlocksFor(uint16_t bitmapId, double magnification);
  struct BitmapRef {
    std::string id;
    uint32_t width = 0;
    uint32_t height = 0;
  };
  std::optional<BitmapRef> Bitmap(uint16_t bitmapId, unsigned blocks = 1);

  // The document keeps to the ceilings in force when it was made (OutputLimits): its text, its elements,
  // their nesting and the drawing work it asks of a renderer. Whether more may be written: false once the
  // text or its elements have reached their ceilings, or when `opening` more levels of elements would nest
  // them past theirs. Each refusal counts one object left out.
  bool Room(uint32_t opening = kOpeningLevels);
  // The deepest the elements written so far have nested.
  uint32_t DeepestNesting();
  // Takes work (estimated renderer nanoseconds, DrawingCost) from the document's ceiling: false, taking
  // nothing and counting one object left out, when it would pass it.
  bool TakeWork(double work) { return work_.Take(work); }
  DrawingWork& Work() { return work_; }
  // Whether bytes more of text (an embedded picture) fit under the ceiling; false, counting one object left
  // out, when they do not.
  bool Fits(size_t bytes);
  // The work left under the ceiling, for drawings that can be cut to fit (surface filters).
  double WorkLeft() const { return work_.Left(); }
  double WorkUsed() const { return work_.Used(); }
  // The pixels of the picture at the document's size (from WriteProlog): masks and filters work over all of
  // them. Width and height in pixels.
  double PictureWidth() const { return pictureWidth_; }
  double PictureHeight() const { return pictureHeight_; }
  // Surface filters left out or cut short to stay within the work ceiling, counted by the composer.
  size_t filtersCut = 0;
  // Objects whose blend mode reads what lies under them (add, subtract, alpha, erase) drawn as normal: the
  // work, the nesting or the number of such objects a drawing composes ran out.
  size_t blendsCut = 0;
  // Why the video placed in the document could not be decoded at all (VideoDecodingProblem); empty when
  // it could.
  std::string videoProblem;
  // What the ceilings left out, and video that could not be decoded, a sentence each; empty when the
  // document is whole.
  std::vector<std::string> LeftOut() const;
  const OutputLimits& Limits() const { return limits_; }
  // The levels a drawn object may open inside itself (groups, clips, filters): room for them is asked first.
  static constexpr uint32_t kOpeningLevels = 16;

 private:
  // Writes a fill's path; returns its paint ("#RRGGBB" or "url(#id)") when it is opaque, else nothing.
  std::string WriteFillPath(const FillStyle& fill, const std::vector<PathEdge>& edges, const Paint& paint);
  // The seams of an opaque fill path with the opaque fills painted over it: the fill's own paint, one pixel
  // wide, along them (see OutlinePath::seams).
  void WriteSeams(const OutlinePath& path, const EdgeLayer& layer, const Paint& paint, const std::string& fillPaint);
  void WriteStrokePath(const LineStyle& line, const std::vector<PathEdge>& edges, const Paint& paint);
  void WriteBitmapFill(const FillStyle& fill, const std::vector<PathEdge>& edges, const Paint& paint);
  // An unsmoothed bitmap placed by matrix (its pixels to twips), unless at its own size and unrotated, as the
  // picture's pixels under the outline, each showing the bitmap pixel under its centre (see BitmapSampling):
  // viewers that smooth every image show it as players do. A smoothed one only where it shows shrunk to
  // under three quarters of its size, each picture pixel mixing the four bitmap pixels around its centre.
  // False, writing nothing, for grids past 4 Mi pixels and for bitmaps whose pixels are not decoded here.
  bool WriteSampledBitmap(uint16_t bitmapId, const Affine& matrix, const std::vector<PathEdge>& edges,
                          bool repeating, bool smoothed, const Paint& paint, const std::string& effect);
  // A repeating pattern of a bitmap placed by matrix (its pixels to twips); returns its id.
  std::string WritePattern(const BitmapRef& bitmap, const Affine& matrix, bool smoothed);
  void WriteSolidPath(const Color& color, const std::vector<PathEdge>& edges);
  // What of a shape depends on where it is drawn on the picture: the width in twips of its thinnest line
  // that scales with it (0xFFFF without one), and whether it has unsmoothed bitmap fills.
  struct ShapeTraits {
    uint16_t thinnestLine = 0xFFFF;
    bool unsmoothedBitmaps = false;
  };
  const ShapeTraits& TraitsOf(const DefineShapeTag& shape);

  // Counts the elements and the open nesting of the text written since the last count.
  void Scan();
  // Counts the elements and nesting of text, whole tags only; returns how much of it was counted.
  size_t Count(std::string_view text);

  const SwfDocument* doc_;
  std::string text_;
  OutputLimits limits_ = CurrentOutputLimits();
  size_t scanned_ = 0;
  uint64_t elements_ = 0;
  uint32_t depth_ = 0;
  uint32_t deepest_ = 0;
  DrawingWork work_{limits_.drawingWork};
  double pictureWidth_ = 550;
  double pictureHeight_ = 400;
  bool full_ = false;  // the text or its elements reached their ceiling: nothing more is drawn
  size_t leftBySize_ = 0;
  size_t leftByDepth_ = 0;
  const char* fillRule_ = "evenodd";  // of the shape being written
  unsigned nextId_ = 0;
  std::map<std::pair<uint16_t, unsigned>, std::optional<BitmapRef>> bitmaps_;
  std::map<std::pair<uint16_t, size_t>, std::optional<std::string>> glyphs_;
  std::map<std::string, bool> paths_;
  // Shape groups written so far, by shape and paint, with their ids; and how often each shape was named.
  std::map<std::tuple<const DefineShapeTag*, std::string>, std::string> shapeGroups_;
  std::map<uint16_t, unsigned> shapeNames_;
  std::map<const DefineShapeTag*, ShapeTraits> shapeTraits_;
};

// The thinnest a line is drawn, in the output units of a drawing shown through device (its twips to the
// picture's pixels): one pixel of the picture, measured along the diagonal as players measure a drawing's
// scale (the length of the image of the unit diagonal).
double MinimumLineWidth(const Affine& device);

// A bitmap's matrix (its pixels to twips) moved, when the bitmap shows at its own size and unrotated through
// device (twips to the picture's pixels), so that its pixels fall on the picture's: where an unsmoothed
// bitmap lands, as players sample it. Any other matrix is returned as it is. An edge exactly half a pixel
// off the grid goes the way the player's sampling takes it for a bitmap of that width and height (a fill's
// bitmap); with no size it goes to the later pixel.
Affine PixelAlignedBitmap(const Affine& bitmap, const Affine& device, uint32_t width = 0,
                          uint32_t height = 0);

// "M x,y l dx,dy q cx,cy ax,ay ...": each edge relative to its start (the differences of output units); a
// move wherever an edge does not start where the last one ended. The first move is always written.
void AppendPathData(std::string& out, const std::vector<PathEdge>& edges);

// The edges of a morph shape at ratio t (0..1): start and end edges paired in order, each point between
// its two positions (a straight edge paired with a curve becomes a curve through its midpoint); styles
// between their start and end values.
void AddMorphRecords(const DefineMorphShapeTag& morph, double t, EdgeLayers& out);

}  // namespace korvan
