/*
 * Sends each export to the writer that the tag's kind and the options call for. A whole kind is
 * first planned as a list of steps by PlanExport, then ExportWalk runs them one by one. Single
 * characters and frames come in through ExportResource and ExportFrame and meet the walk in the
 * same two helpers, ExportResourceWith and ExportFrameWith. What is costly to make, the index of
 * describing tags and the frame player, is made on first need and kept for the length of a walk.
 */
#include "export/ExportDispatch.h"

#include <optional>
#include <string>
#include <vector>

#include "avm2/AbcMovie.h"
#include "export/ImageExport.h"
#include "export/MovieExport.h"
#include "export/OutputFile.h"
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

// Callers may pass no report, in which case the note is dropped.
void Skip(ExportReport* report, const std::string& what) {
  if (report != nullptr) report->skipped.push_back(what);
}

// The image writers, by the record a bitmap code is read into.
void ExportImage(const SwfDocument& doc, const Tag& tag, ExportReport* report, const ExportOptions& options) {
  // The order is that of the option's values: images 0 writes bmp, 1 pcx, 2 png.
  static constexpr const char* kLosslessExtensions[] = {"bmp", "pcx", "png"};
  if (const auto* lossless = dynamic_cast<const DefineBitsLosslessTag*>(&tag)) {
    // Keeps the option inside the array; from 3 on, the image is noted as skipped instead.
    if (options.images < 3) {
      ExportLosslessBitmap(doc, *lossless, kLosslessExtensions[options.images], report);
    } else {
      Skip(report, "image " + std::to_string(lossless->characterId) + ": no image type is chosen");
    }
  } else if (const auto* jpeg3 = dynamic_cast<const DefineBitsJpeg3Tag*>(&tag)) {
    ExportJpeg(doc, *jpeg3, options, report);
  } else if (const auto* jpeg = dynamic_cast<const DefineBitsTag*>(&tag)) {
    // Several tag codes are read into this one record type, so the code has to tell them apart.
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
  // The pointer stays good as long as this LazyIndex does, since the index is never made a second
  // time. An export that writes no standalone movie of a character does not pay for it.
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
// Both helpers are declared here because the public functions between the two unnamed namespaces
// call them. Without a player, null is handed on to the SVG writer.
void ExportFrameWith(const SwfDocument& doc, uint16_t spriteId, unsigned n, ExportReport* report,
                     const ExportOptions& options, LazyIndex& index, FramePlayer* player = nullptr);

// With kAllKinds the test is whether the code defines a character, so even a code without a
// resource kind can pass.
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

// Returns the value as stored, which is the low byte alone: 257 (0x101) is kept as 1. A kind
// without a case here changes nothing and returns 0.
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
  // This index lives for one call; to export many characters, an ExportWalk shares one among them.
  LazyIndex index(doc);
  return ExportResourceWith(doc, id, report, options, index);
}

namespace {

int ExportResourceWith(const SwfDocument& doc, uint16_t id, ExportReport* report, const ExportOptions& options,
                       LazyIndex& index) {
  // The dictionary decides which tag is exported when several define the same id.
  const Tag* tag = doc.dictionary[id];
  if (tag == nullptr) return 0;
  const std::optional<ResourceKind> kind = KindOfCode(tag->code);
  if (!kind) return 1;
  switch (*kind) {
    case kShapeKind:
      // 1 asks for SVG; other values fall back to a standalone movie, which needs the index for
      // what the character depends on.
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
      // Texts have three outcomes: 1 writes a text file, 2 an SVG, and other values a standalone
      // movie.
      if (options.texts == 1) {
        if (const auto* text = dynamic_cast<const DefineTextTag*>(tag)) {
          ExportTextFile(doc, *text, options, report);
        }
      } else if (options.texts == 2) {
        ExportTextSvg(doc, id, report);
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
      if (options.morphs == 1) {
        ExportMorphSvg(doc, id, report);
      } else {
        ExportCharacterMovie(doc, *tag, report, index.Get());
      }
      break;
    // These four kinds have one form of output, so no option is read.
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
  // The SVG writer takes the movie and sprites alike, so this comes before the two are told apart.
  if (options.frames == 1) {
    ExportFrameSvg(doc, spriteId, n, report, player);
    return;
  }
  // Id 0 is the movie's own timeline and is not looked up in the dictionary. An id whose tag is
  // not a sprite writes nothing.
  if (spriteId == 0) {
    ExportFrameMovie(doc, n, report);
  } else if (const auto* sprite = dynamic_cast<const DefineSpriteTag*>(doc.dictionary[spriteId])) {
    ExportSpriteMovie(doc, *sprite, n, report, index.Get());
  }
}

}  // namespace

// Writes nothing itself. The steps point at tags owned by doc, so doc must outlive them.
std::vector<ExportStep> PlanExport(const SwfDocument& doc, int kind) {
  std::vector<ExportStep> steps;
  uint32_t frame = 0;
  // Exports go by id, and the dictionary holds one tag for each: a movie whose tags define an id many
  // times exports it once (174,990 sprites sharing an id would otherwise write one file 174,990 times).
  std::vector<bool> done(kDictionarySize, false);
  // Kept apart from done, so that an event sound and a sprite with the same id do not shut each
  // other out.
  std::vector<bool> streamDone(kDictionarySize, false);  // the stream sounds of sprites
  // True the first time an id is seen. Id 0 is refused because in a step it stands for the movie
  // itself, which gets its own closing step below.
  auto once = [](std::vector<bool>& seen, uint16_t id) {
    if (id == 0 || seen[id]) return false;
    seen[id] = true;
    return true;
  };
  // Looked up for each tag, since under kAllKinds the steps of one plan are of different kinds.
  const auto kindOf = [](uint16_t code) {
    const std::optional<ResourceKind> codeKind = KindOfCode(code);
    return static_cast<uint8_t>(codeKind ? *codeKind : kNoneKind);
  };
  for (const TagPtr& tag : doc.tags) {
    const uint16_t code = tag->code;
    if (kind == kFrameKind) {
      // The count goes up before it is stored, so the first SHOWFRAME is frame 1. Only the movie's
      // top-level list is read, hence id 0.
      if (code == kSHOWFRAME) steps.push_back({ExportStep::kFrame, kFrameKind, 0, ++frame, tag.get()});
    } else if (kind == kScriptKind) {
      if (code == kDEFINESPRITE || code == kDEFINEBUTTON || code == kDEFINEBUTTON2) {
        if (const uint16_t id = CharacterIdOf(*tag); once(done, id)) {
          steps.push_back({ExportStep::kScript, kScriptKind, id, 0, tag.get()});
        }
      }
    } else if (InKind(kind, code)) {
      if (const uint16_t id = CharacterIdOf(*tag); once(done, id)) {
        // Takes the dictionary's tag rather than the one at hand: when an id is defined more than
        // once they may differ, and the dictionary's is the one ExportResourceWith writes.
        steps.push_back({ExportStep::kResource, kindOf(code), id, 0, doc.dictionary[id]});
      }
    } else if (kind == kSoundKind && code == kDEFINESPRITE) {
      // A sprite is not of the sound kind, yet its timeline may carry a stream sound, so it gets a
      // step of its own.
      if (const uint16_t id = CharacterIdOf(*tag); once(streamDone, id)) {
        steps.push_back({ExportStep::kStreamSound, kSoundKind, id, 0, tag.get()});
      }
    }
  }
  // The closing steps belong to the movie as a whole, so they come once, after the steps made from
  // its tags.
  switch (kind) {
    case kTextKind:
      steps.push_back({ExportStep::kAllTexts, kTextKind, 0, 0, nullptr});
      break;
    case kSoundKind:
      steps.push_back({ExportStep::kStreamSound, kSoundKind, 0, 0, nullptr});
      break;
    case kScriptKind: {
      steps.push_back({ExportStep::kScript, kScriptKind, 0, 0, nullptr});
      const AbcMovie& abc = AbcMovieOf(doc);
      for (uint32_t i = 0; i < abc.files.size(); ++i) {
        // Several source files may share one tag, so the step carries the file's number i as well;
        // Run goes by that number.
        steps.push_back({ExportStep::kAbcFile, kScriptKind, 0, 0, abc.tags[abc.files[i].abc], i});
      }
      break;
    }
    default:
      break;
  }
  return steps;
}

struct ExportWalk::Shared {
  explicit Shared(const SwfDocument& doc) : index(doc) {}
  LazyIndex index;
  // The timeline whose frames are being exported, played in turn: each frame drawn from the one before.
  std::optional<FramePlayer> player;
  // Means something only once player is set. It starts at 0, which is also the movie's id, so Run
  // has to test player first.
  uint16_t playerTimeline = 0;
};

// The options are copied, but doc is held by reference and must outlive the walk.
ExportWalk::ExportWalk(const SwfDocument& doc, const ExportOptions& options)
    : doc_(doc), options_(options), shared_(std::make_unique<Shared>(doc)) {}

// Defaulted here because Shared is complete only in this file.
ExportWalk::~ExportWalk() = default;

void ExportWalk::Run(const ExportStep& step, ExportReport* report) {
  switch (step.action) {
    case ExportStep::kResource:
      ExportResourceWith(doc_, step.id, report, options_, shared_->index);
      break;
    case ExportStep::kFrame: {
      FramePlayer* player = nullptr;
      // Only SVG frames are drawn by a player; frames written as movies leave it null.
      if (options_.frames == 1) {
        // Steps that stay on one timeline share a player, and a change of timeline replaces it.
        // Frames 1 to 3 of the movie followed by frame 1 of sprite 12 make two players in all.
        if (!shared_->player || shared_->playerTimeline != step.id) {
          shared_->player.emplace(doc_, step.id);
          shared_->playerTimeline = step.id;
        }
        player = &*shared_->player;
      }
      ExportFrameWith(doc_, step.id, step.frame, report, options_, shared_->index, player);
      break;
    }
    case ExportStep::kScript:
      ExportScript(doc_, step.id, report, ScriptStyleOf(options_));
      break;
    case ExportStep::kStreamSound:
      ExportStreamSound(doc_, step.id, options_, report);
      break;
    case ExportStep::kAllTexts:
      ExportAllTextsFile(doc_, options_, report);
      break;
    case ExportStep::kAbcFile:
      // The ActionScript 3 writer takes a yes or no, so every style but kPcode counts as no.
      ExportAbcSourceFile(doc_, step.file, report, ScriptStyleOf(options_) == ScriptStyle::kPcode);
      break;
  }
}

int ExportAllOfKind(const SwfDocument& doc, int kind, ExportReport* report, const ExportOptions& options) {
  // Declared before the walk, so it is destroyed after it, when all the steps have run.
  const ExportBatch batch(report);
  ExportWalk walk(doc, options);
  for (const ExportStep& step : PlanExport(doc, kind)) walk.Run(step, report);
  return 0;
}

void ExportFrame(const SwfDocument& doc, uint16_t spriteId, unsigned n, ExportReport* report,
                 const ExportOptions& options) {
  // A single frame gets its own index and no player, so calling this for many frames shares
  // nothing between them.
  LazyIndex index(doc);
  ExportFrameWith(doc, spriteId, n, report, options, index);
}

}  // namespace korvan
