#include "actionscript/ScriptExport.h"

#include <string_view>

#include "actionscript/Decompiler.h"
#include "avm2/AbcCache.h"
#include "avm2/AbcMovie.h"
#include "avm2/AbcNames.h"
#include "core/TextLog.h"
#include "swf/Avm2Tags.h"
#include "swf/ButtonTags.h"
#include "swf/DisplayListTags.h"
#include "swf/SwfDocument.h"

namespace korvan {
namespace {

// Codes without a name of their own become the one character with that code: 65 gives "A".
std::string KeyName(uint8_t code) {
  switch (code) {
    case 1: return "leftarrow";
    case 2: return "rightarrow";
    case 3: return "home";
    case 4: return "end";
    case 5: return "insert";
    case 6: return "delete";
    case 8: return "backspace";
    case 13: return "enter";
    case 14: return "uparrow";
    case 15: return "downarrow";
    case 16: return "pageup";
    case 17: return "pagedown";
    case 18: return "tab";
    case 19: return "escape";
    case 32: return "spacebar";
    default: return std::string(1, static_cast<char>(code));
  }
}

// Joins the names with commas, the key last: overDownToOverUp together with key code 13 gives
// release,keyPress "enter".
std::string ConditionNames(const ButtonCondAction& c) {
  std::string names;
  auto add = [&](bool on, std::string_view name) {
    if (!on) return;
    if (!names.empty()) names += ",";
    names += name;
  };
  add(c.overDownToOverUp, "release");
  add(c.outDownToIdle, "releaseOutside");
  add(c.overUpToOverDown, "press");
  // Two transitions share this event name. They are joined with || so that a record with both bits
  // set names the event once.
  add(c.idleToOverDown || c.outDownToOverDown, "dragOver");
  add(c.overDownToOutDown || c.overDownToIdle, "dragOut");
  add(c.idleToOverUp, "rollOver");
  add(c.overUpToIdle, "rollOut");
  if (c.keyCode != 0) add(true, "keyPress \"" + KeyName(c.keyCode) + "\"");
  return names;
}

// The names come out in table order, whatever else is set: keyUp and load give "keyUp,load". With
// no flag set the result is empty.
std::string ClipEventNames(const ClipEventFlags& f) {
  std::string names;
  const std::pair<uint8_t, const char*> events[] = {
      {f.keyUp, "keyUp"},         {f.keyDown, "keyDown"},     {f.mouseUp, "mouseUp"},
      {f.mouseDown, "mouseDown"}, {f.mouseMove, "mouseMove"}, {f.unload, "unload"},
      {f.enterFrame, "enterFrame"}, {f.load, "load"},         {f.dragOver, "DRAGOVER"},
      {f.rollOut, "ROLLOUT"},     {f.rollOver, "ROLLOVER"},   {f.releaseOutside, "RELEASEOUTSIDE"},
      {f.release, "RELEASE"},     {f.press, "PRESS"},         {f.initialize, "INITIALIZE"},
      {f.data, "data"},           {f.construct, "CONSTRUCT"}, {f.keyPress, "KEYPRESS"},
      {f.dragOut, "DRAGOUT"}};
  for (const auto& [on, name] : events) {
    if (!on) continue;
    if (!names.empty()) names += ",";
    names += name;
  }
  return names;
}

// Looks only at the tags of this list. A sprite defined in it is asked about under its own id.
bool TimelineHasScripts(const TagList& tags) {
  for (const TagPtr& tag : tags) {
    if (tag->code == kDOACTION || tag->code == kDOINITACTION) return true;
  }
  return false;
}

void WalkTimeline(const TagList& tags, TextLog& out, ScriptStyle style) {
  // Counting starts at 1 and moves on at each SHOWFRAME, so a script between the first and the
  // second SHOWFRAME is headed frame 2.
  uint16_t frame = 1;
  for (const TagPtr& tag : tags) {
    switch (tag->code) {
      case kSHOWFRAME:
        ++frame;
        break;
      case kDOACTION:
      case kDOINITACTION: {
        const auto* action = dynamic_cast<const DoActionTag*>(tag.get());
        if (action == nullptr) break;
        out.Printf("\n//frame %u ", static_cast<unsigned>(frame));
        out.Write(tag->code == kDOACTION ? "(DOACTION)\n\n" : "(DOINITACTION)\n\n");
        DecompileActions(action->actions, 0, out, style);
        break;
      }
      case kPLACEOBJECT2:
      case kPLACEOBJECT3:
      case kPLACEOBJECT4: {
        // PLACEOBJECT3 and PLACEOBJECT4 records are PLACEOBJECT2 records with more fields.
        const auto* place = dynamic_cast<const PlaceObject2Tag*>(tag.get());
        // Most uses of these tags only place a character; without clip actions not even a heading
        // is written.
        if (place == nullptr || !place->hasClipActions) break;
        out.Printf("\n//frame %u (%s)\n\n", static_cast<unsigned>(frame),
                   tag->code == kPLACEOBJECT4   ? "PLACEOBJECT4"
                   : tag->code == kPLACEOBJECT3 ? "PLACEOBJECT3"
                                                : "PLACEOBJECT2");
        for (const ClipActionRecord& record : place->clipActions.records) {
          out.Write("\nonClipEvent(" + ClipEventNames(record.eventFlags) + ")\n{\n");
          DecompileActions(record.actions, 1, out, style);
          out.Write("}\n");
        }
        break;
      }
      default:
        break;
    }
  }
}

}  // namespace

bool HasScripts(const SwfDocument& doc, uint16_t id) {
  if (id == 0) return TimelineHasScripts(doc.tags);
  const Tag* tag = doc.dictionary[id];
  if (tag == nullptr) return false;
  if (const auto* sprite = dynamic_cast<const DefineSpriteTag*>(tag)) return TimelineHasScripts(sprite->spriteTags);
  // A DEFINEBUTTON has one action list, so its length decides; a DEFINEBUTTON2 has a list per
  // condition, so one condition is enough.
  if (const auto* button = dynamic_cast<const DefineButtonTag*>(tag)) return !button->actions.actions.empty();
  if (const auto* button2 = dynamic_cast<const DefineButton2Tag*>(tag)) return !button2->conditions.empty();
  return false;
}

void WriteScript(const SwfDocument& doc, uint16_t id, TextLog& out) {
  WriteScript(doc, id, out, ScriptStyle::kAsStored);
}

void WriteScript(const SwfDocument& doc, uint16_t id, TextLog& out, ScriptStyle style) {
  if (!HasScripts(doc, id)) return;
  // For any other id HasScripts has already returned true, so the tag exists and is one of the
  // three types tested below.
  const Tag* tag = id == 0 ? nullptr : doc.dictionary[id];
  if (id == 0) {
    out.Write("//movie\n");
    WalkTimeline(doc.tags, out, style);
  } else if (const auto* sprite = dynamic_cast<const DefineSpriteTag*>(tag)) {
    out.Printf("//sprite %u\n", static_cast<unsigned>(id));
    WalkTimeline(sprite->spriteTags, out, style);
  } else if (const auto* button = dynamic_cast<const DefineButtonTag*>(tag)) {
    out.Printf("//button %u (DEFINEBUTTON)\n\n", static_cast<unsigned>(id));
    DecompileActions(button->actions, 0, out, style);
  } else if (const auto* button2 = dynamic_cast<const DefineButton2Tag*>(tag)) {
    out.Printf("//button %u (DEFINEBUTTON2)\n", static_cast<unsigned>(id));
    for (const ButtonCondAction& condition : button2->conditions) {
      out.Write("\non(" + ConditionNames(condition) + ")\n{\n");
      DecompileActions(condition.actions, 1, out, style);
      out.Write("}\n");
    }
  }
}

void WriteAbcTagLine(const DoAbcTag& tag, TextLog& out) {
  // The log is written while the movie loads, which keeps no ABC file: this one is read for its line alone.
  const AbcFile file = ReadAbcFile(tag.AbcData.span());
  // At most this many classes are named: a file with 13 lists ten and ends with "and 3 more".
  constexpr size_t kNamed = 10;
  std::string line = "// " + AbcTagLabel(tag) + ": ActionScript 3, " + DescribeAbcFile(file);
  for (size_t i = 0; i < file.instances.size() && i < kNamed; ++i) {
    const uint32_t name = file.instances[i].name;
    const std::string_view package = AbcPackageOf(file, name);
    // A class outside a package gets no leading dot; one inside reads like flash.display.Sprite.
    line += (i == 0 ? "; classes " : ", ") + (package.empty() ? "" : std::string(package) + ".") +
            AbcShortName(file, name);
  }
  if (file.instances.size() > kNamed)
    line += " and " + std::to_string(file.instances.size() - kNamed) + " more";
  line +=
      file.instances.empty() ? "; korvan-cli scripts writes its scripts" : "; korvan-cli scripts writes them";
  line += " as .as files into the movie's as3 folder";
  // Names from the file stay on the line.
  for (char& c : line) c = static_cast<unsigned char>(c) < 0x20 ? '?' : c;
  // The line breaks are added after the control characters were replaced, or they would turn into
  // question marks too.
  out.Write("\n" + line + "\n");
}

}  // namespace korvan
