#include "swf/DisplayListTags.h"

#include "swf/TagIo.h"

namespace korvan {

size_t ReadFrameLabel(BitBuffer& in, FrameLabelTag& tag) {
  const size_t before = in.BytePos();
  tag.name = in.ReadString(0);
  return in.BytePos() - before;
}

uint32_t WriteFrameLabel(FrameLabelTag& tag, BitBuffer& output, std::vector<uint8_t>& file) {
  output.Init(tag.name.size() + 1);
  output.WriteString(tag.name);
  return FinishTag(tag, kFRAMELABEL, output, file);
}

}  // namespace korvan
