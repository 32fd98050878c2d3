/*
 * Turns a parsed SWF document into indented plain text, a line per field or list entry, so that a
 * tag tree can be read or compared as text. DumpDocument writes the header and hands the tag list
 * to DumpTagList, which titles a tag and lets DumpBody pick the DumpRecord overload for its
 * concrete type. Sprites hold tag lists of their own, so their overload calls DumpTagList again
 * one level deeper. The Dump objects of one list share a single output string and differ in
 * indent, which makes the order of calls the order of lines. Byte blocks appear as size, checksum
 * and first bytes instead of in full.
 */
#include "swf/TagDump.h"

#include <zlib.h>

#include <algorithm>
#include <cinttypes>
#include <span>
#include <cstdio>
#include <string_view>
#include <variant>
#include <vector>

#include "swf/ActionRecords.h"
#include "swf/Avm2Tags.h"
#include "swf/BitmapTags.h"
#include "swf/ButtonTags.h"
#include "swf/ControlTags.h"
#include "swf/DisplayListTags.h"
#include "swf/SoundVideoTags.h"
#include "swf/SwfDocument.h"
#include "swf/TagIo.h"
#include "swf/vector/FontTags.h"
#include "swf/vector/MorphShapeTags.h"
#include "swf/vector/ShapeTags.h"
#include "swf/vector/TextTags.h"

namespace korvan {
namespace {

// A light writer made of a reference to the output string and an indent level. Copies append to
// the same string, so the helpers can take it by value when they are handed a nested block and by
// reference when they go on writing at the caller's level.
class Dump {
 public:
  Dump(std::string& out, int indent) : out_(out), indent_(indent) {}

  // Writes two spaces for each indent level, the text and a newline; at indent 3 the text starts
  // after six spaces. The other line writers of the class end here, so the indent rule lives in
  // one place. The text is not escaped, so a newline inside it would break the layout.
  void Line(std::string_view text) {
    out_.append(static_cast<size_t>(indent_) * 2, ' ');
    out_.append(text);
    out_.push_back('\n');
  }
  // Values are widened to int64_t, so a large unsigned 32-bit number prints as itself and not as a
  // negative one. The buffer cuts a line after 127 characters, which is why names passed here must
  // stay short.
  void Field(const char* name, int64_t value) {
    char text[128];
    std::snprintf(text, sizeof text, "%s: %" PRId64, name, value);
    Line(text);
  }
  // Quotes the value and escapes quotes, backslashes and bytes outside printable ASCII, so that a
  // string stays on one line whatever it holds. The escape works on bytes, not characters: a UTF-8
  // letter stored as C3 A9 prints as \xC3\xA9, and a newline as \x0A.
  void Text(const char* name, std::string_view value) {
    std::string text = std::string(name) + ": \"";
    for (char ch : value) {
      // Without the unsigned cast a byte such as 0xC3 could be negative where char is signed, and
      // would be widened to FFFFFFC3 when formatted.
      const auto c = static_cast<unsigned char>(ch);
      if (c == '"' || c == '\\') {
        text.push_back('\\');
        text.push_back(static_cast<char>(c));
      } else if (c < 0x20 || c >= 0x7F) {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
        text.append(escaped);
      } else {
        text.push_back(static_cast<char>(c));
      }
    }
    Line(text + "\"");
  }
  // The checksum runs over the whole block while the hex shows its start, so two blocks that
  // differ after byte 16 still give different lines in practice. The min is required because
  // span::first may not ask for more bytes than there are; an empty block prints 0 bytes and CRC
  // 00000000.
  void Bytes(const char* name, std::span<const uint8_t> bytes) {
    BytesSummary(name, bytes.size(), crc32(0, bytes.data(), static_cast<uInt>(bytes.size())),
                 bytes.first(std::min<size_t>(bytes.size(), 16)));
  }
  // The line of a byte block given its size, CRC-32 and first bytes (at most 16).
  void BytesSummary(const char* name, size_t size, unsigned long crc, std::span<const uint8_t> first) {
    char text[160];
    int n = std::snprintf(text, sizeof text, "%s: %zu bytes, crc32 %08lX", name, size, crc);
    // The first byte adds four characters (": 0A") and later ones three (" 0A"). Stopping once n
    // reaches 156 of 160 leaves room for at least four characters and the terminating zero, so n
    // never runs past the buffer even with a long name.
    for (size_t i = 0; i < first.size() && n > 0 && static_cast<size_t>(n) < sizeof text - 4; ++i) {
      n += std::snprintf(text + n, sizeof text - static_cast<size_t>(n), "%s%02X", i == 0 ? ": " : " ", first[i]);
    }
    // The dots depend on the full size and not on the bytes passed in: a block of 20 bytes prints
    // 16 of them and then the dots, a block of exactly 16 prints none.
    if (size > 16) Line(std::string(text) + " ...");
    else Line(text);
  }
  // The parameter type needs its namespace because inside this class the plain name Color means
  // this method. The same holds for Rect, Matrix and Cxform.
  void Color(const char* name, const korvan::Color& c) {
    char text[96];
    std::snprintf(text, sizeof text, "%s: red %u green %u blue %u alpha %u", name, c.red, c.green, c.blue, c.alpha);
    Line(text);
  }
  void Rect(const char* name, const korvan::Rect& r) {
    char text[128];
    std::snprintf(text, sizeof text, "%s: nBits %u xMin %d xMax %d yMin %d yMax %d", name, r.nBits, r.xMin, r.xMax,
                  r.yMin, r.yMax);
    Line(text);
  }
  // Prints the flags and bit widths next to the values, whether or not a part is present. Two
  // matrices with equal numbers but different encoded widths therefore give different lines, which
  // matters when dumps are compared.
  void Matrix(const char* name, const korvan::Matrix& m) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "%s: scale %d (%u bits) %d %d, rotate %d (%u bits) %d %d, translate (%u bits) %d %d", name,
                  m.hasScale, m.nScaleBits, m.scaleX, m.scaleY, m.hasRotate, m.nRotateBits, m.rotateSkew0,
                  m.rotateSkew1, m.nTranslateBits, m.translateX, m.translateY);
    Line(text);
  }
  // The first two numbers are the presence flags of the add and mult terms, followed by the shared
  // bit width; the four mult and four add terms come after them in red, green, blue, alpha order.
  void Cxform(const char* name, const korvan::Cxform& c) {
    char text[256];
    std::snprintf(text, sizeof text, "%s: add %d mult %d (%u bits) mult %d %d %d %d add %d %d %d %d", name,
                  c.hasAddTerms, c.hasMultTerms, c.nBits, c.redMult, c.greenMult, c.blueMult, c.alphaMult, c.redAdd,
                  c.greenAdd, c.blueAdd, c.alphaAdd);
    Line(text);
  }
  // A FIXED (16.16) or FIXED8 (8.8) value with its real value.
  void Fixed(const char* name, int64_t value, int fractionBits) {
    char text[128];
    std::snprintf(text, sizeof text, "%s: %" PRId64 " (%.4f)", name, value,
                  static_cast<double>(value) / static_cast<double>(int64_t{1} << fractionBits));
    Line(text);
  }
  // A FLOAT kept as its bits.
  void Float(const char* name, uint32_t bits) {
    char text[128];
    std::snprintf(text, sizeof text, "%s: %g (bits %08X)", name, static_cast<double>(FloatFromBits(bits)), bits);
    Line(text);
  }
  // Opens a nested block; the returned dumper writes one level deeper.
  Dump Nested(std::string_view title) {
    Line(title);
    return Dump(out_, indent_ + 1);
  }
  // Gives direct access for text that already carries its indent, as the nested tag list of a
  // sprite does. Sending such text through Line would indent its first line twice.
  std::string& out() { return out_; }
  int indent() const { return indent_; }

