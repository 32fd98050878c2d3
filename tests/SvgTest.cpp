// Shapes and frames as SVG. A hand-made DEFINESHAPE body gives the path assembly of the square the
// format's documents describe; the other cases build their records in code (a shape's records, styles and
// placements as a reader would leave them) and check the SVG text, or the attributes that decide what a
// viewer draws. The corpus test draws frame 1 and every shape of every movie and parses each document.

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/OutputLimits.h"
#include "export/ExportDispatch.h"
#include "export/SvgFiles.h"
#include "export/SvgRaster.h"
#include "svg/FrameModel.h"
#include "svg/FrameSvg.h"
#include "svg/ShapePaths.h"
#include "svg/SvgBitmaps.h"
#include "svg/SvgStyles.h"
#include "svg/SvgWriter.h"
#include "swf/BitmapTags.h"
#include "swf/ButtonTags.h"
#include "swf/DisplayListTags.h"
#include "swf/SwfDocument.h"
#include "swf/vector/FontTags.h"
#include "swf/vector/MorphShapeTags.h"
#include "swf/vector/ShapeTags.h"
#include "swf/vector/TextTags.h"
#include "tests/MovieFixtures.h"
#include "tests/TestSupport.h"

namespace korvan {
namespace {

using test::Hex;
using namespace fixtures;

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Where part first occurs (npos fails the ordering checks that use it).
size_t At(const std::string& text, const std::string& part) { return text.find(part); }

// --- records built in code (tests/MovieFixtures.h) ---

std::string ShapeSvg(const DefineShapeTag& shape) {
  SvgWriter svg(nullptr);
  svg.WriteShapeGroup(shape, nullptr, Paint{});
  return svg.text();
}

// --- path assembly ---

// DEFINESHAPE 1: a square from A (40, 40) to B (160, 40), C (160, 160), D (40, 160) and back, each edge
// with a fill on one side only, and a red fill.
//   01 00                ShapeId 1
//   48 01 90 00 64 00    RECT: NBits 01001 (9) | 0 | 200 | 0 | 200 | 7 bits of padding
//   01 00 ff 00 00 00    one fill style: type 0, red FF 00 00; no line styles
//   10                   NumFillBits 1, NumLineBits 0
// then the records, bit by bit:
//   0 0 0 F1 F0 1        style change: StateFillStyle1 F1, StateFillStyle0 F0, StateMoveTo
//   00111 0101000 0101000  MoveBits 7, MoveDeltaX 40, MoveDeltaY 40
//   1                    the one fill index present: 1
//   11 0110 0 0 01111000 straight, NumBits 6, horizontal: +120 (A to B)
//   11 0110 0 1 01111000 vertical: +120 (B to C)
//   11 0110 0 0 10001000 horizontal: -120 (C to D)
//   11 0110 0 1 10001000 vertical: -120 (D to A)
//   000000               end, then padding
// With F1 = 1 the records are 14 ea 14 76 1e 36 5e 36 22 36 62 00; with F0 = 1, 0c ea ...
TEST(SvgPaths, SquareFromBytes) {
  struct Case {
    const char* name;
    const char* records;
    const char* path;
  };
  const Case cases[] = {
      // Fill 1 lies on the right of an edge: the square is traced as it stands, from A.
      {"fill on side 1", "14 ea 14 76 1e 36 5e 36 22 36 62 00",
       "d=\"M 2.00,2.00 l 6.00,0.00 l 0.00,6.00 l -6.00,0.00 l 0.00,-6.00\""},
      // Fill 0 on the left: every edge runs backwards, and the chain starts at the first (B to A).
      {"fill on side 0", "0c ea 14 76 1e 36 5e 36 22 36 62 00",
       "d=\"M 8.00,2.00 l -6.00,0.00 l 0.00,6.00 l 6.00,0.00 l 0.00,-6.00\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> body = Hex("01 00  48 01 90 00 64 00  01 00 ff 00 00  00  10");
    const std::vector<uint8_t> records = Hex(c.records);
    body.insert(body.end(), records.begin(), records.end());
    SwfDocument doc;
    ASSERT_NE(doc.LoadFromMemory(test::MovieOf({test::TagBytes(kDEFINESHAPE, body)}), nullptr, nullptr), 0u);
    std::string svg;
    ASSERT_TRUE(WriteCharacterSvg(doc, 1, 1, svg));
    EXPECT_NE(svg.find(c.path), std::string::npos) << svg;
    EXPECT_EQ(Count(svg, "M "), 1u) << svg;
    EXPECT_NE(svg.find("fill: #FF0000; fill-opacity: 1.000; fill-rule: evenodd"), std::string::npos) << svg;
    EXPECT_NE(svg.find("viewBox=\"0.00 0.00 10.00 10.00\""), std::string::npos) << svg;
  }
}

TEST(SvgPaths, Assembly) {
  const FillStyle red = Solid(255, 0, 0);
  const FillStyle blue = Solid(0, 0, 255);
  const LineStyle black = Stroke(40, 0, 0, 0, 128);
  struct Case {
    const char* name;
    std::unique_ptr<DefineShapeTag> shape;
    std::function<void(const std::string&)> check;
  };
  std::vector<Case> cases;
  // Two squares side by side share the edge x = 100, drawn downwards: the red square on its west (fill 1,
  // the side to the right of the way it runs), the blue one on its east (fill 0), and a translucent stroke
  // on the shared edge alone. Each square is otherwise traced clockwise with its fill as fill 1.
  cases.push_back({"two fills meet along a stroked edge",
                   MakeShape(1, {red, blue}, {black},
                             RecordsOf(Change(true, 100, 0, 2, 1, 1), Line(0, 100), Change(false, 0, 0, 0, 1, 0),
                                       Line(-100, 0), Line(0, -100), Line(100, 0), Change(true, 100, 0, 0, 2, 0),
                                       Line(100, 0), Line(0, 100), Line(-100, 0))),
                   [](const std::string& svg) {
                     // Each fill's path closes round its square, the shared edge once in each direction.
                     EXPECT_EQ(Count(svg, "fill: #FF0000"), 1u);
                     EXPECT_EQ(Count(svg, "fill: #0000FF"), 1u);
                     EXPECT_NE(svg.find("d=\"M 5.00,0.00 l 0.00,5.00 l -5.00,0.00 l 0.00,-5.00 l 5.00,0.00\""),
                               std::string::npos);
                     EXPECT_NE(svg.find("d=\"M 5.00,5.00 l 0.00,-5.00 l 5.00,0.00 l 0.00,5.00 l -5.00,0.00\""),
                               std::string::npos);
                     EXPECT_LT(At(svg, "fill: #FF0000"), At(svg, "fill: #0000FF"));
                     // The stroke: once, so that its translucency does not darken.
                     EXPECT_EQ(Count(svg, "stroke: #000000"), 1u);
                     EXPECT_NE(svg.find("stroke-opacity: 0.502; stroke-width: 2.00;\" d=\"M 5.00,0.00 l 0.00,5.00\""),
                               std::string::npos);
                     EXPECT_LT(At(svg, "fill: #0000FF"), At(svg, "stroke: #000000"));
                   }});
  // A first edge without a move starts at the shape's origin, whatever its bounds say.
  cases.push_back({"the pen starts at the origin",
                   MakeShape(2, {red}, {}, RecordsOf(Change(false, 0, 0, -1, 1), Line(20, 0), Line(0, 20), Line(-20, -20)),
                             {0, 1000, 2000, 1000, 2000}),
                   [](const std::string& svg) { EXPECT_NE(svg.find("d=\"M 0.00,0.00 l 1.00,0.00"), std::string::npos); }});
  // New style arrays start a layer: the first layer's stroke sits above its fill and below the second
  // layer's fill.
  cases.push_back({"a new style layer",
                   MakeShape(3, {red}, {black},
                             RecordsOf(Change(true, 0, 0, -1, 1, 1), Line(100, 0), Line(0, 100), Line(-100, -100),
                                       NewStylesChange({blue}, {}, 1, 0), Change(true, 0, 0), Line(50, 0),
                                       Line(0, 50), Line(-50, -50))),
                   [](const std::string& svg) {
                     EXPECT_LT(At(svg, "fill: #FF0000"), At(svg, "stroke: #000000"));
                     EXPECT_LT(At(svg, "stroke: #000000"), At(svg, "fill: #0000FF"));
                   }});
  // Two entries of the same colour paint as one path; coordinates are twips / 20 with two decimals.
  cases.push_back({"equal fills are one path; twips to pixels",
                   MakeShape(4, {red, red}, {},
                             RecordsOf(Change(true, 1, -30, -1, 1), Line(19, 0), Line(0, 20), Line(-19, -20),
                                       Change(true, 100, 100, -1, 2), Line(20, 0), Line(0, 20), Line(-20, -20))),
                   [](const std::string& svg) {
                     EXPECT_EQ(Count(svg, "<path"), 1u);
                     EXPECT_NE(svg.find("M 0.05,-1.50 l 0.95,0.00"), std::string::npos);
                   }});
  // An edge with the same fill on both sides bounds nothing; a style index past the array is no style.
  cases.push_back({"an edge inside one fill, an index past the array",
                   MakeShape(5, {red}, {},
                             RecordsOf(Change(true, 0, 0, 1, 1), Line(100, 0), Change(false, 0, 0, 7, 0), Line(0, 100))),
                   [](const std::string& svg) { EXPECT_EQ(Count(svg, "<path"), 0u); }});
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string svg = ShapeSvg(*c.shape);
    c.check(svg);
    if (::testing::Test::HasFailure()) ADD_FAILURE() << svg;
  }
}

TEST(SvgPaths, FillEqualityComparesRatiosAndBitmapTypes) {
  FillStyle a;
  a.FillStyleType = 0x10;
  a.gradient.records.push_back({0, {0, 0, 0, 255}});
  a.gradient.records.push_back({255, {255, 255, 255, 255}});
  FillStyle b = a;
  b.gradient.records[1].Ratio = 128;
  FillStyle c;
  c.FillStyleType = 0x40;
  c.BitmapId = 9;
  FillStyle d = c;
  d.FillStyleType = 0x42;
  EdgeLayer layer;
  const FillStyle fills[] = {a, b, c, d};
  layer.fills = fills;
  for (uint16_t i = 1; i <= 4; ++i) {
    layer.edges.push_back({{0, 0, 0, 0, i * 10, 0, false}, 0, i, 0});
    layer.edges.push_back({{i * 10, 0, 0, 0, 0, 5, false}, 0, i, 0});
  }
  EXPECT_EQ(AssembleLayer(layer).fills.size(), 4u);
}

TEST(SvgPaths, ChainingTakesEdgesInAnyOrder) {
  // Two contours whose edges come shuffled: each chain follows exact end points.
  const std::vector<PathEdge> edges = {
      {0, 0, 0, 0, 10, 0, false},  {20, 20, 0, 0, 30, 20, false}, {10, 10, 0, 0, 0, 0, false},
      {30, 20, 0, 0, 20, 20, false}, {10, 0, 0, 0, 10, 10, false},
  };
  const std::vector<PathEdge> chained = ChainEdges(edges);
  ASSERT_EQ(chained.size(), 5u);
  EXPECT_EQ(chained[1], edges[4]);
  EXPECT_EQ(chained[2], edges[2]);
  EXPECT_EQ(chained[3], edges[1]);
  EXPECT_EQ(chained[4], edges[3]);
  std::string data;
  AppendPathData(data, chained);
  EXPECT_EQ(data, "M 0.00,0.00 l 0.50,0.00 l 0.00,0.50 l -0.50,-0.50 M 1.00,1.00 l 0.50,0.00 l -0.50,0.00");
}

// --- styles ---

TEST(SvgStyles, ColorTransformFilter) {
  Cxform cxform;
  cxform.hasMultTerms = 1;
  cxform.hasAddTerms = 1;
  cxform.redMult = -256;
  cxform.greenMult = 128;
  cxform.blueMult = 256;
  cxform.alphaMult = 256;
  cxform.redAdd = 255;
  cxform.greenAdd = -51;
  std::string text;
  AppendColorTransformFilter(text, ColorTransform::From(cxform), "color_transform_1", 0, 0, 10, 10);
  EXPECT_NE(text.find("color-interpolation-filters=\"sRGB\""), std::string::npos) << text;
  EXPECT_EQ(text.find("result="), std::string::npos) << text;
  // Multipliers / 256 on the diagonal, add terms / 255 (no square root) in the last column.
  EXPECT_NE(text.find("values=\"-1.0000,0,0,0,1.0000 0,0.5000,0,0,-0.2000 0,0,1.0000,0,0.0000 0,0,0,1.0000,0.0000\""),
            std::string::npos)
      << text;
  // The same transform applied to a colour: channels clamped to 0..255.
  const Color out = ColorTransform::From(cxform).Apply({100, 100, 100, 200});
  EXPECT_EQ(out, (Color{155, 0, 100, 200}));
}

TEST(SvgStyles, Gradients) {
  FillStyle fill;
  fill.FillStyleType = 0x10;
  fill.GradientMatrix.scaleX = 32768;  // the 32768-twip square scaled by a half
  fill.GradientMatrix.scaleY = 65536;
  fill.GradientMatrix.translateX = 200;
  fill.gradient.records = {{0, {255, 128, 15, 128}}, {128, {0, 0, 0, 255}}, {255, {1, 2, 3, 255}},
                           {255, {9, 9, 9, 255}}};
  std::string text;
  ASSERT_TRUE(AppendGradientDefinition(text, fill, "gradient_1", ColorTransform{}));
  for (const char* part :
       {"<linearGradient id=\"gradient_1\" gradientUnits=\"userSpaceOnUse\" x1=\"-819.20\" y1=\"0\" x2=\"819.20\"",
        "gradientTransform=\"matrix(0.500000,0.000000,0.000000,1.000000,10.00,0.00)\"",
        "<stop offset=\"0.0000\" stop-color=\"#FF800F\" stop-opacity=\"0.502\" />",
        "<stop offset=\"0.5020\" stop-color=\"#000000\"", "<stop offset=\"1.0000\" stop-color=\"#010203\""}) {
    EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
  }
  // Past the last ratio the first stop at it shows: the later one at the same ratio is left out.
  EXPECT_EQ(text.find("#090909"), std::string::npos) << text;
  fill.FillStyleType = 0x12;
  text.clear();
  ASSERT_TRUE(AppendGradientDefinition(text, fill, "gradient_2", ColorTransform{}));
  EXPECT_NE(text.find("<radialGradient id=\"gradient_2\" gradientUnits=\"userSpaceOnUse\" cx=\"0\" cy=\"0\" r=\"819.20\""),
            std::string::npos)
      << text;
  // A matrix that flattens the square cannot be drawn as a gradient.
  fill.GradientMatrix.scaleX = 0;
  text.clear();
  EXPECT_FALSE(AppendGradientDefinition(text, fill, "gradient_3", ColorTransform{}));
}

// A gradient without stops is no gradient: the player fills its shape black, and so does a line painted
// with it.
TEST(SvgStyles, AGradientWithoutStopsFillsBlack) {
  FillStyle empty;
  empty.FillStyleType = 0x10;
  LineStyle line = Stroke(40, 255, 0, 0);
  line.HasFillFlag = 1;
  line.FillType.push_back(empty);
  const auto shape = MakeShape(
      1, {empty}, {line},
      RecordsOf(Change(true, 0, 0, -1, 1, 1), Line(100, 0), Line(0, 100), Line(-100, 0), Line(0, -100)));
  const std::string svg = ShapeSvg(*shape);
  EXPECT_NE(svg.find("<path style=\"fill: #000000; fill-opacity: 1.000; fill-rule: evenodd; stroke: none;\""),
            std::string::npos)
      << svg;
  EXPECT_NE(svg.find("<path style=\"fill: none; stroke: #000000; stroke-width: 2.00"), std::string::npos)
      << svg;
  EXPECT_EQ(svg.find("Gradient"), std::string::npos) << svg;
}

TEST(SvgStyles, LineWidths) {
  struct Case {
    uint16_t width;
    const char* part;
  };
  // Width 0 is a hairline of one screen pixel; other lines are at least one pixel wide.
  for (const Case& c : {Case{0, "stroke-width: 1;\" vector-effect=\"non-scaling-stroke\""},
                        Case{10, "stroke-width: 1.00;\" d="}, Case{60, "stroke-width: 3.00;\" d="}}) {
    const auto shape = MakeShape(1, {}, {Stroke(c.width, 0, 0, 0)}, RecordsOf(Change(true, 0, 0, -1, -1, 1), Line(100, 0)));
    const std::string svg = ShapeSvg(*shape);
    EXPECT_NE(svg.find(c.part), std::string::npos) << svg;
  }
}

TEST(SvgStyles, LinesAreAtLeastOnePictureWide) {
  // The thinnest line is one pixel of the picture, measured along the diagonal: 1 / scale output units.
  struct Case {
    Affine device;
    double width;
  };
  const Case cases[] = {{{0.05, 0, 0, 0.05, 0, 0}, 1.0},
                        {{0.0125, 0, 0, 0.0125, 7, 9}, 4.0},
                        {{0.025 * std::sqrt(0.5), 0.025 * std::sqrt(0.5), -0.025 * std::sqrt(0.5), 0.025 * std::sqrt(0.5), 0, 0}, 2.0},
                        {{0.1, 0, 0, 0.1, 0, 0}, 0.5}};
  for (const Case& c : cases) EXPECT_NEAR(MinimumLineWidth(c.device), c.width, 1e-9);
  // A shape with a line of one pixel and a hairline, placed at its size and at a quarter of it: the line
  // of the smaller one is four of its own pixels wide (one on the picture), so that shape is written again;
  // the hairline stays one screen pixel in both.
  Movie movie;
  movie.Add(MakeShape(1, {}, {Stroke(20, 0, 0, 0), Stroke(0, 0, 0, 255)},
                      RecordsOf(Change(true, 0, 0, -1, -1, 1), Line(100, 0), Change(false, 0, 0, -1, -1, 2), Line(0, 100))));
  Matrix quarter = Translate(1000, 0);
  quarter.scaleX = quarter.scaleY = 16384;
  movie.Add(Place(1, 1));
  movie.Add(Place(2, 1, quarter));
  movie.Add(Place(3, 1, Translate(0, 1000)));
  movie.ShowFrame();
  const std::string svg = movie.Frame(1);
  EXPECT_EQ(Count(svg, "stroke-width: 1.00;"), 1u) << svg;
  EXPECT_EQ(Count(svg, "stroke-width: 4.00;"), 1u) << svg;
  EXPECT_EQ(Count(svg, "stroke-width: 1;\" vector-effect=\"non-scaling-stroke\""), 2u) << svg;
  EXPECT_EQ(Count(svg, "<use xlink:href=\"#shape_1\""), 1u) << svg;  // the third, alike the first
}

TEST(SvgStyles, GradientModes) {
  FillStyle fill;
  fill.FillStyleType = 0x13;
  fill.GradientMatrix.scaleX = fill.GradientMatrix.scaleY = 65536;
  fill.gradient.records = {{0, {0, 0, 0, 255}}, {255, {255, 255, 255, 255}}};
  fill.gradient.FocalPoint = 128;  // half the radius towards +x
  fill.gradient.SpreadMode = 1;
  fill.gradient.InterpolationMode = 1;
  std::string text;
  ASSERT_TRUE(AppendGradientDefinition(text, fill, "gradient_1", ColorTransform{}));
  EXPECT_NE(text.find("r=\"819.20\" fx=\"409.19\" fy=\"0\" spreadMethod=\"reflect\""), std::string::npos) << text;
  // Linear RGB: 31 stops between the two (the curve of light to sRGB is steep near black), the middle one grey 0.5 in linear light (sRGB 188).
  EXPECT_EQ(Count(text, "<stop "), 33u) << text;
  EXPECT_NE(text.find("<stop offset=\"0.5000\" stop-color=\"#BCBCBC\""), std::string::npos) << text;
  fill.gradient = {};
  fill.gradient.records = {{0, {0, 0, 0, 255}}, {255, {255, 255, 255, 255}}};
  fill.gradient.SpreadMode = 2;
  text.clear();
  ASSERT_TRUE(AppendGradientDefinition(text, fill, "gradient_2", ColorTransform{}));
  EXPECT_NE(text.find("spreadMethod=\"repeat\""), std::string::npos) << text;
  EXPECT_EQ(Count(text, "<stop "), 2u) << text;
}

TEST(SvgStyles, LineStyle2CapsJoinsScalingAndFills) {
  auto line = [](uint8_t cap, uint8_t join, uint16_t miter, bool noScale) {
    LineStyle style = Stroke(40, 0, 0, 0);
    style.StartCapStyle = style.EndCapStyle = cap;
    style.JoinStyle = join;
    style.MiterLimitFactor = miter;
    style.NoHScaleFlag = style.NoVScaleFlag = noScale ? 1 : 0;
    return style;
  };
  LineStyle gradientLine = line(0, 0, 0, false);
  FillStyle gradient;
  gradient.FillStyleType = 0x10;
  gradient.GradientMatrix.scaleX = gradient.GradientMatrix.scaleY = 65536;
  gradient.gradient.records = {{0, {255, 0, 0, 255}}, {255, {0, 0, 255, 255}}};
  gradientLine.HasFillFlag = 1;
  gradientLine.FillType.push_back(gradient);
  struct Case {
    LineStyle style;
    const char* part;
  };
  const Case cases[] = {
      {line(1, 0, 0, false), "stroke-linecap: butt; stroke-width: 2.00;"},
      {line(2, 1, 0, false), "stroke-linecap: square; stroke-linejoin: bevel; stroke-width"},
      {line(0, 2, 3 * 256, false), "stroke-linejoin: miter; stroke-miterlimit: 3.000; stroke-width"},
      {line(0, 0, 0, true), "stroke-width: 2.00;\" vector-effect=\"non-scaling-stroke\""},
      {gradientLine, "stroke: url(#gradient_00000001); stroke-width: 2.00;"},
  };
  for (const Case& c : cases) {
    const auto shape = MakeShape(1, {}, {c.style}, RecordsOf(Change(true, 0, 0, -1, -1, 1), Line(100, 0)));
    const std::string svg = ShapeSvg(*shape);
    EXPECT_NE(svg.find(c.part), std::string::npos) << c.part << "\n" << svg;
  }
}

TEST(SvgPaths, Shape4WindingRule) {
  // Two overlapping squares traced the same way round: even-odd leaves their overlap empty, the non-zero
  // rule a DEFINESHAPE4 may ask for fills it.
  for (const uint8_t nonZero : {uint8_t{0}, uint8_t{1}}) {
    auto shape = std::make_unique<DefineShape4Tag>();
    shape->characterId = 1;
    shape->UsesFillWindingRule = nonZero;
    const std::vector<FillStyle> fills = {Solid(255, 0, 0)};
    shape->Shapes.FillStyles = StyleArray<FillStyle>::Array(fills.begin(), fills.end());
    shape->Shapes.Records = ShapeRecordList(RecordsOf(Change(true, 0, 0, -1, 1), Line(100, 0), Line(0, 100), Line(-100, 0),
                                                      Line(0, -100), Change(true, 50, 50), Line(100, 0), Line(0, 100),
                                                      Line(-100, 0), Line(0, -100)));
    const std::string svg = ShapeSvg(*shape);
    EXPECT_NE(svg.find(nonZero ? "fill-rule: nonzero;" : "fill-rule: evenodd;"), std::string::npos) << svg;
  }
}

// --- documents ---

std::set<std::string> IdsOf(const std::string& svg) {
  std::set<std::string> ids;
  const std::regex id(" id=\"([^\"]+)\"");
  size_t total = 0;
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), id); it != std::sregex_iterator(); ++it, ++total) {
    ids.insert((*it)[1]);
  }
  EXPECT_EQ(ids.size(), total) << "an id is written twice:\n" << svg;
  return ids;
}

