// Text fields laid out and drawn as the player does: line positions, wrapping, alignment, margins and
// indents with a made-up font of known metrics; HTML formats; device text in a system font.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "svg/DeviceFonts.h"
#include "svg/FrameSvg.h"
#include "svg/SvgText.h"
#include "svg/SvgWriter.h"
#include "svg/TextLayout.h"
#include "swf/DisplayListTags.h"
#include "swf/SwfDocument.h"
#include "swf/vector/TextTags.h"

namespace korvan {
namespace {

// Every character 500 units wide in an em of 1000, ascent 800 and descent 200: at 20 px (400 twips) each
// character is 200 twips wide and a line 320 + 80 twips high.
class BlockFont final : public LayoutFont {
 public:
  explicit BlockFont(bool device) : device_(device) {}
  double UnitsPerEm() const override { return 1000; }
  int32_t Ascent() const override { return 800; }
  int32_t Descent() const override { return 200; }
  bool Advance(char32_t c, int32_t& units) const override {
    units = 500;
    return c != U'#';  // the font has no '#'
  }
  bool IsDevice() const override { return device_; }

 private:
  bool device_;
};

class OneFont final : public FontChooser {
 public:
  explicit OneFont(const LayoutFont& font) : font_(font) {}
  const LayoutFont* Choose(const TextFormat&) override { return &font_; }

