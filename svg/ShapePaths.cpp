#include "svg/ShapePaths.h"

#include <algorithm>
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

}  // namespace korvan
