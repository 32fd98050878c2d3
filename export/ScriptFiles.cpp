#include "export/ScriptFiles.h"

#include "actionscript/ScriptExport.h"
#include "core/TextLog.h"
#include "swf/SwfDocument.h"

namespace korvan {

bool ExportScript(const SwfDocument& doc, uint16_t id, ExportReport* report, ScriptStyle style) {
  if (!HasScripts(doc, id)) return true;
  std::filesystem::path path;
  std::string error;
  TextLog out;
  if (!MakeExportPath(doc, "script", id, "txt", path)) {
    error = "cannot create the folder " + path.parent_path().string();
  } else if (!out.OpenFile(path, &error)) {
    // error says why
  } else {
    WriteScript(doc, id, out, style);
    if (out.Close()) {
      if (report != nullptr) report->written.push_back(path);
      return true;
    }
    error = path.string() + ": the file could not be written whole";
  }
  if (report != nullptr) report->failures.push_back(error);
  return false;
}

}  // namespace korvan
