#include "export/ScriptFiles.h"

#include <string>

#include "actionscript/ScriptExport.h"
#include "core/TextLog.h"
#include "export/OutputFile.h"
#include "swf/SwfDocument.h"

namespace korvan {

bool ExportScript(const SwfDocument& doc, uint16_t id, ExportReport* report, ScriptStyle style) {
  if (!HasScripts(doc, id)) return true;
  if (!ExportRoom(doc, report, 0)) return false;
  std::filesystem::path path;
  std::string error;
  TextLog out;
  std::string reason;
  if (!MakeExportPath(doc, "script", id, "txt", path, &reason, report)) {
    error = "Cannot make the folder for " + path.filename().string() + ": " + reason;
  } else if (!out.OpenFile(path, &reason, OutputMode::kWholeFlushedAtEnd)) {
    error = "Cannot write " + reason;
  } else {
    // The file replaces an earlier one only once it is whole. Each script is cut at its own ceiling
    // (MaxScriptText); a timeline of many such scripts is cut at the file's.
    out.SetLimit(kMaxScriptFileBytes - kScriptFileSlack);
    WriteScript(doc, id, out, style);
    if (out.LimitReached()) {
      out.Seal("\n/*this script file reached its ceiling of " + std::to_string(kMaxScriptFileBytes) +
               " bytes: the later scripts are left out*/\n");
      if (report != nullptr) {
        report->skipped.push_back("script " + std::to_string(id) + ": the file was cut at " +
                                  std::to_string(kMaxScriptFileBytes) + " bytes");
      }
    }
    if (out.Close()) {
      NoteWritten(report, path);
      return true;
    }
    error = "Cannot write " + out.Error();
  }
  if (report != nullptr) report->failures.push_back(error);
  return false;
}

}  // namespace korvan
