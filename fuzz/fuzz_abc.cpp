// The ABC reader on raw bytes (the body of a DOABC tag after its flags and name): read, written back,
// disassembled and printed as declarations. A file read without damage that stops the read must write
// back to the same bytes; what is read again from the written bytes must be the same records; the text of
// each body must stay within its ceiling.

#include <span>
#include <string>
#include <vector>

#include "avm2/AbcDeclarations.h"
#include "avm2/AbcDisassembly.h"
#include "avm2/AbcFile.h"
#include "fuzz/FuzzTargets.h"

namespace {

// Damage that leaves the bytes located: an index past its pool, a namespace of an unknown kind.
bool ReadWhole(const korvan::AbcFile& file) {
  if (file.damageCount != file.damage.size()) return false;
  for (const korvan::AbcDamage& damage : file.damage) {
    const bool located =
        damage.kind == korvan::AbcDamageKind::kIndex ||
        (damage.kind == korvan::AbcDamageKind::kKind && damage.part == korvan::AbcPart::kNamespaces);
    if (!located) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  const korvan::AbcFile file = korvan::ReadAbcFile(bytes);
  const std::vector<uint8_t> written = korvan::WriteAbcFile(file);
  if (ReadWhole(file) && file.nonMinimal == 0) {
    KORVAN_FUZZ_CHECK(written.size() == size && std::equal(written.begin(), written.end(), data));
  }
  if (ReadWhole(file)) {
    const korvan::AbcFile again = korvan::ReadAbcFile(written);
    KORVAN_FUZZ_CHECK(again.constant_pool == file.constant_pool && again.methods == file.methods &&
                      again.instances == file.instances && again.classes == file.classes &&
                      again.scripts == file.scripts && again.bodies == file.bodies);
  }

  size_t codeBytes = 0;
  for (uint32_t i = 0; i < file.bodies.size(); ++i) {
    std::string text;
    korvan::DisassembleBody(file, i, "", "   ", text);
    // The ceiling is checked before each instruction: one instruction's line may pass it.
    KORVAN_FUZZ_CHECK(text.size() <=
                      korvan::MaxDisassemblyText(file.bodies[i].code.size()) + (size_t{1} << 20));
    codeBytes += file.bodies[i].code.size();
  }
  korvan::AbcDisassemblyStats stats;
  const std::string declarations = korvan::PrintAbcDeclarations(file, &stats);
  KORVAN_FUZZ_CHECK(!declarations.empty() || file.scripts.empty());
  // Each method's body is shown once: no more instructions than the code's bytes.
  KORVAN_FUZZ_CHECK(stats.instructions <= codeBytes);
  for (const korvan::AbcDefinition& definition : korvan::ListAbcDefinitions(file)) {
    const std::string path = korvan::AbcDefinitionPath(definition);
    KORVAN_FUZZ_CHECK(path.find("../") == std::string::npos && path.front() != '/');
  }
  return 0;
}