TEST(SvgFrames, NamespacesBackgroundAndUniqueIds) {
  Movie movie;
  auto background = std::make_unique<SetBackgroundColorTag>();
  background->color = {0x12, 0x34, 0x56, 255};
  movie.doc.backgroundTag = movie.Add(std::move(background));
  FillStyle gradient;
  gradient.FillStyleType = 0x12;
  gradient.gradient.records = {{0, {0, 0, 0, 255}}, {255, {255, 0, 0, 255}}};
  movie.Add(Square(1, gradient));
  movie.Add(Square(2, gradient));
  movie.Add(Place(1, 1));
  movie.Add(Place(2, 1, Translate(200, 0)));
  movie.Add(Place(3, 2, Translate(0, 200)));
  movie.ShowFrame();
  const std::string svg = movie.Frame(1);
  EXPECT_NE(svg.find("<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                     "width=\"200.00\" height=\"200.00\" viewBox=\"0.00 0.00 200.00 200.00\">"),
            std::string::npos)
      << svg;
  // The stage's colour is the first thing drawn.
  EXPECT_LT(At(svg, "<rect x=\"0.00\" y=\"0.00\" width=\"200.00\" height=\"200.00\" style=\"fill: #123456;\"/>"),
            At(svg, "<g"));
  // A shape placed twice is written once and used again; each gradient definition has an id of its own.
  EXPECT_EQ(Count(svg, "<g id=\"shape_1\""), 1u);
  EXPECT_EQ(Count(svg, "<use xlink:href=\"#shape_1\""), 1u);
  EXPECT_EQ(Count(svg, "<radialGradient"), 2u);
  IdsOf(svg);
}

