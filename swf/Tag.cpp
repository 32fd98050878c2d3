/*
 * Answers questions about tags: whether a code defines a character, which id a tag defines, what a
 * code is called, and whether two tags or lists match. Names and the character flag come from one
 * table built at compile time from TagCodes.def. Comparison starts in SameTag, which picks a
 * record type by code and casts both sides to it. A sprite leads back into SameTagList, so the
 * recursion goes as deep as sprites nest.
 */
#include "swf/Tag.h"

#include <array>
#include <cstdlib>
#include <new>
#include <vector>

#include "swf/ActionRecords.h"
#include "swf/BitmapTags.h"
#include "swf/ButtonTags.h"
#include "swf/DisplayListTags.h"
#include "swf/SoundVideoTags.h"
#include "swf/vector/FontTags.h"
#include "swf/vector/MorphShapeTags.h"
#include "swf/vector/ShapeTags.h"
#include "swf/vector/TextTags.h"

namespace korvan {
namespace {

struct CodeInfo {
  const char* name = nullptr;
  bool definesCharacter = false;
};

constexpr uint16_t kNamedCodes = 67;

constexpr std::array<CodeInfo, kNamedCodes> MakeCodeTable() {
  // The braces zero the table, so a code the list leaves out keeps a null name and false; TagName
  // tests for that null.
  std::array<CodeInfo, kNamedCodes> table{};
#define KORVAN_TAG(code, tagName, character) table[code] = CodeInfo{#tagName, character};
#include "swf/TagCodes.def"
#undef KORVAN_TAG
  return table;
}

constexpr std::array<CodeInfo, kNamedCodes> kCodeTable = MakeCodeTable();

// False also when either tag is not a Record, so a code paired with an unexpected type compares
// unequal instead of being misread.
template <class Record>
bool SameAs(const Tag& a, const Tag& b) {
  const auto* x = dynamic_cast<const Record*>(&a);
  const auto* y = dynamic_cast<const Record*>(&b);
  return x != nullptr && y != nullptr && *x == *y;
}

bool SameSprite(const Tag& a, const Tag& b) {
  const auto* x = dynamic_cast<const DefineSpriteTag*>(&a);
  const auto* y = dynamic_cast<const DefineSpriteTag*>(&b);
  if (x == nullptr || y == nullptr) return false;
  // The cheap fields come first, so the nested lists are walked only for sprites that agree so
  // far.
  if (x->characterId != y->characterId || x->frameCount != y->frameCount) return false;
  if (x->spriteLabels.size() != y->spriteLabels.size()) return false;
  return SameTagList(x->spriteTags, y->spriteTags);
}

bool SameGeneric(const Tag& a, const Tag& b) {
  const auto* x = dynamic_cast<const GenericTag*>(&a);
  const auto* y = dynamic_cast<const GenericTag*>(&b);
  return x != nullptr && y != nullptr && x->firstWord == y->firstWord && x->body == y->body;
}

}  // namespace

// The table comes from calloc, so it has to go back through std::free, not delete.
void CharacterDictionary::Free::operator()(Tag** entries) const noexcept { std::free(entries); }

void CharacterDictionary::Set(uint16_t id, Tag* tag) {
  if (!entries_) {
    // Made on the first Set. calloc zeroes it, so an id never set holds null, and 65,536 entries
    // cover every uint16_t, which is why id needs no range check.
    entries_.reset(static_cast<Tag**>(std::calloc(kDictionarySize, sizeof(Tag*))));
    if (!entries_) throw std::bad_alloc();
  }
  entries_.get()[id] = tag;
}

// The range test must stay first: it keeps codes of 67 and up from indexing past the table.
bool DefinesCharacter(uint16_t code) { return code < kNamedCodes && kCodeTable[code].definesCharacter; }

uint16_t CharacterIdOf(const Tag& tag) {
  if (!DefinesCharacter(tag.code)) return 0;
  if (const auto* character = dynamic_cast<const CharacterTag*>(&tag)) return character->characterId;
  if (const auto* generic = dynamic_cast<const GenericTag*>(&tag)) {
    // A one-byte body leaves that byte alone in firstWord, which is no id: a body of just 05 gives
    // 0, not 5.
    return generic->body.size() >= 2 ? generic->firstWord : 0;
  }
  return 0;
}

const std::string& TagName(uint16_t code) {
  // Codes are 10 bits in the file; every one of them gets its name made once.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> table(1024);
    for (uint16_t c = 0; c < table.size(); ++c) {
      table[c] = c < kNamedCodes && kCodeTable[c].name != nullptr ? kCodeTable[c].name : std::to_string(c);
    }
    return table;
  }();
  if (code < names.size()) return names[code];
  // Codes of 1024 and up share one string per thread, so the returned reference holds its text
  // only until the next such call on that thread. Copy it to keep it.
  thread_local std::string other;
  other = std::to_string(code);
  return other;
}

