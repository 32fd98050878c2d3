/*
 * Turns the shape tags of a parsed movie into the text of an SSWF script. WriteSswf writes the
 * screen lines, has WriteSswfShape add a block for each shape tag, and ends with the sequence that
 * places one of them; WriteSswfFile runs it into a file. Within a block, ShapeScript walks the
 * shape's records in order, and its pen, styles in force and open edges block carry over from one
 * record to the next. One ShapeScript therefore serves one shape, and its Run is called once.
 */
#include "export/SswfExport.h"

#include <optional>
#include <span>
#include <variant>

#include "swf/DisplayListTags.h"
#include "swf/SwfDocument.h"
#include "swf/vector/ShapeTags.h"

namespace korvan {
namespace {

constexpr double kPixelsPerTwip = 0.05;
constexpr float kChannelScale = 1.0f / 255.0f;
constexpr uint16_t kPreferredShapeId = 4;
constexpr Color kWhite{255, 255, 255, 255};

// Takes 64 bits so that the difference of two 32-bit coordinates can be passed in without
// overflow; 11000 twips give 550 pixels.
double Pixels(int64_t twips) { return static_cast<double>(twips) * kPixelsPerTwip; }
double Channel(uint8_t value) { return static_cast<double>(static_cast<float>(value) * kChannelScale); }

bool IsScriptedShape(uint16_t code) {
  return code == kDEFINESHAPE || code == kDEFINESHAPE2 || code == kDEFINESHAPE3 || code == kDEFINESHAPE4;
}

// The state of one shape block: the walk over its records, the pen (in pixels), the style arrays the
// script uses and whether an edges block is open. The arrays are the shape's own or ones that a style change
// brought, which the walk keeps until it ends: the script holds the walk, so they outlive every use.
class ShapeScript {
 public:
  ShapeScript(const DefineShapeTag& shape, TextLog& out)
      : out_(out),
        records_(shape.Shapes.Records, shape.Shapes.FillStyles.Styles(), shape.Shapes.LineStyles.Styles()),
        fills_(records_.FillStyles()),
        lines_(records_.LineStyles()) {}

  void Run() {
    while (const ShapeRecord* record = records_.Next()) {
      // Overload resolution picks the Edge for the record's own type, so a new kind of record
      // needs an Edge overload or a branch here before this compiles.
      std::visit(
          [this](const auto& r) {
            if constexpr (std::is_same_v<std::decay_t<decltype(r)>, StyleChangeRecord>) {
              Change(r);
            } else {
              Edge(r);
            }
          },
          *record);
    }
    Finish();
  }

 private:
  // GeneralLineFlag is tested first and takes both deltas. Otherwise one axis is forced to zero,
  // whatever the record holds for it: a horizontal edge of 200 twips is written as 10.000, 0.000.
  void Edge(const StraightEdgeRecord& edge) {
    Open();
    int32_t dx = edge.HorizontalDeltaX, dy = edge.VerticalDeltaY;
    if (edge.GeneralLineFlag) {
      dx = edge.DeltaX;
      dy = edge.DeltaY;
    } else if (edge.VertLineFlag) {
      dx = 0;
    } else {
      dy = 0;
    }
    out_.Printf("\t\t %0.3f, %0.3f;\n", Pixels(dx), Pixels(dy));
    // The script's edges are relative, but the move line in Change is absolute, so the pen has to
    // follow each edge.
    penX_ += Pixels(dx);
    penY_ += Pixels(dy);
  }

  void Edge(const CurvedEdgeRecord& edge) {
    Open();
    out_.Printf("\t\t%0.3f, %0.3f, %0.3f, %0.3f;\n", Pixels(edge.ControlDeltaX), Pixels(edge.ControlDeltaY),
                Pixels(edge.AnchorDeltaX), Pixels(edge.AnchorDeltaY));
    // The anchor delta counts from the control point, not from the start of the curve, so the pen
    // moves by the sum of both. A control delta of 100, 0 and an anchor delta of 0, 100 twips move
    // it by 5, 5 pixels.
    penX_ += Pixels(edge.ControlDeltaX) + Pixels(edge.AnchorDeltaX);
    penY_ += Pixels(edge.ControlDeltaY) + Pixels(edge.AnchorDeltaY);
  }

  // The order matters: new style arrays must be in force before the fill and line indices are
  // looked up, because indices in the same record count into the new arrays.
  void Change(const StyleChangeRecord& change) {
    if (change.StateMoveTo) {
      Close();
      // The move replaces the pen instead of adding to it: despite their names, these deltas are
      // measured from the shape's origin.
      penX_ = Pixels(change.MoveDeltaX);
      penY_ = Pixels(change.MoveDeltaY);
      out_.Write("\t//fStateMoveTo\n");
    }
    if (change.StateNewStyles) {
      // The script keeps an array in force that the new styles leave empty.
      if (!records_.FillStyles().empty()) fills_ = records_.FillStyles();
      if (!records_.LineStyles().empty()) lines_ = records_.LineStyles();
      out_.Write("\t//fStateNewStyles\n");
    }
    if (change.StateFillStyle0) Fill("0", change.FillStyle0);
    if (change.StateFillStyle1) Fill("1", change.FillStyle1);
    if (change.StateLineStyle) {
      out_.Printf("\t//fStateLineStyle (%u)\n", unsigned{change.LineStyle});
      if (!lines_.empty()) {
        // Indices count from 1, and 0 means no line. With three styles, 3 reads lines_[2], while 0
        // and 4 both give the empty line style.
        if (change.LineStyle == 0 || change.LineStyle > lines_.size()) {
          out_.Write("\tline style { };\n");
        } else {
          const LineStyle& line = lines_[change.LineStyle - 1u];
          out_.Printf("\tline style { %.3f; color { %.5f, %.5f, %.5f }; };\n", Pixels(line.Width),
                      Channel(line.color.red), Channel(line.color.green), Channel(line.color.blue));
        }
      }
    }
    // Written for every style change, with or without StateMoveTo; without one it repeats the
    // point that the edges so far have reached.
    out_.Printf("\tmove: %.3f, %.3f;\n", penX_, penY_);
  }

