// The decompiler on raw action bytes: the input is the body of a DOACTION tag, whose action list is
// decompiled at every indentation level from 0 to 2 into text in memory. Then the whole script export of
// a movie holding that tag (also as a button's actions and a clip event) into memory. Then the same in the
// structured style, and the list's p-code.

#include <string>
#include <vector>

#include "actionscript/ActionPcode.h"
#include "actionscript/Decompiler.h"
#include "actionscript/ScriptExport.h"
#include "fuzz/FuzzTargets.h"
#include "swf/SwfDocument.h"

namespace {

void AppendTag(std::vector<uint8_t>& movie, uint16_t code, const std::vector<uint8_t>& body) {
  const auto word = static_cast<uint16_t>((size_t{code} << 6) | 63u);
  movie.push_back(static_cast<uint8_t>(word));
  movie.push_back(static_cast<uint8_t>(word >> 8));
  for (int shift = 0; shift < 32; shift += 8) movie.push_back(static_cast<uint8_t>(body.size() >> shift));
  movie.insert(movie.end(), body.begin(), body.end());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> actions(data, data + size);
  std::vector<uint8_t> movie = {'F', 'W', 'S', 6, 0, 0, 0, 0, 0x00, 0x00, 0x0C, 0x01, 0x00};
  AppendTag(movie, korvan::kDOACTION, actions);
  std::vector<uint8_t> button = {0x05, 0x00, 0x00};  // DEFINEBUTTON 5: no records, then the actions
  button.insert(button.end(), actions.begin(), actions.end());
  AppendTag(movie, korvan::kDEFINEBUTTON, button);
  // PLACEOBJECT2 with one clip action for load holding the actions.
  std::vector<uint8_t> place = {0x82, 0x01, 0x00, 0x05, 0x00, 0x00, 0x00, 0x01,
                                0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00};
  const auto recordSize = static_cast<uint32_t>(actions.size());
  for (int shift = 0; shift < 32; shift += 8) place.push_back(static_cast<uint8_t>(recordSize >> shift));
  place.insert(place.end(), actions.begin(), actions.end());
  place.insert(place.end(), {0, 0, 0, 0});
  AppendTag(movie, korvan::kPLACEOBJECT2, place);
  movie.insert(movie.end(), {0x40, 0x00, 0x00, 0x00});
  const auto fileLength = static_cast<uint32_t>(movie.size());
  for (int k = 0; k < 4; ++k) movie[4 + static_cast<size_t>(k)] = static_cast<uint8_t>(fileLength >> (8 * k));

  korvan::SwfDocument doc;
  std::string actionsText;
  korvan::TextLog actionsLog;
  actionsLog.AttachString(&actionsText);
  korvan::AttachDecompiler(doc);
  KORVAN_FUZZ_CHECK(doc.LoadFromMemory(movie, nullptr, &actionsLog) != 0);
  const auto* action = dynamic_cast<const korvan::DoActionTag*>(doc.tags.front().get());
  KORVAN_FUZZ_CHECK(action != nullptr);
  std::string text;
  korvan::TextLog out;
  out.AttachString(&text);
  for (uint8_t level = 0; level < 3; ++level) korvan::DecompileActions(action->actions, level, out);
  korvan::WriteScript(doc, 0, out);
  korvan::WriteScript(doc, 5, out);
  for (uint8_t level = 0; level < 2; ++level) {
    korvan::DecompileActions(action->actions, level, out, korvan::ScriptStyle::kStructured);
  }
  korvan::WriteScript(doc, 0, out, korvan::ScriptStyle::kStructured);
  out.Close();
  std::string pcode;
  korvan::PrintActionPcode(action->actions, pcode, "   ");
  KORVAN_FUZZ_CHECK(pcode.size() <=
                    korvan::MaxScriptText(action->actions.actions.bytes().size()) + (size_t{1} << 20));
  return 0;
}
