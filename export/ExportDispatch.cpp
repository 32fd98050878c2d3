#include "export/ExportDispatch.h"

#include <optional>
#include <string>
#include <vector>

#include "export/ImageExport.h"
#include "export/MovieExport.h"
#include "export/ScriptFiles.h"
#include "export/SoundExport.h"
#include "export/SvgFiles.h"
#include "export/TextExport.h"
#include "svg/FramePlayer.h"
#include "swf/BitmapTags.h"
#include "swf/DisplayListTags.h"
#include "swf/SoundVideoTags.h"
#include "swf/SwfDocument.h"
#include "swf/vector/TextTags.h"

namespace korvan {
namespace {

void Skip(ExportReport* report, const std::string& what) {
  if (report != nullptr) report->skipped.push_back(what);
}

// The image writers, by the record a bitmap code is read into.
void ExportImage(const SwfDocument& doc, const Tag& tag, ExportReport* report, const ExportOptions& options) {
  static constexpr const char* kLosslessExtensions[] = {"bmp", "pcx", "png"};
  if (const auto* lossless = dynamic_cast<const DefineBitsLosslessTag*>(&tag)) {
    if (options.images < 3) {
      ExportLosslessBitmap(doc, *lossless, kLosslessExtensions[options.images], report);
    } else {
      Skip(report, "image " + std::to_string(lossless->characterId) + ": no image type is chosen");
    }
  } else if (const auto* jpeg3 = dynamic_cast<const DefineBitsJpeg3Tag*>(&tag)) {
    ExportJpeg(doc, *jpeg3, options, report);
  } else if (const auto* jpeg = dynamic_cast<const DefineBitsTag*>(&tag)) {
    if (tag.code == kDEFINEBITS) {
      ExportTablesJpeg(doc, *jpeg, report);
    } else {
      ExportJpeg(doc, *jpeg, report);
    }
  }
}

// The loaded movie's index of describing tags, made on the first standalone movie and kept for the rest
// of an export walk.
class LazyIndex {
 public:
  explicit LazyIndex(const SwfDocument& doc) : doc_(doc) {}
  const DependencyIndex* Get() {
    if (!index_) index_.emplace(doc_);
    return &*index_;
  }

 private:
  const SwfDocument& doc_;
  std::optional<DependencyIndex> index_;
};

int ExportResourceWith(const SwfDocument& doc, uint16_t id, ExportReport* report, const ExportOptions& options,
                       LazyIndex& index);
void ExportFrameWith(const SwfDocument& doc, uint16_t spriteId, unsigned n, ExportReport* report,
                     const ExportOptions& options, LazyIndex& index, FramePlayer* player = nullptr);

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
    case kSoundKind:
      return options.sounds;
    case kFrameKind:
      return options.frames;
    case kScriptKind:
      return options.scripts;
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
    case kSoundKind:
      return options.sounds = low;
    case kFrameKind:
      return options.frames = low;
    case kScriptKind:
      return options.scripts = low;
    default:
      return 0;
  }
}

int ExportResource(const SwfDocument& doc, uint16_t id, ExportReport* report, const ExportOptions& options) {
  LazyIndex index(doc);
  return ExportResourceWith(doc, id, report, options, index);
}

