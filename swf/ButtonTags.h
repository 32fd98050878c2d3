#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/Records.h"
#include "swf/ActionRecords.h"
#include "swf/FilterRecords.h"
#include "swf/SoundVideoTags.h"
#include "swf/Tag.h"
#include "swf/TagIo.h"

namespace korvan {

// In a DEFINEBUTTON2 the low two of the four bits before the states announce a filter list (0x1) and a
// blend mode (0x2) after the colour transform (kButtonHasFilterList, kButtonHasBlendMode).
constexpr uint8_t kButtonHasFilterList = 0x1;
constexpr uint8_t kButtonHasBlendMode = 0x2;

struct ButtonRecord {
  uint8_t reserved = 0;  // 4 bits: two reserved, then kButtonHasBlendMode and kButtonHasFilterList
  uint8_t stateHitTest = 0;
  uint8_t stateDown = 0;
  uint8_t stateOver = 0;
  uint8_t stateUp = 0;
  uint16_t characterId = 0;
  uint16_t depth = 0;
  Matrix matrix;
  Cxform cxform;  // with-alpha form, DEFINEBUTTON2 only
  std::vector<Filter> filters;  // DEFINEBUTTON2 with kButtonHasFilterList only
  uint8_t blendMode = 0;        // DEFINEBUTTON2 with kButtonHasBlendMode only: as in PlaceObject3Tag
  bool operator==(const ButtonRecord&) const = default;
};

struct DefineButtonSoundTag;

struct DefineButtonTag : CharacterTag {
  DefineButtonTag() : CharacterTag(kDEFINEBUTTON) {}
  std::vector<ButtonRecord> buttonRecords;
  DefineButtonSoundTag* soundTag = nullptr;  // not owned; linked by the load
  ActionList actions;
  bool operator==(const DefineButtonTag& o) const {
    return CharacterTag::operator==(o) && buttonRecords == o.buttonRecords && actions == o.actions;
  }
};

struct ButtonCondAction {
  uint16_t condActionSize = 0;  // as read; recomputed when written
  uint8_t idleToOverDown = 0, outDownToIdle = 0, outDownToOverDown = 0, overDownToOutDown = 0,
          overDownToOverUp = 0, overUpToOverDown = 0, overUpToIdle = 0, idleToOverUp = 0;
  uint8_t keyCode = 0;  // 7 bits
  uint8_t overDownToIdle = 0;
  ActionList actions;
  bool operator==(const ButtonCondAction& o) const {
    return idleToOverDown == o.idleToOverDown && outDownToIdle == o.outDownToIdle &&
           outDownToOverDown == o.outDownToOverDown && overDownToOutDown == o.overDownToOutDown &&
           overDownToOverUp == o.overDownToOverUp && overUpToOverDown == o.overUpToOverDown &&
           overUpToIdle == o.overUpToIdle && idleToOverUp == o.idleToOverUp && keyCode == o.keyCode &&
           overDownToIdle == o.overDownToIdle && actions == o.actions;
  }
};

struct DefineButton2Tag : CharacterTag {
  DefineButton2Tag() : CharacterTag(kDEFINEBUTTON2) {}
  std::vector<ButtonRecord> buttonRecords;
  DefineButtonSoundTag* soundTag = nullptr;  // not owned; linked by the load
  std::vector<ButtonCondAction> conditions;
  uint8_t reservedFlags = 0;  // 7 bits
  uint8_t trackAsMenu = 0;
  uint16_t actionOffset = 0;  // as read; recomputed when written
  bool operator==(const DefineButton2Tag& o) const {
    return CharacterTag::operator==(o) && buttonRecords == o.buttonRecords && conditions == o.conditions &&
           reservedFlags == o.reservedFlags && trackAsMenu == o.trackAsMenu;
  }
};

// Sounds of the transitions over-up to idle, idle to over-up, over-up to over-down, over-down to over-up.
struct ButtonSound {
  uint16_t soundId = 0;  // 0: no sound, and no sound info in the file
  SoundInfo soundInfo;
  bool operator==(const ButtonSound&) const = default;
};

struct DefineButtonSoundTag : Tag {
  DefineButtonSoundTag() : Tag(kDEFINEBUTTONSOUND) {}
  uint16_t buttonId = 0;
  std::array<ButtonSound, 4> sounds;
  bool operator==(const DefineButtonSoundTag&) const = default;
};

struct DefineButtonCxformTag : Tag {
  DefineButtonCxformTag() : Tag(kDEFINEBUTTONCXFORM) {}
  uint16_t buttonId = 0;
  Cxform cxform;  // plain form
  bool operator==(const DefineButtonCxformTag&) const = default;
};

// Documented capacities: past them the button stops reading and its tag is marked malformed.
constexpr size_t kMaxButtonRecords = 65536;
constexpr size_t kMaxButtonConditions = 100000;

void ReadRecord(ReadContext& ctx, DefineButtonTag& tag);
void WriteRecord(const DefineButtonTag& tag, BitBuffer& out, WriteContext& ctx);
void ReadRecord(ReadContext& ctx, DefineButton2Tag& tag);
void WriteRecord(const DefineButton2Tag& tag, BitBuffer& out, WriteContext& ctx);
void ReadRecord(ReadContext& ctx, DefineButtonSoundTag& tag);
void WriteRecord(const DefineButtonSoundTag& tag, BitBuffer& out, WriteContext& ctx);
void ReadRecord(ReadContext& ctx, DefineButtonCxformTag& tag);
void WriteRecord(const DefineButtonCxformTag& tag, BitBuffer& out, WriteContext& ctx);

}  // namespace korvan
