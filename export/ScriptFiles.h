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
// on(...) / onClipEvent(...) wrappers. Writes nothing for a resource without scripts. Returns false when
// the file could not be written (the reason goes to the report).
bool ExportScript(const SwfDocument& doc, uint16_t id, ExportReport* report = nullptr,
                  ScriptStyle style = ScriptStyle::kAsStored);

// The script style the options choose (as stored unless scripts is 1).
inline ScriptStyle ScriptStyleOf(const ExportOptions& options) {
  return options.scripts == 1 ? ScriptStyle::kStructured : ScriptStyle::kAsStored;
}

}  // namespace korvan
