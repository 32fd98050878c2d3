// SVG export speed: every shape of every movie of a corpus as a standalone SVG document, then frame 1 of
// every movie, all in memory; a generated shape of 100,000 edges; every frame of one long movie drawn in
// one pass (FramePlayer, by WriteFrameRange), as frames per second; and the corpus's largest shape (the
// most records), drawn several times. Reports the total times, the slowest shape, the generated shape's
// time, the frame rate and the largest shape's time.
//
//   svg_bench [CORPUS_FOLDER] [--edges N] [--movie MOVIE]   (MOVIE: by default the corpus's acid-large)

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "svg/FramePlayer.h"
#include "svg/FrameSvg.h"
#include "svg/SvgWriter.h"
#include "swf/SwfDocument.h"
#include "swf/vector/ShapeTags.h"

namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

bool LoadMovie(const std::filesystem::path& path, korvan::SwfDocument& doc) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return !file.empty() && doc.LoadFromMemory(file, nullptr, nullptr) != 0;
}

// Every frame of the movie's timeline drawn in one pass, as its frame rate of drawing.
void BenchFrames(const std::filesystem::path& path) {
  korvan::SwfDocument doc;
  if (!LoadMovie(path, doc)) {
    std::printf("no movie at %s\n", path.string().c_str());
    return;
  }
  size_t frames = 0;
  size_t bytes = 0;
  const Clock::time_point start = Clock::now();
  korvan::WriteFrameRange(doc, 0, 1, doc.frameCount, 1.0,
                          [&](uint32_t, const std::string& svg, const korvan::DrawingReport&) {
                            ++frames;
                            bytes += svg.size();
                            return true;
                          });
  const double ms = MillisecondsSince(start);
  std::printf("every frame of %s: %zu frames in %.1f ms, %.1f frames a second, %.1f MB of SVG\n",
              path.filename().string().c_str(), frames, ms,
              ms > 0 ? static_cast<double>(frames) * 1000.0 / ms : 0.0, static_cast<double>(bytes) / 1e6);
}