 private:
  // Held by reference, so the string must outlive the dumper and everything made from it by
  // Nested. DumpTagList and DumpDocument meet this by declaring the string before the dumper.
  std::string& out_;
  int indent_;
};

// Builds titles such as "record [3]", with the index counted from zero.
std::string Indexed(const char* name, size_t i) { return std::string(name) + " [" + std::to_string(i) + "]"; }

// Writes a line per action. Those with an operand length also show that length and up to 24
// operand bytes in hex; the length comes from the record, while the bytes shown and the trailing
// dots follow the operands actually held.
void DumpActions(Dump d, const ActionList& list) {
  d.Field("count", static_cast<int64_t>(list.actions.size()));
  for (const ActionRecord& action : list.actions) {
    std::string line = OpcodeName(action.code);
    if (HasOperandLength(action.code)) {
      line += " (" + std::to_string(action.length) + " bytes)";
      // Exactly a space, two hex digits and the terminating zero.
      char hex[4];
      for (size_t i = 0; i < action.operands.size() && i < 24; ++i) {
        std::snprintf(hex, sizeof hex, " %02X", action.operands[i]);
        line += hex;
      }
      if (action.operands.size() > 24) line += " ...";
    }
    d.Line(line);
  }
}

// Lists the names of the set flags on one line, in the order of the table below and not in bit
// order. With press and release set the line ends in " release press"; with no flag set it is just
// the name and a colon.
void DumpClipEventFlags(Dump& d, const char* name, const ClipEventFlags& f) {
  std::string line = std::string(name) + ":";
  const std::pair<const char*, uint8_t> flags[] = {
      {"keyUp", f.keyUp},         {"keyDown", f.keyDown},       {"mouseUp", f.mouseUp},
      {"mouseDown", f.mouseDown}, {"mouseMove", f.mouseMove},   {"unload", f.unload},
      {"enterFrame", f.enterFrame}, {"load", f.load},           {"dragOver", f.dragOver},
      {"rollOut", f.rollOut},     {"rollOver", f.rollOver},     {"releaseOutside", f.releaseOutside},
      {"release", f.release},     {"press", f.press},           {"initialize", f.initialize},
      {"data", f.data},           {"construct", f.construct},   {"keyPress", f.keyPress},
      {"dragOut", f.dragOut}};
  for (const auto& [flagName, value] : flags) {
    if (value) line += std::string(" ") + flagName;
  }
  // Both reserved values are printed when either is nonzero, so their position tells which is
  // which.
  if (f.reserved5 || f.reserved8) line += " reserved " + std::to_string(f.reserved5) + " " + std::to_string(f.reserved8);
  d.Line(line);
}

// The combined flags are printed as stored and are not worked out from the records, so a mismatch
// between the two shows in the dump. The key code is printed for each record, whether or not its
// keyPress flag is set.
void DumpClipActions(Dump d, const ClipActions& clip) {
  d.Field("reserved", clip.reserved);
  DumpClipEventFlags(d, "allEventFlags", clip.allEventFlags);
  for (size_t i = 0; i < clip.records.size(); ++i) {
    const ClipActionRecord& record = clip.records[i];
    Dump r = d.Nested(Indexed("record", i));
    DumpClipEventFlags(r, "eventFlags", record.eventFlags);
    r.Field("actionRecordSize", record.actionRecordSize);
    r.Field("keyCode", record.keyCode);
    DumpActions(r.Nested("actions"), record.actions);
  }
}

// Optional fields are printed when their flag is set, so a missing line means the field is absent
// and not that it is zero.
void DumpSoundInfo(Dump d, const SoundInfo& info) {
  d.Field("reserved", info.reserved);
  d.Field("syncStop", info.syncStop);
  d.Field("syncNoMultiple", info.syncNoMultiple);
  if (info.hasInPoint) d.Field("inPoint", info.inPoint);
  if (info.hasOutPoint) d.Field("outPoint", info.outPoint);
  if (info.hasLoops) d.Field("loopCount", info.loopCount);
  if (info.hasEnvelope) {
    Dump e = d.Nested("envelope: " + std::to_string(info.envelope.size()) + " points");
    for (const EnvelopePoint& p : info.envelope) {
      e.Line("pos44 " + std::to_string(p.pos44) + " left " + std::to_string(p.leftLevel) + " right " +
             std::to_string(p.rightLevel));
    }
  }
}

// Declared ahead because button records, just below, can carry filters too.
void DumpFilter(Dump f, const Filter& filter);

// Shared by both button tags. DefineButton passes withCxform as false, which ends a record after
// its matrix; DefineButton2 passes true and goes on to the colour transform, filters and blend
// mode.
void DumpButtonRecords(Dump& d, const std::vector<ButtonRecord>& records, bool withCxform) {
  for (size_t i = 0; i < records.size(); ++i) {
    const ButtonRecord& b = records[i];
    Dump r = d.Nested(Indexed("buttonRecord", i));
    r.Line("states: hitTest " + std::to_string(b.stateHitTest) + " down " + std::to_string(b.stateDown) + " over " +
           std::to_string(b.stateOver) + " up " + std::to_string(b.stateUp) + " reserved " +
           std::to_string(b.reserved));
    r.Field("characterId", b.characterId);
    r.Field("depth", b.depth);
    r.Matrix("matrix", b.matrix);
    if (!withCxform) continue;
    r.Cxform("cxform", b.cxform);
    // The flags for a filter list and a blend mode are bits of the record's reserved value, which
    // the states line above has already printed whole.
    if (b.reserved & kButtonHasFilterList) {
      Dump f = r.Nested("filters: " + std::to_string(b.filters.size()));
      for (size_t k = 0; k < b.filters.size(); ++k) DumpFilter(f.Nested(Indexed("filter", k) + " " + FilterName(b.filters[k])), b.filters[k]);
    }
    if (b.reserved & kButtonHasBlendMode) r.Line("blendMode: " + std::to_string(b.blendMode) + " (" + BlendModeName(b.blendMode) + ")");
  }
}

// Shared by plain and morph gradients so that both titles read alike.
std::string GradientModes(uint8_t spread, uint8_t interpolation) {
  return "spread " + std::to_string(spread) + " interpolation " + std::to_string(interpolation);
}

// The type byte decides which fields mean something: zero is a solid colour, and the two
// predicates pick out gradients and bitmaps. A type that matches none of them adds nothing below
// the title, where its number can still be read.
void DumpFillStyle(Dump e, const FillStyle& f) {
  if (f.FillStyleType == 0x00) e.Color("Color", f.color);
  if (IsGradientFill(f.FillStyleType)) {
    e.Matrix("GradientMatrix", f.GradientMatrix);
    // Shows the records held against the stored Count, as in "2 of 3", so a difference between the
    // two is visible.
    Dump g = e.Nested("Gradient: " + std::to_string(f.gradient.records.size()) + " of " +
                      std::to_string(f.gradient.Count) + ", " +
                      GradientModes(f.gradient.SpreadMode, f.gradient.InterpolationMode));
    // The temporary string lives until the end of the full call, so the pointer from c_str() is
    // valid while Color formats the line.
    for (const GradientRecord& r : f.gradient.records) g.Color(("ratio " + std::to_string(r.Ratio)).c_str(), r.color);
    if (IsFocalGradientFill(f.FillStyleType)) e.Fixed("FocalPoint", f.gradient.FocalPoint, 8);
  }
  if (IsBitmapFill(f.FillStyleType)) {
    e.Field("BitmapId", f.BitmapId);
    e.Matrix("BitmapMatrix", f.BitmapMatrix);
  }
}