TEST(SvgFrames, BitmapFills) {
  Movie movie;
  auto bitmap = std::make_unique<DefineBitsLosslessTag>(kDEFINEBITSLOSSLESS2);
  bitmap->characterId = 5;
  bitmap->format = 5;
  bitmap->width = 2;
  bitmap->height = 1;
  // Premultiplied ARGB: opaque red, then green at half alpha (stored as 0x80 0x00 0x80 0x00).
  bitmap->SetUnpackedData({0xFF, 0xFF, 0x00, 0x00, 0x80, 0x00, 0x80, 0x00});
  movie.Add(std::move(bitmap));
  struct Case {
    uint8_t type;
    uint16_t bitmapId;
    const char* parts[3];
  };
  const Case cases[] = {
      // Repeating: a pattern in the shape's space, the bitmap matrix (20 twips a pixel) as its transform.
      {0x40, 5, {"<pattern id=\"pattern_", "patternUnits=\"userSpaceOnUse\" width=\"2\" height=\"1\" "
                                           "patternTransform=\"matrix(1.000000,0.000000,0.000000,1.000000,3.00,4.00)\"",
                 "xlink:href=\"data:image/png;base64,"}},
      // Clipped: the image once, inside the fill's outline; unsmoothed, with pixelated rendering.
      {0x43, 5, {"<clipPath id=\"clip_", "transform=\"matrix(1.000000,0.000000,0.000000,1.000000,3.00,4.00)\" "
                                         "image-rendering=\"pixelated\"/>",
                 "<image id=\"bitmap_5\" width=\"2\" height=\"1\""}},
  };
  uint16_t id = 10;
  for (const Case& c : cases) {
    FillStyle fill;
    fill.FillStyleType = c.type;
    fill.BitmapId = c.bitmapId;
    fill.BitmapMatrix.scaleX = fill.BitmapMatrix.scaleY = 20 << 16;
    fill.BitmapMatrix.translateX = 60;
    fill.BitmapMatrix.translateY = 80;
    auto shape = Square(id, fill);
    std::string svg;
    movie.Add(std::move(shape));
    ASSERT_TRUE(WriteCharacterSvg(movie.doc, id++, 1, svg));
    for (const char* part : c.parts) EXPECT_NE(svg.find(part), std::string::npos) << part << "\n" << svg;
  }
  // A fill whose bitmap id names no bitmap draws nothing.
  FillStyle missing;
  missing.FillStyleType = 0x40;
  missing.BitmapId = 77;
  movie.Add(Square(20, missing));
  std::string svg;
  ASSERT_TRUE(WriteCharacterSvg(movie.doc, 20, 1, svg));
  EXPECT_EQ(Count(svg, "<path"), 0u) << svg;
}

TEST(SvgFrames, UnsmoothedBitmapsOnThePixelGrid) {
  // A bitmap at its own size (20 twips a pixel, the picture at 20 twips a pixel) moves onto whole pixels.
  // Half a pixel off, it goes the way the player samples it: back for a power-of-two size, on otherwise
  // (forward again when mirrored), and on with no size given.
  struct Case {
    double scale;     // the bitmap matrix's scale, in twips a bitmap pixel
    double twips;     // its edge, along both axes
    uint32_t size;    // the bitmap's width and height
    double expected;  // the edge on the grid, in twips
  };
  const Case cases[] = {{20, 3370, 64, 3360},  {20, 2670, 134, 2680}, {20, 10, 58, 20},
                        {20, 3375, 64, 3380},  {20, 3365, 134, 3360}, {20, 3370, 0, 3380},
                        {-20, 3370, 64, 3380}, {-20, 3370, 134, 3360}};
  const Affine device{0.05, 0, 0, 0.05, 0, 0};
  for (const Case& c : cases) {
    const Affine aligned =
        PixelAlignedBitmap(Affine{c.scale, 0, 0, c.scale, c.twips, c.twips}, device, c.size, c.size);
    EXPECT_DOUBLE_EQ(aligned.tx, c.expected) << c.twips << " " << c.size;
    EXPECT_DOUBLE_EQ(aligned.ty, c.expected) << c.twips << " " << c.size;
  }
}

TEST(SvgFrames, TextUnderAnOpaqueCopyOfItselfLeftOut) {
  // A red text and a blue one in the same glyphs: the red one is left out where the blue one lies on it,
  // opaque, outside any mask.
  struct Case {
    const char* what;
    uint8_t topAlpha;
    int32_t topX;
    bool topClipped;
    bool redShown;
  };
  const Case cases[] = {{"stacked", 255, 0, false, false},
                        {"the top one translucent", 128, 0, false, true},
                        {"a pixel apart", 255, 20, false, true},
                        {"the top one in a mask", 255, 0, true, true}};
  for (const Case& c : cases) {
    Movie movie;
    movie.Add(TriangleFont(1));
    for (const auto& [id, color] : {std::pair{uint16_t{2}, Color{255, 0, 0, 255}},
                                    std::pair{uint16_t{3}, Color{0, 0, 255, c.topAlpha}}}) {
      auto text = std::make_unique<DefineTextTag>(kDEFINETEXT2);
      text->characterId = id;
      text->TextBounds = {0, 0, 2000, 0, 1000};
      TextRecord record;
      record.StyleFlagsHasFont = record.StyleFlagsHasColor = record.StyleFlagsHasYOffset = 1;
      record.FontId = 1;
      record.TextHeight = 400;
      record.TextColor = color;
      record.YOffset = 800;
      record.GlyphEntries = {{0, 400}, {0, 400}};
      text->TextRecords.push_back(record);
      movie.Add(std::move(text));
    }
    movie.Add(Square(4, Solid(0, 0, 0)));
    movie.Add(Place(1, 2));
    if (c.topClipped) movie.Add(Place(2, 4, {}, 5));
    movie.Add(Place(3, 3, Translate(c.topX, 0)));
    movie.ShowFrame();
    const std::string svg = movie.Frame(1);
    EXPECT_EQ(svg.find("fill: #FF0000") != std::string::npos, c.redShown) << c.what << "\n" << svg;
    EXPECT_NE(svg.find("fill: #0000FF"), std::string::npos) << c.what << "\n" << svg;
  }
}

// The pixels of a PNG as RGBA rows; empty when it does not decode.
std::vector<uint8_t> PngPixels(const std::vector<uint8_t>& png, uint32_t& width, uint32_t& height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, png.data(), png.size()) == 0) return {};
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) return {};
  width = image.width;
  height = image.height;
  return pixels;
}

TEST(SvgFrames, UnsmoothedBitmapsSampledOntoThePicture) {
  Movie movie;
  auto bitmap = std::make_unique<DefineBitsLosslessTag>(kDEFINEBITSLOSSLESS);
  bitmap->characterId = 5;
  bitmap->format = 5;
  bitmap->width = 2;
  bitmap->height = 1;
  bitmap->SetUnpackedData({0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF});  // XRGB: red, blue
  const Tag& tag = *movie.Add(std::move(bitmap));
  // Each grid pixel shows the bitmap pixel under its centre (0 red, 1 blue): a bitmap three halves of a
  // pixel wide a pixel, past its sides extended or repeated.
  struct Case {
    BitmapSampling grid;
    std::vector<int> columns;  // along the grid's row, or down its column when it is one wide
  };
  const Case cases[] = {{{3, 1, 0.5 / 1.5, 0.5, {1 / 1.5, 0}, {0, 1}, false}, {0, 1, 1}},
                        {{4, 1, -0.5, 0.5, {1, 0}, {0, 1}, false}, {0, 0, 1, 1}},
                        {{5, 2, 0.5, 0.5, {1, 0}, {0, 1}, true}, {0, 1, 0, 1, 0}},
                        {{3, 1, -0.5, 0.5, {1, 0}, {0, 1}, true}, {1, 0, 1}},
                        // Turned a quarter: the columns step down the bitmap's rows, the rows along its columns.
                        {{1, 3, 0.2, 0.5, {0, 1}, {0.5, 0}, false}, {0, 0, 1}}};
  for (const Case& c : cases) {
    const std::optional<EncodedImage> image = EncodeSampledBitmap(movie.doc, tag, c.grid);
    ASSERT_TRUE(image);
    uint32_t width = 0, height = 0;
    const std::vector<uint8_t> pixels = PngPixels(image->bytes, width, height);
    ASSERT_EQ(width, c.grid.width);
    ASSERT_EQ(height, c.grid.height);
    for (uint32_t y = 0; y < height; ++y) {
      for (uint32_t x = 0; x < width; ++x) EXPECT_EQ(pixels[(y * width + x) * 4], c.columns[width == 1 ? y : x] == 0 ? 255 : 0) << x;
    }
  }
  // Smoothed: each grid pixel mixes the two bitmap pixels around its centre by its distance from theirs;
  // past the centre of an edge pixel it keeps that pixel's colour.
  const std::pair<double, std::array<int, 3>> mixes[] = {
      {0.5, {255, 0, 0}}, {1.0, {128, 0, 128}}, {1.25, {64, 0, 191}}, {0.1, {255, 0, 0}}, {1.9, {0, 0, 255}}};
  for (const auto& [x, rgb] : mixes) {
    const BitmapSampling grid{1, 1, x, 0.5, {1, 0}, {0, 1}, false, true};
    const std::optional<EncodedImage> image = EncodeSampledBitmap(movie.doc, tag, grid);
    ASSERT_TRUE(image);
    uint32_t width = 0, height = 0;
    const std::vector<uint8_t> pixels = PngPixels(image->bytes, width, height);
    ASSERT_EQ(pixels.size(), 4u);
    for (size_t c = 0; c < 3; ++c) EXPECT_EQ(pixels[c], rgb[c]) << x << " channel " << c;
    // Sampled again, from the pixels the document keeps: the same picture.
    const std::optional<EncodedImage> again = EncodeSampledBitmap(movie.doc, tag, grid);
    ASSERT_TRUE(again);
    EXPECT_EQ(PngPixels(again->bytes, width, height), pixels) << x;
  }
  // A clipped unsmoothed fill at 1.5 pixels a bitmap pixel: the picture's 5 x 5 pixels under the square,
  // clipped by its outline; turned a quarter, alike. At its own size it keeps the bitmap's image.
  FillStyle fill;
  fill.FillStyleType = 0x43;
  fill.BitmapId = 5;
  fill.BitmapMatrix.scaleX = fill.BitmapMatrix.scaleY = 30 << 16;
  movie.Add(Square(10, fill));
  std::string svg;
  ASSERT_TRUE(WriteCharacterSvg(movie.doc, 10, 1, svg));
  EXPECT_NE(svg.find("<g clip-path=\"url(#clip_00000001)\"><image width=\"5\" height=\"5\""), std::string::npos) << svg;
  fill.BitmapMatrix.scaleX = fill.BitmapMatrix.scaleY = 0;
  fill.BitmapMatrix.rotateSkew0 = 30 << 16;
  fill.BitmapMatrix.rotateSkew1 = -(30 << 16);
  movie.Add(Square(11, fill));
  ASSERT_TRUE(WriteCharacterSvg(movie.doc, 11, 1, svg));
  EXPECT_NE(svg.find("<image width=\"5\" height=\"5\""), std::string::npos) << svg;
  fill.BitmapMatrix = {};
  fill.BitmapMatrix.scaleX = fill.BitmapMatrix.scaleY = 20 << 16;
  movie.Add(Square(12, fill));
  ASSERT_TRUE(WriteCharacterSvg(movie.doc, 12, 1, svg));
  EXPECT_NE(svg.find("<use xlink:href=\"#bitmap_5\""), std::string::npos) << svg;
  // A smoothed fill (a movie of version 8) shown shrunk under three quarters is sampled onto the picture
  // too, without pixelated rendering; at three quarters and over it stays the bitmap's image.
  FillStyle smooth;
  smooth.FillStyleType = 0x41;
  smooth.BitmapId = 5;
  for (const auto& [twips, sampled] : {std::pair{10, true}, std::pair{15, false}, std::pair{30, false}}) {
    smooth.BitmapMatrix.scaleX = smooth.BitmapMatrix.scaleY = twips << 16;
    const uint16_t id = static_cast<uint16_t>(30 + twips);
    movie.Add(Square(id, smooth));
    ASSERT_TRUE(WriteCharacterSvg(movie.doc, id, 1, svg));
    EXPECT_EQ(svg.find("<image width=\"5\" height=\"5\" preserveAspectRatio=\"none\" transform=") !=
                  std::string::npos,
              sampled)
        << svg;
    EXPECT_EQ(svg.find("<use xlink:href=\"#bitmap_5\"") != std::string::npos, !sampled) << svg;
  }
  {
    // Sampling takes the drawing's work for each pixel of the grid: without room for the 25 pixels, the
    // bitmap is drawn as its image.
    DrawingReport sampled;
    ASSERT_TRUE(WriteCharacterSvg(movie.doc, 40, 1, svg, 1.0, &sampled));
    OutputLimits limits;
    limits.drawingWork = sampled.work - 1;
    const ScopedOutputLimits lowered(limits);
    DrawingReport drawn;
    ASSERT_TRUE(WriteCharacterSvg(movie.doc, 40, 1, svg, 1.0, &drawn));
    EXPECT_TRUE(drawn.leftOut.empty());
    EXPECT_NE(svg.find("<use xlink:href=\"#bitmap_5\""), std::string::npos) << svg;
  }
  // Such a shape placed whole pixels apart is written once; half a pixel on, again.
  fill.BitmapMatrix.scaleX = fill.BitmapMatrix.scaleY = 30 << 16;
  movie.Add(Square(13, fill));
  movie.Add(Place(1, 13));
  movie.Add(Place(2, 13, Translate(200, 0)));
  movie.Add(Place(3, 13, Translate(210, 0)));
  movie.ShowFrame();
  const std::string frame = movie.Frame(1);
  EXPECT_EQ(Count(frame, "<use xlink:href=\"#shape_13\""), 1u) << frame;
  EXPECT_EQ(Count(frame, "<g id=\"shape_13_2\""), 1u) << frame;
}

