#include "export/ScriptFiles.h"

#include <string>

#include "actionscript/ScriptExport.h"
#include "avm2/AbcMovie.h"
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
  if (!MakeExportPath(doc, "script", id, style == ScriptStyle::kPcode ? "pcode" : "txt", path, &reason,
                      report)) {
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

bool ExportAbcSourceFile(const SwfDocument& doc, size_t file, ExportReport* report, bool pcode) {
  const AbcMovie& movie = AbcMovieOf(doc);
  if (file >= movie.files.size()) return true;
  // Past the export's ceiling nothing is printed: a hostile file's text is bounded only by its ceilings.
  if (!ExportRoom(doc, report, 0)) return false;
  const AbcSourceFile& source = movie.files[file];
  std::string text;
  PrintAbcSourceFile(doc, source, pcode, text);
  if (!ExportRoom(doc, report, text.size())) return false;
  std::filesystem::path path;
  std::string reason;
  if (!MakeAs3ExportPath(doc, source.path, pcode ? "pcode" : "as", path, &reason, report)) {
    NoteFailure(report, "Cannot make the folder for " + path.filename().string() + ": " + reason);
    return false;
  }
  return WriteWholeExport(path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
                          report);
}

}  // namespace korvan