// Gives titles such as "fill [0] type 0x12". Plain shape styles go through here and show the type
// in hex, while the morph dump prints it in decimal, so 0x12 appears there as 18.
std::string FillTitle(const char* name, size_t i, uint8_t type) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%02X", type);
  return Indexed(name, i) + " type " + text;
}

void DumpFillStyles(Dump& d, const FillStyleArray& styles) {
  Dump s = d.Nested("FillStyles: " + std::to_string(styles.size()));
  for (size_t i = 0; i < styles.size(); ++i) DumpFillStyle(s.Nested(FillTitle("fill", i, styles[i].FillStyleType)), styles[i]);
}

// The cap and join styles and flags of a LINESTYLE2 or MORPHLINESTYLE2.
template <class Style>
void DumpLineStyle2(Dump& d, const Style& l) {
  // A template because the plain and the morph line style are separate types with the same member
  // names. The miter limit is printed as 8.8 fixed point, and only when HasMiterLimit accepts the
  // style.
  d.Line("StartCapStyle " + std::to_string(l.StartCapStyle) + " JoinStyle " + std::to_string(l.JoinStyle) +
         " HasFillFlag " + std::to_string(l.HasFillFlag) + " NoHScaleFlag " + std::to_string(l.NoHScaleFlag) +
         " NoVScaleFlag " + std::to_string(l.NoVScaleFlag) + " PixelHintingFlag " +
         std::to_string(l.PixelHintingFlag) + " Reserved " + std::to_string(l.Reserved) + " NoClose " +
         std::to_string(l.NoClose) + " EndCapStyle " + std::to_string(l.EndCapStyle));
  if (HasMiterLimit(l)) d.Fixed("MiterLimitFactor", l.MiterLimitFactor, 8);
}

// The flag says which line style format the tag uses. The older form holds a width and a colour
// and fits on one line; the newer one opens a block for its caps, joins and flags, followed by a
// colour or a fill.
void DumpLineStyles(Dump& d, const LineStyleArray& styles, bool lineStyle2) {
  Dump s = d.Nested("LineStyles: " + std::to_string(styles.size()));
  for (size_t i = 0; i < styles.size(); ++i) {
    const LineStyle& l = styles[i];
    const std::string title = Indexed("line", i) + " width " + std::to_string(l.Width);
    if (!lineStyle2) {
      s.Color(title.c_str(), l.color);
      continue;
    }
    Dump e = s.Nested(title);
    DumpLineStyle2(e, l);
    // A style with a fill has that fill in place of a colour. FillType is a container, so it is
    // checked for being empty before its first element is read.
    if (!l.HasFillFlag) {
      e.Color("Color", l.color);
    } else if (!l.FillType.empty()) {
      DumpFillStyle(e.Nested(FillTitle("FillType", 0, l.FillType[0].FillStyleType)), l.FillType[0]);
    }
  }
}

// Writes the edge list in stored order, with movements as the deltas the records hold and not as
// absolute positions. The lineStyle2 flag affects nothing but new styles found inside the records,
// so glyphs and morph edges leave it at its default.
void DumpShapeRecords(Dump& d, const Shape& shape, bool lineStyle2 = false) {
  d.Field("NumFillBits", shape.NumFillBits);
  d.Field("NumLineBits", shape.NumLineBits);
  Dump r = d.Nested("Records: " + std::to_string(shape.Records.size()));
  char text[200];
  for (const ShapeRecord& record : shape.Records) {
    if (const auto* c = std::get_if<StyleChangeRecord>(&record)) {
      // A style index prints as 0 when its flag is clear, and also when the record really selects
      // style 0; the line does not tell these apart. The move width and deltas are printed even
      // when the move flag is 0.
      std::snprintf(text, sizeof text, "style change: new %u line %u fill0 %u fill1 %u move %u (%u bits) %d %d",
                    c->StateNewStyles, c->StateLineStyle ? c->LineStyle : 0, c->StateFillStyle0 ? c->FillStyle0 : 0,
                    c->StateFillStyle1 ? c->FillStyle1 : 0, c->StateMoveTo, c->MoveBits, c->MoveDeltaX,
                    c->MoveDeltaY);
      r.Line(text);
      // A style change may bring new style arrays in the middle of the record list. Their bit
      // counts are printed with them, since they replace the widths given at the top of the shape.
      if (c->newStyles) {
        Dump n = r.Nested("new styles");
        DumpFillStyles(n, c->newStyles->NewFillStyles);
        DumpLineStyles(n, c->newStyles->NewLineStyles, lineStyle2);
        n.Field("NumFillBits", c->newStyles->NumFillBits);
        n.Field("NumLineBits", c->newStyles->NumLineBits);
      }
    } else if (const auto* s = std::get_if<StraightEdgeRecord>(&record)) {
      if (s->GeneralLineFlag) {
        // The format stores an edge's width less two, so a stored 5 is printed as 7 bits. The
        // unsigned 2u also makes the sum match %u.
        std::snprintf(text, sizeof text, "line (%u bits) %d %d", s->NumBits + 2u, s->DeltaX, s->DeltaY);
      } else if (s->VertLineFlag) {
        std::snprintf(text, sizeof text, "vertical line (%u bits) %d", s->NumBits + 2u, s->VerticalDeltaY);
      } else {
        std::snprintf(text, sizeof text, "horizontal line (%u bits) %d", s->NumBits + 2u, s->HorizontalDeltaX);
      }
      r.Line(text);
    } else {
      // Whatever is neither a style change nor a straight edge is taken to be a curve. std::get
      // throws if that is untrue, so a new alternative in ShapeRecord needs a branch of its own
      // before this one.
      const auto& c2 = std::get<CurvedEdgeRecord>(record);
      std::snprintf(text, sizeof text, "curve (%u bits) control %d %d anchor %d %d", c2.NumBits + 2u,
                    c2.ControlDeltaX, c2.ControlDeltaY, c2.AnchorDeltaX, c2.AnchorDeltaY);
      r.Line(text);
    }
  }
}

// Prints the count and then the codes on one line: three codes give "CodeTable: 3: 65 66 67", an
// empty table gives "CodeTable: 0". The line is built in a string because a font can have far more
// codes than a fixed buffer would hold.
void DumpCodes(Dump& d, const char* name, const std::vector<uint16_t>& codes) {
  std::string line = std::string(name) + ": " + std::to_string(codes.size());
  for (size_t i = 0; i < codes.size(); ++i) line += (i == 0 ? ": " : " ") + std::to_string(codes[i]);
  d.Line(line);
}

// One function for each record type, by the code table.
void DumpRecord(Dump&, const EndTag&) {}
void DumpRecord(Dump& d, const ShowFrameTag& t) { d.Field("frameNumber", t.frameNumber); }

// Matrix and colour transform are printed without a test, unlike in the later placement tags,
// where flags say which fields are there.
void DumpRecord(Dump& d, const PlaceObjectTag& t) {
  d.Field("characterId", t.characterId);
  d.Field("depth", t.depth);
  d.Matrix("matrix", t.matrix);
  d.Cxform("cxform", t.cxform);
}

void DumpRecord(Dump& d, const RemoveObjectTag& t) {
  d.Field("characterId", t.characterId);
  d.Field("depth", t.depth);
}

void DumpRecord(Dump& d, const SetBackgroundColorTag& t) { d.Color("color", t.color); }
void DumpRecord(Dump& d, const RemoveObject2Tag& t) { d.Field("depth", t.depth); }

void DumpRecord(Dump& d, const FrameLabelTag& t) {
  d.Text("name", t.name);
  d.Field("frameNumber", t.frameNumber);
}

