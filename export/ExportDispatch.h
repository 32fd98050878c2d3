#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "export/ExportNaming.h"
#include "export/ExportOptions.h"
#include "swf/Tag.h"

namespace korvan {

class SwfDocument;

// Exports the character with this id by its tag's writer and the export options. 0 when no tag defines
// the id, 1 otherwise (also when the kind has no writer).
int ExportResource(const SwfDocument& doc, uint16_t id, ExportReport* report = nullptr,
                   const ExportOptions& options = {});
// Every resource of a kind in list order (kAllKinds: every character), then the kind's closing exports. Its
// files are flushed to the disk together at its end (ExportBatch); a single file exported by itself is
// flushed when it is written.
int ExportAllOfKind(const SwfDocument& doc, int kind, ExportReport* report = nullptr,
                    const ExportOptions& options = {});
// Frame n (1-based) of the movie (sprite id 0) or of a sprite.
void ExportFrame(const SwfDocument& doc, uint16_t spriteId, unsigned n, ExportReport* report = nullptr,
                 const ExportOptions& options = {});

// One step of an export walk: what ExportAllOfKind does for one tag of the movie's list, or one of the
// kind's closing exports, or the export of one item of the window's tree. Each step writes at most the files
// of one resource.
struct ExportStep {
  enum Action : uint8_t {
    kResource,     // the character id, by its kind's writer and the options
    kFrame,        // frame `frame` of the movie (id 0) or of a sprite
    kScript,       // the script file of the movie (id 0), a sprite or a button
    kStreamSound,  // the stream sound of the movie (id 0) or of a sprite
    kAllTexts,     // the file of every text
    kAbcFile,      // source file `file` of the movie's ActionScript 3 (AbcMovieOf)
  };
  Action action = kResource;
  uint8_t kind = kNoneKind;  // the kind the step's files are of
  uint16_t id = 0;
  uint32_t frame = 0;
  const Tag* tag = nullptr;  // the tag the step stands for (a frame: its SHOWFRAME, an ActionScript 3 file:
                             // its DOABC); null for the movie's own
  uint32_t file = 0;
};

// The steps of ExportAllOfKind for a kind (kAllKinds: every character), in the order it takes them. The
// scripts' are the script files of sprites and buttons, the movie's own, then every ActionScript 3 file.
std::vector<ExportStep> PlanExport(const SwfDocument& doc, int kind);

// Runs the steps of an export one by one, sharing what they can (the movie's index of describing tags).
class ExportWalk {
 public:
  ExportWalk(const SwfDocument& doc, const ExportOptions& options);
  ~ExportWalk();
  ExportWalk(const ExportWalk&) = delete;
  ExportWalk& operator=(const ExportWalk&) = delete;
  void Run(const ExportStep& step, ExportReport* report);

 private:
  struct Shared;
  const SwfDocument& doc_;
  ExportOptions options_;
  std::unique_ptr<Shared> shared_;
};

}  // namespace korvan
