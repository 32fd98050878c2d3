/*
 * Saves a shape or a frame as an SVG file of its own. Both exports build the SVG text in memory
 * first, then have the path and its folder made, and hand both results to WriteSvgFile, which
 * writes the file and is the one place that adds to the report.
 */
#include "export/SvgFiles.h"

#include <string>

#include "core/TextLog.h"
#include "svg/FrameSvg.h"
#include "swf/SwfDocument.h"
#include "swf/vector/ShapeTags.h"

namespace korvan {
namespace {

// Writes the document's text to path (line ends as CR LF), in place only once whole; reports the file
// written or why not.
bool WriteSvgFile(const std::filesystem::path& path, bool folderMade, const std::string& folderError,
                  const std::string& svg, ExportReport* report) {
  std::string error;
  std::string reason;
  TextLog out;
  // The caller passes on a folder failure instead of returning early, so that it reaches the
  // report like a failed write.
  if (!folderMade) {
    error = "Cannot make the folder for " + path.filename().string() + ": " + folderError;
  } else if (!out.OpenFile(path, &reason, OutputMode::kWhole)) {
    error = "Cannot write " + reason;
  } else {
    out.Write(svg);
    if (out.Close()) {
      if (report != nullptr) report->written.push_back(path);
      return true;
    }
    error = "Cannot write " + out.Error();
  }
  if (report != nullptr) report->failures.push_back(error);
  return false;
}

}  // namespace

bool ExportShapeSvg(const SwfDocument& doc, uint16_t id, ExportReport* report) {
  // Turns away ids of other character kinds, and ids without a character, before any drawing.
  if (dynamic_cast<const DefineShapeTag*>(doc.dictionary[id]) == nullptr) return false;
  std::string svg;
  if (!WriteCharacterSvg(doc, id, 1, svg)) return false;
  std::filesystem::path path;
  std::string reason;
  const bool made = MakeExportPath(doc, "shape", id, "svg", path, &reason);
  return WriteSvgFile(path, made, reason, svg, report);
}

bool ExportFrameSvg(const SwfDocument& doc, uint16_t spriteId, unsigned n, ExportReport* report) {
  std::string svg;
  // Returning before the path is made means that a frame without a picture leaves neither a folder
  // nor a report entry.
  if (!WriteFrameSvg(doc, spriteId, n, svg)) return false;
  std::filesystem::path path;
  std::string reason;
  const bool made = spriteId == 0 ? MakeExportPath(doc, "frame", n, "svg", path, &reason)
                                  : MakeSpriteFrameExportPath(doc, spriteId, n, "svg", path, &reason);
  return WriteSvgFile(path, made, reason, svg, report);
}

}  // namespace korvan