// The stored count and the entries are printed separately, so a list with a different number of
// entries than its count can be recognised.
void DumpRecord(Dump& d, const ExportAssetsTag& t) {
  d.Field("count", t.count);
  for (const ExportedAsset& a : t.assets) d.Text(("asset " + std::to_string(a.characterId)).c_str(), a.name);
}

// Optional fields appear only when their flag is set, which separates "not given" from a given
// zero; that matters for a placement that modifies an object already on the stage.
void DumpRecord(Dump& d, const PlaceObject2Tag& t) {
  d.Field("move", t.move != 0);
  d.Field("depth", t.depth);
  if (t.hasCharacter) d.Field("characterId", t.characterId);
  if (t.hasMatrix) d.Matrix("matrix", t.matrix);
  if (t.hasColorTransform) d.Cxform("cxform", t.cxform);
  if (t.hasRatio) d.Field("ratio", t.ratio);
  if (t.hasName) d.Text("name", t.name);
  if (t.hasClipDepth) d.Field("clipDepth", t.clipDepth);
  if (t.hasClipActions) DumpClipActions(d.Nested("clipActions"), t.clipActions);
}

void DumpRecord(Dump& d, const PlaceObject4Tag& t) {
  DumpRecord(d, static_cast<const PlaceObject3Tag&>(t));
  d.Bytes("amfData", t.amfData.span());
}

// Tries the filter types in turn and prints the fields of the one held. Blur, angle and distance
// are 16.16 fixed point and strength is 8.8, so the fraction bits passed to Fixed differ from line
// to line.
void DumpFilter(Dump f, const Filter& filter) {
  // An onTop of -1 means that the filter type has no such field, and it is left out; drop shadow
  // and glow pass it. It is an int so that -1 stays distinct from the flag values.
  auto shadowFlags = [&f](uint8_t inner, uint8_t knockout, uint8_t composite, int onTop, uint8_t passes) {
    std::string line = "flags: Inner " + std::to_string(inner) + " Knockout " + std::to_string(knockout) +
                       " CompositeSource " + std::to_string(composite);
    if (onTop >= 0) line += " OnTop " + std::to_string(onTop);
    f.Line(line + " Passes " + std::to_string(passes));
  };
  auto blur = [&f](int32_t x, int32_t y) {
    f.Fixed("BlurX", x, 16);
    f.Fixed("BlurY", y, 16);
  };
  if (const auto* g = std::get_if<DropShadowFilter>(&filter)) {
    f.Color("DropShadowColor", g->DropShadowColor);
    blur(g->BlurX, g->BlurY);
    f.Fixed("Angle", g->Angle, 16);
    f.Fixed("Distance", g->Distance, 16);
    f.Fixed("Strength", g->Strength, 8);
    shadowFlags(g->InnerShadow, g->Knockout, g->CompositeSource, -1, g->Passes);
  } else if (const auto* b = std::get_if<BlurFilter>(&filter)) {
    blur(b->BlurX, b->BlurY);
    f.Line("Passes " + std::to_string(b->Passes) + " Reserved " + std::to_string(b->Reserved));
  } else if (const auto* w = std::get_if<GlowFilter>(&filter)) {
    f.Color("GlowColor", w->GlowColor);
    blur(w->BlurX, w->BlurY);
    f.Fixed("Strength", w->Strength, 8);
    shadowFlags(w->InnerGlow, w->Knockout, w->CompositeSource, -1, w->Passes);
  } else if (const auto* v = std::get_if<BevelFilter>(&filter)) {
    f.Color("HighlightColor", v->HighlightColor);
    f.Color("ShadowColor", v->ShadowColor);
    blur(v->BlurX, v->BlurY);
    f.Fixed("Angle", v->Angle, 16);
    f.Fixed("Distance", v->Distance, 16);
    f.Fixed("Strength", v->Strength, 8);
    shadowFlags(v->InnerShadow, v->Knockout, v->CompositeSource, v->OnTop, v->Passes);
  } else if (const auto* c = std::get_if<ConvolutionFilter>(&filter)) {
    f.Line("MatrixX " + std::to_string(c->MatrixX) + " MatrixY " + std::to_string(c->MatrixY));
    f.Float("Divisor", c->Divisor);
    f.Float("Bias", c->Bias);
    // Matrix cells are kept as float bits and converted for printing. The string grows with the
    // matrix, while the small buffer has to hold just one number at a time.
    std::string matrix = "Matrix:";
    char value[32];
    for (uint32_t bits : c->Matrix) {
      std::snprintf(value, sizeof value, " %g", static_cast<double>(FloatFromBits(bits)));
      matrix += value;
    }
    f.Line(matrix);
    f.Color("DefaultColor", c->DefaultColor);
    f.Line("Reserved " + std::to_string(c->Reserved) + " Clamp " + std::to_string(c->Clamp) + " PreserveAlpha " +
           std::to_string(c->PreserveAlpha));
  } else if (const auto* m = std::get_if<ColorMatrixFilter>(&filter)) {
    std::string matrix = "Matrix:";
    char value[32];
    for (uint32_t bits : m->Matrix) {
      std::snprintf(value, sizeof value, " %g", static_cast<double>(FloatFromBits(bits)));
      matrix += value;
    }
    f.Line(matrix);
  } else {
    // Two alternatives are left, gradient glow and gradient bevel, and both are read through their
    // common base. Casting the two sides to the same reference type lets the conditional bind to
    // the stored filter without copying it. As with shape records, a new filter type needs a
    // branch above this one.
    const auto& g2 = std::holds_alternative<GradientGlowFilter>(filter)
                         ? static_cast<const GradientFilter&>(std::get<GradientGlowFilter>(filter))
                         : static_cast<const GradientFilter&>(std::get<GradientBevelFilter>(filter));
    Dump stops = f.Nested("stops: " + std::to_string(g2.stops.size()) + " of " + std::to_string(g2.NumColors));
    for (const GradientFilterStop& stop : g2.stops) stops.Color(("ratio " + std::to_string(stop.ratio)).c_str(), stop.color);
    blur(g2.BlurX, g2.BlurY);
    f.Fixed("Angle", g2.Angle, 16);
    f.Fixed("Distance", g2.Distance, 16);
    f.Fixed("Strength", g2.Strength, 8);
    shadowFlags(g2.InnerShadow, g2.Knockout, g2.CompositeSource, g2.OnTop, g2.Passes);
  }
}

void DumpRecord(Dump& d, const PlaceObject3Tag& t) {
  d.Line("flags: hasImage " + std::to_string(t.hasImage != 0) + " hasClassName " +
         std::to_string(t.hasClassName != 0) + " reserved " + std::to_string(t.reserved != 0));
  d.Field("move", t.move != 0);
  d.Field("depth", t.depth);
  // Asks the tag through HoldsClassName instead of testing hasClassName alone; the raw flags were
  // already printed in the first line.
  if (t.HoldsClassName()) d.Text("className", t.className);
  if (t.hasCharacter) d.Field("characterId", t.characterId);
  if (t.hasMatrix) d.Matrix("matrix", t.matrix);
  if (t.hasColorTransform) d.Cxform("cxform", t.cxform);
  if (t.hasRatio) d.Field("ratio", t.ratio);
  if (t.hasName) d.Text("name", t.name);
  if (t.hasClipDepth) d.Field("clipDepth", t.clipDepth);
  if (t.hasFilterList) {
    Dump f = d.Nested("filters: " + std::to_string(t.filters.size()));
    for (size_t i = 0; i < t.filters.size(); ++i) DumpFilter(f.Nested(Indexed("filter", i) + " " + FilterName(t.filters[i])), t.filters[i]);
  }
  if (t.hasBlendMode) d.Line("blendMode: " + std::to_string(t.blendMode) + " (" + BlendModeName(t.blendMode) + ")");
  if (t.hasCacheAsBitmap) d.Field("bitmapCache", t.bitmapCache);
  if (t.hasVisible) d.Field("visible", t.visible);
  // Tests the value of opaqueBackground itself, so a zero there prints no colour line.
  if (t.opaqueBackground) d.Color("backgroundColor", t.backgroundColor);
  if (t.hasClipActions) DumpClipActions(d.Nested("clipActions"), t.clipActions);
}

