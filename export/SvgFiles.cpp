#include "export/SvgFiles.h"

#include <string>

#include "core/TextLog.h"
#include "svg/FrameSvg.h"
#include "swf/SwfDocument.h"
#include "swf/vector/ShapeTags.h"

namespace korvan {
namespace {

// Writes the document's text to path (line ends as CR LF); reports the file written or why not.
bool WriteSvgFile(const std::filesystem::path& path, bool folderMade, const std::string& svg, ExportReport* report) {
  std::string error;
  TextLog out;
  if (!folderMade) {
    error = "cannot create the folder " + path.parent_path().string();
  } else if (out.OpenFile(path, &error)) {
    out.Write(svg);
    if (out.Close()) {
      if (report != nullptr) report->written.push_back(path);
      return true;
    }
    error = path.string() + ": the file could not be written whole";
  }
  if (report != nullptr) report->failures.push_back(error);
  return false;
}

}  // namespace

bool ExportShapeSvg(const SwfDocument& doc, uint16_t id, ExportReport* report) {
  if (dynamic_cast<const DefineShapeTag*>(doc.dictionary[id]) == nullptr) return false;
  std::string svg;
  if (!WriteCharacterSvg(doc, id, 1, svg)) return false;
  std::filesystem::path path;
  const bool made = MakeExportPath(doc, "shape", id, "svg", path);
  return WriteSvgFile(path, made, svg, report);
}

bool ExportFrameSvg(const SwfDocument& doc, uint16_t spriteId, unsigned n, ExportReport* report) {
  std::string svg;
  if (!WriteFrameSvg(doc, spriteId, n, svg)) return false;
  std::filesystem::path path;
  const bool made = spriteId == 0 ? MakeExportPath(doc, "frame", n, "svg", path)
                                  : MakeSpriteFrameExportPath(doc, spriteId, n, "svg", path);
  return WriteSvgFile(path, made, svg, report);
}

}  // namespace korvan
