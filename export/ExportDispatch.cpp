#include "export/ExportDispatch.h"

#include <string>

#include "export/ScriptFiles.h"
#include "export/SvgFiles.h"
#include "swf/DisplayListTags.h"
#include "swf/SwfDocument.h"

namespace korvan {
namespace {

void Skip(ExportReport* report, const std::string& what) {
  if (report != nullptr) report->skipped.push_back(what);
}

// Writers that do not exist yet: the export of such a resource writes nothing and says so.
void NotYet(ExportReport* report, const char* kind, uint16_t id, const char* type) {
  Skip(report, std::string(kind) + " " + std::to_string(id) + ": no " + type + " writer yet");
}

bool InKind(int kind, uint16_t code) {
  if (kind == kAllKinds) return DefinesCharacter(code);
  const std::optional<ResourceKind> codeKind = KindOfCode(code);
  return codeKind && *codeKind == kind;
}

}  // namespace

uint8_t GetExportOption(const ExportOptions& options, int kind) {
  switch (kind) {
    case kShapeKind:
      return options.shapes;
    case kImageKind:
      return options.images;
    case kTextKind:
      return options.texts;
    case kFrameKind:
      return options.frames;
    default:
      return 0;
  }
}

uint8_t SetExportOption(ExportOptions& options, int kind, unsigned value) {
  const auto low = static_cast<uint8_t>(value & 0xFFu);
  switch (kind) {
    case kShapeKind:
      return options.shapes = low;
    case kImageKind:
      return options.images = low;
    case kTextKind:
      return options.texts = low;
    case kFrameKind:
      return options.frames = low;
    default:
      return 0;
  }
}

int ExportResource(const SwfDocument& doc, uint16_t id, ExportReport* report, const ExportOptions& options) {
  const Tag* tag = doc.dictionary[id];
  if (tag == nullptr) return 0;
  static constexpr const char* kImageTypes[] = {"BMP", "PCX", "PNG"};
  const std::optional<ResourceKind> kind = KindOfCode(tag->code);
  if (!kind) return 1;
  const char* word = KindName(*kind);
  switch (*kind) {
    case kShapeKind:
      if (options.shapes == 1) {
        ExportShapeSvg(doc, id, report);
      } else {
        NotYet(report, word, id, "SWF");
      }
      break;
    case kImageKind:
      if (tag->code == kDEFINEBITSLOSSLESS || tag->code == kDEFINEBITSLOSSLESS2) {
        NotYet(report, word, id, options.images < 3 ? kImageTypes[options.images] : "BMP");
      } else {
        NotYet(report, word, id, "JPEG");
      }
      break;
    case kTextKind:
      NotYet(report, word, id, options.texts == 1 ? "TXT" : "SWF");
      break;
    case kSoundKind:
      NotYet(report, word, id, "sound");
      break;
    default:
      NotYet(report, word, id, "SWF");
      break;
  }
  return 1;
}

int ExportAllOfKind(const SwfDocument& doc, int kind, ExportReport* report, const ExportOptions& options) {
  unsigned frame = 0;
  for (const TagPtr& tag : doc.tags) {
    const uint16_t code = tag->code;
    if (kind == kFrameKind) {
      if (code == kSHOWFRAME) ExportFrame(doc, 0, ++frame, report, options);
    } else if (kind == kScriptKind) {
      if (code == kDEFINESPRITE || code == kDEFINEBUTTON || code == kDEFINEBUTTON2) {
        if (const uint16_t id = CharacterIdOf(*tag); id != 0) ExportScript(doc, id, report);
      }
    } else if (InKind(kind, code)) {
      if (const uint16_t id = CharacterIdOf(*tag); id != 0) ExportResource(doc, id, report, options);
    }
    if (kind == kSoundKind && code == kDEFINESPRITE) {
      NotYet(report, "stream sound of sprite", CharacterIdOf(*tag), "sound");
    }
  }
  switch (kind) {
    case kTextKind:
      Skip(report, "all texts: no text file writer yet");
      break;
    case kSoundKind:
      NotYet(report, "stream sound of the movie", 0, "sound");
      break;
    case kScriptKind:
      ExportScript(doc, 0, report);
      break;
    default:
      break;
  }
  return 0;
}

void ExportFrame(const SwfDocument& doc, uint16_t spriteId, unsigned n, ExportReport* report,
                 const ExportOptions& options) {
  if (options.frames == 1) {
    ExportFrameSvg(doc, spriteId, n, report);
    return;
  }
  if (spriteId != 0 && dynamic_cast<const DefineSpriteTag*>(doc.dictionary[spriteId]) == nullptr) return;
  Skip(report, "frame " + std::to_string(n) + (spriteId != 0 ? " of sprite " + std::to_string(spriteId) : "") +
                   ": no SWF frame writer yet");
}

}  // namespace korvan
