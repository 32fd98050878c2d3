// A whole load from bytes in memory, then the SVG pictures drawn of it: frames 1 and 2 of the movie and
// the first characters by themselves (shapes, texts, buttons, sprites, bitmaps, video), and its ABC files
// printed as declarations. Every picture that
// is written must be a whole document within the drawing's ceilings, which are lowered here so that small
// inputs reach them: its text and elements pass them by no more than one object's worth (bounded by the
// input), its elements never nest deeper, and the work it asks of a renderer never passes its ceiling.

#include <algorithm>
#include <span>
#include <string>

#include "avm2/AbcCache.h"
#include "avm2/AbcDeclarations.h"
#include "core/OutputLimits.h"
#include "fuzz/FuzzTargets.h"
#include "svg/FrameSvg.h"
#include "swf/SwfDocument.h"

namespace {

bool WholeDocument(const std::string& svg) {
  return svg.rfind("<?xml", 0) == 0 && svg.size() >= 6 && svg.compare(svg.size() - 6, 6, "</svg>") == 0;
}

// The elements of a document and how deep they nest, read off its tags.
struct Tags {
  size_t elements = 0;
  size_t depth = 0;
};
Tags CountTags(const std::string& svg) {
  Tags tags;
  size_t open = 0;
  for (size_t at = svg.find('<'); at != std::string::npos; at = svg.find('<', at + 1)) {
    const size_t close = svg.find('>', at);
    if (close == std::string::npos || at + 1 >= svg.size()) break;
    if (svg[at + 1] == '/') {
      if (open > 0) --open;
    } else if (svg[at + 1] != '!' && svg[at + 1] != '?') {
      ++tags.elements;
      if (svg[close - 1] != '/') tags.depth = std::max(tags.depth, ++open);
    }
  }
  return tags;
}

korvan::OutputLimits Lowered() {
  korvan::OutputLimits limits;
  limits.svgBytes = 1 << 20;
  limits.svgElements = 20'000;
  limits.svgDepth = 64;
  limits.drawingWork = 2e8;
  return limits;
}

void CheckCeilings(const std::string& svg, const korvan::DrawingReport& report, size_t inputSize) {
  const korvan::OutputLimits& limits = korvan::CurrentOutputLimits();
  KORVAN_FUZZ_CHECK(WholeDocument(svg));
  KORVAN_FUZZ_CHECK(svg.size() <= limits.svgBytes + 64 * inputSize + 65536);
  const Tags tags = CountTags(svg);
  KORVAN_FUZZ_CHECK(tags.elements <= limits.svgElements + inputSize + 64);
  KORVAN_FUZZ_CHECK(tags.depth <= limits.svgDepth);
  KORVAN_FUZZ_CHECK(report.work <= limits.drawingWork);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const korvan::ScopedOutputLimits lowered(Lowered());
  korvan::SwfDocument doc;
  if (doc.LoadFromMemory(std::span<const uint8_t>(data, size), nullptr, nullptr) == 0) return 0;
  std::string svg;
  korvan::DrawingReport report;
  for (uint32_t frame : {1u, 2u}) {
    KORVAN_FUZZ_CHECK(korvan::WriteFrameSvg(doc, 0, frame, svg, 1.0, &report));
    CheckCeilings(svg, report, size);
  }
  int characters = 0;
  for (const korvan::TagPtr& tag : doc.tags) {
    const auto* character = dynamic_cast<const korvan::CharacterTag*>(tag.get());
    if (character == nullptr || doc.dictionary[character->characterId] != tag.get()) continue;
    if (korvan::WriteCharacterSvg(doc, character->characterId, 1, svg, 1.0, &report))
      CheckCeilings(svg, report, size);
    if (++characters == 16) break;
  }
  // The ABC files of the movie, as the window's preview of a DOABC tag shows them.
  for (const korvan::DoAbcTag* tag : korvan::DoAbcTagsOf(doc))
    korvan::PrintAbcDeclarations(korvan::AbcFileOf(doc, *tag));
  return 0;
}
