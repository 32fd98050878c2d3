#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "avm2/AbcDisassembly.h"
#include "avm2/AbcFile.h"

namespace korvan {

// What an ABC file defines at the top of a package: its classes and interfaces, and its package-level
// functions, variables and constants, each of which a scripts export writes to a file of its own.
enum class AbcDefinitionKind : uint8_t { kClass, kFunction, kVariable, kConstant };

constexpr uint32_t kNoScript = UINT32_MAX;

struct AbcDefinition {
  AbcDefinitionKind kind = AbcDefinitionKind::kClass;
  uint32_t script = kNoScript;  // the script whose traits hold it; kNoScript for a class no script names
  uint32_t trait = 0;           // its trait in that script
  uint32_t instance = 0;        // a class: its instance (and class) index
  std::string package;          // "flash.display"; empty at the top level
  std::string name;             // "Player"
  bool operator==(const AbcDefinition&) const = default;
};

// Every definition, in script and trait order; classes no script names (a damaged file) last.
std::vector<AbcDefinition> ListAbcDefinitions(const AbcFile& file);

// One definition as its .as file would hold it: `package NAME {`, the imports its declarations need, the
// metadata, the declaration (a class header with its fields and constants, with types and initial values,
// then its static initialiser, constructor, methods and accessors with their signatures), each method's
// body shown as disassembly until a decompiler lands. Appended to out, "\n" line ends, three spaces an
// indentation level.
void PrintAbcDefinition(const AbcFile& file, const AbcDefinition& definition, std::string& out,
                        AbcDisassemblyStats* stats = nullptr);

// Every definition of the file, then each script's initialiser as disassembly. A method's body and a class
// are shown once however many traits name them (a hostile file may name one from thousands), so the text
// stays within a constant times the file's bytes and its code's ceilings.
std::string PrintAbcDeclarations(const AbcFile& file, AbcDisassemblyStats* stats = nullptr);

// Where a scripts export puts a definition, below its as3 folder: "flash/display/Player.as", one folder a
// package part. Every part is made a safe file name: its first kMaxPathPartBytes bytes, characters outside
// letters, digits, '_', '$', '-' and '.' made '_', a last '.' made '_' (Windows drops it), and a part
// that would be empty or a name Windows keeps for a device (CON, COM1, ...) led by '_'.
constexpr size_t kMaxPathPartBytes = 120;
std::string AbcDefinitionPath(const AbcDefinition& definition);

}  // namespace korvan
