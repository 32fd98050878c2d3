// The load's ceilings, and the heap memory records hold beside the arena.

#include "swf/LoadBudget.h"

#include <algorithm>
#include <string>
#include <vector>

#include "swf/ActionRecords.h"
#include "swf/ButtonTags.h"
#include "swf/DisplayListTags.h"
#include "swf/SoundVideoTags.h"
#include "swf/vector/FontTags.h"
#include "swf/vector/MorphShapeTags.h"
#include "swf/vector/TextTags.h"

namespace korvan {

// Integer arithmetic throughout, so fractions drop. A body of 32 MiB (33,554,432 bytes) gives
// 1,000,000 + 1,048,576 = 2,048,576 records, 40 + 32 + 16 = 88 MiB of record memory and 64 + 128 =
// 192 MiB of pixels.
LoadLimits LoadLimits::For(uint64_t fileBytes, uint64_t bodyBytes) {
  constexpr uint64_t kMiB = uint64_t{1} << 20;
  LoadLimits limits;
  // The cap of 16,000,000 takes over once the body reaches 480,000,000 bytes.
  limits.records = std::min<uint64_t>(16'000'000, 1'000'000 + bodyBytes / 32);
  limits.recordBytes = 40 * kMiB + bodyBytes + bodyBytes / 2;
  // Both logs together stay within max(64 MB, 100 x the file's size).
  limits.infoLogBytes = std::max<uint64_t>(32'000'000, 50 * fileBytes);
  limits.actionsLogBytes = limits.infoLogBytes;
  // The pixel ceiling stops growing at 1 GiB, which a body of 240 MiB reaches: 64 + 4 x 240 =
  // 1,024.
  limits.decodedBitmapBytes = std::min<uint64_t>(1024 * kMiB, 64 * kMiB + 4 * bodyBytes);
  return limits;
}

namespace {

// Every heap block costs its bytes and the allocator's bookkeeping.
constexpr size_t kBlockOverhead = 16;

// Counts capacity, not size, because spare room is allocated too: 3 elements of 8 bytes in a
// vector with room for 4 cost 4 x 8 + 16 = 48. What the elements themselves own on the heap is not
// included; callers add it.
template <class T, class A>
size_t VectorBytes(const std::vector<T, A>& items) {
  return items.capacity() == 0 ? 0 : items.capacity() * sizeof(T) + kBlockOverhead;
}

// The extra byte is the terminator: a capacity of 30 costs 30 + 1 + 16 = 47.
size_t StringBytes(const std::string& text) {
  // Short texts live inside the string itself.
  return text.capacity() <= 15 ? 0 : text.capacity() + 1 + kBlockOverhead;
}

size_t SoundInfoBytes(const SoundInfo& info) { return VectorBytes(info.envelope); }

size_t ButtonBytes(const std::vector<ButtonRecord>& records) { return VectorBytes(records); }

size_t HeldBytes(const DefineButtonTag& t) { return ButtonBytes(t.buttonRecords); }
size_t HeldBytes(const DefineButton2Tag& t) { return ButtonBytes(t.buttonRecords) + VectorBytes(t.conditions); }
size_t HeldBytes(const DefineButtonSoundTag& t) {
  size_t total = 0;
  for (const ButtonSound& sound : t.sounds) total += SoundInfoBytes(sound.soundInfo);
  return total;
}
size_t HeldBytes(const StartSoundTag& t) { return SoundInfoBytes(t.soundInfo); }
// An estimate from the number of clip actions, not from a capacity: 2 of them count 2 x
// sizeof(ClipActionRecord) + 56, and an empty list counts 0.
size_t HeldBytes(const PlaceObject2Tag& t) {
  const size_t clips = t.clipActions.records.size();
  return StringBytes(t.name) + (clips == 0 ? 0 : clips * sizeof(ClipActionRecord) + 2 * kBlockOverhead + 24);
}
size_t HeldBytes(const FrameLabelTag& t) { return StringBytes(t.name); }
// The string objects are already part of the vector's bytes, so the loop adds just the characters
// that long names keep outside them.
size_t HeldBytes(const ExportAssetsTag& t) {
  size_t total = VectorBytes(t.assets);
  for (const ExportedAsset& asset : t.assets) total += StringBytes(asset.name);
  return total;
}
size_t HeldBytes(const DefineSpriteTag& t) { return VectorBytes(t.spriteLabels); }
size_t HeldBytes(const DefineFontTag& t) { return VectorBytes(t.OffsetTable) + VectorBytes(t.GlyphShapes); }
size_t HeldBytes(const DefineFont2Tag& t) {
  return StringBytes(t.FontName) + VectorBytes(t.OffsetTable) + VectorBytes(t.GlyphShapes) +
         VectorBytes(t.CodeTable) + VectorBytes(t.AdvanceTable) + VectorBytes(t.BoundsTable) +
         VectorBytes(t.KerningTable);
}
size_t HeldBytes(const DefineFontInfoTag& t) { return StringBytes(t.FontName) + VectorBytes(t.CodeTable); }
// Gradient records hang off the fill styles, so the style vector alone would miss them.
size_t HeldBytes(const DefineMorphShapeTag& t) {
  size_t total = VectorBytes(t.MorphFillStyles) + VectorBytes(t.MorphLineStyles);
  for (const MorphFillStyle& style : t.MorphFillStyles) total += VectorBytes(style.gradient.records);
  return total;
}
size_t HeldBytes(const DefineTextTag& t) {
  size_t total = VectorBytes(t.TextRecords);
  for (const TextRecord& record : t.TextRecords) total += VectorBytes(record.GlyphEntries);
  return total;
}
size_t HeldBytes(const DefineEditTextTag& t) { return StringBytes(t.VariableName) + StringBytes(t.InitialText); }

}  // namespace

// The casts are unchecked: tag.code alone picks the type, so a record of another type under that
// code would be read as something it is not.
size_t HeapBytesOf(const Tag& tag) {
  switch (tag.code) {
    case kDEFINEBUTTON:
      return HeldBytes(static_cast<const DefineButtonTag&>(tag));
    case kDEFINEBUTTON2:
      return HeldBytes(static_cast<const DefineButton2Tag&>(tag));
    case kDEFINEBUTTONSOUND:
      return HeldBytes(static_cast<const DefineButtonSoundTag&>(tag));
    case kSTARTSOUND:
      return HeldBytes(static_cast<const StartSoundTag&>(tag));
    case kPLACEOBJECT2:
      return HeldBytes(static_cast<const PlaceObject2Tag&>(tag));
    case kFRAMELABEL:
      return HeldBytes(static_cast<const FrameLabelTag&>(tag));
    case kEXPORTASSETS:
      return HeldBytes(static_cast<const ExportAssetsTag&>(tag));
    case kDEFINESPRITE:
      return HeldBytes(static_cast<const DefineSpriteTag&>(tag));
    case kDEFINEFONT:
      return HeldBytes(static_cast<const DefineFontTag&>(tag));
    case kDEFINEFONT2:
      return HeldBytes(static_cast<const DefineFont2Tag&>(tag));
    case kDEFINEFONTINFO:
    case kDEFINEFONTINFO2:
      return HeldBytes(static_cast<const DefineFontInfoTag&>(tag));
    case kDEFINEMORPHSHAPE:
      return HeldBytes(static_cast<const DefineMorphShapeTag&>(tag));
    case kDEFINETEXT:
    case kDEFINETEXT2:
      return HeldBytes(static_cast<const DefineTextTag&>(tag));
    case kDEFINEEDITTEXT:
      return HeldBytes(static_cast<const DefineEditTextTag&>(tag));
    // A code without a case counts as 0, so a new record type that holds vectors or long strings
    // needs its own HeldBytes and a case here to be charged.
    default:
      return 0;
  }
}

}  // namespace korvan