void DumpRecord(Dump& d, const DefineScalingGridTag& t) {
  d.Field("CharacterId", t.CharacterId);
  d.Rect("Splitter", t.Splitter);
}

// Scenes and frame labels share one entry type, so the text before the name tells whether the
// number is a scene's offset or a label's frame.
void DumpRecord(Dump& d, const DefineSceneAndFrameLabelDataTag& t) {
  Dump scenes = d.Nested("scenes: " + std::to_string(t.scenes.size()));
  for (const SceneLabel& scene : t.scenes) scenes.Text(("offset " + std::to_string(scene.frame)).c_str(), scene.name);
  Dump labels = d.Nested("frameLabels: " + std::to_string(t.frameLabels.size()));
  for (const SceneLabel& label : t.frameLabels) labels.Text(("frame " + std::to_string(label.frame)).c_str(), label.name);
}

// One record type serves two tag codes, and the sprite id belongs to kDOINITACTION alone. The code
// has to be tested because the C++ type is the same for both.
void DumpRecord(Dump& d, const DoActionTag& t) {
  if (t.code == kDOINITACTION) d.Field("spriteId", t.spriteId);
  DumpActions(d.Nested("actions"), t.actions);
}

void DumpRecord(Dump& d, const DefineButtonTag& t) {
  d.Field("characterId", t.characterId);
  DumpButtonRecords(d, t.buttonRecords, false);
  DumpActions(d.Nested("actions"), t.actions);
}

// The action offset and the size of each condition are printed as stored, not recomputed from the
// records. The transitions line lists all nine flags even when they are zero, so lines from
// different buttons can be compared word by word.
void DumpRecord(Dump& d, const DefineButton2Tag& t) {
  d.Field("characterId", t.characterId);
  d.Field("reservedFlags", t.reservedFlags);
  d.Field("trackAsMenu", t.trackAsMenu);
  d.Field("actionOffset", t.actionOffset);
  DumpButtonRecords(d, t.buttonRecords, true);
  for (size_t i = 0; i < t.conditions.size(); ++i) {
    const ButtonCondAction& c = t.conditions[i];
    Dump cd = d.Nested(Indexed("condition", i));
    cd.Field("condActionSize", c.condActionSize);
    cd.Line("transitions: idleToOverDown " + std::to_string(c.idleToOverDown) + " outDownToIdle " +
            std::to_string(c.outDownToIdle) + " outDownToOverDown " + std::to_string(c.outDownToOverDown) +
            " overDownToOutDown " + std::to_string(c.overDownToOutDown) + " overDownToOverUp " +
            std::to_string(c.overDownToOverUp) + " overUpToOverDown " + std::to_string(c.overUpToOverDown) +
            " overUpToIdle " + std::to_string(c.overUpToIdle) + " idleToOverUp " +
            std::to_string(c.idleToOverUp) + " overDownToIdle " + std::to_string(c.overDownToIdle));
    cd.Field("keyCode", c.keyCode);
    DumpActions(cd.Nested("actions"), c.actions);
  }
}

void DumpRecord(Dump& d, const DefineButtonSoundTag& t) {
  d.Field("buttonId", t.buttonId);
  for (size_t i = 0; i < t.sounds.size(); ++i) {
    Dump s = d.Nested(Indexed("sound", i) + " id " + std::to_string(t.sounds[i].soundId));
    // A sound id of 0 means that the slot is unused and has no sound info. Its title is still
    // written, so the index goes on naming the right button transition.
    if (t.sounds[i].soundId != 0) DumpSoundInfo(s, t.sounds[i].soundInfo);
  }
}

void DumpRecord(Dump& d, const DefineButtonCxformTag& t) {
  d.Field("buttonId", t.buttonId);
  d.Cxform("cxform", t.cxform);
}

void DumpRecord(Dump& d, const JpegTablesTag& t) { d.Bytes("data", t.data.span()); }

void DumpRecord(Dump& d, const DefineBitsTag& t) {
  d.Field("characterId", t.characterId);
  d.Bytes("data", t.data.span());
}

// The stored jpegLength stands beside the byte counts of the two blocks, so it can be checked
// against the size of the JPEG part.
void DumpRecord(Dump& d, const DefineBitsJpeg3Tag& t) {
  d.Field("characterId", t.characterId);
  d.Field("jpegLength", t.jpegLength);
  d.Bytes("jpegData", t.jpegData.span());
  d.Bytes("alphaData", t.alphaData.span());
}

void DumpRecord(Dump& d, const DefineBitsJpeg4Tag& t) {
  d.Field("characterId", t.characterId);
  d.Field("jpegLength", t.jpegLength);
  d.Fixed("deblockParam", t.deblockParam, 8);
  d.Bytes("jpegData", t.jpegData.span());
  d.Bytes("alphaData", t.alphaData.span());
}

void DumpRecord(Dump& d, const DefineBitsLosslessTag& t) {
  d.Field("characterId", t.characterId);
  d.Field("format", t.format);
  d.Field("width", t.width);
  d.Field("height", t.height);
  if (t.format == 3) d.Field("colorTableSize", t.colorTableSize);
  // The pixels are summed up as they inflate, piece by piece: a dump keeps no bitmap decoded.
  size_t size = 0;
  // Calling crc32 with a null pointer returns the start value of the checksum.
  uLong crc = crc32(0, nullptr, 0);
  std::vector<uint8_t> first;
  // Feeding the previous result back into crc32 gives the same value as one call over the joined
  // data. The first bytes are gathered across pieces: with pieces of 10 and 20 bytes, ten come
  // from the first and six from the second.
  const bool inflated = t.VisitPixels([&](const uint8_t* data, size_t count) {
    crc = crc32(crc, data, static_cast<uInt>(count));
    for (size_t i = 0; i < count && first.size() < 16; ++i) first.push_back(data[i]);
    size += count;
  });
  // A failure may come after some pieces were already visited. The partial size and checksum are
  // dropped then, and the line describes the compressed bytes instead, under another name so the
  // two cannot be confused.
  if (!inflated) {
    d.Line("inflateFailed: the data did not inflate and is kept compressed");
    d.Bytes("compressedData", t.compressedData.span());
  } else {
    d.BytesSummary("unpackedData", size, crc, first);
  }
}

void DumpRecord(Dump& d, const DefineSoundTag& t) {
  d.Field("characterId", t.characterId);
  d.Field("soundFormat", t.soundFormat);
  d.Field("soundRate", t.soundRate);
  d.Field("soundSize", t.soundSize);
  d.Field("soundType", t.soundType);
  d.Field("sampleCount", t.sampleCount);
  d.Bytes("data", t.data.span());
}

void DumpRecord(Dump& d, const StartSoundTag& t) {
  d.Field("soundId", t.soundId);
  DumpSoundInfo(d.Nested("soundInfo"), t.soundInfo);
}

void DumpRecord(Dump& d, const StartSound2Tag& t) {
  d.Text("soundClassName", t.soundClassName);
  DumpSoundInfo(d.Nested("soundInfo"), t.soundInfo);
}

void DumpRecord(Dump& d, const SoundStreamBlockTag& t) { d.Bytes("data", t.data.span()); }

