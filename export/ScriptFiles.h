#pragma once

#include <cstdint>

#include "actionscript/Decompiler.h"
#include "export/ExportNaming.h"
#include "export/ExportOptions.h"

namespace korvan {

class SwfDocument;

// The most bytes one script file holds: real movies write well under 1 MB, while a hostile timeline of
// hundreds of scripts, each printing up to its own ceiling, could write gigabytes. The decompiler stops
// kScriptFileSlack short of it, which leaves room for its longest line and the file's last line.
constexpr uint64_t kMaxScriptFileBytes = uint64_t{64} << 20;
constexpr uint64_t kScriptFileSlack = 8192;

// Writes the script file of the movie (0), a sprite or a button, with headings for every script and
// on(...) / onClipEvent(...) wrappers: script/STEM_script_NNNNN.txt, or .pcode in the p-code style.
// Writes nothing for a resource without scripts. Returns false when the file could not be written (the
// reason goes to the report).
bool ExportScript(const SwfDocument& doc, uint16_t id, ExportReport* report = nullptr,
                  ScriptStyle style = ScriptStyle::kAsStored);

// Writes source file `file` of the movie's ActionScript 3 (AbcMovieOf(doc).files): as3/PATH.as, its
// declarations, or as3/PATH.pcode, its disassembly. Returns false when it could not be written.
bool ExportAbcSourceFile(const SwfDocument& doc, size_t file, ExportReport* report = nullptr,
                         bool pcode = false);

// The script style the options choose (as stored unless scripts is 1 or 2).
inline ScriptStyle ScriptStyleOf(const ExportOptions& options) {
  return options.scripts <= 2 ? static_cast<ScriptStyle>(options.scripts) : ScriptStyle::kAsStored;
}

}  // namespace korvan
