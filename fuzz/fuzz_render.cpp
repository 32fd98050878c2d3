// A whole load from bytes in memory, then the SVG pictures drawn of it: frames 1 and 2 of the movie and
// the first characters by themselves (shapes, texts, buttons, sprites, bitmaps, video). Every picture that
// is written must be a whole document.

#include <span>
#include <string>

#include "fuzz/FuzzTargets.h"
#include "svg/FrameSvg.h"
#include "swf/SwfDocument.h"

namespace {

bool WholeDocument(const std::string& svg) {
  return svg.rfind("<?xml", 0) == 0 && svg.size() >= 6 && svg.compare(svg.size() - 6, 6, "</svg>") == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  korvan::SwfDocument doc;
  if (doc.LoadFromMemory(std::span<const uint8_t>(data, size), nullptr, nullptr) == 0) return 0;
  std::string svg;
  for (uint32_t frame : {1u, 2u}) {
    KORVAN_FUZZ_CHECK(korvan::WriteFrameSvg(doc, 0, frame, svg));
    KORVAN_FUZZ_CHECK(WholeDocument(svg));
  }
  int characters = 0;
  for (const korvan::TagPtr& tag : doc.tags) {
    const auto* character = dynamic_cast<const korvan::CharacterTag*>(tag.get());
    if (character == nullptr || doc.dictionary[character->characterId] != tag.get()) continue;
    if (korvan::WriteCharacterSvg(doc, character->characterId, 1, svg)) KORVAN_FUZZ_CHECK(WholeDocument(svg));
    if (++characters == 16) break;
  }
  return 0;
}