namespace {

int ExportResourceWith(const SwfDocument& doc, uint16_t id, ExportReport* report, const ExportOptions& options,
                       LazyIndex& index) {
  const Tag* tag = doc.dictionary[id];
  if (tag == nullptr) return 0;
  const std::optional<ResourceKind> kind = KindOfCode(tag->code);
  if (!kind) return 1;
  switch (*kind) {
    case kShapeKind:
      if (options.shapes == 1) {
        ExportShapeSvg(doc, id, report);
      } else {
        ExportCharacterMovie(doc, *tag, report, index.Get());
      }
      break;
    case kImageKind:
      ExportImage(doc, *tag, report, options);
      break;
    case kTextKind:
      if (options.texts == 1) {
        if (const auto* text = dynamic_cast<const DefineTextTag*>(tag)) {
          ExportTextFile(doc, *text, options, report);
        }
      } else {
        ExportCharacterMovie(doc, *tag, report, index.Get());
      }
      break;
    case kSoundKind:
      if (const auto* sound = dynamic_cast<const DefineSoundTag*>(tag)) {
        ExportEventSound(doc, *sound, options, report);
      }
      break;
    case kMorphKind:
    case kFontKind:
    case kButtonKind:
    case kSpriteKind:
    case kVideoKind:
      ExportCharacterMovie(doc, *tag, report, index.Get());
      break;
    default:
      break;
  }
  return 1;
}

void ExportFrameWith(const SwfDocument& doc, uint16_t spriteId, unsigned n, ExportReport* report,
                     const ExportOptions& options, LazyIndex& index, FramePlayer* player) {
  if (options.frames == 1) {
    ExportFrameSvg(doc, spriteId, n, report, player);
    return;
  }
  if (spriteId == 0) {
    ExportFrameMovie(doc, n, report);
  } else if (const auto* sprite = dynamic_cast<const DefineSpriteTag*>(doc.dictionary[spriteId])) {
    ExportSpriteMovie(doc, *sprite, n, report, index.Get());
  }
}

}  // namespace

int ExportAllOfKind(const SwfDocument& doc, int kind, ExportReport* report, const ExportOptions& options) {
  unsigned frame = 0;
  LazyIndex index(doc);
  // Exports go by id, and the dictionary holds one tag for each: a movie whose tags define an id many
  // times exports it once (174,990 sprites sharing an id would otherwise write one file 174,990 times).
  std::vector<bool> done(kDictionarySize, false);
  std::vector<bool> streamDone(kDictionarySize, false);  // the stream sounds of sprites
  auto once = [](std::vector<bool>& seen, uint16_t id) {
    if (id == 0 || seen[id]) return false;
    seen[id] = true;
    return true;
  };
  auto firstTime = [&](uint16_t id) { return once(done, id); };
  // The movie's frames are played in turn, each drawn from the one before.
  std::optional<FramePlayer> player;
  for (const TagPtr& tag : doc.tags) {
    const uint16_t code = tag->code;
    if (kind == kFrameKind) {
      if (code == kSHOWFRAME) {
        if (!player && options.frames == 1) player.emplace(doc, 0);
        ExportFrameWith(doc, 0, ++frame, report, options, index, player ? &*player : nullptr);
      }
    } else if (kind == kScriptKind) {
      if (code == kDEFINESPRITE || code == kDEFINEBUTTON || code == kDEFINEBUTTON2) {
        if (const uint16_t id = CharacterIdOf(*tag); firstTime(id)) ExportScript(doc, id, report, ScriptStyleOf(options));
      }
    } else if (InKind(kind, code)) {
      if (const uint16_t id = CharacterIdOf(*tag); firstTime(id)) ExportResourceWith(doc, id, report, options, index);
    } else if (kind == kSoundKind && code == kDEFINESPRITE) {
      if (const uint16_t id = CharacterIdOf(*tag); once(streamDone, id)) ExportStreamSound(doc, id, options, report);
    }
  }
  switch (kind) {
    case kTextKind:
      ExportAllTextsFile(doc, options, report);
      break;
    case kSoundKind:
      ExportStreamSound(doc, 0, options, report);
      break;
    case kScriptKind:
      ExportScript(doc, 0, report, ScriptStyleOf(options));
      break;
    default:
      break;
  }
  return 0;
}

void ExportFrame(const SwfDocument& doc, uint16_t spriteId, unsigned n, ExportReport* report,
                 const ExportOptions& options) {
  LazyIndex index(doc);
  ExportFrameWith(doc, spriteId, n, report, options, index);
}

}  // namespace korvan
