#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <vector>

#include "svg/SvgStyles.h"
#include "swf/vector/ShapeTags.h"

namespace korvan {

// One piece of an outline in twips: a straight line from (x0, y0) to (x1, y1), or a quadratic curve
// through the control point (cx, cy).
struct PathEdge {
  int32_t x0 = 0, y0 = 0;
  int32_t cx = 0, cy = 0;
  int32_t x1 = 0, y1 = 0;
  bool curve = false;
  PathEdge Reversed() const { return {x1, y1, cx, cy, x0, y0, curve}; }
  bool operator==(const PathEdge&) const = default;
};

// An edge as a shape states it: the fills on its two sides and its stroke, as 1-based indexes into the
// style arrays of its layer (0, or an index past the array, is none). Fill 1 lies on the side the edge
// turns to when it runs clockwise round a filled area; fill 0 on the other.
struct StyledEdge {
  PathEdge edge;
  uint16_t fill0 = 0;
  uint16_t fill1 = 0;
  uint16_t line = 0;
};

// The edges of one style layer. A shape starts a new layer with every new set of style arrays; a layer is
// painted above the layers before it, its strokes above its own fills.
struct EdgeLayer {
  std::span<const FillStyle> fills;
  std::span<const LineStyle> lines;
  std::vector<StyledEdge> edges;
};

// The layers of one outline, with the style arrays they use that do not belong to a record that outlives
// them (the new styles of a walked shape are decoded afresh each walk; a morph's are made at a ratio).
struct EdgeLayers {
  std::vector<EdgeLayer> layers;
  std::deque<std::vector<FillStyle>> keptFills;
  std::deque<std::vector<LineStyle>> keptLines;
  // Fills use the non-zero winding rule (a DEFINESHAPE4 that says so) rather than even-odd.
  bool nonZeroWinding = false;
  size_t EdgeCount() const;
};

// Walks a shape's records into layers, as a player does: the pen starts at the shape's origin; a move is
// absolute; new style arrays replace both arrays in force (an empty one included) and start a layer.
void AddShapeRecords(const ShapeRecordList& records, std::span<const FillStyle> fills,
                     std::span<const LineStyle> lines, EdgeLayers& out);

// Every edge of a record list in order, with the style indexes in force, whatever they are; new style
// arrays are passed over (a morph shape's outlines have none).
void WalkEdges(const ShapeRecordList& records, std::vector<StyledEdge>& out);

// A run of edges ready to be written as one path: for a fill, closed contours that keep the fill on the
// same side of every edge; for a stroke, the stroked edges in their own direction. Consecutive edges meet
// unless a new contour starts.
struct OutlinePath {
  uint16_t style = 0;  // 1-based index of the first entry of the layer's array with this style's value
  std::vector<PathEdge> edges;
  // The edges this fill shares with a fill painted after it (the other fill's style), in either direction:
  // where two fills meet, a viewer that smooths each edge on its own lets the ground show through the seam
  // unless the first fill reaches under the second.
  struct Seam {
    PathEdge edge;
    uint16_t other = 0;
  };
  std::vector<Seam> seams;
};

// A layer as paths: one for each distinct fill (entries of equal value paint as one), in the order of
// their first index, then one for each distinct line style likewise. An edge with the same fill on both
// sides bounds nothing and is left out of the fills; every stroked edge is stroked once.
struct LayerOutlines {
  std::vector<OutlinePath> fills;
  std::vector<OutlinePath> strokes;
};
LayerOutlines AssembleLayer(const EdgeLayer& layer);

// Orders edges into chains: each chain starts at the first edge not yet taken (in the given order) and
// goes on with the first edge not yet taken that starts exactly where the chain ends. Edges keep their
// direction. Runs in O(n log n).
std::vector<PathEdge> ChainEdges(const std::vector<PathEdge>& edges);

// One axis of a scaling grid (DEFINESCALINGGRID) as players stretch it: of the character's bounds cut at
// the grid's two lines, the outer parts keep their length and the middle takes the rest of the scaled
// length, as long as the outer parts fit in it; when they do not, they shrink alike and the middle
// vanishes. Lengths in twips; the bounds scaled about the origin stay where the plain scale puts them.
struct ScaleGridAxis {
  double low = 0;  // the bounds' lower end and the two grid lines, before
  double gridLow = 0;
  double gridHigh = 0;
  double origin = 0;  // where low lands
  double outer = 1;   // the scale of the outer parts: 1, or less where they do not fit
  double inner = 1;   // the scale of the middle
  // From the bounds (low, high), the grid's lines and the scale (positive) of the transform.
  static ScaleGridAxis Make(double low, double high, double gridLow, double gridHigh, double scale);
  double Map(double v) const;
};

// A shape's vertices moved by a scaling grid: first into the grid's space (the shape's placement in the
// gridded sprite, or none), then by each axis. Its fills stretch to fit the shape; its strokes keep their
// width.
struct ScaleGridMap {
  Affine before;
  ScaleGridAxis x;
  ScaleGridAxis y;
};
// Every edge of the layers (ends and control points) moved by the map, to whole twips, and the fills'
// and line fills' matrices of each layer copied (into the layers' kept styles) and stretched as the
// shape's bounds (in the shape's space) are.
void MapLayers(EdgeLayers& layers, const ScaleGridMap& map, const Rect& shapeBounds);

}  // namespace korvan