bool SameTag(const Tag& a, const Tag& b) {
  if (a.code != b.code || a.malformed != b.malformed) return false;
  if (a.malformed) return a.keptBody == b.keptBody;
  // Must come before the switch: a tag kept as GenericTag under a code listed below would fail the
  // cast there and never equal its twin.
  if (dynamic_cast<const GenericTag*>(&a) != nullptr) return SameGeneric(a, b);
  switch (a.code) {
    case kEND:
      return SameAs<EndTag>(a, b);
    case kSHOWFRAME:
      return SameAs<ShowFrameTag>(a, b);
    case kPLACEOBJECT:
      return SameAs<PlaceObjectTag>(a, b);
    case kREMOVEOBJECT:
      return SameAs<RemoveObjectTag>(a, b);
    case kSETBACKGROUNDCOLOR:
      return SameAs<SetBackgroundColorTag>(a, b);
    case kREMOVEOBJECT2:
      return SameAs<RemoveObject2Tag>(a, b);
    case kFRAMELABEL:
      return SameAs<FrameLabelTag>(a, b);
    case kEXPORTASSETS:
      return SameAs<ExportAssetsTag>(a, b);
    case kPLACEOBJECT2:
      return SameAs<PlaceObject2Tag>(a, b);
    case kDOACTION:
    case kDOINITACTION:
      return SameAs<DoActionTag>(a, b);
    case kDEFINEBUTTON:
      return SameAs<DefineButtonTag>(a, b);
    case kDEFINEBUTTON2:
      return SameAs<DefineButton2Tag>(a, b);
    case kDEFINEBUTTONSOUND:
      return SameAs<DefineButtonSoundTag>(a, b);
    case kDEFINEBUTTONCXFORM:
      return SameAs<DefineButtonCxformTag>(a, b);
    case kJPEGTABLES:
      return SameAs<JpegTablesTag>(a, b);
    case kDEFINEBITS:
    case kDEFINEBITJPEG2:
      return SameAs<DefineBitsTag>(a, b);
    case kDEFINEBITJPEG3:
      return SameAs<DefineBitsJpeg3Tag>(a, b);
    case kDEFINEBITSLOSSLESS:
    case kDEFINEBITSLOSSLESS2:
      return SameAs<DefineBitsLosslessTag>(a, b);
    case kDEFINESOUND:
      return SameAs<DefineSoundTag>(a, b);
    case kSTARTSOUND:
      return SameAs<StartSoundTag>(a, b);
    case kSOUNDSTREAMBLOCK:
      return SameAs<SoundStreamBlockTag>(a, b);
    case kDEFINEVIDEOSTREAM:
      return SameAs<DefineVideoStreamTag>(a, b);
    case kVIDEOFRAME:
      return SameAs<VideoFrameTag>(a, b);
    case kDEFINESHAPE:
    case kDEFINESHAPE2:
    case kDEFINESHAPE3:
      return SameAs<DefineShapeTag>(a, b);
    case kDEFINEMORPHSHAPE:
      return SameAs<DefineMorphShapeTag>(a, b);
    case kDEFINEFONT:
      return SameAs<DefineFontTag>(a, b);
    case kDEFINEFONT2:
      return SameAs<DefineFont2Tag>(a, b);
    case kDEFINEFONTINFO:
    case kDEFINEFONTINFO2:
      return SameAs<DefineFontInfoTag>(a, b);
    case kDEFINETEXT:
    case kDEFINETEXT2:
      return SameAs<DefineTextTag>(a, b);
    case kDEFINEEDITTEXT:
      return SameAs<DefineEditTextTag>(a, b);
    case kDEFINESPRITE:
      return SameSprite(a, b);
    default:
      return false;
  }
}

bool SameTagList(const TagList& a, const TagList& b) {
  // Equal sizes are what make index i valid in both lists below. Order counts: the same tags in
  // another order are unequal.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (!SameTag(*a[i], *b[i])) return false;
  }
  return true;
}

}  // namespace korvan
