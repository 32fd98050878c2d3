#include "swf/TagInfo.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "core/Records.h"
#include "swf/DisplayListTags.h"
#include "swf/SoundVideoTags.h"
#include "swf/SwfDocument.h"

namespace korvan {
namespace {

void Append(std::string& text, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Append(std::string& text, const char* format, ...) {
  char buffer[1100];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (n > 0) text.append(buffer, std::min(static_cast<size_t>(n), sizeof buffer - 1));
}

void AppendMatrix(std::string& text, const Matrix& m) {
  const float twip = 0.05f;
  Append(text, "Matrix:\n[\t%.3f\t%.3f\t]\n[\t%.3f\t%.3f\t]\n[\t%.2f\t%.2f\t]\n", Fixed16ToDouble(m.scaleX),
         Fixed16ToDouble(m.rotateSkew0), Fixed16ToDouble(m.rotateSkew1), Fixed16ToDouble(m.scaleY),
         static_cast<double>(static_cast<float>(m.translateX) * twip),
         static_cast<double>(static_cast<float>(m.translateY) * twip));
}

}  // namespace

uint16_t DescribeTag(const SwfDocument& doc, int32_t list, uint32_t index, TagInfo& info) {
  info = TagInfo{};
  const Tag* tag = nullptr;
  if (list == kByCharacterId) {
    if (index > 0xFFFF) return 0;
    tag = doc.dictionary[static_cast<uint16_t>(index)];
  } else {
    if (list < 0 || list > 0xFFFF) return 0;
    const TagList* tags = doc.TagListOf(static_cast<uint16_t>(list));
    if (tags == nullptr || index >= tags->size()) return 0;
    tag = (*tags)[index].get();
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
        if (t->hasCharacter) {
          result = t->characterId;
          Append(text, "Character ID: %u\n", t->characterId);
        }
        if (t->hasName) {
          text += "Name: " + t->name.substr(0, kMaxTagInfoText) + "\n";
        }
        Append(text, "Depth: %u\n", t->depth);
        if (t->move) text += "Move\n";
        if (t->hasRatio) Append(text, "Ratio: %u\n", t->ratio);
        if (t->hasMatrix) AppendMatrix(text, t->matrix);
        if (t->hasColorTransform) {
          const Cxform& c = t->cxform;
          Append(text, "CXFORM:\nR*%.3f+%i, G*%.3f+%i, B*%.3f+%i, A*%.3f+%i\n", Fixed8ToDouble(c.redMult),
                 c.redAdd, Fixed8ToDouble(c.greenMult), c.greenAdd, Fixed8ToDouble(c.blueMult), c.blueAdd,
                 Fixed8ToDouble(c.alphaMult), c.alphaAdd);
        }
      }
      break;
    case kREMOVEOBJECT2:
      if (const auto* t = dynamic_cast<const RemoveObject2Tag*>(tag)) Append(text, "Depth: %u\n", t->depth);
      break;
    case kFRAMELABEL:
      if (const auto* t = dynamic_cast<const FrameLabelTag*>(tag)) {
        text += "Label: \"" + t->name.substr(0, kMaxTagInfoText) + "\"\n";
      }
      break;
    default:
      break;
  }
  if (text.size() > kMaxTagInfoText) text.resize(kMaxTagInfoText);
  return result;
}

}  // namespace korvan
