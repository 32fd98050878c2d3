/*
 * These overloads convert the bodies of movie-wide tags between their stored bytes and plain
 * structs. Readers take fields from the context's buffer and writers emit them in the same order,
 * so any change to one side of a pair must be made to the other. Two structs serve two tag codes
 * each, and there the code already held in the tag decides which fields exist.
 */
#include "swf/ControlTags.h"

namespace korvan {
namespace {

uint8_t Bit(BitBuffer& in) { return static_cast<uint8_t>(in.ReadBits(1)); }
// Any non-zero flag is written as 1, so a flag set in code need not be exactly 1.
void WriteBit(BitBuffer& out, uint8_t flag) { out.WriteBits(flag ? 1 : 0, 1); }

}  // namespace

// The widths add up to 32 bits: five flags, 2 reserved bits, one flag, 24 reserved bits. A first
// byte of 0x08 therefore sets ActionScript3 alone.
void ReadRecord(ReadContext& ctx, FileAttributesTag& tag) {
  BitBuffer& in = ctx.in;
  tag.Reserved1 = Bit(in);
  tag.UseDirectBlit = Bit(in);
  tag.UseGPU = Bit(in);
  tag.HasMetadata = Bit(in);
  tag.ActionScript3 = Bit(in);
  tag.Reserved2 = static_cast<uint8_t>(in.ReadBits(2));
  tag.UseNetwork = Bit(in);
  tag.Reserved3 = in.ReadBits(24);
}

void WriteRecord(const FileAttributesTag& tag, BitBuffer& out, WriteContext&) {
  for (uint8_t flag : {tag.Reserved1, tag.UseDirectBlit, tag.UseGPU, tag.HasMetadata, tag.ActionScript3}) {
    WriteBit(out, flag);
  }
  // The masks keep oversized values within their 2 and 24 bits.
  out.WriteBits(tag.Reserved2 & 3u, 2);
  WriteBit(out, tag.UseNetwork);
  out.WriteBits(tag.Reserved3 & 0xFFFFFFu, 24);
}

void ReadRecord(ReadContext& ctx, MetadataTag& tag) { tag.Metadata = ctx.in.ReadString(0); }

void WriteRecord(const MetadataTag& tag, BitBuffer& out, WriteContext&) { out.WriteString(tag.Metadata); }

void ReadRecord(ReadContext& ctx, EnableDebuggerTag& tag) {
  // The code must be set before this call: with the wrong one, the password would start two bytes
  // off.
  if (tag.code == kENABLEDEBUGGER2) tag.Reserved = ctx.in.ReadU16();
  tag.Password = ctx.in.ReadString(0);
}

void WriteRecord(const EnableDebuggerTag& tag, BitBuffer& out, WriteContext&) {
  if (tag.code == kENABLEDEBUGGER2) out.WriteU16(tag.Reserved);
  out.WriteString(tag.Password);
}

void ReadRecord(ReadContext& ctx, ScriptLimitsTag& tag) {
  tag.MaxRecursionDepth = ctx.in.ReadU16();
  tag.ScriptTimeoutSeconds = ctx.in.ReadU16();
}

void WriteRecord(const ScriptLimitsTag& tag, BitBuffer& out, WriteContext&) {
  out.WriteU16(tag.MaxRecursionDepth);
  out.WriteU16(tag.ScriptTimeoutSeconds);
}

void ReadRecord(ReadContext& ctx, SetTabIndexTag& tag) {
  tag.Depth = ctx.in.ReadU16();
  tag.TabIndex = ctx.in.ReadU16();
}

void WriteRecord(const SetTabIndexTag& tag, BitBuffer& out, WriteContext&) {
  out.WriteU16(tag.Depth);
  out.WriteU16(tag.TabIndex);
}

void ReadRecord(ReadContext& ctx, ImportAssetsTag& tag) {
  BitBuffer& in = ctx.in;
  tag.URL = in.ReadString(0);
  if (tag.code == kIMPORTASSETS2) {
    tag.Reserved1 = in.ReadU8();
    tag.Reserved2 = in.ReadU8();
  }
  tag.Count = in.ReadU16();
  tag.assets.clear();
  // Each entry takes at least three bytes: the count cannot make the loop outlast the body.
  for (uint32_t i = 0; i < tag.Count && !in.overrun(); ++i) {
    ImportedAsset asset;
    asset.characterId = in.ReadU16();
    asset.name = in.ReadString(0);
    // Drops an entry cut off part way, which the loop condition alone would notice only after it
    // was stored.
    if (in.overrun()) break;
    tag.assets.push_back(std::move(asset));
  }
}

void WriteRecord(const ImportAssetsTag& tag, BitBuffer& out, WriteContext&) {
  out.WriteString(tag.URL);
  if (tag.code == kIMPORTASSETS2) {
    out.WriteU8(tag.Reserved1);
    out.WriteU8(tag.Reserved2);
  }
  // The count comes from the list, not from tag.Count: a tag that stated 5 assets but held 2 is
  // written with 2.
  out.WriteU16(static_cast<uint16_t>(tag.assets.size()));
  for (const ImportedAsset& asset : tag.assets) {
    out.WriteU16(asset.characterId);
    out.WriteString(asset.name);
  }
}

void ReadRecord(ReadContext& ctx, ProductInfoTag& tag) {
  BitBuffer& in = ctx.in;
  tag.ProductId = in.ReadU32();
  tag.Edition = in.ReadU32();
  tag.MajorVersion = in.ReadU8();
  tag.MinorVersion = in.ReadU8();
  tag.BuildNumber = in.ReadU32();
  // The low word comes first. Widening before the shift matters, as a 32-bit value cannot be
  // shifted by 32: words 5 and 1 give 0x100000005.
  tag.BuildNumber |= uint64_t{in.ReadU32()} << 32;
  tag.CompilationDate = in.ReadU32();
  tag.CompilationDate |= uint64_t{in.ReadU32()} << 32;
}

void WriteRecord(const ProductInfoTag& tag, BitBuffer& out, WriteContext&) {
  out.WriteU32(tag.ProductId);
  out.WriteU32(tag.Edition);
  out.WriteU8(tag.MajorVersion);
  out.WriteU8(tag.MinorVersion);
  out.WriteU32(static_cast<uint32_t>(tag.BuildNumber));
  out.WriteU32(static_cast<uint32_t>(tag.BuildNumber >> 32));
  out.WriteU32(static_cast<uint32_t>(tag.CompilationDate));
  out.WriteU32(static_cast<uint32_t>(tag.CompilationDate >> 32));
}

// Takes what is left of the body, without checking that it is 16 bytes.
void ReadRecord(ReadContext& ctx, DebugIdTag& tag) { tag.Id = ReadRest(ctx.in); }

void WriteRecord(const DebugIdTag& tag, BitBuffer& out, WriteContext&) { out.WriteBytes(tag.Id.data(), tag.Id.size()); }

}  // namespace korvan