TEST(SvgFrames, DisplayListSpritesAndClipLayers) {
  Movie movie;
  movie.Add(Square(1, Solid(255, 0, 0)));
  movie.Add(Square(2, Solid(0, 255, 0)));
  movie.Add(Square(3, Solid(0, 0, 255)));
  // Sprite 10 shows shape 1 in its first frame and shape 2 in its second, then loops.
  movie.Add(Sprite(10, TagsOf(Place(1, 1), std::make_unique<ShowFrameTag>(), Remove(1), Place(1, 2),
                              std::make_unique<ShowFrameTag>())));
  // Frame 1: the sprite at depth 1; a clip layer at depth 2 (shape 1) that masks depth 3 (shape 3); shape 2
  // at depth 4, above the clip layer's range. Frame 2 removes depth 4; frame 3 changes nothing.
  movie.Add(Place(1, 10));
  movie.Add(Place(2, 1, Translate(1000, 1000), 3));
  movie.Add(Place(3, 3, Translate(1000, 1000)));
  movie.Add(Place(4, 2, Translate(2000, 2000)));
  movie.ShowFrame();
  movie.Add(Remove(4));
  movie.ShowFrame();
  movie.ShowFrame();

  const std::string first = movie.Frame(1);
  // The sprite shows its first frame; the clip layer is only a mask, painted white.
  EXPECT_NE(first.find("<mask id=\"mask_"), std::string::npos) << first;
  EXPECT_LT(At(first, "<mask"), At(first, "fill: #FFFFFF; fill-opacity"));
  EXPECT_LT(At(first, "fill: #FFFFFF; fill-opacity"), At(first, "</mask>"));
  EXPECT_LT(At(first, "<g mask=\"url(#mask_"), At(first, "fill: #0000FF"));
  EXPECT_EQ(Count(first, "fill: #FF0000"), 1u) << first;  // in the sprite, not as the clip layer
  // Depth 4 is outside the mask's group.
  EXPECT_NE(first.find("</g>\n<g transform=\"matrix(1.000000,0.000000,0.000000,1.000000,100.00,100.00)\">"),
            std::string::npos)
      << first;
  EXPECT_NE(first.find("#00FF00"), std::string::npos);

  // Frame 2: depth 4 is gone; the sprite has run one frame and shows shape 2.
  const std::string second = movie.Frame(2);
  EXPECT_EQ(Count(second, "shape_1\""), 1u) << second;  // the clip layer's silhouette only
  EXPECT_NE(second.find("fill: #00FF00"), std::string::npos) << second;
  // Frame 3: the sprite has looped to its first frame again.
  const std::string third = movie.Frame(3);
  EXPECT_EQ(Count(third, "fill: #00FF00"), 0u) << third;
  EXPECT_EQ(Count(third, "fill: #FF0000"), 1u) << third;
  // A sprite's own frame: shape 2, on a transparent stage of the movie's size.
  const std::string spriteFrame = movie.Frame(2, 10);
  EXPECT_NE(spriteFrame.find("fill: #00FF00"), std::string::npos) << spriteFrame;
  EXPECT_EQ(spriteFrame.find("<rect"), std::string::npos) << spriteFrame;
  std::string none;
  EXPECT_FALSE(WriteFrameSvg(movie.doc, 1, 1, none));
}

TEST(SvgFrames, PlaceObject4PlacesAsPlaceObject3) {
  Movie movie;
  movie.Add(Square(1, Solid(255, 0, 0)));
  auto place = std::make_unique<PlaceObject4Tag>();
  place->depth = 1;
  place->characterId = 1;
  place->hasCharacter = 0x02;
  place->amfData = {0x0a, 0x0b, 0x01, 0x01};
  movie.Add(std::move(place));
  movie.ShowFrame();
  EXPECT_NE(movie.Frame(1).find("fill: #FF0000"), std::string::npos);
}

TEST(SvgFrames, SpriteWithoutShowFrameShowsItsTags) {
  Movie movie;
  movie.Add(Square(1, Solid(255, 0, 0)));
  movie.Add(Sprite(2, TagsOf(Place(1, 1))));  // no SHOWFRAME before its END
  movie.Add(Place(1, 2));
  movie.ShowFrame();
  const std::string frame = movie.Frame(1);
  EXPECT_NE(frame.find("fill: #FF0000"), std::string::npos) << frame;
}

TEST(SvgFrames, PlaceObject3HiddenAndBlended) {
  Movie movie;
  movie.Add(Square(1, Solid(255, 0, 0)));
  movie.Add(Square(2, Solid(0, 255, 0)));
  movie.Add(Square(3, Solid(0, 0, 255)));
  auto place3 = [](uint16_t depth, uint16_t id) {
    auto place = std::make_unique<PlaceObject3Tag>();
    place->depth = depth;
    place->characterId = id;
    place->hasCharacter = 0x02;
    return place;
  };
  auto hidden = place3(1, 1);  // visible 0: not drawn
  hidden->hasVisible = 0x20;
  hidden->visible = 0;
  movie.Add(std::move(hidden));
  auto multiply = place3(2, 2);
  multiply->hasBlendMode = 0x02;
  multiply->blendMode = 3;
  movie.Add(std::move(multiply));
  auto add = place3(3, 3);  // a mode without a CSS match is composed by a filter, without mix-blend-mode
  add->hasBlendMode = 0x02;
  add->blendMode = 8;
  // An opaque background fills the object's rectangle on the stage: its shape's bounds (200 x 200 pixels)
  // moved 10 pixels right.
  add->opaqueBackground = 0x40;
  add->backgroundColor = {0x12, 0x34, 0x56, 255};
  add->hasMatrix = 0x04;
  add->matrix = Translate(200, 0);
  movie.Add(std::move(add));
  // Invert: the object painted white, keeping its alpha, in difference mode.
  auto invert = place3(4, 1);
  invert->hasBlendMode = 0x02;
  invert->blendMode = 10;
  invert->hasColorTransform = 0x08;
  invert->cxform.hasMultTerms = 1;
  invert->cxform.redMult = invert->cxform.greenMult = invert->cxform.blueMult = 256;
  invert->cxform.alphaMult = 128;
  movie.Add(std::move(invert));
  movie.ShowFrame();
  const std::string frame = movie.Frame(1);
  EXPECT_LT(At(frame, "<g style=\"mix-blend-mode: difference;\">"), At(frame, "fill: #FFFFFF; fill-opacity: 0.500"))
      << frame;
  EXPECT_LT(At(frame, "<rect x=\"10.00\" y=\"0.00\" width=\"200.00\" height=\"200.00\" style=\"fill: #123456;\"/>"),
            At(frame, "#0000FF"))
      << frame;
  EXPECT_EQ(frame.find("#FF0000"), std::string::npos) << frame;
  EXPECT_LT(At(frame, "<g style=\"mix-blend-mode: multiply;\">"), At(frame, "#00FF00")) << frame;
  EXPECT_EQ(Count(frame, "mix-blend-mode"), 2u) << frame;
  EXPECT_NE(frame.find("#0000FF"), std::string::npos) << frame;
}

// Add, subtract, alpha and erase, which CSS has no blend mode for, drawn on pixels: a grey square (100 x 100
// pixels at the corner) under a square of A00040 moved 50 pixels right and down, on the white stage or
// inside a sprite with the layer blend mode. Add sums the colours, subtract takes the upper from what lies
// under it; in a layer, alpha keeps the grey where the upper square is and erase where it is not; without a
// layer the player draws nothing of them. Under a clip layer (a square of 150 pixels at the corner) they
// blend alike.
TEST(SvgFrames, BlendModesComposedWithWhatLiesUnder) {
  using Rgb = std::array<int, 3>;
  struct Case {
    uint8_t mode;
    bool layer;
    Rgb greyOnly, overlap, upperOnly;
    bool clipped = false;
  };
  const Rgb grey{0x80, 0x80, 0x80};
  const Rgb white{0xFF, 0xFF, 0xFF};
  const Case cases[] = {
      {8, false, grey, {0xFF, 0x80, 0xC0}, white},
      {8, true, grey, {0xFF, 0x80, 0xC0}, {0xA0, 0x00, 0x40}},
      {9, false, grey, {0x00, 0x80, 0x40}, {0x5F, 0xFF, 0xBF}},
      {11, true, white, grey, white},
      {12, true, grey, white, white},
      {11, false, grey, grey, white},
      {12, false, grey, grey, white},
      {9, false, grey, {0x00, 0x80, 0x40}, {0x5F, 0xFF, 0xBF}, true},
      {12, true, grey, white, white, true},
  };
  for (const Case& c : cases) {
    Movie movie;
    movie.Add(Square(1, Solid(0x80, 0x80, 0x80)));
    movie.Add(Square(2, Solid(0xA0, 0x00, 0x40)));
    Matrix lower;
    lower.scaleX = lower.scaleY = 20 << 16;
    Matrix upper = lower;
    upper.translateX = upper.translateY = 1000;
    auto place3 = [](uint16_t depth, uint16_t id, const Matrix& matrix, uint8_t mode) {
      auto place = std::make_unique<PlaceObject3Tag>();
      place->depth = depth;
      place->characterId = id;
      place->hasCharacter = 0x02;
      place->hasMatrix = 0x04;
      place->matrix = matrix;
      place->hasBlendMode = 0x02;
      place->blendMode = mode;
      return place;
    };
    if (c.clipped) {
      Matrix clip;
      clip.scaleX = clip.scaleY = 30 << 16;
      movie.Add(Place(1, 1, clip, 3));
    }
    if (c.layer) {
      movie.Add(Sprite(
          3, TagsOf(Place(1, 1, lower), place3(2, 2, upper, c.mode), std::make_unique<ShowFrameTag>())));
      movie.Add(place3(2, 3, Matrix{}, 2));
    } else {
      movie.Add(Place(2, 1, lower));
      movie.Add(place3(3, 2, upper, c.mode));
    }
    movie.ShowFrame();
    const std::string frame = movie.Frame(1);
    EXPECT_EQ(frame.find("feImage") != std::string::npos, c.layer || c.mode == 8 || c.mode == 9) << frame;
    EXPECT_EQ(frame.find("<mask") != std::string::npos, c.clipped) << frame;
    test::TempDir dir;
    std::string error;
    ASSERT_TRUE(RenderSvgToPng(frame, dir / "blend.png", &error)) << error;
    uint32_t width = 0;
    uint32_t height = 0;
    const std::vector<uint8_t> pixels = PngPixels(test::ReadFile(dir / "blend.png"), width, height);
    ASSERT_EQ(width, 200u);
    ASSERT_EQ(height, 200u);
    const std::pair<int, Rgb> probes[] = {{25, c.greyOnly}, {75, c.overlap}, {125, c.upperOnly}};
    for (const auto& [at, expected] : probes) {
      const size_t offset = (static_cast<size_t>(at) * width + static_cast<size_t>(at)) * 4;
      EXPECT_EQ(pixels[offset + 3], 255);
      for (size_t channel = 0; channel < 3; ++channel) {
        EXPECT_NEAR(pixels[offset + channel], expected[channel], 2)
            << "mode " << int{c.mode} << (c.layer ? " in a layer" : "") << " at " << at << ", channel "
            << channel;
      }
    }
  }
}

