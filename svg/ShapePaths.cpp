#include "svg/ShapePaths.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <utility>
#include <variant>

namespace korvan {
namespace {

uint64_t Mix(uint64_t hash, uint64_t value) {
  hash ^= value + 0x9E3779B97F4A7C15ull + (hash << 6) + (hash >> 2);
  return hash;
}

uint64_t ColorBits(const Color& c) {
  return uint64_t{c.red} | uint64_t{c.green} << 8 | uint64_t{c.blue} << 16 | uint64_t{c.alpha} << 24;
}

uint64_t MatrixHash(uint64_t hash, const Matrix& m) {
  for (int32_t v : {m.scaleX, m.scaleY, m.rotateSkew0, m.rotateSkew1, m.translateX, m.translateY}) {
    hash = Mix(hash, static_cast<uint32_t>(v));
  }
  return hash;
}

// Agrees with FillStyle's equality: equal styles hash alike (fields a type does not use are zero).
struct FillHash {
  size_t operator()(const FillStyle* s) const {
    uint64_t hash = Mix(s->FillStyleType, ColorBits(s->color));
    hash = Mix(hash, s->BitmapId);
    hash = MatrixHash(MatrixHash(hash, s->GradientMatrix), s->BitmapMatrix);
    for (const GradientRecord& r : s->gradient.records) hash = Mix(Mix(hash, r.Ratio), ColorBits(r.color));
    return static_cast<size_t>(hash);
  }
};
struct LineHash {
  size_t operator()(const LineStyle* s) const { return static_cast<size_t>(Mix(s->Width, ColorBits(s->color))); }
};
template <class Style>
struct SameValue {
  bool operator()(const Style* a, const Style* b) const { return *a == *b; }
};

// For each 1-based index of styles, the index of the first entry with the same value (0 stays 0).
template <class Style, class Hash>
std::vector<uint16_t> FirstEqualEntries(std::span<const Style> styles) {
  std::vector<uint16_t> first(styles.size() + 1, 0);
  std::unordered_map<const Style*, uint16_t, Hash, SameValue<Style>> seen;
  seen.reserve(styles.size());
  for (size_t i = 0; i < styles.size(); ++i) {
    const auto index = static_cast<uint16_t>(i + 1);
    first[i + 1] = seen.try_emplace(&styles[i], index).first->second;
  }
  return first;
}

// An edge whichever way it runs: its end points in a fixed order.
struct UndirectedEdge {
  explicit UndirectedEdge(const PathEdge& e) : edge(e) {
    if (std::make_pair(e.x1, e.y1) < std::make_pair(e.x0, e.y0)) edge = e.Reversed();
    if (!edge.curve) edge.cx = edge.cy = 0;
  }
  bool operator==(const UndirectedEdge&) const = default;
  PathEdge edge;
};
struct UndirectedEdgeHash {
  size_t operator()(const UndirectedEdge& u) const {
    const PathEdge& e = u.edge;
    uint64_t hash = Mix(static_cast<uint32_t>(e.x0), static_cast<uint32_t>(e.y0));
    for (int32_t v : {e.cx, e.cy, e.x1, e.y1}) hash = Mix(hash, static_cast<uint32_t>(v));
    return static_cast<size_t>(hash);
  }
};

uint64_t PointKey(int32_t x, int32_t y) {
  return uint64_t{static_cast<uint32_t>(x)} << 32 | static_cast<uint32_t>(y);
}

// Paths in the order of their style's first index; styles without edges give no path.
std::vector<OutlinePath> Collect(std::vector<std::vector<PathEdge>>& byStyle) {
  std::vector<OutlinePath> paths;
  for (size_t i = 1; i < byStyle.size(); ++i) {
    if (byStyle[i].empty()) continue;
    paths.push_back({static_cast<uint16_t>(i), ChainEdges(byStyle[i]), {}});
  }
  return paths;
}

}  // namespace

size_t EdgeLayers::EdgeCount() const {
  size_t count = 0;
  for (const EdgeLayer& layer : layers) count += layer.edges.size();
  return count;
}

namespace {

// Walks records as a player does: the pen starts at the origin, a move is absolute. Calls onNewStyles for
// each new set of style arrays and onEdge for each edge with the styles in force.
template <class NewStylesFn, class EdgeFn>
void Walk(const ShapeRecordList& records, NewStylesFn onNewStyles, EdgeFn onEdge) {
  int32_t x = 0;
  int32_t y = 0;
  StyledEdge styled;
  // A record's deltas are at most 17 bits wide and a list holds at most kMaxShapeRecords records, so the
  // pen moves less than 2^34 twips at worst: sums wrap instead of overflowing.
  auto advance = [](int32_t from, int32_t delta) {
    return static_cast<int32_t>(static_cast<uint32_t>(from) + static_cast<uint32_t>(delta));
  };
  for (const ShapeRecord& record : records) {
    if (const auto* change = std::get_if<StyleChangeRecord>(&record)) {
      if (change->StateNewStyles && change->newStyles != nullptr) onNewStyles(*change->newStyles);
      if (change->StateMoveTo) {
        x = change->MoveDeltaX;
        y = change->MoveDeltaY;
      }
      if (change->StateFillStyle0) styled.fill0 = change->FillStyle0;
      if (change->StateFillStyle1) styled.fill1 = change->FillStyle1;
      if (change->StateLineStyle) styled.line = change->LineStyle;
      continue;
    }
    PathEdge& edge = styled.edge;
    edge = PathEdge{x, y, 0, 0, 0, 0, false};
    if (const auto* straight = std::get_if<StraightEdgeRecord>(&record)) {
      if (straight->GeneralLineFlag) {
        x = advance(x, straight->DeltaX);
        y = advance(y, straight->DeltaY);
      } else if (straight->VertLineFlag) {
        y = advance(y, straight->VerticalDeltaY);
      } else {
        x = advance(x, straight->HorizontalDeltaX);
      }
    } else if (const auto* curved = std::get_if<CurvedEdgeRecord>(&record)) {
      edge.curve = true;
      edge.cx = advance(x, curved->ControlDeltaX);
      edge.cy = advance(y, curved->ControlDeltaY);
      x = advance(edge.cx, curved->AnchorDeltaX);
      y = advance(edge.cy, curved->AnchorDeltaY);
    }
    edge.x1 = x;
    edge.y1 = y;
    onEdge(styled);
  }
}

}  // namespace

void AddShapeRecords(const ShapeRecordList& records, std::span<const FillStyle> fills,
                     std::span<const LineStyle> lines, EdgeLayers& out) {
  out.layers.push_back({fills, lines, {}});
  out.layers.back().edges.reserve(records.size());
  Walk(
      records,
      [&](const NewStyles& styles) {
        const auto& keptFills = out.keptFills.emplace_back(styles.NewFillStyles.begin(), styles.NewFillStyles.end());
        const auto& keptLines = out.keptLines.emplace_back(styles.NewLineStyles.begin(), styles.NewLineStyles.end());
        if (out.layers.back().edges.empty()) out.layers.pop_back();
        out.layers.push_back({keptFills, keptLines, {}});
      },
      [&](const StyledEdge& edge) {
        if (edge.fill0 != 0 || edge.fill1 != 0 || edge.line != 0) out.layers.back().edges.push_back(edge);
      });
  if (out.layers.back().edges.empty()) out.layers.pop_back();
}

void WalkEdges(const ShapeRecordList& records, std::vector<StyledEdge>& out) {
  Walk(records, [](const NewStyles&) {}, [&](const StyledEdge& edge) { out.push_back(edge); });
}

std::vector<PathEdge> ChainEdges(const std::vector<PathEdge>& edges) {
  const size_t n = edges.size();
  // The edges sorted by start point, in their given order within each point: the candidates for a chain
  // end are the run of one point, taken first to last.
  std::vector<std::pair<uint64_t, uint32_t>> starts(n);
  for (size_t i = 0; i < n; ++i) starts[i] = {PointKey(edges[i].x0, edges[i].y0), static_cast<uint32_t>(i)};
  std::sort(starts.begin(), starts.end());
  std::vector<bool> taken(n, false);
  // For each run of one start point, the first entry that may still be free (at the run's first entry).
  std::vector<uint32_t> cursor(n);
  for (size_t i = 0; i < n; ++i) cursor[i] = static_cast<uint32_t>(i);
  auto nextFrom = [&](int32_t x, int32_t y) -> int64_t {
    const uint64_t key = PointKey(x, y);
    auto run = std::lower_bound(starts.begin(), starts.end(), std::make_pair(key, uint32_t{0}));
    if (run == starts.end() || run->first != key) return -1;
    const auto head = static_cast<size_t>(run - starts.begin());
    uint32_t& at = cursor[head];
    while (at < n && starts[at].first == key && taken[starts[at].second]) ++at;
    if (at >= n || starts[at].first != key) return -1;
    return starts[at].second;
  };
  std::vector<PathEdge> chained;
  chained.reserve(n);
  for (size_t first = 0; first < n; ++first) {
    if (taken[first]) continue;
    size_t current = first;
    for (;;) {
      taken[current] = true;
      chained.push_back(edges[current]);
      const int64_t next = nextFrom(edges[current].x1, edges[current].y1);
      if (next < 0) break;
      current = static_cast<size_t>(next);
    }
  }
  return chained;
}

LayerOutlines AssembleLayer(const EdgeLayer& layer) {
  const std::vector<uint16_t> fillOf = FirstEqualEntries<FillStyle, FillHash>(layer.fills);
  const std::vector<uint16_t> lineOf = FirstEqualEntries<LineStyle, LineHash>(layer.lines);
  auto fillGroup = [&](uint16_t index) -> uint16_t { return index < fillOf.size() ? fillOf[index] : 0; };
  auto lineGroup = [&](uint16_t index) -> uint16_t { return index < lineOf.size() ? lineOf[index] : 0; };
  std::vector<std::vector<PathEdge>> fills(fillOf.size());
  std::vector<std::vector<PathEdge>> strokes(lineOf.size());
  for (const StyledEdge& styled : layer.edges) {
    const uint16_t left = fillGroup(styled.fill0);
    const uint16_t right = fillGroup(styled.fill1);
    // Fill 1 is traced along the edge, fill 0 against it, so every contour of a fill keeps the fill on
    // the same side.
    if (left != right) {
      if (right != 0) fills[right].push_back(styled.edge);
      if (left != 0) fills[left].push_back(styled.edge.Reversed());
    }
    if (const uint16_t line = lineGroup(styled.line); line != 0) strokes[line].push_back(styled.edge);
  }
  // Seams: an edge of one fill that another fill, painted later (fills paint in the order of their index),
  // also has, in either direction; whether the two sides came from one edge record or from two.
  std::vector<std::vector<OutlinePath::Seam>> seams(fillOf.size());
  std::unordered_map<UndirectedEdge, uint16_t, UndirectedEdgeHash> firstFill;
  for (uint16_t group = 1; group < fills.size(); ++group) {
    for (const PathEdge& edge : fills[group]) {
      const auto [at, added] = firstFill.try_emplace(UndirectedEdge(edge), group);
      if (!added && at->second != group) seams[at->second].push_back({edge, group});
    }
  }
  LayerOutlines outlines{Collect(fills), Collect(strokes)};
  for (OutlinePath& path : outlines.fills) path.seams = std::move(seams[path.style]);
  return outlines;
}

ScaleGridAxis ScaleGridAxis::Make(double low, double high, double gridLow, double gridHigh, double scale) {
  ScaleGridAxis axis;
  axis.low = low;
  axis.gridLow = std::clamp(gridLow, low, high);
  axis.gridHigh = std::clamp(gridHigh, axis.gridLow, high);
  axis.origin = low * scale;
  const double fixed = (axis.gridLow - low) + (high - axis.gridHigh);
  const double target = (high - low) * scale;
  if (!(axis.gridHigh > axis.gridLow)) {
    // A grid without a middle inside the bounds leaves nothing to stretch: the axis scales as usual.
    axis.outer = axis.inner = scale;
  } else if (fixed > target) {
    axis.outer = target / fixed;
    axis.inner = 0;
  } else {
    axis.inner = (target - fixed) / (axis.gridHigh - axis.gridLow);
  }
  return axis;
}

double ScaleGridAxis::Map(double v) const {
  if (v <= gridLow) return origin + (v - low) * outer;
  const double middle = origin + (gridLow - low) * outer;
  if (v <= gridHigh) return middle + (v - gridLow) * inner;
  return middle + (gridHigh - gridLow) * inner + (v - gridHigh) * outer;
}

namespace {

int32_t ToTwips(double v) {
  constexpr double kMost = std::numeric_limits<int32_t>::max();
  return std::isfinite(v) ? static_cast<int32_t>(std::lround(std::clamp(v, -kMost, kMost))) : 0;
}

int32_t ToFixed16(double v) {
  return ToTwips(v * 65536.0);
}

Matrix MatrixOf(const Affine& m) {
  Matrix matrix;
  matrix.scaleX = ToFixed16(m.a);
  matrix.rotateSkew0 = ToFixed16(m.b);
  matrix.rotateSkew1 = ToFixed16(m.c);
  matrix.scaleY = ToFixed16(m.d);
  matrix.translateX = ToTwips(m.tx);
  matrix.translateY = ToTwips(m.ty);
  matrix.hasScale = 1;
  matrix.hasRotate = matrix.rotateSkew0 != 0 || matrix.rotateSkew1 != 0 ? 1 : 0;
  return matrix;
}

void StretchFill(FillStyle& fill, const Affine& stretch) {
  if (IsGradientFill(fill.FillStyleType))
    fill.GradientMatrix = MatrixOf(stretch.Of(Affine::From(fill.GradientMatrix)));
  if (IsBitmapFill(fill.FillStyleType))
    fill.BitmapMatrix = MatrixOf(stretch.Of(Affine::From(fill.BitmapMatrix)));
}

}  // namespace

void MapLayers(EdgeLayers& layers, const ScaleGridMap& map, const Rect& shapeBounds) {
  auto move = [&](int32_t& x, int32_t& y) {
    const double px = map.before.X(x, y);
    const double py = map.before.Y(x, y);
    x = ToTwips(map.x.Map(px));
    y = ToTwips(map.y.Map(py));
  };
  // The fills stretch as the shape's bounds do, from where its placement puts them.
  double bx0 = std::numeric_limits<double>::max(), by0 = bx0;
  double bx1 = std::numeric_limits<double>::lowest(), by1 = bx1;
  for (const double x : {static_cast<double>(shapeBounds.xMin), static_cast<double>(shapeBounds.xMax)}) {
    for (const double y : {static_cast<double>(shapeBounds.yMin), static_cast<double>(shapeBounds.yMax)}) {
      bx0 = std::min(bx0, map.before.X(x, y));
      bx1 = std::max(bx1, map.before.X(x, y));
      by0 = std::min(by0, map.before.Y(x, y));
      by1 = std::max(by1, map.before.Y(x, y));
    }
  }
  Affine stretch;
  if (shapeBounds.xMin <= shapeBounds.xMax && shapeBounds.yMin <= shapeBounds.yMax) {
    const double x0 = map.x.Map(bx0), x1 = map.x.Map(bx1);
    const double y0 = map.y.Map(by0), y1 = map.y.Map(by1);
    stretch.a = bx1 > bx0 ? (x1 - x0) / (bx1 - bx0) : map.x.outer;
    stretch.d = by1 > by0 ? (y1 - y0) / (by1 - by0) : map.y.outer;
    stretch.tx = x0 - stretch.a * bx0;
    stretch.ty = y0 - stretch.d * by0;
  }
  stretch = stretch.Of(map.before);
  for (EdgeLayer& layer : layers.layers) {
    for (StyledEdge& styled : layer.edges) {
      PathEdge& e = styled.edge;
      move(e.x0, e.y0);
      move(e.x1, e.y1);
      if (e.curve) move(e.cx, e.cy);
    }
    std::vector<FillStyle>& fills = layers.keptFills.emplace_back(layer.fills.begin(), layer.fills.end());
    for (FillStyle& fill : fills) StretchFill(fill, stretch);
    layer.fills = fills;
    std::vector<LineStyle>& lines = layers.keptLines.emplace_back(layer.lines.begin(), layer.lines.end());
    for (LineStyle& line : lines) {
      for (size_t k = 0; k < line.FillType.size(); ++k) StretchFill(line.FillType[k], stretch);
    }
    layer.lines = lines;
  }
}

}  // namespace korvan
