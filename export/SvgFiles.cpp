/*
 * Draws shapes, morph shapes, static texts and timeline frames as SVG and saves each as a file of
 * its own. Each export first checks that the id names the right kind of thing and that the export
 * still has room, then draws into a string in memory, and only then makes the path. WriteSvgFile
 * is the common last step: it checks the room again with the real size, writes the text and
 * records the outcome in the report.
 */
#include "export/SvgFiles.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "core/TextLog.h"
#include "export/OutputFile.h"
#include "svg/FramePlayer.h"
#include "svg/FrameSvg.h"
#include "swf/SwfDocument.h"
#include "swf/vector/MorphShapeTags.h"
#include "swf/vector/ShapeTags.h"
#include "swf/vector/TextTags.h"

namespace korvan {
namespace {

// Writes the document's text to path (line ends as CR LF), in place only once whole; reports the file
// written or why not, and what the drawing left out to keep to its ceilings.
bool WriteSvgFile(const SwfDocument& doc, const std::filesystem::path& path, bool folderMade,
                  const std::string& folderError, const std::string& svg, const DrawingReport& drawn,
                  ExportReport* report) {
  // Noted before the room check, so what the drawing left out is reported even when no file gets
  // written.
  for (const std::string& note : drawn.leftOut) NoteSkipped(report, path.filename().string() + ": " + note);
  // Each line feed grows to two bytes in the file, so the line feeds are counted on top: 1000
  // characters with 40 of them need room for 1040 bytes.
  if (!ExportRoom(doc, report, svg.size() + static_cast<size_t>(std::count(svg.begin(), svg.end(), '\n')))) {
    return false;
  }
  std::string error;
  std::string reason;
  TextLog out;
  // A folder that could not be made is passed in rather than handled by the callers, so that it
  // reaches the report the same way as a failed write.
  if (!folderMade) {
    error = "Cannot make the folder for " + path.filename().string() + ": " + folderError;
  } else if (!out.OpenFile(path, &reason, OutputMode::kWholeFlushedAtEnd)) {
    error = "Cannot write " + reason;
  } else {
    out.Write(svg);
    // The file is noted as written only after Close succeeds, because an error may show up as late
    // as that.
    if (out.Close()) {
      NoteWritten(report, path);
      return true;
    }
    error = "Cannot write " + out.Error();
  }
  if (report != nullptr) report->failures.push_back(error);
  return false;
}

// The SVG file of a character drawn by draw(svg, drawn): KIND/STEM_KIND_NNNNN.svg.
template <class Draw>
bool ExportDrawingSvg(const SwfDocument& doc, uint16_t id, std::string_view kindWord, ExportReport* report,
                      Draw&& draw) {
  // Past the export's ceilings nothing more is drawn.
  if (!ExportRoom(doc, report, 0)) return false;
  std::string svg;
  DrawingReport drawn;
  // Drawing comes before MakeExportPath, so a character that cannot be drawn returns before any
  // path or folder is dealt with.
  if (!draw(svg, drawn)) return false;
  std::filesystem::path path;
  std::string reason;
  const bool made = MakeExportPath(doc, kindWord, id, "svg", path, &reason, report);
  return WriteSvgFile(doc, path, made, reason, svg, drawn, report);
}

}  // namespace

bool ExportShapeSvg(const SwfDocument& doc, uint16_t id, ExportReport* report) {
  // An empty dictionary entry and a character of another type both make the cast null, so either
  // one ends here with nothing added to the report.
  if (dynamic_cast<const DefineShapeTag*>(doc.dictionary[id]) == nullptr) return false;
  return ExportDrawingSvg(doc, id, "shape", report, [&](std::string& svg, DrawingReport& drawn) {
    return WriteCharacterSvg(doc, id, 1, svg, 1.0, &drawn);
  });
}

bool ExportMorphSvg(const SwfDocument& doc, uint16_t id, ExportReport* report) {
  if (dynamic_cast<const DefineMorphShapeTag*>(doc.dictionary[id]) == nullptr) return false;
  return ExportDrawingSvg(doc, id, "morph", report, [&](std::string& svg, DrawingReport& drawn) {
    return WriteMorphSvg(doc, id, 0, svg, 1.0, &drawn);
  });
}

bool ExportTextSvg(const SwfDocument& doc, uint16_t id, ExportReport* report) {
  if (dynamic_cast<const DefineTextTag*>(doc.dictionary[id]) == nullptr) return false;
  return ExportDrawingSvg(doc, id, "text", report, [&](std::string& svg, DrawingReport& drawn) {
    return WriteCharacterSvg(doc, id, 1, svg, 1.0, &drawn);
  });
}

bool ExportFrameSvg(const SwfDocument& doc, uint16_t spriteId, unsigned n, ExportReport* report,
                    FramePlayer* player) {
  if (doc.TagListOf(spriteId) == nullptr) return false;
  if (!ExportRoom(doc, report, 0)) return false;
  std::string svg;
  DrawingReport drawn;
  // The player is given only the frame number, while the file name below comes from spriteId. The
  // caller must therefore pass a player of that same timeline, or the picture lands under the
  // wrong name.
  const bool drawnWhole = player != nullptr ? player->WriteFrame(n, svg, 1.0, &drawn)
                                            : WriteFrameSvg(doc, spriteId, n, svg, 1.0, &drawn);
  if (!drawnWhole) return false;
  std::filesystem::path path;
  std::string reason;
  // Sprite id 0 stands for the movie itself, whose frames are named without a sprite id.
  const bool made = spriteId == 0 ? MakeExportPath(doc, "frame", n, "svg", path, &reason, report)
                                  : MakeSpriteFrameExportPath(doc, spriteId, n, "svg", path, &reason, report);
  return WriteSvgFile(doc, path, made, reason, svg, drawn, report);
}

}  // namespace korvan