  // Ends the last edges block if one is still open, then the shape block whose opening brace
  // WriteSswfShape wrote.
  void Finish() {
    if (edgesOpen_) out_.Write("\t\tclose: 0,0;\n\t};\n");
    out_.Write("};\n\n");
  }

  // Only the first edge after a Close writes the heading; the edges that follow join the same
  // block.
  void Open() {
    if (edgesOpen_) return;
    out_.Write("\n\tedges {\n");
    edgesOpen_ = true;
  }
  // Does nothing when no block is open, so a record that moves the pen and sets both fills ends
  // the block just once.
  void Close() {
    if (!edgesOpen_) return;
    out_.Write("\t\tclose: 0,0;\n\t};\n\n");
    edgesOpen_ = false;
  }
  // An index past the array in force (or into an empty one) stands for no fill.
  void Fill(const char* which, uint16_t index) {
    Close();
    out_.Printf("\t//fStateFillStyle%s\n", which);
    if (index == 0 || index > fills_.size()) {
      out_.Printf("\tfill%s: no_fill;\n", which);
      return;
    }
    const FillStyle& fill = fills_[index - 1u];
    if (fill.FillStyleType == 0x00) {
      out_.Printf("\tfill%s: fill style { color { %.5f, %.5f, %.5f }; };\n", which, Channel(fill.color.red),
                  Channel(fill.color.green), Channel(fill.color.blue));
    } else {
      out_.Printf("\t//fill type: %u\n", unsigned{fill.FillStyleType});
    }
  }

  TextLog& out_;
  // Must stay declared before fills_ and lines_: members are initialised in declaration order, and
  // those two take their first spans from this cursor.
  ShapeRecordList::Cursor records_;
  std::span<const FillStyle> fills_;
  std::span<const LineStyle> lines_;
  double penX_ = 0;
  double penY_ = 0;
  bool edgesOpen_ = false;
};

}  // namespace

// The id is padded to five digits, so shape 4 becomes shape_00004. WriteSswf refers to the shape
// by the same pattern, and the two formats must change together.
void WriteSswfShape(const DefineShapeTag& shape, TextLog& out) {
  const Rect& bounds = shape.ShapeBounds;
  out.Printf("\nshape \"shape_%05u\" {\n", unsigned{shape.ShapeId()});
  out.Printf("\trect { %.3f, %.3f, %.3f, %.3f };\n", Pixels(bounds.xMin), Pixels(bounds.yMin), Pixels(bounds.xMax),
             Pixels(bounds.yMax));
  ShapeScript(shape, out).Run();
}

void WriteSswf(const SwfDocument& doc, TextLog& out) {
  const Rect& frame = doc.frameRect;
  // The subtraction is widened to 64 bits first, since the far ends of a rectangle could differ by
  // more than 32 bits hold.
  out.Printf("screen_width=%.3f;\nscreen_height=%.3f;\n", Pixels(int64_t{frame.xMax} - frame.xMin),
             Pixels(int64_t{frame.yMax} - frame.yMin));
  out.Write("rectangle \"screen\" { 0, 0, screen_width, screen_height };\n");
  out.Write("fill style \"no_fill\" { };\n");
  std::optional<uint16_t> placed;
  for (const TagPtr& tag : doc.tags) {
    if (!IsScriptedShape(tag->code)) continue;
    const auto* shape = dynamic_cast<const DefineShapeTag*>(tag.get());
    if (shape == nullptr) continue;
    WriteSswfShape(*shape, out);
    // The first shape fills the empty optional, and afterwards only the preferred id replaces it.
    // Ids 2, 7, 4, 9 in turn leave 2, 2, 4, 4.
    if (!placed || shape->ShapeId() == kPreferredShapeId) placed = shape->ShapeId();
  }
  out.Write("\nsequence \"main\" {\n");
  // The rate is 8.8 fixed point, so a stored 6144 is 24 frames a second.
  out.Printf("\tframe_rate=%.3f;\n", doc.frameRate / 256.0);
  out.Write("\tcompress=false;\n");
  out.Write("\tscreen;\n");
  // A dynamic_cast of a null pointer gives null, so a movie without the tag needs no test of its
  // own to reach the white default.
  const auto* background = dynamic_cast<const SetBackgroundColorTag*>(doc.backgroundTag);
  const Color color = background != nullptr ? background->color : kWhite;
  out.Printf("\tset background color { %i, %i, %i };\n", int{color.red}, int{color.green}, int{color.blue});
  if (placed) {
    out.Printf("\tshape_%05u;\n", unsigned{*placed});
    out.Printf("\tplace object {id: shape_%05u; depth: 1; matrix {translate: 100,100;};};\n", unsigned{*placed});
  }
  out.Write("\tshow frame;\n");
  out.Write("};");
}

bool WriteSswfFile(const SwfDocument& doc, const std::filesystem::path& path, std::string* error) {
  TextLog out;
  if (!out.OpenFile(path, error, OutputMode::kWhole)) return false;
  WriteSswf(doc, out);
  // WriteSswf returns no status, so a write that failed on the way is looked for here, when the
  // file is closed.
  if (out.Close()) return true;
  if (error != nullptr) *error = out.Error();
  return false;
}

}  // namespace korvan