void DumpRecord(Dump& d, const DefineVideoStreamTag& t) {
  d.Field("characterId", t.characterId);
  d.Field("numFrames", t.numFrames);
  d.Field("width", t.width);
  d.Field("height", t.height);
  d.Field("videoReserved", t.videoReserved);
  d.Field("deblocking", t.deblocking);
  d.Field("smoothing", t.smoothing);
  d.Field("codecId", t.codecId);
}

void DumpRecord(Dump& d, const VideoFrameTag& t) {
  d.Field("streamId", t.streamId);
  d.Field("frameNum", t.frameNum);
  d.Bytes("data", t.data.span());
}

// The part shared by the shape tags: first the two style arrays, then the records that refer to
// them by index. The line style format is passed to the records as well, because new styles inside
// them use the same one.
void DumpShapeTag(Dump& d, const DefineShapeTag& t, StyleFormat format) {
  DumpFillStyles(d, t.Shapes.FillStyles.Styles());
  DumpLineStyles(d, t.Shapes.LineStyles.Styles(), format.lineStyle2);
  DumpShapeRecords(d, t.Shapes, format.lineStyle2);
}

void DumpRecord(Dump& d, const DefineShapeTag& t) {
  d.Field("ShapeId", t.characterId);
  d.Rect("ShapeBounds", t.ShapeBounds);
  // The format is derived from the tag code, not from the C++ type.
  DumpShapeTag(d, t, StyleFormatOf(t.code, 0));
}

// This tag type derives from DefineShapeTag, whose overload would accept it too; the exact match
// here wins and adds the edge bounds and the stroke and winding flags.
void DumpRecord(Dump& d, const DefineShape4Tag& t) {
  d.Field("ShapeId", t.characterId);
  d.Rect("ShapeBounds", t.ShapeBounds);
  d.Rect("EdgeBounds", t.EdgeBounds);
  d.Line("flags: Reserved " + std::to_string(t.Reserved) + " UsesFillWindingRule " +
         std::to_string(t.UsesFillWindingRule) + " UsesNonScalingStrokes " + std::to_string(t.UsesNonScalingStrokes) +
         " UsesScalingStrokes " + std::to_string(t.UsesScalingStrokes));
  DumpShapeTag(d, t, StyleFormatOf(t.code, 0));
}

// Prints the start and the end value of each property side by side. The type is shared by both
// ends, so one chain of tests covers the two states.
void DumpMorphFillStyle(Dump e, const MorphFillStyle& f) {
  if (f.FillStyleType == 0x00) {
    e.Color("StartColor", f.StartColor);
    e.Color("EndColor", f.EndColor);
  } else if (IsGradientFill(f.FillStyleType)) {
    e.Matrix("StartGradientMatrix", f.StartGradientMatrix);
    e.Matrix("EndGradientMatrix", f.EndGradientMatrix);
    e.Line("Gradient: " + std::to_string(f.gradient.records.size()) + " of " + std::to_string(f.gradient.Count) +
           ", " + GradientModes(f.gradient.SpreadMode, f.gradient.InterpolationMode));
    for (const MorphGradientRecord& r : f.gradient.records) {
      e.Color(("start ratio " + std::to_string(r.StartRatio)).c_str(), r.StartColor);
      e.Color(("end ratio " + std::to_string(r.EndRatio)).c_str(), r.EndColor);
    }
    if (IsFocalGradientFill(f.FillStyleType)) {
      e.Fixed("StartFocalPoint", f.gradient.StartFocalPoint, 8);
      e.Fixed("EndFocalPoint", f.gradient.EndFocalPoint, 8);
    }
  } else if (IsBitmapFill(f.FillStyleType)) {
    e.Field("BitmapId", f.BitmapId);
    e.Matrix("StartBitmapMatrix", f.StartBitmapMatrix);
    e.Matrix("EndBitmapMatrix", f.EndBitmapMatrix);
  }
}

// Serves both morph tags; lineStyle2 is false for the first and true for the second. In the older
// form a line style becomes two lines, one per end, each with its own width and colour.
void DumpMorphStyles(Dump& d, const DefineMorphShapeTag& t, bool lineStyle2) {
  Dump fills = d.Nested("MorphFillStyles: " + std::to_string(t.MorphFillStyles.size()));
  for (size_t i = 0; i < t.MorphFillStyles.size(); ++i) {
    const MorphFillStyle& f = t.MorphFillStyles[i];
    DumpMorphFillStyle(fills.Nested(Indexed("fill", i) + " type " + std::to_string(f.FillStyleType)), f);
  }
  Dump lines = d.Nested("MorphLineStyles: " + std::to_string(t.MorphLineStyles.size()));
  for (const MorphLineStyle& l : t.MorphLineStyles) {
    if (!lineStyle2) {
      lines.Color(("start width " + std::to_string(l.StartWidth)).c_str(), l.StartColor);
      lines.Color(("end width " + std::to_string(l.EndWidth)).c_str(), l.EndColor);
      continue;
    }
    Dump e = lines.Nested("width " + std::to_string(l.StartWidth) + " to " + std::to_string(l.EndWidth));
    DumpLineStyle2(e, l);
    if (!l.HasFillFlag) {
      e.Color("StartColor", l.StartColor);
      e.Color("EndColor", l.EndColor);
    } else if (!l.FillType.empty()) {
      DumpMorphFillStyle(e.Nested("FillType type " + std::to_string(l.FillType[0].FillStyleType)), l.FillType[0]);
    }
  }
  // Start and end edges are two separate shapes with their own record lists, printed one after the
  // other and not paired up.
  Dump start = d.Nested("StartEdges");
  DumpShapeRecords(start, t.StartEdges);
  Dump end = d.Nested("EndEdges");
  DumpShapeRecords(end, t.EndEdges);
}

void DumpRecord(Dump& d, const DefineMorphShapeTag& t) {
  d.Field("CharacterId", t.characterId);
  d.Rect("StartBounds", t.StartBounds);
  d.Rect("EndBounds", t.EndBounds);
  d.Field("Offset", t.Offset);
  DumpMorphStyles(d, t, false);
}

void DumpRecord(Dump& d, const DefineMorphShape2Tag& t) {
  d.Field("CharacterId", t.characterId);
  d.Rect("StartBounds", t.StartBounds);
  d.Rect("EndBounds", t.EndBounds);
  d.Rect("StartEdgeBounds", t.StartEdgeBounds);
  d.Rect("EndEdgeBounds", t.EndEdgeBounds);
  d.Line("flags: Reserved " + std::to_string(t.Reserved) + " UsesNonScalingStrokes " +
         std::to_string(t.UsesNonScalingStrokes) + " UsesScalingStrokes " + std::to_string(t.UsesScalingStrokes));
  d.Field("Offset", t.Offset);
  DumpMorphStyles(d, t, true);
}

void DumpRecord(Dump& d, const DefineFontTag& t) {
  d.Field("FontId", t.characterId);
  d.Field("NumGlyphs", t.NumGlyphs());
  for (size_t i = 0; i < t.GlyphShapes.size(); ++i) {
    Dump g = d.Nested(Indexed("glyph", i) + " offset " +
                      std::to_string(i < t.OffsetTable.size() ? t.OffsetTable[i] : 0));
    DumpShapeRecords(g, t.GlyphShapes[i]);
  }
}

