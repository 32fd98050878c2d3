// The whole load from bytes in memory (header, inflate, tag walk, logs into strings), a save to memory,
// and a second load of what was saved: it must succeed with the same records, and saving it again must
// give the same bytes. Every ABC file the movie holds is then read, disassembled and declared.

#include <span>
#include <string>

#include "avm2/AbcCache.h"
#include "avm2/AbcDeclarations.h"
#include "fuzz/FuzzTargets.h"
#include "swf/SwfDocument.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  korvan::SwfDocument doc;
  std::string infoText;
  std::string actionsText;
  korvan::TextLog info;
  korvan::TextLog actions;
  info.AttachString(&infoText);
  actions.AttachString(&actionsText);
  const uint32_t count = doc.LoadFromMemory(std::span<const uint8_t>(data, size), &info, &actions);
  if (count == 0) return 0;
  KORVAN_FUZZ_CHECK(!doc.tags.empty() && doc.tags.back()->code == korvan::kEND);

  const std::vector<uint8_t> saved = doc.SaveToMemory();
  korvan::SwfDocument again;
  KORVAN_FUZZ_CHECK(again.LoadFromMemory(saved, nullptr, nullptr) == count);
  KORVAN_FUZZ_CHECK(korvan::SameTagList(doc.tags, again.tags));
  KORVAN_FUZZ_CHECK(again.SaveToMemory() == saved);

  for (const korvan::DoAbcTag* tag : korvan::DoAbcTagsOf(doc)) {
    const korvan::AbcFile& file = korvan::AbcFileOf(doc, *tag);
    KORVAN_FUZZ_CHECK(&korvan::AbcFileOf(doc, *tag) == &file);
    korvan::PrintAbcDeclarations(file);
    korvan::DisassembleAbcFile(file);
  }
  return 0;
}
