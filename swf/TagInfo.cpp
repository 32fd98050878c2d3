/*
 * Turns one tag of a movie into a short readable description. DescribeTag finds the tag, either
 * through the character dictionary or by its position in a tag list, and only the list route can
 * work out a frame. A switch on the tag's code then writes the text for some codes directly and
 * passes the rest to DescribeLaterTag when the tag defines no character. The helpers append in
 * order to one shared string, info.text; they may run past kMaxTagInfoText, and DescribeTag cuts
 * the string once at the end. The document itself is only read.
 */
#include "swf/TagInfo.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include <ctime>

#include "core/Records.h"
#include "swf/Avm2Tags.h"
#include "swf/ControlTags.h"
#include "swf/DisplayListTags.h"
#include "swf/SoundVideoTags.h"
#include "swf/SwfDocument.h"
#include "swf/vector/FontTags.h"
#include "swf/vector/TextTags.h"

namespace korvan {
namespace {

// The attribute stands on a separate declaration because GCC does not accept it on a definition.
// It makes the compiler check the arguments from the third on against the format, so a wrong
// specifier shows up at build time.
void Append(std::string& text, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Append(std::string& text, const char* format, ...) {
  char buffer[1100];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  // vsnprintf returns the length the whole text would have had, not what it stored, so the count
  // is held to the 1099 characters that fit before the terminator. A result of 1500 appends 1099;
  // a negative result, which means an error, appends nothing.
  if (n > 0) text.append(buffer, std::min(static_cast<size_t>(n), sizeof buffer - 1));
}

// Writes three rows: the two scale and skew pairs, then the translation. The translation is held
// in twips, 20 to a pixel, so a translateX of 250 is shown as 12.50.
void AppendMatrix(std::string& text, const Matrix& m) {
  const float twip = 0.05f;
  Append(text, "Matrix:\n[\t%.3f\t%.3f\t]\n[\t%.3f\t%.3f\t]\n[\t%.2f\t%.2f\t]\n", Fixed16ToDouble(m.scaleX),
         Fixed16ToDouble(m.rotateSkew0), Fixed16ToDouble(m.rotateSkew1), Fixed16ToDouble(m.scaleY),
         static_cast<double>(static_cast<float>(m.translateX) * twip),
         static_cast<double>(static_cast<float>(m.translateY) * twip));
}

// A line of a label and a text from the file, the text cut so that the description stays within its limit.
void AppendLine(std::string& text, const char* label, const std::string& value) {
  text += label;
  // The value is appended directly and never used as a format, so a percent sign in it is
  // harmless, and it is not bound by Append's buffer. The cut covers the value alone: with its
  // label the line can still pass the limit until DescribeTag trims the whole text.
  text += value.substr(0, kMaxTagInfoText);
  text += "\n";
}

// Any nonzero value counts as yes, not just 1.
const char* YesNo(uint8_t flag) { return flag ? "yes" : "no"; }

// Shared by PLACEOBJECT2 and the later placement tags. Apart from the depth, a field is written
// only when its flag says the tag carries it, so a missing line means "not in the tag" rather than
// zero.
void AppendPlacement(std::string& text, const PlaceObject2Tag& t) {
  if (t.hasCharacter) Append(text, "Character ID: %u\n", t.characterId);
  if (t.hasName) AppendLine(text, "Name: ", t.name);
  Append(text, "Depth: %u\n", t.depth);
  if (t.move) text += "Move\n";
  if (t.hasRatio) Append(text, "Ratio: %u\n", t.ratio);
  if (t.hasMatrix) AppendMatrix(text, t.matrix);
  if (t.hasColorTransform) {
    const Cxform& c = t.cxform;
    // The plus sign is part of the format and the added term is signed, so an addition of -20 is
    // shown as "+-20".
    Append(text, "CXFORM:\nR*%.3f+%i, G*%.3f+%i, B*%.3f+%i, A*%.3f+%i\n", Fixed8ToDouble(c.redMult), c.redAdd,
           Fixed8ToDouble(c.greenMult), c.greenAdd, Fixed8ToDouble(c.blueMult), c.blueAdd,
           Fixed8ToDouble(c.alphaMult), c.alphaAdd);
  }
}

// The rest of a PLACEOBJECT3 after what it shares with PLACEOBJECT2.
void AppendPlacement3(std::string& text, const PlaceObject3Tag& t) {
  if (t.HoldsClassName()) AppendLine(text, "Class: ", t.className);
  if (t.hasFilterList) {
    Append(text, "Filters: %zu", t.filters.size());
    // The first name opens the bracket and later ones follow a comma, so two filters give
    // "Filters: 2 (A, B)". With an empty list no bracket is opened, and the next line ends the
    // text without closing one: "Filters: 0".
    for (size_t i = 0; i < t.filters.size(); ++i) Append(text, "%s%s", i == 0 ? " (" : ", ", FilterName(t.filters[i]));
    text += t.filters.empty() ? "\n" : ")\n";
  }
  if (t.hasBlendMode) Append(text, "Blend mode: %s\n", BlendModeName(t.blendMode));
  // The flag tested and the value shown are separate fields: "no" means the tag sets the property
  // to off, while no line at all means the tag does not mention it.
  if (t.hasCacheAsBitmap) Append(text, "Cache as bitmap: %s\n", YesNo(t.bitmapCache));
  if (t.hasVisible) Append(text, "Visible: %s\n", YesNo(t.visible));
  if (t.opaqueBackground) {
    const Color& c = t.backgroundColor;
    Append(text, "Background: RGBA(%u, %u, %u, %u)\n", c.red, c.green, c.blue, c.alpha);
  }
}

// Milliseconds since 1970 as a UTC date and time.
std::string UtcTime(uint64_t milliseconds) {
  // Whole seconds only: 1999 ms becomes 1 s, shown as 1970-01-01 00:00:01 UTC.
  const auto seconds = static_cast<std::time_t>(milliseconds / 1000);
  std::tm parts{};
  char text[64];
  // The count comes from the file and may be huge. gmtime_r gives null when the year does not fit
  // its field, and strftime gives 0 when the text does not fit the buffer; either way the raw
  // number is shown instead.
  if (gmtime_r(&seconds, &parts) == nullptr || std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &parts) == 0) {
    return std::to_string(milliseconds) + " ms";
  }
  return text;
}

// The text of the tags of Flash 7 and later that define no character; false for any other tag.
bool DescribeLaterTag(const Tag* tag, std::string& text, uint16_t& result) {
  // Each case casts before it reads, because a record's type need not follow from its code:
  // ReadGenericTag keeps a body as a generic record whatever the code. Such a record gets no text
  // here and leaves result as it was.
  switch (tag->code) {
    case kPLACEOBJECT3:
    case kPLACEOBJECT4:
      if (const auto* t = dynamic_cast<const PlaceObject3Tag*>(tag)) {
        // A placement that names no character leaves result at the caller's value.
        if (t->hasCharacter) result = t->characterId;
        AppendPlacement(text, *t);
        AppendPlacement3(text, *t);
      }
      // Tested apart from the cast above, not as its alternative, so a record that passes both
      // gets the AMF line after its placement text.
      if (const auto* t = dynamic_cast<const PlaceObject4Tag*>(tag)) Append(text, "AMF data: %zu bytes\n", t->amfData.size());
      return true;
    case kSTARTSOUND2:
      if (const auto* t = dynamic_cast<const StartSound2Tag*>(tag)) AppendLine(text, "Class: ", t->soundClassName);
      return true;
    case kFILEATTRIBUTES:
      if (const auto* t = dynamic_cast<const FileAttributesTag*>(tag)) {
        Append(text, "ActionScript 3: %s\nHas metadata: %s\nUse network: %s\nUse GPU: %s\nUse direct blit: %s\n",
               YesNo(t->ActionScript3), YesNo(t->HasMetadata), YesNo(t->UseNetwork), YesNo(t->UseGPU),
               YesNo(t->UseDirectBlit));
      }
      return true;
    case kMETADATA:
      if (const auto* t = dynamic_cast<const MetadataTag*>(tag)) AppendLine(text, "Metadata: ", t->Metadata);
      return true;
    case kSCRIPTLIMITS:
      if (const auto* t = dynamic_cast<const ScriptLimitsTag*>(tag)) {
        Append(text, "Max recursion depth: %u\nScript timeout: %u s\n", t->MaxRecursionDepth, t->ScriptTimeoutSeconds);
      }
      return true;
    case kSETTABINDEX:
      if (const auto* t = dynamic_cast<const SetTabIndexTag*>(tag)) {
        Append(text, "Depth: %u\nTab index: %u\n", t->Depth, t->TabIndex);
      }
      return true;
    case kENABLEDEBUGGER:
    case kENABLEDEBUGGER2:
      if (const auto* t = dynamic_cast<const EnableDebuggerTag*>(tag)) AppendLine(text, "Password hash: ", t->Password);
      return true;
    case kIMPORTASSETS:
    case kIMPORTASSETS2:
      if (const auto* t = dynamic_cast<const ImportAssetsTag*>(tag)) {
        AppendLine(text, "URL: ", t->URL);
        for (const ImportedAsset& asset : t->assets) {
          // Stops a long list from building text that would be thrown away. The test comes before
          // each line, so the text overshoots by one line at most, and DescribeTag cuts that off.
          if (text.size() > kMaxTagInfoText) break;
          AppendLine(text, ("Character ID " + std::to_string(asset.characterId) + ": ").c_str(), asset.name);
        }
      }
      return true;
    case kPRODUCTINFO:
      if (const auto* t = dynamic_cast<const ProductInfoTag*>(tag)) {
        Append(text, "Product: %u, edition %u\nVersion: %u.%u, build %llu\n", t->ProductId, t->Edition,
               t->MajorVersion, t->MinorVersion, static_cast<unsigned long long>(t->BuildNumber));
        AppendLine(text, "Compiled: ", UtcTime(t->CompilationDate));
      }
      return true;
    case kDEBUGID:
      if (const auto* t = dynamic_cast<const DebugIdTag*>(tag)) {
        text += "Debug ID: ";
        // Two digits for each byte, so 0x0A is written as "0A" and the digits stay aligned with
        // the bytes.
        for (uint8_t byte : t->Id) Append(text, "%02X", byte);
        text += "\n";
      }
      return true;
    case kDOABC:
    case kDOABC2:
      if (const auto* t = dynamic_cast<const DoAbcTag*>(tag)) {
        // The name and flags are shown for DOABC2 alone; both codes share the record type and the
        // bytecode line.
        if (t->code == kDOABC2) {
          AppendLine(text, "Name: ", t->Name);
          Append(text, "Flags: %u%s\n", t->Flags, (t->Flags & kDoAbcLazyInitialize) != 0 ? " (lazy initialize)" : "");
        }
        Append(text, "ActionScript 3 bytecode: %zu bytes\n", t->AbcData.size());
      }
      return true;
    case kSYMBOLCLASS:
      if (const auto* t = dynamic_cast<const SymbolClassTag*>(tag)) {
        for (const SymbolClassEntry& entry : t->symbols) {
          if (text.size() > kMaxTagInfoText) break;
          AppendLine(text, ("Character ID " + std::to_string(entry.characterId) + ": ").c_str(), entry.name);
        }
      }
      return true;
    case kDEFINESCALINGGRID:
      if (const auto* t = dynamic_cast<const DefineScalingGridTag*>(tag)) {
        result = t->CharacterId;
        const Rect& r = t->Splitter;
        Append(text, "Character ID: %u\nCentre: x %.2f to %.2f, y %.2f to %.2f\n", t->CharacterId, TwipsToPixels(r.xMin),
               TwipsToPixels(r.xMax), TwipsToPixels(r.yMin), TwipsToPixels(r.yMax));
      }
      return true;
    case kCSMTEXTSETTINGS:
      if (const auto* t = dynamic_cast<const CsmTextSettingsTag*>(tag)) {
        result = t->TextId;
        // Indexed by the tag's own GridFit value, so the order of the names matters. The test
        // against 3 below keeps a larger value from reading past the array, and has to change
        // along with it.
        static constexpr const char* kGridFits[] = {"none", "pixel", "subpixel"};
        Append(text, "Character ID: %u\nRenderer: %s\nGrid fit: %s\nThickness: %g\nSharpness: %g\n", t->TextId,
               t->UseFlashType == 1 ? "advanced anti-aliasing" : "normal",
               t->GridFit < 3 ? kGridFits[t->GridFit] : "unknown",
               static_cast<double>(FloatFromBits(t->Thickness)), static_cast<double>(FloatFromBits(t->Sharpness)));
      }
      return true;
    case kDEFINEFONTALIGNZONES:
      if (const auto* t = dynamic_cast<const DefineFontAlignZonesTag*>(tag)) {
        result = t->FontId;
        // Indexed by CSMTableHint in the same way, with 3 or more shown as "unknown".
        static constexpr const char* kHints[] = {"thin", "medium", "thick"};
        Append(text, "Character ID: %u\nZones: %zu glyphs\nHint: %s\n", t->FontId, t->ZoneTable.size(),
               t->CSMTableHint < 3 ? kHints[t->CSMTableHint] : "unknown");
      }
      return true;
    case kDEFINEFONTNAME:
      if (const auto* t = dynamic_cast<const DefineFontNameTag*>(tag)) {
        result = t->FontId;
        Append(text, "Character ID: %u\n", t->FontId);
        AppendLine(text, "Name: ", t->FontName);
        AppendLine(text, "Copyright: ", t->FontCopyright);
      }
      return true;
    case kDEFINESCENEANDFRAMELABELDATA:
      if (const auto* t = dynamic_cast<const DefineSceneAndFrameLabelDataTag*>(tag)) {
        // Frames are 0-based in the tag; shown 1-based, as frames are everywhere else.
        for (const SceneLabel& scene : t->scenes) {
          if (text.size() > kMaxTagInfoText) break;
          // Widened to 64 bits before the addition, so a frame of 4294967295 would show as
          // 4294967296 instead of wrapping to 0.
          AppendLine(text, ("Scene at frame " + std::to_string(uint64_t{scene.frame} + 1) + ": ").c_str(), scene.name);
        }
        for (const SceneLabel& label : t->frameLabels) {
          // Scenes and labels share the limit: if the scenes have already passed it, this loop
          // ends before its first label.
          if (text.size() > kMaxTagInfoText) break;
          AppendLine(text, ("Label at frame " + std::to_string(uint64_t{label.frame} + 1) + ": ").c_str(), label.name);
        }
      }
      return true;
    default:
      return false;
  }
}

}  // namespace

uint16_t DescribeTag(const SwfDocument& doc, int32_t list, uint32_t index, TagInfo& info) {
  // Cleared first, so a record reused from an earlier call keeps nothing of it when the lookup
  // below fails.
  info = TagInfo{};
  const Tag* tag = nullptr;
  if (list == kByCharacterId) {
    // Checked before the cast, which would otherwise turn 65537 into character 1.
    if (index > 0xFFFF) return 0;
    tag = doc.dictionary[static_cast<uint16_t>(index)];
  } else {
    // kByCharacterId was handled above, so any other negative list is refused, as is one too large
    // for a 16-bit id.
    if (list < 0 || list > 0xFFFF) return 0;
    const TagList* tags = doc.TagListOf(static_cast<uint16_t>(list));
    if (tags == nullptr || index >= tags->size()) return 0;
    tag = (*tags)[index].get();
    // The tag belongs to the frame that the next SHOWFRAME ends. The search starts at the tag
    // itself, so a SHOWFRAME finds its own frame, and stops at the first match. Without one, the
    // frame number stays 0 and the label empty.
    for (size_t p = index; p < tags->size(); ++p) {
      if (const auto* show = dynamic_cast<const ShowFrameTag*>((*tags)[p].get())) {
        info.frameNumber = show->frameNumber;
        if (const FrameLabelTag* label = doc.FindLabel(static_cast<uint16_t>(list), show->frameNumber)) {
          info.frameLabel = label->name;
        }
        break;
      }
    }
  }
  if (tag == nullptr) return 0;

  info.code = tag->code;
  info.characterId = CharacterIdOf(*tag);
  info.name = TagName(tag->code);
  // Starts as the id the tag defines. Cases below replace it with the id a tag refers to, such as
  // the character placed or removed, while info.characterId is left alone.
  uint16_t result = info.characterId;
  std::string& text = info.text;
  if (info.characterId != 0) Append(text, "Character ID: %u", info.characterId);

  switch (tag->code) {
    case kSHOWFRAME:
      if (const auto* t = dynamic_cast<const ShowFrameTag*>(tag)) Append(text, "Frame: %u\n", t->frameNumber);
      break;
    case kPLACEOBJECT:
      if (const auto* t = dynamic_cast<const PlaceObjectTag*>(tag)) {
        result = t->characterId;
        Append(text, "Character ID: %u\nDepth: %u\n", t->characterId, t->depth);
        AppendMatrix(text, t->matrix);
        const Cxform& c = t->cxform;
        Append(text, "CXFORM:\nR*%.3f+%i, G*%.3f+%i, B*%.3f+%i)\n", Fixed8ToDouble(c.redMult), c.redAdd,
               Fixed8ToDouble(c.greenMult), c.greenAdd, Fixed8ToDouble(c.blueMult), c.blueAdd);
      }
      break;
    case kREMOVEOBJECT:
      if (const auto* t = dynamic_cast<const RemoveObjectTag*>(tag)) {
        result = t->characterId;
        Append(text, "Character ID: %u\nDepth: %u\n", t->characterId, t->depth);
      }
      break;
    case kSETBACKGROUNDCOLOR:
      if (const auto* t = dynamic_cast<const SetBackgroundColorTag*>(tag)) {
        Append(text, "RGB(%u, %u, %u)", t->color.red, t->color.green, t->color.blue);
      }
      break;
    case kSTARTSOUND:
      if (const auto* t = dynamic_cast<const StartSoundTag*>(tag)) {
        result = t->soundId;
        Append(text, "Character ID: %u\n", t->soundId);
      }
      break;
    case kPLACEOBJECT2:
      if (const auto* t = dynamic_cast<const PlaceObject2Tag*>(tag)) {
        // Without a character of its own, the placement is found only by its depth, and result
        // stays as it was.
        if (t->hasCharacter) result = t->characterId;
        AppendPlacement(text, *t);
      }
      break;
    case kREMOVEOBJECT2:
      // Only a depth is shown and no character is named, so result is not changed.
      if (const auto* t = dynamic_cast<const RemoveObject2Tag*>(tag)) Append(text, "Depth: %u\n", t->depth);
      break;
    case kFRAMELABEL:
      if (const auto* t = dynamic_cast<const FrameLabelTag*>(tag)) {
        // The cut at the end can take the closing quote: the opening is 8 characters long, so a
        // name of 1013 or more already fills the 1021.
        text += "Label: \"" + t->name.substr(0, kMaxTagInfoText) + "\"\n";
      }
      break;
    case kUnparsedTagsCode:
      if (const auto* t = dynamic_cast<const UnparsedTagsTag*>(tag)) {
        Append(text,
               "The list is too long to parse: its %u tags from here on are kept as they are (%zu bytes)\n",
               t->tagCount, t->tags.size());
      }
      break;
    default:
      // A tag that defines a character skips this and keeps just the id line written above.
      if (info.characterId == 0) DescribeLaterTag(tag, text, result);
      break;
  }
  // The one place that holds the whole text to the limit, so it has to stay after everything that
  // appends.
  if (text.size() > kMaxTagInfoText) text.resize(kMaxTagInfoText);
  return result;
}

}  // namespace korvan