void DumpRecord(Dump& d, const DefineFont2Tag& t) {
  d.Field("FontId", t.characterId);
  d.Line("flags: HasLayout " + std::to_string(t.HasLayout) + " ShiftJIS " + std::to_string(t.ShiftJIS) +
         " SmallText " + std::to_string(t.SmallText) + " ANSI " + std::to_string(t.ANSI) + " WideOffsets " +
         std::to_string(t.WideOffsets) + " WideCodes " + std::to_string(t.WideCodes) + " Italic " +
         std::to_string(t.Italic) + " Bold " + std::to_string(t.Bold));
  d.Field("LanguageCode", t.LanguageCode);
  d.Text("FontName", t.FontName);
  d.Field("NumGlyphs", t.NumGlyphs);
  d.Field("CodeTableOffset", t.CodeTableOffset);
  for (size_t i = 0; i < t.GlyphShapes.size(); ++i) {
    Dump g = d.Nested(Indexed("glyph", i) + " offset " +
                      std::to_string(i < t.OffsetTable.size() ? t.OffsetTable[i] : 0));
    DumpShapeRecords(g, t.GlyphShapes[i]);
  }
  // Codes follow glyph order, so the code at position i belongs to the glyph titled [i] above.
  DumpCodes(d, "CodeTable", t.CodeTable);
  // Ascent, descent, advances, bounds and kerning are part of the layout block, so without the
  // flag none of them is printed. A kerning line reads first code, second code, adjustment.
  if (t.HasLayout) {
    d.Field("FontAscent", t.FontAscent);
    d.Field("FontDescent", t.FontDescent);
    d.Field("FontLeading", t.FontLeading);
    std::string advances = "AdvanceTable:";
    for (int16_t a : t.AdvanceTable) advances += " " + std::to_string(a);
    d.Line(advances);
    for (size_t i = 0; i < t.BoundsTable.size(); ++i) d.Rect(Indexed("bounds", i).c_str(), t.BoundsTable[i]);
    Dump k = d.Nested("KerningTable: " + std::to_string(t.KerningTable.size()));
    for (const KerningRecord& r : t.KerningTable) {
      k.Line(std::to_string(r.Code1) + " " + std::to_string(r.Code2) + " " + std::to_string(r.Adjustment));
    }
  }
}

void DumpRecord(Dump& d, const DefineFontInfoTag& t) {
  d.Field("FontId", t.FontId);
  d.Text("FontName", t.FontName);
  d.Line("flags: Reserved " + std::to_string(t.Reserved) + " SmallText " + std::to_string(t.SmallText) +
         " ShiftJIS " + std::to_string(t.ShiftJIS) + " ANSI " + std::to_string(t.ANSI) + " Italic " +
         std::to_string(t.Italic) + " Bold " + std::to_string(t.Bold) + " WideCodes " +
         std::to_string(t.WideCodes));
  // Both font info tags share this type, and the language code is printed for the second one only.
  if (t.code == kDEFINEFONTINFO2) d.Field("LanguageCode", t.LanguageCode);
  DumpCodes(d, "CodeTable", t.CodeTable);
}

void DumpRecord(Dump& d, const DefineFont4Tag& t) {
  d.Field("FontId", t.characterId);
  d.Line("flags: Reserved " + std::to_string(t.Reserved) + " HasFontData " + std::to_string(t.FontFlagsHasFontData) +
         " Italic " + std::to_string(t.FontFlagsItalic) + " Bold " + std::to_string(t.FontFlagsBold));
  d.Text("FontName", t.FontName);
  d.Bytes("FontData", t.FontData.span());
}

// Writes a line per glyph zone. Each zone part is shown as coordinate+range, converted from half
// floats, so a coordinate of 0.5 with a range of 0.25 reads " 0.5+0.25"; the mask bits follow at
// the end.
void DumpRecord(Dump& d, const DefineFontAlignZonesTag& t) {
  d.Field("FontId", t.FontId);
  d.Line("CSMTableHint " + std::to_string(t.CSMTableHint) + " Reserved " + std::to_string(t.Reserved));
  Dump zones = d.Nested("ZoneTable: " + std::to_string(t.ZoneTable.size()));
  char text[64];
  for (size_t i = 0; i < t.ZoneTable.size(); ++i) {
    const ZoneRecord& r = t.ZoneTable[i];
    std::string line = Indexed("zone", i) + ":";
    for (const ZoneData& z : r.zoneData) {
      std::snprintf(text, sizeof text, " %g+%g", HalfFloatToDouble(z.AlignmentCoordinate), HalfFloatToDouble(z.Range));
      line += text;
    }
    zones.Line(line + " mask x " + std::to_string(r.ZoneMaskX) + " y " + std::to_string(r.ZoneMaskY) +
               " reserved " + std::to_string(r.Reserved));
  }
}

void DumpRecord(Dump& d, const DefineFontNameTag& t) {
  d.Field("FontId", t.FontId);
  d.Text("FontName", t.FontName);
  d.Text("FontCopyright", t.FontCopyright);
}

void DumpRecord(Dump& d, const CsmTextSettingsTag& t) {
  d.Field("TextId", t.TextId);
  d.Line("UseFlashType " + std::to_string(t.UseFlashType) + " GridFit " + std::to_string(t.GridFit) + " Reserved " +
         std::to_string(t.Reserved) + " " + std::to_string(t.Reserved2));
  d.Float("Thickness", t.Thickness);
  d.Float("Sharpness", t.Sharpness);
}

void DumpRecord(Dump& d, const DefineTextTag& t) {
  d.Field("CharacterId", t.characterId);
  d.Rect("TextBounds", t.TextBounds);
  d.Matrix("TextMatrix", t.TextMatrix);
  d.Field("GlyphBits", t.GlyphBits);
  d.Field("AdvanceBits", t.AdvanceBits);
  // A text record prints just the style fields it sets. In SWF text a field that is not set keeps
  // its value from the record before, so to know the font of record [2] one may have to look back
  // at [1] or [0].
  for (size_t i = 0; i < t.TextRecords.size(); ++i) {
    const TextRecord& r = t.TextRecords[i];
    Dump rd = d.Nested(Indexed("record", i));
    if (r.StyleFlagsHasFont) {
      rd.Field("FontId", r.FontId);
      rd.Field("TextHeight", r.TextHeight);
    }
    if (r.StyleFlagsHasColor) rd.Color("TextColor", r.TextColor);
    if (r.StyleFlagsHasXOffset) rd.Field("XOffset", r.XOffset);
    if (r.StyleFlagsHasYOffset) rd.Field("YOffset", r.YOffset);
    std::string glyphs = "glyphs: " + std::to_string(r.GlyphEntries.size());
    for (const GlyphEntry& g : r.GlyphEntries) {
      // An entry is written as glyph index/advance: two glyphs give "glyphs: 2 5/120 7/96". The
      // index points into the font's glyph list and is not a character code.
      glyphs += " " + std::to_string(g.GlyphIndex) + "/" + std::to_string(g.GlyphAdvance);
    }
    rd.Line(glyphs);
  }
}

void DumpRecord(Dump& d, const DefineEditTextTag& t) {
  d.Field("CharacterId", t.characterId);
  d.Rect("Bounds", t.Bounds);
  d.Line("flags: HasText " + std::to_string(t.HasText) + " WordWrap " + std::to_string(t.WordWrap) +
         " Multiline " + std::to_string(t.Multiline) + " Password " + std::to_string(t.Password) + " ReadOnly " +
         std::to_string(t.ReadOnly) + " AutoSize " + std::to_string(t.AutoSize) + " NoSelect " +
         std::to_string(t.NoSelect) + " Border " + std::to_string(t.Border) + " HTML " + std::to_string(t.HTML) +
         " UseOutlines " + std::to_string(t.UseOutlines) + " Reserved " + std::to_string(t.Reserved1) + " " +
         std::to_string(t.Reserved2));
  if (t.HasFont) {
    d.Field("FontId", t.FontId);
    d.Field("FontHeight", t.FontHeight);
  }
  if (t.HasTextColor) d.Color("TextColor", t.TextColor);
  if (t.HasMaxLength) d.Field("MaxLength", t.MaxLength);
  if (t.HasLayout) {
    d.Field("Align", t.Align);
    d.Field("LeftMargin", t.LeftMargin);
    d.Field("RightMargin", t.RightMargin);
    d.Field("Indent", t.Indent);
    d.Field("Leading", t.Leading);
  }
  // The variable name has no flag and is printed even when empty, while the initial text depends
  // on HasText.
  d.Text("VariableName", t.VariableName);
  if (t.HasText) d.Text("InitialText", t.InitialText);
}

