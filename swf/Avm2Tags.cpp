/*
 * Converts the bodies of ABC bytecode, symbol class and binary data tags between bytes and fields.
 * Each writer emits the fields in the order its reader takes them, so the two must change
 * together.
 */
#include "swf/Avm2Tags.h"

namespace korvan {

void ReadRecord(ReadContext& ctx, DoAbcTag& tag) {
  BitBuffer& in = ctx.in;
  // Only this code stores flags and a name; under any other, the whole body is bytecode.
  if (tag.code == kDOABC2) {
    tag.Flags = in.ReadU32();
    tag.Name = in.ReadString(0);
  }
  tag.AbcData = ReadRest(in);
  ctx.HandAbcTag(tag);
}

void WriteRecord(const DoAbcTag& tag, BitBuffer& out, WriteContext&) {
  if (tag.code == kDOABC2) {
    out.WriteU32(tag.Flags);
    out.WriteString(tag.Name);
  }
  out.WriteBytes(tag.AbcData.data(), tag.AbcData.size());
}

void ReadRecord(ReadContext& ctx, SymbolClassTag& tag) {
  BitBuffer& in = ctx.in;
  tag.NumSymbols = in.ReadU16();
  tag.symbols.clear();
  // Each entry takes at least three bytes: the count cannot make the loop outlast the body.
  for (uint32_t i = 0; i < tag.NumSymbols && !in.overrun(); ++i) {
    SymbolClassEntry entry;
    entry.characterId = in.ReadU16();
    entry.name = in.ReadString(0);
    // An entry cut short is dropped, so symbols can hold fewer entries than NumSymbols.
    if (in.overrun()) break;
    tag.symbols.push_back(std::move(entry));
  }
}

void WriteRecord(const SymbolClassTag& tag, BitBuffer& out, WriteContext&) {
  // Counts the entries held, not NumSymbols: 5 stated but 3 read writes 3.
  out.WriteU16(static_cast<uint16_t>(tag.symbols.size()));
  for (const SymbolClassEntry& entry : tag.symbols) {
    out.WriteU16(entry.characterId);
    out.WriteString(entry.name);
  }
}

void ReadRecord(ReadContext& ctx, DefineBinaryDataTag& tag) {
  tag.characterId = ctx.in.ReadU16();
  tag.Reserved = ctx.in.ReadU32();
  // No length is stored: the data runs to the body's end.
  tag.Data = ReadRest(ctx.in);
}

void WriteRecord(const DefineBinaryDataTag& tag, BitBuffer& out, WriteContext&) {
  out.WriteU16(tag.characterId);
  out.WriteU32(tag.Reserved);
  out.WriteBytes(tag.Data.data(), tag.Data.size());
}

}  // namespace korvan