 private:
  const LayoutFont& font_;
};

struct Placed {
  std::u32string text;
  int32_t x;
  int32_t top;  // of the line
};

std::vector<Placed> Flatten(const TextLayout& layout) {
  std::vector<Placed> out;
  for (const LayoutLine& line : layout.lines) {
    std::u32string text;
    int32_t x = line.boxes.empty() ? 0 : line.boxes.front().x;
    for (const LayoutBox& box : line.boxes) text += box.text;
    out.push_back({text, x, line.top});
  }
  return out;
}

TEST(TextLayout, LinesWrapsAlignsAndIndents) {
  struct Case {
    const char* what;
    std::u32string text;
    int32_t width;  // twips
    bool wrap;
    uint8_t align;
    double leftMargin, indent, leading;
    std::vector<Placed> expected;
  };
  const Case cases[] = {
      {"one line", U"ab cd", 2000, false, 0, 0, 0, 0, {{U"ab cd", 0, 0}}},
      // "ab" (400) fits 900; " cd" (600) does not fit the 500 left: the line ends after the space.
      {"wrapped at spaces", U"ab cd ef", 900, true, 0, 0, 0, 0, {{U"ab ", 0, 0}, {U"cd ", 0, 400}, {U"ef", 0, 800}}},
      {"paragraphs and leading", U"ab\rcd", 2000, false, 0, 0, 0, 2, {{U"ab", 0, 0}, {U"cd", 0, 440}}},
      {"centred", U"ab", 2000, false, 2, 0, 0, 0, {{U"ab", 800, 0}}},
      // Trailing spaces do not count when a line is aligned.
      {"right", U"ab  ", 2000, false, 1, 0, 0, 0, {{U"ab  ", 1600, 0}}},
      // Margin 5 px and indent 10 px: the first line of a paragraph starts at 300 twips and wraps within
      // the 900 twips left; the next line starts at the margin.
      {"indent and margin", U"ab cd ef", 1200, true, 0, 5, 10, 0, {{U"ab ", 300, 0}, {U"cd ef", 100, 400}}},
      // Runs of spaces end a word; the spaces open the next one, measured with it.
      {"spaces", U"ab  cd ef", 1300, true, 0, 0, 0, 0, {{U"ab  cd ", 0, 0}, {U"ef", 0, 400}}},
      {"a word wider than the field", U"abcdef", 500, true, 0, 0, 0, 0,
       {{U"ab", 0, 0}, {U"cd", 0, 400}, {U"ef", 0, 800}}},
  };
  const BlockFont font(false);
  OneFont fonts(font);
  for (const Case& c : cases) {
    TextFormat format;
    format.size = 20;
    format.align = c.align;
    format.leftMargin = c.leftMargin;
    format.indent = c.indent;
    format.leading = c.leading;
    const TextLayout layout = LayOutText(SpansOfText(c.text, format), fonts, c.width, c.wrap, 8);
    const std::vector<Placed> got = Flatten(layout);
    ASSERT_EQ(got.size(), c.expected.size()) << c.what;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_TRUE(got[i].text == c.expected[i].text) << c.what << " line " << i;
      EXPECT_EQ(got[i].x, c.expected[i].x) << c.what << " line " << i;
      EXPECT_EQ(got[i].top, c.expected[i].top) << c.what << " line " << i;
    }
    EXPECT_EQ(layout.lines.front().ascent, 320) << c.what;
    EXPECT_EQ(layout.lines.front().descent, 80) << c.what;
  }
}

// A hostile field: one word of 40,000 characters in a field two characters wide, cut into 20,000 lines
// (each line measures only what it holds).
TEST(TextLayout, LongWordInANarrowField) {
  const BlockFont font(false);
  OneFont fonts(font);
  TextFormat format;
  format.size = 20;
  const TextLayout layout = LayOutText(SpansOfText(std::u32string(40000, U'a'), format), fonts, 500, true, 8);
  ASSERT_EQ(layout.lines.size(), 20000u);
  EXPECT_EQ(layout.lines.back().top, 19999 * 400);
}

TEST(TextLayout, DeviceFontsAdvanceByWholePixels) {
  TextFormat format;
  format.size = 13;  // 500 units at 260 twips: 130 twips, 6.5 px
  EXPECT_EQ(PenPositions(BlockFont(true), format, U"a#a"), (std::vector<int32_t>{140, 140, 280}));
  EXPECT_EQ(PenPositions(BlockFont(false), format, U"a#a"), (std::vector<int32_t>{130, 130, 260}));
}

TEST(TextLayout, HtmlFormats) {
  TextFormat base;
  base.face = "Base";
  const std::u32string html =
      U"<P ALIGN=\"right\"><font face='Arial' size=\"+2\" color=\"#ff0000\">Hi</font> <b>there</b></p>"
      U"<p>x&amp;y&#65;<u>u</u><br/>z</p><unknown>w</unknown></extra>";
  const std::vector<TextSpan> spans = SpansOfHtml(html, base, true, 8);
  std::u32string all;
  for (const TextSpan& span : spans) all += span.text;
  EXPECT_TRUE(all == U"Hi there\rx&yAu\rz\rw");
  ASSERT_GE(spans.size(), 4u);
  EXPECT_TRUE(spans[0].text == U"Hi");
  EXPECT_EQ(spans[0].format.face, "Arial");
  EXPECT_EQ(spans[0].format.size, 14);
  EXPECT_EQ(spans[0].format.color, (Color{255, 0, 0, 255}));
  EXPECT_EQ(spans[0].format.align, 1);
  EXPECT_TRUE(spans[1].text == U" ");
  EXPECT_EQ(spans[1].format.face, "Base");
  EXPECT_TRUE(spans[2].text == U"there");
  EXPECT_TRUE(spans[2].format.bold);
  bool underlined = false;
  for (const TextSpan& span : spans) underlined = underlined || (span.text == U"u" && span.format.underline);
  EXPECT_TRUE(underlined);

  // Before version 8 HTML is left-aligned and text of white space alone is dropped; a field that is not
  // multiline (version 7 and later) breaks no lines.
  std::u32string v7;
  for (const TextSpan& span : SpansOfHtml(html, base, true, 7)) v7 += span.text;
  EXPECT_TRUE(v7 == U"Hithere\rx&yAu\rz\rw");
  TextFormat centred = base;
  centred.align = 2;
  EXPECT_EQ(SpansOfHtml(U"a", centred, true, 7)[0].format.align, 0);
  EXPECT_EQ(SpansOfHtml(U"a", centred, true, 8)[0].format.align, 2);
  std::u32string single;
  for (const TextSpan& span : SpansOfHtml(html, base, false, 8)) single += span.text;
  EXPECT_TRUE(single == U"Hi therex&yAuzw");
}

TEST(TextLayout, DeviceTextInTheSystemFont) {
  const std::string file = DeviceFontFile("_sans", false, false);
  if (file.find("NotoSans-Regular") == std::string::npos) {
    GTEST_SKIP() << "Noto Sans is not installed (Debian package fonts-noto-core); device text is not checked";
  }
  const DeviceFace* face = SystemDeviceFonts().Face("_sans", false, false);
  ASSERT_NE(face, nullptr);
  // Noto Sans: 1000 units in an em, ascender 1069, descender 293; at 12 px, 256 and 70 twips.
  EXPECT_EQ(face->UnitsPerEm(), 1000);
  EXPECT_EQ(FontUnitsToTwips(face->Ascent(), 240, face->UnitsPerEm()), 256);
  EXPECT_EQ(FontUnitsToTwips(face->Descent(), 240, face->UnitsPerEm()), 70);
  EXPECT_FALSE(face->GlyphPath(U'A').empty());
  EXPECT_TRUE(face->GlyphPath(U' ').empty());

  // A bordered field of two lines: the second line one line height (326 twips) lower; glyphs are uses of
  // outlines defined once, the text clipped between the gutters.
  DefineEditTextTag field;
  field.Bounds.xMax = 2000;
  field.Bounds.yMax = 1000;
  field.HasText = field.Border = field.ReadOnly = field.Multiline = 1;
  field.HasFont = 0;
  field.InitialText = "AA\rA";
  SvgWriter svg(nullptr);
  Paint paint;
  WriteEditText(svg, field, paint, SystemDeviceFonts());
  const std::string& out = svg.text();
  EXPECT_NE(out.find("<rect x=\"0.00\" y=\"0.00\" width=\"100.00\" height=\"50.00\" style=\"fill: #FFFFFF"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("<rect x=\"2.00\" y=\"0.00\" width=\"96.00\" height=\"50.00\"/></clipPath>"),
            std::string::npos)
      << out;
  const std::string id = face->Key() + "_65";
  size_t defined = 0;
  for (size_t at = out.find("<path id=\"" + id + "\""); at != std::string::npos; at = out.find("<path id=\"" + id + "\"", at + 1)) {
    ++defined;
  }
  EXPECT_EQ(defined, 1u) << out;
  // Baselines at 256 twips (12.80 px) and 256 + 326 (29.10 px) below the text's origin.
  EXPECT_NE(out.find("<use xlink:href=\"#" + id + "\" transform=\"matrix(0.240000,0,0,0.240000,0.00,12.80)\"/>"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("<use xlink:href=\"#" + id + "\" transform=\"matrix(0.240000,0,0,0.240000,0.00,29.10)\"/>"),
            std::string::npos)
      << out;
}

// Device text is drawn with the regular face whatever weight and slant its format asks for, as the player
// draws it.
TEST(TextLayout, DeviceTextInTheRegularFace) {
  struct Recording final : DeviceFontSource {
    std::vector<std::pair<bool, bool>> asked;
    const DeviceFace* Face(const std::string&, bool bold, bool italic) override {
      asked.emplace_back(bold, italic);
      return nullptr;
    }
  };
  DefineEditTextTag field;
  field.Bounds.xMax = 2000;
  field.Bounds.yMax = 400;
  field.HasText = field.ReadOnly = field.HTML = 1;
  field.InitialText = "<b>A</b><i>B</i><b><i>C</i></b>";
  SvgWriter svg(nullptr);
  Recording devices;
  WriteEditText(svg, field, Paint{}, devices);
  ASSERT_FALSE(devices.asked.empty());
  for (const auto& [bold, italic] : devices.asked) EXPECT_FALSE(bold || italic);
}

// A field bound to a variable named like the field itself shows the field's target path, in the movie and
// in a named sprite; a field bound to another variable shows its initial text.
TEST(TextLayout, FieldNamedLikeItsVariableShowsItsPath) {
  const DeviceFace* face = SystemDeviceFonts().Face("_sans", false, false);
  if (face == nullptr) GTEST_SKIP() << "no system font for device text";
  SwfDocument doc;
  doc.ownsTags = true;
  doc.version = 6;
  doc.frameRect.xMax = doc.frameRect.yMax = 4000;
  auto field = [](uint16_t id, const char* variable) {
    auto text = std::make_unique<DefineEditTextTag>();
    text->characterId = id;
    text->Bounds.xMax = 4000;
    text->Bounds.yMax = 400;
    text->HasText = text->ReadOnly = 1;
    text->VariableName = variable;
    text->InitialText = "7";
    return text;
  };
  auto place = [](uint16_t depth, uint16_t id, const char* name) {
    auto tag = std::make_unique<PlaceObject2Tag>();
    tag->depth = depth;
    tag->characterId = id;
    tag->hasCharacter = 0x02;
    tag->hasName = 0x20;
    tag->name = name;
    return tag;
  };
  ASSERT_NE(doc.AddTag(field(1, "score").release()), 0u);
  ASSERT_NE(doc.AddTag(field(2, "other").release()), 0u);
  auto sprite = std::make_unique<DefineSpriteTag>();
  sprite->characterId = 3;
  sprite->frameCount = 1;
  sprite->spriteTags.push_back(OwnedTag(place(1, 1, "score")));
  sprite->spriteTags.push_back(OwnedTag(std::make_unique<ShowFrameTag>()));
  ASSERT_NE(doc.AddTag(sprite.release()), 0u);

  ASSERT_NE(doc.AddTag(place(1, 1, "score").release()), 0u);
  ASSERT_NE(doc.AddTag(place(2, 3, "hud").release()), 0u);
  ASSERT_NE(doc.AddTag(place(3, 2, "x").release()), 0u);
  ASSERT_NE(doc.AddTag(std::make_unique<ShowFrameTag>().release()), 0u);
  std::string svg;
  ASSERT_TRUE(WriteFrameSvg(doc, 0, 1, svg));
  // "_level0.score" and "_level0.hud.score" bring '_' (95) and 'h' (104); the other field shows "7" (55).
  for (const char* code : {"_95", "_104", "_55"}) {
    EXPECT_NE(svg.find("#" + face->Key() + code + "\""), std::string::npos) << code << svg;
  }
}

}  // namespace
}  // namespace korvan