// A shape of n edges in many colours: rows of small squares whose fills alternate among 16 colours and
// whose edges come in record order, each square edged with a stroke, so that grouping and chaining have a
// great many edges per fill to link.
korvan::DefineShapeTag GeneratedShape(size_t edges) {
  // One filled and stroked shape holding edges / 4 closed squares, built directly as records
  // without parsing any movie bytes.
  korvan::DefineShapeTag shape(korvan::kDEFINESHAPE3);
  shape.characterId = 1;
  std::vector<korvan::FillStyle> fills(16);
  // Red steps by 16 from 0 to 240, so the sixteen fills are all distinct.
  for (size_t i = 0; i < fills.size(); ++i) fills[i].color = {static_cast<uint8_t>(i * 16), 80, 160, 255};
  shape.Shapes.FillStyles = korvan::StyleArray<korvan::FillStyle>::Array(fills.begin(), fills.end());
  korvan::LineStyle line;
  line.Width = 20;
  line.color = {0, 0, 0, 255};
  shape.Shapes.LineStyles = korvan::StyleArray<korvan::LineStyle>::Array(1, line);
  std::vector<korvan::ShapeRecord> records;
  // Each square takes five records, one style change and four edges, so 100,000 edges reserve
  // 125,000 records and the vector does not reallocate while it fills.
  records.reserve(edges + edges / 4);
  const size_t squares = edges / 4;
  // The added 1 keeps the divisor below from being zero when there are no squares. For 25,000
  // squares the root is 158.1, which gives 159 to a row.
  const auto perRow = static_cast<size_t>(std::sqrt(static_cast<double>(squares))) + 1;
  for (size_t i = 0; i < squares; ++i) {
    korvan::StyleChangeRecord change;
    change.StateMoveTo = change.StateFillStyle1 = change.StateLineStyle = 1;
    // The grid step equals the side of a square, so neighbours touch along a whole side. Square
    // 160 with 159 to a row lands in column 1 of row 1, at (200, 200).
    change.MoveDeltaX = static_cast<int32_t>(i % perRow) * 200;
    change.MoveDeltaY = static_cast<int32_t>(i / perRow) * 200;
    // Style numbers in shape records count from 1, as 0 means no fill, so square 0 uses fill 1 and
    // square 16 uses fill 1 again.
    change.FillStyle1 = static_cast<uint16_t>(i % 16 + 1);
    change.LineStyle = 1;
    records.emplace_back(std::move(change));
    // The four deltas add up to zero, so the outline ends where its move started. The typed first
    // pair settles the element type for the other braces.
    for (auto [dx, dy] : {std::pair{200, 0}, {0, 200}, {-200, 0}, {0, -200}}) {
      korvan::StraightEdgeRecord edge;
      edge.GeneralLineFlag = 1;
      edge.DeltaX = dx;
      edge.DeltaY = dy;
      records.emplace_back(edge);
    }
  }
  shape.Shapes.Records = korvan::ShapeRecordList(std::move(records));
  // The bounds cover the full grid of perRow by perRow squares, 31,800 on each axis for the
  // default count, even where the last rows are not filled.
  shape.ShapeBounds = {0, 0, static_cast<int32_t>(perRow * 200), 0, static_cast<int32_t>(perRow * 200)};
  return shape;
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path corpus = "../shared/corpus";
  std::filesystem::path movie;
  size_t generatedEdges = 100000;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--edges") == 0 && i + 1 < argc) {
      generatedEdges = std::strtoul(argv[++i], nullptr, 10);
    } else if (std::strcmp(argv[i], "--movie") == 0 && i + 1 < argc) {
      movie = argv[++i];
    } else {
      corpus = argv[i];
    }
  }

  {
    const korvan::DefineShapeTag shape = GeneratedShape(generatedEdges);
    const Clock::time_point start = Clock::now();
    korvan::SvgWriter svg(nullptr);
    svg.WriteShapeGroup(shape, nullptr, korvan::Paint{});
    std::printf("generated shape of %zu edges: %.1f ms, %.1f MB of SVG\n", generatedEdges, MillisecondsSince(start),
                static_cast<double>(svg.text().size()) / 1e6);
  }

  if (!std::filesystem::is_directory(corpus)) {
    std::printf("no corpus at %s\n", corpus.string().c_str());
    return 0;
  }
  std::vector<std::filesystem::path> movies;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    if (entry.path().extension() == ".swf") movies.push_back(entry.path());
  }
  std::sort(movies.begin(), movies.end());
  double shapeMs = 0;
  double frameMs = 0;
  double slowestMs = 0;
  std::string slowest;
  // The shape with the most records: its movie and id.
  size_t largestRecords = 0;
  std::filesystem::path largestMovie;
  uint16_t largestId = 0;
  size_t shapes = 0;
  size_t frames = 0;
  size_t bytes = 0;
  for (const auto& path : movies) {
    korvan::SwfDocument doc;
    if (!LoadMovie(path, doc)) continue;
    std::string svg;
    for (const korvan::TagPtr& tag : doc.tags) {
      const auto* shape = dynamic_cast<const korvan::DefineShapeTag*>(tag.get());
      if (shape == nullptr) continue;
      const uint16_t id = korvan::CharacterIdOf(*tag);
      if (shape->Shapes.Records.size() > largestRecords) {
        largestRecords = shape->Shapes.Records.size();
        largestMovie = path;
        largestId = id;
      }
      const Clock::time_point start = Clock::now();
      korvan::WriteCharacterSvg(doc, id, 1, svg);
      const double ms = MillisecondsSince(start);
      shapeMs += ms;
      bytes += svg.size();
      ++shapes;
      if (ms > slowestMs) {
        slowestMs = ms;
        slowest = path.filename().string() + " shape " + std::to_string(id);
      }
    }
    const Clock::time_point start = Clock::now();
    korvan::WriteFrameSvg(doc, 0, 1, svg);
    frameMs += MillisecondsSince(start);
    bytes += svg.size();
    ++frames;
  }
  std::printf("%zu shapes of %zu movies: %.1f ms; slowest: %s, %.1f ms\n", shapes, movies.size(), shapeMs,
              slowest.c_str(), slowestMs);
  std::printf("frame 1 of %zu movies: %.1f ms\n", frames, frameMs);
  std::printf("%.1f MB of SVG in all\n", static_cast<double>(bytes) / 1e6);

  korvan::SwfDocument largest;
  if (largestRecords > 0 && LoadMovie(largestMovie, largest)) {
    constexpr int kRuns = 5;
    double best = 0;
    double total = 0;
    std::string svg;
    for (int run = 0; run < kRuns; ++run) {
      const Clock::time_point start = Clock::now();
      korvan::WriteCharacterSvg(largest, largestId, 1, svg);
      const double ms = MillisecondsSince(start);
      total += ms;
      if (run == 0 || ms < best) best = ms;
    }
    std::printf("largest shape: %s shape %u, %zu records: %.2f ms best, %.2f ms mean of %d, %.1f kB of SVG\n",
                largestMovie.filename().string().c_str(), largestId, largestRecords, best, total / kRuns,
                kRuns, static_cast<double>(svg.size()) / 1e3);
  }
  BenchFrames(movie.empty() ? corpus / "ruffle--from_shumway--acid--acid-large.swf" : movie);
  return 0;
}