// The nested list is dumped into a string of its own and appended as it is, because its lines
// already carry their indent. For a sprite at the top level d is at indent 1, so the inner tag
// titles start after two spaces and their fields after four. Recursion goes as deep as the sprites
// are nested.
void DumpRecord(Dump& d, const DefineSpriteTag& t) {
  d.Field("characterId", t.characterId);
  d.Field("frameCount", t.frameCount);
  d.out().append(DumpTagList(t.spriteTags, d.indent()));
}

void DumpRecord(Dump& d, const FileAttributesTag& t) {
  d.Line("flags: UseDirectBlit " + std::to_string(t.UseDirectBlit) + " UseGPU " + std::to_string(t.UseGPU) +
         " HasMetadata " + std::to_string(t.HasMetadata) + " ActionScript3 " + std::to_string(t.ActionScript3) +
         " UseNetwork " + std::to_string(t.UseNetwork) + " Reserved " + std::to_string(t.Reserved1) + " " +
         std::to_string(t.Reserved2) + " " + std::to_string(t.Reserved3));
}

void DumpRecord(Dump& d, const MetadataTag& t) { d.Text("Metadata", t.Metadata); }

// Covers more than one tag code; the reserved field is printed for kENABLEDEBUGGER2 alone.
void DumpRecord(Dump& d, const EnableDebuggerTag& t) {
  if (t.code == kENABLEDEBUGGER2) d.Field("Reserved", t.Reserved);
  d.Text("Password", t.Password);
}

void DumpRecord(Dump& d, const ScriptLimitsTag& t) {
  d.Field("MaxRecursionDepth", t.MaxRecursionDepth);
  d.Field("ScriptTimeoutSeconds", t.ScriptTimeoutSeconds);
}

void DumpRecord(Dump& d, const SetTabIndexTag& t) {
  d.Field("Depth", t.Depth);
  d.Field("TabIndex", t.TabIndex);
}

void DumpRecord(Dump& d, const ImportAssetsTag& t) {
  d.Text("URL", t.URL);
  if (t.code == kIMPORTASSETS2) d.Line("Reserved " + std::to_string(t.Reserved1) + " " + std::to_string(t.Reserved2));
  d.Field("Count", t.Count);
  for (const ImportedAsset& a : t.assets) d.Text(("asset " + std::to_string(a.characterId)).c_str(), a.name);
}

void DumpRecord(Dump& d, const ProductInfoTag& t) {
  d.Field("ProductId", t.ProductId);
  d.Field("Edition", t.Edition);
  d.Line("Version: " + std::to_string(t.MajorVersion) + "." + std::to_string(t.MinorVersion));
  d.Line("BuildNumber: " + std::to_string(t.BuildNumber));
  d.Line("CompilationDate: " + std::to_string(t.CompilationDate));
}

void DumpRecord(Dump& d, const DebugIdTag& t) { d.Bytes("Id", t.Id.span()); }

// Flags and name are printed for kDOABC2 alone. The bytecode is not disassembled; it appears as
// size, checksum and first bytes.
void DumpRecord(Dump& d, const DoAbcTag& t) {
  if (t.code == kDOABC2) {
    d.Field("Flags", t.Flags);
    d.Text("Name", t.Name);
  }
  d.Bytes("AbcData", t.AbcData.span());
}

void DumpRecord(Dump& d, const SymbolClassTag& t) {
  d.Field("NumSymbols", t.NumSymbols);
  for (const SymbolClassEntry& e : t.symbols) d.Text(("symbol " + std::to_string(e.characterId)).c_str(), e.name);
}

void DumpRecord(Dump& d, const DefineBinaryDataTag& t) {
  d.Field("characterId", t.characterId);
  d.Field("Reserved", t.Reserved);
  d.Bytes("Data", t.Data.span());
}

void DumpRecord(Dump& d, const GenericTag& t) { d.Bytes("body", t.body.span()); }

// Stands at the place in the list where parsing stopped. The count and the byte summary cover the
// remaining tags together, so they have no titles of their own.
void DumpRecord(Dump& d, const UnparsedTagsTag& t) {
  d.Line("the list is too long to parse: its later tags are kept as they are");
  d.Field("tagCount", t.tagCount);
  d.Bytes("tags", t.tags.span());
}

template <class Record>
void DumpAs(Dump& d, const Tag& tag) {
  // The cast checks that the object really has the type its code promises. If not, nothing is
  // written and the tag shows its title alone, where a static cast would read the wrong memory.
  if (const auto* record = dynamic_cast<const Record*>(&tag)) DumpRecord(d, *record);
}

// Picks the overload for a tag in three steps: kept bytes of a malformed body, then generic tags,
// then the tag code. The dumper comes in already nested under the tag's title.
void DumpBody(Dump d, const Tag& tag) {
  // There is no return here: after the kept bytes the tag still goes through the code below, so
  // the fields its record holds are printed as well. Those may be incomplete.
  if (tag.malformed) {
    d.Line("malformed: the body could not be read whole and is kept as it is");
    d.Bytes("keptBody", tag.KeptBody());
  }
  // Must come before the switch. A generic tag may carry a code that has a record type of its own;
  // in the switch the cast to that type would fail and the body would go unmentioned.
  if (const auto* generic = dynamic_cast<const GenericTag*>(&tag)) {
    DumpRecord(d, *generic);
    return;
  }
  switch (tag.code) {
    case kUnparsedTagsCode:
      return DumpAs<UnparsedTagsTag>(d, tag);
// Expands each entry of the included tag table into one case, using its code and record type and
// ignoring the other arguments. A new entry there therefore needs a DumpRecord overload that
// accepts its record type, or this stops compiling.
#define KORVAN_TAG(code, name, Record, family, kind, log) \
  case code:                                         \
    return DumpAs<Record>(d, tag);
#include "swf/TagCodes.def"
#undef KORVAN_TAG
    default:
      return;
  }
}

}  // namespace

// The given indent is the level of the tag titles; their fields go one level deeper. Titles read
// "[0] name", counted from zero within this list, so numbering starts again inside each sprite.
// Entries are dereferenced without a test, so the list must not hold null pointers.
std::string DumpTagList(const TagList& list, int indent) {
  std::string out;
  Dump d(out, indent);
  for (size_t i = 0; i < list.size(); ++i) {
    const Tag& tag = *list[i];
    DumpBody(d.Nested("[" + std::to_string(i) + "] " + TagName(tag.code)), tag);
  }
  return out;
}

// Writes the header fields in a fixed order and then the tags at the same indent 0, so titles line
// up with the header. The list text is added after the last header line because both go into the
// same string.
std::string DumpDocument(const SwfDocument& doc) {
  std::string out;
  Dump d(out, 0);
  // Takes exactly three characters from the signature, so it does not depend on a terminating
  // zero.
  d.Line(std::string("signature: ") + std::string(doc.signature.data(), 3));
  d.Field("version", doc.version);
  d.Field("fileLength", doc.fileLength);
  d.Rect("frameRect", doc.frameRect);
  d.Field("frameRate", doc.frameRate);
  d.Field("frameCount", doc.frameCount);
  d.Field("tags", doc.tagCount());
  out += DumpTagList(doc.tags, 0);
  return out;
}

}  // namespace korvan
