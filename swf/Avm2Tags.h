#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/Bytes.h"
#include "swf/Tag.h"
#include "swf/TagIo.h"

namespace korvan {

// The tags of ActionScript 3 movies: bytecode, kept as its bytes (it is not decompiled), and what the
// bytecode names: the classes of characters and blocks of embedded data.

// DOABC (72) and DOABC2 (82): an ABC file (ActionScript 3 bytecode). DOABC2 adds flags and a name first.
struct DoAbcTag : Tag {
  using Tag::Tag;
  uint32_t Flags = 0;  // DOABC2 only: 1 (kDoAbcLazyInitialize) delays running the bytecode until it is used
  std::string Name;    // DOABC2 only
  Bytes AbcData;
  bool operator==(const DoAbcTag&) const = default;
};
constexpr uint32_t kDoAbcLazyInitialize = 1;

struct SymbolClassEntry {
  uint16_t characterId = 0;  // 0: the class of the main timeline
  std::string name;          // a fully qualified ActionScript 3 class name
  bool operator==(const SymbolClassEntry&) const = default;
};

// SYMBOLCLASS (76): the ActionScript 3 classes of characters.
struct SymbolClassTag : Tag {
  SymbolClassTag() : Tag(kSYMBOLCLASS) {}
  uint16_t NumSymbols = 0;  // as read; symbols may hold fewer when the body ends first
  std::vector<SymbolClassEntry> symbols;
  bool operator==(const SymbolClassTag& o) const { return Tag::operator==(o) && symbols == o.symbols; }
};

// DEFINEBINARYDATA (87): a block of data embedded in the movie for its scripts (often another movie, XML or
// a font), a character of its own.
struct DefineBinaryDataTag : CharacterTag {
  DefineBinaryDataTag() : CharacterTag(kDEFINEBINARYDATA) {}
  uint32_t Reserved = 0;
  Bytes Data;
  bool operator==(const DefineBinaryDataTag&) const = default;
};

void ReadRecord(ReadContext& ctx, DoAbcTag& tag);
void WriteRecord(const DoAbcTag& tag, BitBuffer& out, WriteContext& ctx);
void ReadRecord(ReadContext& ctx, SymbolClassTag& tag);
void WriteRecord(const SymbolClassTag& tag, BitBuffer& out, WriteContext& ctx);
void ReadRecord(ReadContext& ctx, DefineBinaryDataTag& tag);
void WriteRecord(const DefineBinaryDataTag& tag, BitBuffer& out, WriteContext& ctx);

}  // namespace korvan