// Past the drawing's work, or past the number of them a drawing composes, an object with one of those
// blend modes is drawn as normal, and the drawing says so.
TEST(SvgFrames, ComposedBlendsPastTheCeilingsDrawAsNormal) {
  struct Case {
    double work;
    uint16_t objects;
    size_t composed;
  };
  const Case cases[] = {
      {100'000, 1, 0},  // the squares' fills, not a filter over the picture's 40,000 pixels
      {1e12, static_cast<uint16_t>(kMaxComposedBlends + 2), kMaxComposedBlends},
  };
  for (const Case& c : cases) {
    OutputLimits limits;
    limits.drawingWork = c.work;
    const ScopedOutputLimits lowered(limits);
    Movie movie;
    movie.Add(Square(1, Solid(0x80, 0x80, 0x80)));
    movie.Add(Square(2, Solid(0xA0, 0x00, 0x40)));
    movie.Add(Place(1, 1));
    for (uint16_t i = 0; i < c.objects; ++i) {
      auto add = std::make_unique<PlaceObject3Tag>();
      add->depth = static_cast<uint16_t>(2 + i);
      add->characterId = 2;
      add->hasCharacter = 0x02;
      add->hasBlendMode = 0x02;
      add->blendMode = 8;
      movie.Add(std::move(add));
    }
    movie.ShowFrame();
    std::string svg;
    DrawingReport report;
    ASSERT_TRUE(WriteFrameSvg(movie.doc, 0, 1, svg, 1.0, &report));
    EXPECT_EQ(Count(svg, "<feImage"), c.composed) << svg;
    EXPECT_NE(svg.find("#A00040"), std::string::npos) << svg;
    const size_t normal = c.objects - c.composed;
    ASSERT_EQ(report.leftOut.size(), 1u);
    EXPECT_EQ(report.leftOut[0], std::to_string(normal) + (normal == 1 ? " object was" : " objects were") +
                                     " drawn as normal: composing their blend mode (add, subtract, alpha or "
                                     "erase) with what lies under them would pass the drawing's ceilings");
  }
}

// An object's opaque background takes its colour transform, as the rest of its picture.
TEST(SvgFrames, OpaqueBackgroundInTheColourTransform) {
  Movie movie;
  movie.Add(Square(1, Solid(0, 0, 255)));
  auto place = std::make_unique<PlaceObject3Tag>();
  place->depth = 1;
  place->characterId = 1;
  place->hasCharacter = 0x02;
  place->opaqueBackground = 0x40;
  place->backgroundColor = {0x12, 0x34, 0x56, 255};
  place->hasColorTransform = 0x08;
  place->cxform.hasMultTerms = place->cxform.hasAddTerms = 1;
  place->cxform.redMult = place->cxform.greenMult = place->cxform.blueMult = -256;
  place->cxform.alphaMult = 128;
  place->cxform.redAdd = place->cxform.greenAdd = place->cxform.blueAdd = 255;
  movie.Add(std::move(place));
  movie.ShowFrame();
  const std::string frame = movie.Frame(1);
  // 255 - 0x12, 0x34, 0x56, at half alpha (127 of 255).
  EXPECT_NE(frame.find("style=\"fill: #EDCBA9; fill-opacity: 0.498;\"/>"), std::string::npos) << frame;
}

// Filters work on the stage's pixels: a shadow 10 pixels off stays 10 pixels off inside a sprite drawn at
// twice its size.
TEST(SvgFrames, SurfaceFiltersOnStagePixels) {
  Movie movie;
  movie.Add(Square(1, Solid(255, 0, 0)));
  Matrix tenfold;
  tenfold.scaleX = tenfold.scaleY = 10 << 16;
  movie.Add(Sprite(10, TagsOf(Place(1, 1, tenfold), std::make_unique<ShowFrameTag>())));  // 50 x 50 pixels
  auto filtered = [](uint16_t character, std::vector<Filter> filters) {
    auto place = std::make_unique<PlaceObject3Tag>();
    place->depth = 1;
    place->characterId = character;
    place->hasCharacter = 0x02;
    place->hasFilterList = 0x01;
    place->filters = std::move(filters);
    return place;
  };
  DropShadowFilter shadow;
  shadow.DropShadowColor = {0, 0, 255, 255};
  shadow.Distance = 10 << 16;  // angle 0: to the right
  shadow.Strength = 256;
  shadow.CompositeSource = 1;
  shadow.Passes = 1;
  movie.Add(Sprite(20, TagsOf(filtered(10, {shadow}), std::make_unique<ShowFrameTag>())));
  Matrix twice = Translate(400, 400);
  twice.scaleX = twice.scaleY = 2 << 16;
  movie.Add(Place(1, 20, twice));
  movie.ShowFrame();
  const std::string frame = movie.Frame(1);
  SvgDrawing drawing;
  std::string error;
  ASSERT_TRUE(drawing.Parse(frame, &error)) << error;
  std::vector<uint32_t> pixels(200 * 200);
  ASSERT_TRUE(drawing.Draw(1, reinterpret_cast<uint8_t*>(pixels.data()), 200, 200, 200 * 4, &error)) << error;
  // The square covers x 20 to 120; its shadow x 30 to 130, under it.
  const std::pair<int, uint32_t> row[] = {{25, 0xFFFF0000}, {115, 0xFFFF0000}, {125, 0xFF0000FF}, {135, 0xFFFFFFFF}};
  for (const auto& [x, argb] : row) EXPECT_EQ(pixels[static_cast<size_t>(70 * 200 + x)], argb) << x << "\n" << frame;
  // Drawn by itself, the sprite's view box holds the shadow: the shape's bounds (stated 200 pixels wide, ten
  // times that here) grown by the shadow's reach (10 + 1 pixels).
  std::string alone;
  ASSERT_TRUE(WriteCharacterSvg(movie.doc, 20, 1, alone));
  EXPECT_NE(alone.find("viewBox=\"-11.00 -11.00 2022.00 2022.00\""), std::string::npos) << alone;

  // What each filter writes, by its decisive primitives; a filter that changes nothing writes none.
  BlurFilter blur;
  blur.BlurX = blur.BlurY = 5 << 16;
  blur.Passes = 1;
  BlurFilter wide = blur;
  wide.BlurX = wide.BlurY = 100 << 16;
  GlowFilter knockout;
  knockout.GlowColor = {0, 0, 255, 255};
  knockout.Strength = 256;
  knockout.Knockout = 1;
  knockout.CompositeSource = 1;
  GlowFilter inner = knockout;
  inner.Knockout = 0;
  inner.InnerGlow = 1;
  BevelFilter bevel;
  bevel.Strength = 256;
  bevel.Distance = 4 << 16;
  bevel.CompositeSource = 1;
  bevel.InnerShadow = 1;
  ColorMatrixFilter identity;
  for (size_t i : {0u, 6u, 12u, 18u}) identity.Matrix[i] = 0x3F800000;  // 1.0f
  ColorMatrixFilter swap = identity;
  std::swap(swap.Matrix[0], swap.Matrix[2]);  // red from blue
  struct Case {
    std::vector<Filter> filters;
    std::vector<const char*> parts;
  };
  const Case cases[] = {
      // Players' box blur: a box 5 pixels wide along rows, then columns; a wide one as its Gaussian.
      {{blur}, {"order=\"5 1\" kernelMatrix=\"1.0000 1.0000 1.0000 1.0000 1.0000\" divisor=\"5.0000\"",
                "order=\"1 5\""}},
      {{wide}, {"stdDeviation=\"28.8661 28.8661\""}},
      {{knockout}, {"operator=\"out\""}},
      {{inner}, {"tableValues=\"1 0\"", "operator=\"in\"", "operator=\"atop\""}},
      {{bevel}, {"operator=\"arithmetic\"", "dx=\"4.0000\"", "dx=\"-4.0000\""}},
      {{identity}, {}},
      {{identity, swap}, {"values=\"0.0000 0.0000 1.0000 "}},
  };
  uint16_t id = 30;
  for (const Case& c : cases) {
    Movie one;
    one.Add(Square(1, Solid(255, 0, 0)));
    one.Add(Sprite(id, TagsOf(filtered(1, c.filters), std::make_unique<ShowFrameTag>())));
    std::string svg;
    ASSERT_TRUE(WriteCharacterSvg(one.doc, id++, 1, svg));
    EXPECT_EQ(Count(svg, "<filter "), c.parts.empty() ? 0u : 1u) << svg;
    for (const char* part : c.parts) EXPECT_NE(svg.find(part), std::string::npos) << part << "\n" << svg;
  }
}

// Bits written out, the first the most significant of its byte, the last byte padded with zeros; spaces
// are ignored.
std::vector<uint8_t> Bits(std::string_view bits) {
  std::vector<uint8_t> bytes;
  int used = 8;
  for (const char bit : bits) {
    if (bit == ' ') continue;
    if (used == 8) {
      bytes.push_back(0);
      used = 0;
    }
    if (bit == '1') bytes.back() |= static_cast<uint8_t>(0x80 >> used);
    ++used;
  }
  return bytes;
}

// A font whose DEFINEFONT2 body cannot be read whole holds what could be read, and texts in it draw the
// glyphs it holds, as the player draws them: each glyph read where its offset says (a damaged one spoils no
// other), the code table where its offset says, as far as the body goes.
TEST(SvgFrames, ADamagedFontDrawsTheGlyphsItHolds) {
  // Each glyph: NumFillBits 1, NumLineBits 0; a style change (move to 0,0 in 1-bit deltas, FillStyle0 1);
  // straight edges of 11-bit deltas (NumBits 9); the end.
  const std::string start = "0001 0000  000011 00001 0 0 1";
  const std::string right = " 11 1001 0 0 01000000000";                                    // horizontal +512
  const std::string up = " 11 1001 0 1 11000000000";                                       // vertical -512
  const std::string left = " 11 1001 0 0 11000000000";                                     // horizontal -512
  const std::string down = " 11 1001 0 1 01000000000";                                     // vertical +512
  const std::vector<uint8_t> square = Bits(start + right + up + left + down + " 000000");  // 104 bits
  const std::vector<uint8_t> triangle =                                                    // 105 bits
      Bits(start + right + " 11 1001 1 11100000000 11000000000" + " 11 1001 1 11100000000 01000000000" +
           " 000000");
  ASSERT_EQ(square.size(), 13u);
  ASSERT_EQ(triangle.size(), 14u);
  // id 3; HasLayout; language 0; the name "Two"; 2 glyphs; offsets from the offset table: the two glyphs
  // at 6 and 19, the code table at 33.
  std::vector<uint8_t> body = Hex("03 00  80  00  03 54 77 6f  02 00  06 00 13 00  21 00");
  const size_t tableStart = 10;
  body.insert(body.end(), square.begin(), square.end());
  body.insert(body.end(), triangle.begin(), triangle.end());
  const size_t codes = body.size();
  // 'A' is the square, 'B' the triangle; ascent 800, descent 200, leading 0, advances 512, two empty
  // bounds rectangles, no kerning pairs.
  const std::vector<uint8_t> rest = Hex("41 42  20 03 c8 00 00 00  00 02 00 02  00 00  00 00");
  body.insert(body.end(), rest.begin(), rest.end());

  // A field of "AB" in the font's outlines at 20 pixels, and a static text of both glyphs.
  auto field = std::make_unique<DefineEditTextTag>();
  field->characterId = 4;
  field->Bounds = {0, 0, 4000, 0, 1000};
  field->HasText = field->HasFont = field->UseOutlines = field->ReadOnly = field->NoSelect = 1;
  field->FontId = 3;
  field->FontHeight = 400;
  field->InitialText = "AB";
  auto text = std::make_unique<DefineTextTag>(kDEFINETEXT2);
  text->characterId = 5;
  text->TextBounds = {0, 0, 4000, 0, 1000};
  text->GlyphBits = 2;
  text->AdvanceBits = 10;
  TextRecord record;
  record.StyleFlagsHasFont = record.StyleFlagsHasYOffset = 1;
  record.FontId = 3;
  record.TextHeight = 400;
  record.YOffset = 800;
  record.GlyphEntries = {{0, 400}, {1, 400}};
  text->TextRecords.push_back(record);
  SwfDocument writer;
  writer.version = 8;
  std::vector<std::vector<uint8_t>> tags(5);
  writer.WriteTag(*field, tags[1]);
  writer.WriteTag(*text, tags[2]);
  writer.WriteTag(*Place(1, 4), tags[3]);
  writer.WriteTag(*Place(2, 5, Translate(0, 2000)), tags[4]);

  struct Case {
    const char* what;
    std::vector<uint8_t> body;
    bool malformed;
    size_t triangles;  // uses of the triangle: the static text's, and the field's when its code was read
  };
  std::vector<uint8_t> cut(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(codes + 1));
  std::vector<uint8_t> padded = body;
  // Two stray bytes after the first glyph, the second glyph's and the code table's offsets past them: a
  // reader that takes the glyphs one after another reads the stray bytes as the second.
  padded.insert(padded.begin() + static_cast<std::ptrdiff_t>(tableStart + 19), {0xFF, 0xFF});
  padded[tableStart + 2] = 19 + 2;
  padded[tableStart + 4] = 33 + 2;
  const Case cases[] = {
      {"whole", body, false, 2},
      {"the body ends in its code table", cut, true, 1},
      {"stray bytes between two glyphs", padded, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tags[0] = test::TagBytes(kDEFINEFONT2, c.body);
    SwfDocument doc;
    ASSERT_NE(doc.LoadFromMemory(test::MovieOf(tags, 8), nullptr, nullptr), 0u);
    ASSERT_NE(doc.dictionary[3], nullptr);
    EXPECT_EQ(doc.dictionary[3]->malformed, c.malformed);
    std::string svg;
    ASSERT_TRUE(WriteFrameSvg(doc, 0, 1, svg));
    EXPECT_EQ(Count(svg, "<use xlink:href=\"#glyph_3_0\""), 2u) << svg;
    EXPECT_EQ(Count(svg, "<use xlink:href=\"#glyph_3_1\""), c.triangles) << svg;
    EXPECT_NE(svg.find("<path id=\"glyph_3_0\" d=\"M 25.60,0.00 l -25.60,0.00 l 0.00,-25.60 l 25.60,0.00 l "
                       "0.00,25.60\""),
              std::string::npos)
        << svg;
    EXPECT_NE(
        svg.find("<path id=\"glyph_3_1\" d=\"M 25.60,0.00 l -25.60,0.00 l 12.80,-25.60 l 12.80,25.60\""),
        std::string::npos)
        << svg;
    // A save writes the body back as it was read.
    std::vector<uint8_t> saved;
    doc.WriteTag(*doc.dictionary[3], saved);
    EXPECT_EQ(saved, test::TagBytes(kDEFINEFONT2, c.body));
  }
}

// A text field's box lies on the player's pixels: a field of device text at the nearest pixel, its width
// and height whole pixels (halves to even), its bottom right corner left out; one of embedded outlines a
// tenth of a pixel up and left onto its pixel, a third of a pixel less wide and high. The field here stands
// at y 61.5 pixels and is 211.95 x 17.35 pixels.
TEST(SvgFrames, TextFieldBoxesOnThePlayersPixels) {
  struct Case {
    const char* what;
    bool outlines;
    const char* background;
    const char* border;
  };
  const Case cases[] = {
      {"device text", false, "<rect x=\"0.00\" y=\"0.50\" width=\"212.00\" height=\"17.00\"",
       "stroke-linecap: butt;\" vector-effect=\"non-scaling-stroke\" d=\"M 212.50,17.50 V 1.00 H 0.50 V "
       "18.00 H 212.00\""},
      {"embedded outlines", true, "<rect x=\"0.00\" y=\"-0.50\" width=\"212.00\" height=\"17.00\"",
       "stroke-linecap: square;\" vector-effect=\"non-scaling-stroke\" d=\"M 0.50,0.00 H 212.50 V 17.00 H "
       "0.50 Z\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Movie movie;
    auto field = std::make_unique<DefineEditTextTag>();
    field->characterId = 1;
    field->Bounds = {0, 0, 4239, 0, 347};
    field->Border = field->ReadOnly = 1;
    field->UseOutlines = c.outlines ? 1 : 0;
    movie.Add(std::move(field));
    movie.Add(Place(1, 1, Translate(0, 1230)));
    movie.ShowFrame();
    const std::string svg = movie.Frame(1);
    EXPECT_NE(svg.find(c.background), std::string::npos) << svg;
    EXPECT_NE(svg.find(c.border), std::string::npos) << svg;
  }
}

// The x and y coordinates (output units) of the vertices of the first path painted with `paint`: its "M"
// points and the ends of its relative "l" segments.
std::pair<std::set<double>, std::set<double>> PathVertices(const std::string& svg, const std::string& paint) {
  std::set<double> xs;
  std::set<double> ys;
  const size_t at = svg.find(paint);
  if (at == std::string::npos) return {xs, ys};
  const size_t start = svg.find("d=\"", at) + 3;
  const std::string data = svg.substr(start, svg.find('"', start) - start);
  std::istringstream in(data);
  std::string op;
  double x = 0;
  double y = 0;
  while (in >> op) {
    std::string point;
    in >> point;
    const size_t comma = point.find(',');
    const double px = std::stod(point.substr(0, comma));
    const double py = std::stod(point.substr(comma + 1));
    x = op == "M" ? px : x + px;
    y = op == "M" ? py : y + py;
    xs.insert(std::round(x * 100) / 100);
    ys.insert(std::round(y * 100) / 100);
  }
  return {xs, ys};
}

// A square 300 twips a side with vertices on the lines of a grid from 100 to 200 both ways, filled red and
// stroked 20 twips wide.
std::unique_ptr<DefineShapeTag> GridSquare(uint16_t id, const FillStyle& fill = Solid(255, 0, 0)) {
  return MakeShape(id, {fill}, {Stroke(20, 0, 0, 0)},
                   RecordsOf(Change(true, 0, 0, -1, 1, 1), Line(100, 0), Line(100, 0), Line(100, 0),
                             Line(0, 100), Line(0, 100), Line(0, 100), Line(-100, 0), Line(-100, 0),
                             Line(-100, 0), Line(0, -100), Line(0, -100), Line(0, -100)),
                   Rect{0, 0, 300, 0, 300});
}

std::unique_ptr<DefineScalingGridTag> Grid(uint16_t id) {
  auto grid = std::make_unique<DefineScalingGridTag>();
  grid->CharacterId = id;
  grid->Splitter = Rect{0, 100, 200, 100, 200};
  return grid;
}

Matrix Scaled(double sx, double sy, int32_t tx = 0, int32_t ty = 0) {
  Matrix m = Translate(tx, ty);
  m.scaleX = static_cast<int32_t>(sx * 65536);
  m.scaleY = static_cast<int32_t>(sy * 65536);
  return m;
}

TEST(SvgFrames, ScalingGridsStretchShapesAsPlayersDo) {
  Matrix turned = Translate(2000, 0);  // a quarter turn, three times as long one way
  turned.scaleX = turned.scaleY = 0;
  turned.rotateSkew0 = 3 * 65536;
  turned.rotateSkew1 = -65536;
  struct Case {
    const char* name;
    Matrix matrix;
    std::set<double> xs;  // the fill's vertices, in the space the placement's remaining transform leaves
    std::set<double> ys;
    const char* transform;
  };
  const Case cases[] = {
      // The corners keep their 5 pixels, the middle takes the rest of the 45.
      {"3x wide",
       Scaled(3, 1, 1000),
       {0, 5, 40, 45},
       {0, 5, 10, 15},
       " transform=\"matrix(1.000000,0.000000,0.000000,1.000000,50.00,0.00)\""},
      {"both ways", Scaled(2, 3), {0, 5, 25, 30}, {0, 5, 40, 45}, nullptr},
      // Mirrored: the grid stretches it as unmirrored, the transform keeps the mirror.
      {"mirrored",
       Scaled(-3, 1, 1000),
       {0, 5, 40, 45},
       {0, 5, 10, 15},
       " transform=\"matrix(-1.000000,0.000000,0.000000,1.000000,50.00,0.00)\""},
      // Half as wide: 7.5 pixels cannot hold both 5-pixel corners; they shrink alike and the middle
      // vanishes.
      {"shrunk", Scaled(0.5, 1), {0, 3.75, 7.5}, {0, 5, 10, 15}, nullptr},
      // Turned: players ignore the grid and scale as usual.
      {"turned",
       turned,
       {0, 5, 10, 15},
       {0, 5, 10, 15},
       " transform=\"matrix(0.000000,3.000000,-1.000000,0.000000,100.00,0.00)\""},
  };
  for (const Case& c : cases) {
    for (const bool inSprite : {false, true}) {
      Movie movie;
      movie.Add(GridSquare(1));
      if (inSprite) {
        movie.Add(Sprite(2, TagsOf(Place(1, 1), std::make_unique<ShowFrameTag>())));
      }
      const uint16_t gridded = inSprite ? 2 : 1;
      movie.Add(Grid(gridded));
      movie.Add(Place(1, gridded, c.matrix));
      movie.ShowFrame();
      const std::string svg = movie.Frame(1);
      const auto [xs, ys] = PathVertices(svg, "fill: #FF0000");
      EXPECT_EQ(xs, c.xs) << c.name << (inSprite ? " in a sprite\n" : "\n") << svg;
      EXPECT_EQ(ys, c.ys) << c.name << (inSprite ? " in a sprite\n" : "\n") << svg;
      if (c.transform != nullptr) {
        EXPECT_NE(svg.find(c.transform), std::string::npos) << c.name << "\n" << svg;
      }
      // The stroke keeps its width: no transform left scales it.
      EXPECT_NE(svg.find("stroke-width: 1.00;"), std::string::npos) << c.name << "\n" << svg;
    }
  }
}

TEST(SvgFrames, AGriddedSpriteStretchesOnlyTheShapesItHolds) {
  // Sprite 2 holds the square, a green morph shape of the same outline 400 twips below it and, moved 400
  // twips right, sprite 3 holding the square too: the sprite's bounds (0 to 700 twips wide) are cut by the
  // grid, and the square and the morph it holds directly are stretched by them; the square inside sprite 3
  // scales as usual, with its sprite.
  Movie movie;
  movie.Add(GridSquare(1));
  movie.Add(Sprite(3, TagsOf(Place(1, 1), std::make_unique<ShowFrameTag>())));
  auto morph = std::make_unique<DefineMorphShapeTag>();
  morph->characterId = 4;
  MorphFillStyle green;
  green.StartColor = green.EndColor = {0, 255, 0, 255};
  morph->MorphFillStyles.push_back(green);
  morph->StartBounds = morph->EndBounds = Rect{0, 0, 300, 0, 300};
  for (ShapeRecordList* edges : {&morph->StartEdges.Records, &morph->EndEdges.Records}) {
    *edges = ShapeRecordList(RecordsOf(Change(true, 0, 0, -1, 1), Line(100, 0), Line(100, 0), Line(100, 0),
                                       Line(0, 300), Line(-300, 0), Line(0, -300)));
  }
  movie.Add(std::move(morph));
  movie.Add(Sprite(2, TagsOf(Place(1, 1), Place(2, 3, Translate(400, 0)), Place(3, 4, Translate(0, 400)),
                             std::make_unique<ShowFrameTag>())));
  auto grid = Grid(2);
  grid->Splitter = Rect{0, 100, 600, 100, 200};
  movie.Add(std::move(grid));
  movie.Add(Place(1, 2, Scaled(2, 1)));
  movie.ShowFrame();
  const std::string svg = movie.Frame(1);
  // 700 twips become 1400: the middle, 500 wide, takes 1200. The square's vertices at 0, 100, 200 and 300
  // land at 0, 100, 340 and 580 twips.
  const auto [xs, ys] = PathVertices(svg, "fill: #FF0000");
  EXPECT_EQ(xs, (std::set<double>{0, 5, 17, 29})) << svg;
  EXPECT_EQ(ys, (std::set<double>{0, 5, 10, 15})) << svg;
  const auto [morphXs, morphYs] = PathVertices(svg, "fill: #00FF00");
  EXPECT_EQ(morphXs, (std::set<double>{0, 5, 17, 29})) << svg;
  EXPECT_EQ(morphYs, (std::set<double>{20, 35})) << svg;
  // Sprite 3 takes the scale of the placement in its transform and draws the square as it is.
  EXPECT_NE(svg.find(" transform=\"matrix(2.000000,0.000000,0.000000,1.000000,40.00,0.00)\""),
            std::string::npos)
      << svg;
  EXPECT_NE(svg.find("<g id=\"shape_1\" style=\"stroke-linecap: round; stroke-linejoin: round;\">\n"
                     "<path style=\"fill: #FF0000; fill-opacity: 1.000; fill-rule: evenodd; stroke: none;\" "
                     "d=\"M 0.00,0.00 l 5.00,0.00 l 5.00,0.00 l 5.00,0.00 l 0.00,5.00"),
            std::string::npos)
      << svg;
  // Fills stretch to fit their shapes: a gradient centred on the square, placed 3 times as wide with the
  // grid, is stretched as the square's bounds are (0 to 300 twips to 0 to 900), its centre at 450 twips.
  {
    Movie stretched;
    FillStyle gradient;
    gradient.FillStyleType = 0x10;
    gradient.GradientMatrix = Scaled(0.01, 0.01, 150, 150);  // 655 / 65536 a twip
    gradient.gradient.records = {{0, {255, 0, 0, 255}}, {255, {0, 0, 255, 255}}};
    stretched.Add(GridSquare(1, gradient));
    stretched.Add(Grid(1));
    stretched.Add(Place(1, 1, Scaled(3, 1)));
    stretched.ShowFrame();
    const std::string text = stretched.Frame(1);
    EXPECT_NE(text.find("gradientTransform=\"matrix(0.029984,0.000000,0.000000,0.009995,22.50,7.50)\""),
              std::string::npos)
        << text;
  }
  // Without a scale, the grid changes nothing.
  Movie plain;
  Movie gridded;
  for (Movie* m : {&plain, &gridded}) {
    m->Add(GridSquare(1));
    m->Add(Sprite(2, TagsOf(Place(1, 1), std::make_unique<ShowFrameTag>())));
    if (m == &gridded) m->Add(Grid(2));
    m->Add(Place(1, 2, Translate(500, 500)));
    m->ShowFrame();
  }
  EXPECT_EQ(plain.Frame(1), gridded.Frame(1));
}

TEST(SvgFrames, ColourTransformsButtonsTextsAndMorphs) {
  Movie movie;
  movie.Add(Square(1, Solid(200, 100, 50)));
  // A sprite that halves the alpha of what it holds, placed with a transform that zeroes the red.
  auto inner = Place(1, 1);
  inner->hasColorTransform = 0x08;
  inner->cxform.hasMultTerms = 1;
  inner->cxform.redMult = inner->cxform.greenMult = inner->cxform.blueMult = 256;
  inner->cxform.alphaMult = 128;
  movie.Add(Sprite(2, TagsOf(std::move(inner), std::make_unique<ShowFrameTag>())));
  auto outer = Place(1, 2);
  outer->hasColorTransform = 0x08;
  outer->cxform.hasMultTerms = 1;
  outer->cxform.hasAddTerms = 1;
  outer->cxform.redMult = 0;
  outer->cxform.greenMult = outer->cxform.blueMult = outer->cxform.alphaMult = 256;
  outer->cxform.blueAdd = 10;
  movie.Add(std::move(outer));
  // A button: its up state holds shape 1 and its down state shape 3, which is not drawn.
  movie.Add(Square(3, Solid(1, 2, 3)));
  auto button = std::make_unique<DefineButton2Tag>();
  button->characterId = 4;
  ButtonRecord up;
  up.stateUp = 1;
  up.characterId = 1;
  up.depth = 1;
  up.cxform.redMult = up.cxform.greenMult = up.cxform.blueMult = up.cxform.alphaMult = 256;
  ButtonRecord down = up;
  down.stateUp = 0;
  down.stateDown = 1;
  down.characterId = 3;
  button->buttonRecords = {up, down};
  movie.Add(std::move(button));
  movie.Add(Place(2, 4, Translate(400, 0)));
  // A font of one glyph (a triangle) and a text of it twice, in a DEFINETEXT2 colour.
  movie.Add(TriangleFont(5));
  auto text = std::make_unique<DefineTextTag>(kDEFINETEXT2);
  text->characterId = 6;
  TextRecord record;
  record.StyleFlagsHasFont = record.StyleFlagsHasColor = record.StyleFlagsHasXOffset = record.StyleFlagsHasYOffset = 1;
  record.FontId = 5;
  record.TextHeight = 512;  // half the em square
  record.TextColor = {0, 128, 0, 255};
  record.XOffset = 20;
  record.YOffset = 400;
  record.GlyphEntries = {{0, 600}, {0, 600}};
  text->TextRecords.push_back(record);
  movie.Add(std::move(text));
  movie.Add(Place(3, 6));
  // A morph shape from a red square to a blue rectangle three times as wide, placed at ratio one half.
  auto morph = std::make_unique<DefineMorphShapeTag>();
  morph->characterId = 7;
  MorphFillStyle morphFill;
  morphFill.StartColor = {100, 0, 0, 255};
  morphFill.EndColor = {0, 0, 200, 255};
  morph->MorphFillStyles.push_back(morphFill);
  morph->StartEdges.Records = ShapeRecordList(RecordsOf(Change(true, 0, 0, -1, 1), Line(100, 0), Line(0, 100),
                                                        Line(-100, 0), Line(0, -100)));
  morph->EndEdges.Records =
      ShapeRecordList(RecordsOf(Change(true, 0, 0), Line(300, 0), Line(0, 100), Line(-300, 0), Line(0, -100)));
  movie.Add(std::move(morph));
  auto placeMorph = Place(4, 7);
  placeMorph->hasRatio = 0x10;
  placeMorph->ratio = 32768;
  movie.Add(std::move(placeMorph));
  movie.ShowFrame();

  const std::string svg = movie.Frame(1);
  // The transforms compose: red zeroed, alpha halved, blue raised by 10.
  EXPECT_NE(svg.find("fill: #00643C; fill-opacity: 0.498"), std::string::npos) << svg;
  // The button's up state alone.
  EXPECT_NE(svg.find("fill: #C86432; fill-opacity: 1.000"), std::string::npos) << svg;
  EXPECT_EQ(svg.find("#010203"), std::string::npos) << svg;
  // The text: the glyph's outline once, used twice at the glyph scale and advance.
  EXPECT_EQ(Count(svg, "<path id=\"glyph_5_0\""), 1u) << svg;
  EXPECT_NE(svg.find("<g style=\"fill: #008000; fill-opacity: 1.000; fill-rule: evenodd; stroke: none;\">"),
            std::string::npos)
      << svg;
  EXPECT_NE(svg.find("<use xlink:href=\"#glyph_5_0\" transform=\"matrix(0.500000,0,0,0.500000,1.00,20.00)\"/>"),
            std::string::npos)
      << svg;
  EXPECT_NE(svg.find("<use xlink:href=\"#glyph_5_0\" transform=\"matrix(0.500000,0,0,0.500000,31.00,20.00)\"/>"),
            std::string::npos)
      << svg;
  // The morph halfway: colours and edges between their two states.
  EXPECT_NE(svg.find("fill: #320064; fill-opacity: 1.000; fill-rule: evenodd; stroke: none;\" d=\"M 0.00,0.00 l 10.00,0.00"),
            std::string::npos)
      << svg;
  IdsOf(svg);
}

TEST(SvgFiles, SpriteFramesAndMovieFramesHaveTheirOwnNames) {
  test::TempDir dir;
  Movie movie;
  movie.doc.path = dir / "intro.swf";
  movie.Add(Square(1, Solid(255, 0, 0)));
  movie.Add(Sprite(12, TagsOf(Place(1, 1), std::make_unique<ShowFrameTag>(), std::make_unique<ShowFrameTag>(),
                              std::make_unique<ShowFrameTag>())));
  movie.Add(Place(1, 1));
  for (int i = 0; i < 3; ++i) movie.ShowFrame();
  ExportReport report;
  EXPECT_TRUE(ExportFrameSvg(movie.doc, 0, 3, &report));
  EXPECT_TRUE(ExportFrameSvg(movie.doc, 12, 3, &report));
  EXPECT_TRUE(ExportShapeSvg(movie.doc, 1, &report));
  ASSERT_EQ(report.written.size(), 3u);
  EXPECT_EQ(report.written[0], dir / "intro" / "frame" / "intro_frame_00003.svg");
  EXPECT_EQ(report.written[1], dir / "intro" / "frame" / "intro_sprite_00012_frame_00003.svg");
  EXPECT_EQ(report.written[2], dir / "intro" / "shape" / "intro_shape_00001.svg");
  // Text files end their lines with CR LF.
  const std::string text = test::ReadText(report.written[2]);
  EXPECT_NE(text.find("?>\r\n<!DOCTYPE"), std::string::npos);
  EXPECT_EQ(Count(text, "\n"), Count(text, "\r\n"));
  EXPECT_FALSE(ExportFrameSvg(movie.doc, 1, 3, &report));
}

// --- ceilings ---

// How deep the elements of a document nest, and how many there are.
struct Shape_ {
  size_t depth = 0;
  size_t elements = 0;
};
void Measure(const xmlNode* node, size_t depth, Shape_& out) {
  for (; node != nullptr; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) continue;
    ++out.elements;
    out.depth = std::max(out.depth, depth + 1);
    Measure(node->children, depth + 1, out);
  }
}
Shape_ MeasureSvg(const std::string& text) {
  Shape_ shape;
  xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "drawing.svg", nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_HUGE);
  EXPECT_NE(doc, nullptr) << "not well formed";
  if (doc != nullptr) Measure(xmlDocGetRootElement(doc), 0, shape);
  xmlFreeDoc(doc);
  return shape;
}

bool Mentions(const DrawingReport& report, const std::string& part) {
  return std::any_of(report.leftOut.begin(), report.leftOut.end(),
                     [&](const std::string& note) { return note.find(part) != std::string::npos; });
}

// Clip layers each open a mask around the depths they clip, and a renderer draws nested masks by recursion
// (librsvg runs out of stack between 1,000 and 2,000): a run of layers nests no deeper than the ceiling,
// and layers over nothing painted are not written at all.
TEST(SvgCeilings, ClipLayersNestNoDeeperThanTheCeiling) {
  for (const bool painted : {true, false}) {
    SCOPED_TRACE(painted ? "a shape above the layers" : "nothing above the layers");
    Movie movie;
    movie.Add(Square(1, Solid(255, 0, 0)));
    for (uint16_t depth = 1; depth <= 2000; ++depth) movie.Add(Place(depth, 1, {}, 60000));
    if (painted) movie.Add(Place(2001, 1));
    movie.ShowFrame();
    std::string svg;
    DrawingReport report;
    ASSERT_TRUE(WriteFrameSvg(movie.doc, 0, 1, svg, 1.0, &report));
    const Shape_ shape = MeasureSvg(svg);
    EXPECT_LE(shape.depth, CurrentOutputLimits().svgDepth);
    EXPECT_EQ(Mentions(report, "nest deeper"), painted);
    EXPECT_EQ(svg.find("<mask") != std::string::npos, painted);
    // What is written draws.
    SvgDrawing drawing;
    std::string error;
    ASSERT_TRUE(drawing.Parse(svg, &error)) << error;
    std::vector<uint32_t> pixels(200 * 200);
    EXPECT_TRUE(drawing.Draw(1, reinterpret_cast<uint8_t*>(pixels.data()), 200, 200, 200 * 4, &error)) << error;
  }
}

// A few bytes of filters can ask for hours of a renderer's time: they are cut to the drawing's ceiling of
// work (the longest run of each list that fits, the later objects' left out), and the document says so.
TEST(SvgCeilings, FiltersAreCutToTheCeilingOfWork) {
  OutputLimits limits;
  limits.drawingWork = 2e9;
  const ScopedOutputLimits lowered(limits);
  Movie movie;
  movie.Add(Square(1, Solid(255, 0, 0)));
  BlurFilter blur;
  blur.BlurX = blur.BlurY = 255 << 16;
  blur.Passes = 31;
  for (uint16_t depth = 1; depth <= 20; ++depth) {
    auto place = std::make_unique<PlaceObject3Tag>();
    place->depth = depth;
    place->characterId = 1;
    place->hasCharacter = 0x02;
    place->hasFilterList = 0x01;
    place->filters.assign(255, blur);
    movie.Add(std::move(place));
  }
  movie.ShowFrame();
  std::string svg;
  DrawingReport report;
  ASSERT_TRUE(WriteFrameSvg(movie.doc, 0, 1, svg, 1.0, &report));
  EXPECT_LE(report.work, limits.drawingWork);
  EXPECT_TRUE(Mentions(report, "surface filters")) << ::testing::PrintToString(report.leftOut);
  const size_t blurs = Count(svg, "<feGaussianBlur");
  EXPECT_GT(blurs, 0u);
  EXPECT_LT(blurs, 20u * 255u);
  // Every placement is still drawn, with or without its filters.
  EXPECT_EQ(Count(svg, "#FF0000"), 1u) << "the shape's group, defined once";
  EXPECT_EQ(Count(svg, "<use"), 19u);
}

// Texts and sprites that fan out stop at the document's ceilings of text and elements, and what is written
// stays a whole document.
TEST(SvgCeilings, TextsAndFanOutsStopAtTheDocumentCeilings) {
  OutputLimits limits;
  limits.svgBytes = 200'000;
  limits.svgElements = 2'000;
  const ScopedOutputLimits lowered(limits);
  struct Case {
    const char* what;
    std::function<void(Movie&)> build;
  };
  const Case cases[] = {
      {"a static text of 100,000 glyphs",
       [](Movie& movie) {
         movie.Add(TriangleFont(5));
         auto text = std::make_unique<DefineTextTag>(kDEFINETEXT2);
         text->characterId = 6;
         TextRecord record;
         record.StyleFlagsHasFont = 1;
         record.FontId = 5;
         record.TextHeight = 240;
         record.GlyphEntries.assign(100'000, GlyphEntry{0, 100});
         text->TextRecords.push_back(record);
         movie.Add(std::move(text));
         movie.Add(Place(1, 6));
       }},
      {"sprites placing ten copies of the next, six levels deep",
       [](Movie& movie) {
         movie.Add(Square(1, Solid(0, 0, 255)));
         for (uint16_t id = 2; id <= 7; ++id) {
           std::vector<std::unique_ptr<Tag>> tags;
           for (uint16_t depth = 1; depth <= 10; ++depth) tags.push_back(Place(depth, static_cast<uint16_t>(id - 1)));
           tags.push_back(std::make_unique<ShowFrameTag>());
           movie.Add(Sprite(id, std::move(tags)));
         }
         movie.Add(Place(1, 7));
       }},
      {"a long edit text placed 1,000 times",
       [](Movie& movie) {
         auto field = std::make_unique<DefineEditTextTag>();
         field->characterId = 8;
         field->Bounds = {0, 0, 4000, 0, 4000};
         field->HasText = field->ReadOnly = field->Multiline = field->WordWrap = 1;
         for (int i = 0; i < 2000; ++i) field->InitialText += "word ";
         movie.Add(std::move(field));
         for (uint16_t depth = 1; depth <= 1000; ++depth) movie.Add(Place(depth, 8));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Movie movie;
    c.build(movie);
    movie.ShowFrame();
    std::string svg;
    DrawingReport report;
    ASSERT_TRUE(WriteFrameSvg(movie.doc, 0, 1, svg, 1.0, &report));
    // Past a ceiling, at most one glyph's or object's elements more are written, and the closing tags.
    EXPECT_LE(svg.size(), limits.svgBytes + 20'000);
    EXPECT_LE(MeasureSvg(svg).elements, limits.svgElements + 200);
    EXPECT_TRUE(Mentions(report, "elements of SVG")) << ::testing::PrintToString(report.leftOut);
  }
}

// The bounds of a sprite that holds ten copies of the next, nine levels deep (a billion shapes), are found
// from each sprite's own bounds once the walk has taken its budget of visits: drawn by itself, it has the
// view box of the one shape it shows (its stated bounds: 200 x 200 pixels).
TEST(SvgCeilings, TheBoundsOfAFanOutAreFoundOncePerSprite) {
  Movie movie;
  movie.Add(Square(1, Solid(0, 0, 255)));
  for (uint16_t id = 2; id <= 10; ++id) {
    std::vector<std::unique_ptr<Tag>> tags;
    for (uint16_t depth = 1; depth <= 10; ++depth) tags.push_back(Place(depth, static_cast<uint16_t>(id - 1)));
    tags.push_back(std::make_unique<ShowFrameTag>());
    movie.Add(Sprite(id, std::move(tags)));
  }
  const std::optional<Rect> bounds = CharacterBounds(movie.doc, 10);
  ASSERT_TRUE(bounds.has_value());
  EXPECT_EQ(*bounds, (Rect{0, 0, 4000, 0, 4000}));
  std::string svg;
  ASSERT_TRUE(WriteCharacterSvg(movie.doc, 10, 1, svg));
  EXPECT_NE(svg.find("viewBox=\"0.00 0.00 200.00 200.00\""), std::string::npos) << svg.substr(0, 600);
}

// Exports keep to a ceiling of bytes: files past it are not written, and one note says how many.
TEST(SvgCeilings, AnExportKeepsToItsCeiling) {
  test::TempDir dir;
  Movie movie;
  movie.doc.path = dir / "many.swf";
  movie.Add(Square(1, Solid(255, 0, 0)));
  for (uint16_t depth = 1; depth <= 50; ++depth) movie.Add(Place(depth, 1, Translate(depth * 10, 0)));
  for (int i = 0; i < 40; ++i) movie.ShowFrame();
  std::string one;
  ASSERT_TRUE(WriteFrameSvg(movie.doc, 0, 1, one));
  OutputLimits limits;
  limits.exportBytes = one.size() * 10;  // room for nine frames and a bit
  const ScopedOutputLimits lowered(limits);
  ExportReport report;
  ExportOptions options;
  options.frames = 1;
  ExportAllOfKind(movie.doc, kFrameKind, &report, options);
  EXPECT_EQ(report.written.size(), 9u);
  EXPECT_EQ(report.filesLeftOut, 31u);
  EXPECT_LE(report.bytesWritten, limits.exportBytes);
  EXPECT_TRUE(report.failures.empty());
  ASSERT_EQ(std::count_if(report.skipped.begin(), report.skipped.end(),
                          [](const std::string& note) { return note.find("not written") != std::string::npos; }),
            1);
}

// A drawing with nothing in it is a picture all the same: a frame of an empty stage and a character that
// shows nothing are one transparent pixel, which draws.
TEST(SvgCeilings, EmptyDrawingsAreOneTransparentPixel) {
  Movie movie;
  movie.doc.frameRect = {};
  movie.Add(Sprite(2, TagsOf(std::make_unique<ShowFrameTag>())));
  movie.Add(Place(1, 2));
  movie.ShowFrame();
  for (const bool frame : {true, false}) {
    std::string svg;
    DrawingReport report;
    ASSERT_TRUE(frame ? WriteFrameSvg(movie.doc, 0, 1, svg, 1.0, &report)
                      : WriteCharacterSvg(movie.doc, 2, 1, svg, 1.0, &report));
    EXPECT_TRUE(report.empty);
    EXPECT_NE(svg.find("width=\"1.00\" height=\"1.00\" viewBox=\"0.00 0.00 1.00 1.00\""), std::string::npos) << svg;
    EXPECT_EQ(svg.find("<rect"), std::string::npos) << "no background on a stage of no size\n" << svg;
    test::TempDir dir;
    std::string error;
    EXPECT_TRUE(RenderSvgToPng(svg, dir / "empty.png", &error)) << error;
  }
}

// A picture is never larger than the ceiling of pixels: a larger one is drawn at the largest scale that
// fits, and says so.
TEST(SvgCeilings, PicturesKeepToTheCeilingOfPixels) {
  OutputLimits limits;
  limits.picturePixels = 10'000;
  const ScopedOutputLimits lowered(limits);
  struct Case {
    double width, height, scale, fitted;
  };
  const Case cases[] = {
      {100, 100, 1, 1},        // just fits
      {200, 200, 1, 0.5},      // four times too many
      {100, 100, 8, 1},        // asked larger than fits
      {100000, 1, 1, 0.1},     // a row, whose height rounds up to a whole pixel
  };
  for (const Case& c : cases) {
    const double fitted = FittedPictureScale(c.width, c.height, c.scale);
    EXPECT_NEAR(fitted, c.fitted, c.fitted * 0.002) << c.width << " x " << c.height << " at " << c.scale;
    EXPECT_LE(std::ceil(c.width * fitted) * std::ceil(c.height * fitted), 10'000.0);
  }
  Movie movie;
  movie.Add(Square(1, Solid(255, 0, 0)));
  movie.Add(Place(1, 1));
  movie.ShowFrame();
  test::TempDir dir;
  std::string error;
  std::string note;
  ASSERT_TRUE(RenderSvgToPng(movie.Frame(1), dir / "big.png", &error, &note)) << error;
  EXPECT_NE(note.find("100 x 100 pixels"), std::string::npos) << note;
  uint32_t width = 0;
  uint32_t height = 0;
  PngPixels(test::ReadFile(dir / "big.png"), width, height);
  EXPECT_EQ(width, 100u);
  EXPECT_EQ(height, 100u);
}

// --- the corpus ---

// True when text is a well-formed XML document whose root is the svg element of the SVG namespace.
bool IsSvgDocument(const std::string& text, std::string& why) {
  xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "frame.svg", nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_HUGE);
  if (doc == nullptr) {
    const xmlError* error = xmlGetLastError();
    why = error != nullptr && error->message != nullptr ? error->message : "not well formed";
    return false;
  }
  const xmlNode* root = xmlDocGetRootElement(doc);
  const bool svg = root != nullptr && xmlStrcmp(root->name, BAD_CAST "svg") == 0 && root->ns != nullptr &&
                   xmlStrcmp(root->ns->href, BAD_CAST "http://www.w3.org/2000/svg") == 0;
  if (!svg) why = "the root is not the SVG namespace's svg element";
  xmlFreeDoc(doc);
  return svg;
}

// Every drawing of the corpus is whole with ceilings a quarter of the real ones: no real movie comes near them.
TEST(SvgCorpus, EveryFrameOneAndEveryShapeIsAnSvgDocument) {
  const auto movies = test::CorpusMovies();
  if (movies.empty()) GTEST_SKIP() << "the shared corpus (../shared/corpus) is not there";
  OutputLimits quarter;
  quarter.svgBytes /= 4;
  quarter.svgElements /= 4;
  quarter.svgDepth /= 4;
  quarter.drawingWork /= 4;
  const ScopedOutputLimits lowered(quarter);
  size_t documents = 0;
  for (const auto& path : movies) {
    SCOPED_TRACE(path.filename().string());
    const std::vector<uint8_t> bytes = test::ReadFile(path);
    SwfDocument doc;
    if (doc.LoadFromMemory(bytes, nullptr, nullptr) == 0) continue;
    std::string svg;
    std::string why;
    DrawingReport report;
    ASSERT_TRUE(WriteFrameSvg(doc, 0, 1, svg, 1.0, &report));
    EXPECT_TRUE(IsSvgDocument(svg, why)) << "frame 1: " << why;
    EXPECT_EQ(report.leftOut, std::vector<std::string>{}) << "frame 1";
    ++documents;
    for (const TagPtr& tag : doc.tags) {
      if (dynamic_cast<const DefineShapeTag*>(tag.get()) == nullptr) continue;
      ASSERT_TRUE(WriteCharacterSvg(doc, CharacterIdOf(*tag), 1, svg, 1.0, &report));
      EXPECT_TRUE(IsSvgDocument(svg, why)) << "shape " << CharacterIdOf(*tag) << ": " << why;
      EXPECT_EQ(report.leftOut, std::vector<std::string>{}) << "shape " << CharacterIdOf(*tag);
      ++documents;
    }
  }
  EXPECT_GT(documents, movies.size());
}

}  // namespace
}  // namespace korvan
