#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "swf/Opcodes.h"
#include "swf/Tag.h"

namespace korvan {

class SwfDocument;

// One action: an opcode and, for codes of 0x80 and above, its operand bytes exactly as stored.
struct ActionRecord {
  uint8_t code = 0;
  uint16_t length = 0;             // operand bytes as read; 0 below 0x80
  std::vector<uint8_t> operands;   // empty below 0x80
  bool operator==(const ActionRecord&) const = default;
};

// One script: its actions without the terminating zero byte.
struct ActionList {
  std::vector<ActionRecord> actions;
  uint32_t byteLength = 0;  // bytes the list took when read, its zero byte included (an empty list: 1)
  // byteLength is not compared: it describes where the list came from, not what it holds.
  bool operator==(const ActionList& o) const { return actions == o.actions; }
};

// DOACTION (12) and DOINITACTION (59).
struct DoActionTag : Tag {
  using Tag::Tag;
  ActionList actions;
  uint16_t spriteId = 0;  // DOINITACTION only
  bool operator==(const DoActionTag& o) const { return actions == o.actions && spriteId == o.spriteId; }
};

// The events of a clip action, one byte per field, in file order. Fields from reserved5 on exist only in
// movies of version 6 or later.
struct ClipEventFlags {
  uint8_t keyUp = 0, keyDown = 0, mouseUp = 0, mouseDown = 0, mouseMove = 0, unload = 0, enterFrame = 0,
          load = 0;
  uint8_t dragOver = 0, rollOut = 0, rollOver = 0, releaseOutside = 0, release = 0, press = 0, initialize = 0,
          data = 0;
  uint8_t reserved5 = 0;
  uint8_t construct = 0, keyPress = 0, dragOut = 0;
  uint8_t reserved8 = 0;
  bool operator==(const ClipEventFlags&) const = default;
  bool IsEnd() const { return *this == ClipEventFlags{}; }
};

struct ClipActionRecord {
  ClipEventFlags eventFlags;
  uint32_t actionRecordSize = 0;  // as read; recomputed when written
  uint8_t keyCode = 0;            // only with keyPress
  ActionList actions;
  bool operator==(const ClipActionRecord& o) const {
    return eventFlags == o.eventFlags && keyCode == o.keyCode && actions == o.actions;
  }
};

struct ClipActions {
  uint16_t reserved = 0;
  ClipEventFlags allEventFlags;
  std::vector<ClipActionRecord> records;
  bool operator==(const ClipActions&) const = default;
};

// Documented capacities: past them a list stops and its tag is marked malformed.
constexpr size_t kMaxActionsPerList = 100000;
constexpr size_t kMaxClipActionRecords = 100000;

// Every action list of a tag list in file order, sprites' lists in their place: DOACTION and DOINITACTION
// bodies, button actions and conditions, clip events.
void ForEachActionList(const TagList& tags, const std::function<void(const ActionList&)>& visit);

size_t ReadActionRecord(SwfDocument& doc, ActionRecord& record);
size_t WriteActionRecord(SwfDocument& doc, const ActionRecord& record);
// Reads actions up to and including the zero byte (or the end of the tag) and hands the list to the
// document's action-list hook. Returns byteLength.
uint32_t ReadActionList(SwfDocument& doc, ActionList& list);
size_t WriteActionList(SwfDocument& doc, const ActionList& list);

size_t ReadDoAction(SwfDocument& doc, DoActionTag& tag);
uint32_t WriteDoAction(SwfDocument& doc, DoActionTag& tag, std::vector<uint8_t>& file);

size_t ReadClipEventFlags(SwfDocument& doc, ClipEventFlags& flags);
size_t WriteClipEventFlags(SwfDocument& doc, const ClipEventFlags& flags);
size_t ReadClipActions(SwfDocument& doc, ClipActions& clip);
size_t WriteClipActions(SwfDocument& doc, ClipActions& clip);

}  // namespace korvan
