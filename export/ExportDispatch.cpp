#include "export/ExportDispatch.h"

#include <string>

#include "actionscript/ScriptExport.h"
#include "swf/DisplayListTags.h"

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
  switch (kind) {
    case kShapeKind:
      return code == kDEFINESHAPE || code == kDEFINESHAPE2 || code == kDEFINESHAPE3;
    case kImageKind:
      return code == kDEFINEBITS || code == kDEFINEBITSLOSSLESS || code == kDEFINEBITJPEG2 ||
             code == kDEFINEBITJPEG3 || code == kDEFINEBITSLOSSLESS2;
    case kMorphKind:
      return code == kDEFINEMORPHSHAPE;
    case kFontKind:
      return code == kDEFINEFONT || code == kDEFINEFONT2;
    case kTextKind:
      return code == kDEFINETEXT || code == kDEFINETEXT2;
    case kSoundKind:
      return code == kDEFINESOUND;
    case kButtonKind:
      return code == kDEFINEBUTTON || code == kDEFINEBUTTON2;
    case kSpriteKind:
      return code == kDEFINESPRITE;
    case kVideoKind:
      return code == kDEFINEVIDEOSTREAM;
    case kAllKinds:
      return DefinesCharacter(code);
    default:
      return false;
  }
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

int ExportResource(SwfDocument& doc, uint16_t id, ExportReport* report) {
  const Tag* tag = doc.dictionary[id];
  if (tag == nullptr) return 0;
  const ExportOptions& options = doc.exportOptions;
  static constexpr const char* kImageTypes[] = {"BMP", "PCX", "PNG"};
  switch (tag->code) {
    case kDEFINESHAPE:
    case kDEFINESHAPE2:
    case kDEFINESHAPE3:
      NotYet(report, "shape", id, options.shapes == 1 ? "SVG" : "SWF");
      break;
    case kDEFINEBITS:
    case kDEFINEBITJPEG2:
    case kDEFINEBITJPEG3:
      NotYet(report, "image", id, "JPEG");
      break;
    case kDEFINEBITSLOSSLESS:
    case kDEFINEBITSLOSSLESS2:
      NotYet(report, "image", id, options.images < 3 ? kImageTypes[options.images] : "BMP");
      break;
    case kDEFINEBUTTON:
    case kDEFINEBUTTON2:
      NotYet(report, "button", id, "SWF");
      break;
    case kDEFINEFONT:
    case kDEFINEFONT2:
      NotYet(report, "font", id, "SWF");
      break;
    case kDEFINETEXT:
    case kDEFINETEXT2:
      NotYet(report, "text", id, options.texts == 1 ? "TXT" : "SWF");
      break;
    case kDEFINESOUND:
      NotYet(report, "sound", id, "sound");
      break;
    case kDEFINESPRITE:
      NotYet(report, "sprite", id, "SWF");
      break;
    case kDEFINEMORPHSHAPE:
      NotYet(report, "morph", id, "SWF");
      break;
    case kDEFINEVIDEOSTREAM:
      NotYet(report, "video", id, "SWF");
      break;
    default:
      break;
  }
  return 1;
}

int ExportAllOfKind(SwfDocument& doc, int kind, ExportReport* report) {
  unsigned frame = 0;
  for (const TagPtr& tag : doc.tags) {
    const uint16_t code = tag->code;
    if (kind == kFrameKind) {
      if (code == kSHOWFRAME) ExportFrame(doc, 0, ++frame, report);
    } else if (kind == kScriptKind) {
      if (code == kDEFINESPRITE || code == kDEFINEBUTTON || code == kDEFINEBUTTON2) {
        if (const uint16_t id = CharacterIdOf(*tag); id != 0) ExportScript(doc, id, report);
      }
    } else if (InKind(kind, code)) {
      if (const uint16_t id = CharacterIdOf(*tag); id != 0) ExportResource(doc, id, report);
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

void ExportFrame(SwfDocument& doc, uint16_t spriteId, unsigned n, ExportReport* report) {
  const bool svg = doc.exportOptions.frames == 1;
  if (!svg && spriteId != 0 && dynamic_cast<const DefineSpriteTag*>(doc.dictionary[spriteId]) == nullptr) return;
  Skip(report, "frame " + std::to_string(n) + (spriteId != 0 ? " of sprite " + std::to_string(spriteId) : "") +
                   ": no " + (svg ? "SVG" : "SWF") + " frame writer yet");
}

}  // namespace korvan
