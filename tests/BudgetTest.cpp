// The load's document-wide ceilings, met at a small scale with the ceilings lowered, and the lossless
// bitmaps' one decision.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actionscript/Decompiler.h"
#include "actionscript/ScriptValues.h"
#include "swf/ActionRecords.h"
#include "swf/BitmapTags.h"
#include "swf/DisplayListTags.h"
#include "swf/SwfDocument.h"
#include "swf/vector/TextTags.h"
#include "tests/TestSupport.h"

namespace korvan {
namespace {

using test::Hex;
using test::MovieOf;
using test::TagBytes;

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A DEFINESPRITE: its id, its frame count, `frames` SHOWFRAME tags (40 00: code 1 << 6, length 0)
// and an END (00 00). Its header is the long form, as a sprite's always is.
std::vector<uint8_t> SpriteTag(uint16_t id, uint8_t frames) {
  std::vector<uint8_t> body = {static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8), frames, 0x00};
  for (uint8_t i = 0; i < frames; ++i) {
    body.push_back(0x40);
    body.push_back(0x00);
  }
  body.push_back(0x00);
  body.push_back(0x00);
  return TagBytes(kDEFINESPRITE, body);
}

struct Loaded {
  std::string info;
  std::string actions;
};

Loaded LoadWith(SwfDocument& doc, const std::vector<uint8_t>& file, const LoadLimits& limits) {
  Loaded out;
  TextLog info;
  TextLog actions;
  info.AttachString(&out.info);
  actions.AttachString(&out.actions);
  AttachDecompiler(doc);
  doc.limits = limits;
  EXPECT_NE(doc.LoadFromMemory(file, &info, &actions), 0u);
  return out;
}

LoadLimits Defaults(const std::vector<uint8_t>& file) { return LoadLimits::For(file.size(), file.size()); }

TEST(Budget, RealMoviesStayFarBelowTheCeilings) {
  const LoadLimits smallest = LoadLimits::For(0, 0);
  EXPECT_GE(smallest.records, 1'000'000u);
  EXPECT_GE(smallest.recordBytes, uint64_t{40} << 20);
  EXPECT_GE(smallest.infoLogBytes, 32'000'000u);
  // Both logs together stay within max(64 MB, 100 x the file).
  const LoadLimits large = LoadLimits::For(10'000'000, 500'000'000);
  EXPECT_EQ(large.infoLogBytes + large.actionsLogBytes, 100u * 10'000'000);
  EXPECT_LE(LoadLimits::For(600u << 20, 512u << 20).records, 16'000'000u);
}

TEST(Budget, SpriteBombKeepsTheLaterSpritesUnread) {
  // Ten sprites of 100 frames: each list holds 101 records (its END included). With a ceiling of 350
  // records, three sprites fit (3 x 102 with the sprite records themselves); the fourth would pass it.
  std::vector<std::vector<uint8_t>> tags;
  for (uint16_t id = 1; id <= 10; ++id) tags.push_back(SpriteTag(id, 100));
  const std::vector<uint8_t> file = MovieOf(tags);
  LoadLimits limits = Defaults(file);
  limits.records = 350;
  SwfDocument doc;
  const Loaded logs = LoadWith(doc, file, limits);

  size_t read = 0;
  size_t unread = 0;
  for (const TagPtr& tag : doc.tags) {
    if (tag->code != kDEFINESPRITE) continue;
    (dynamic_cast<const DefineSpriteTag*>(tag.get()) != nullptr ? read : unread) += 1;
  }
  EXPECT_EQ(read, 3u);
  EXPECT_EQ(unread, 7u);
  EXPECT_EQ(Count(logs.info, "records reach their ceiling of 350"), 1u) << logs.info;
  ASSERT_EQ(doc.loadNotes.size(), 1u);
  EXPECT_NE(doc.loadNotes[0].find("later sprites are kept unread"), std::string::npos);
  // Nothing is lost: every sprite kept unread is saved back byte for byte.
  EXPECT_EQ(doc.SaveToMemory(), file);
}

TEST(Budget, PastTheRecordMemoryCeilingTagsAreKeptAsRead) {
  const std::vector<uint8_t> file = test::FamiliesMovie();
  LoadLimits limits = Defaults(file);
  limits.recordBytes = 0;
  SwfDocument doc;
  const Loaded logs = LoadWith(doc, file, limits);
  for (const TagPtr& tag : doc.tags) {
    switch (tag->code) {
      case kEND:
      case kSHOWFRAME:
      case kFRAMELABEL:
      case kSETBACKGROUNDCOLOR:
      case kJPEGTABLES:
        break;  // small records the walk counts on are always read
      default:
        EXPECT_NE(dynamic_cast<const GenericTag*>(tag.get()), nullptr) << TagName(tag->code);
    }
  }
  EXPECT_EQ(Count(logs.info, "records' memory reaches its ceiling"), 1u);
  ASSERT_EQ(doc.loadNotes.size(), 1u);
  // The saved movie reads back as the original does.
  SwfDocument original;
  SwfDocument again;
  ASSERT_NE(original.LoadFromMemory(file, nullptr, nullptr), 0u);
  ASSERT_NE(again.LoadFromMemory(doc.SaveToMemory(), nullptr, nullptr), 0u);
  EXPECT_TRUE(SameTagList(original.tags, again.tags));
}

TEST(Budget, ParseLogIsCutAtItsCeiling) {
  const std::vector<std::vector<uint8_t>> frames(50, Hex("40 00"));
  const std::vector<uint8_t> file = MovieOf(frames);
  LoadLimits limits = Defaults(file);
  limits.infoLogBytes = 300;
  SwfDocument doc;
  const Loaded logs = LoadWith(doc, file, limits);
  EXPECT_EQ(doc.tagCount(), 51u);
  const std::string note = "\r\n[The parse log info.txt reached its ceiling of 300 bytes: the rest of it is left out]\r\n";
  ASSERT_EQ(logs.info.size(), 300u);  // the last line included
  EXPECT_EQ(logs.info.substr(300 - note.size()), note);
  ASSERT_EQ(doc.loadNotes.size(), 1u);
  EXPECT_EQ(doc.loadNotes[0], "The parse log info.txt reached its ceiling of 300 bytes: the rest of it is left out.");
}

TEST(Budget, ActionsLogTakesNoScriptPastItsCeiling) {
  // Twenty DOACTION tags of one STOP (07) and the list's zero byte: each decompiles to "stop();" CR LF.
  const std::vector<std::vector<uint8_t>> scripts(20, TagBytes(kDOACTION, Hex("07 00")));
  const std::vector<uint8_t> file = MovieOf(scripts);
  LoadLimits limits = Defaults(file);
  // The decompiler stops 8,192 bytes short of the ceiling: room for the longest line and the last one.
  limits.actionsLogBytes = 8192 + 40;
  SwfDocument doc;
  const Loaded logs = LoadWith(doc, file, limits);
  EXPECT_EQ(Count(logs.actions, "stop();"), 5u);  // 9 bytes each: the fifth reaches 45
  EXPECT_EQ(Count(logs.actions, "reached its ceiling of 8232 bytes"), 1u) << logs.actions;
  ASSERT_EQ(doc.loadNotes.size(), 1u);
  EXPECT_NE(doc.loadNotes[0].find("The actions log actions.txt"), std::string::npos);
}

// push "abc" (96 05 00: a 5-byte push; 00 = string type, "abc" and its NUL), then 11 x (dup 4C, add2 47): the
// text doubles each time and is cut at kMaxValueText.
std::vector<uint8_t> LongExpression() {
  std::vector<uint8_t> actions = Hex("96 05 00 00 61 62 63 00");
  for (int i = 0; i < 11; ++i) {
    actions.push_back(0x4C);
    actions.push_back(0x47);
  }
  return actions;
}

std::string DecompiledScript(const std::vector<uint8_t>& actions) {
  SwfDocument doc;
  EXPECT_NE(doc.LoadFromMemory(MovieOf({TagBytes(kDOACTION, actions)}), nullptr, nullptr), 0u);
  std::string text;
  TextLog log;
  log.AttachString(&text);
  DecompileActions(dynamic_cast<const DoActionTag&>(*doc.tags[0]).actions, 0, log);
  log.Close();
  return text;
}

TEST(Budget, OneScriptDecompilesToAtMostItsCeiling) {
  // 3,000 x (dup 4C, removeSprite 25): each prints removeMovieClip("...") with the expression, a line cut
  // at 2,047 bytes: 6 MB in all.
  std::vector<uint8_t> actions = LongExpression();
  for (int i = 0; i < 3000; ++i) {
    actions.push_back(0x4C);
    actions.push_back(0x25);
  }
  actions.push_back(0x00);
  const std::string text = DecompiledScript(actions);
  const size_t ceiling = MaxScriptText(actions.size() - 1);
  EXPECT_LT(ceiling, size_t{5} << 20);
  EXPECT_GE(text.size(), ceiling);
  EXPECT_LE(text.size(), ceiling + ceiling / 1000 + 2 * kMaxLineText + 200);  // a CR for each line
  EXPECT_EQ(Count(text, "the rest is left out"), 1u);
}

TEST(Budget, DecompilerStackHoldsAtMostItsTextCeiling) {
  // The 4 KB expression duplicated 2,100 times (8.6 MB of text), then removeSprite (25) of the top value.
  std::vector<uint8_t> actions = LongExpression();
  actions.insert(actions.end(), 2100, 0x4C);
  actions.push_back(0x25);
  actions.push_back(0x00);
  EXPECT_NE(DecompiledScript(actions).find("removeMovieClip(\"?" "??\");"), std::string::npos);
}

TEST(Budget, GlyphEntriesOfOneTextAreBounded) {
  // DEFINETEXT: id 1, an empty RECT (00: nBits 0) and MATRIX (00: no scale, no rotate, 0-bit translate),
  // GlyphBits 0 and AdvanceBits 0; then 4,200 records "80 ff" (a glyph record without style fields, 255
  // entries of zero bits each) and the ending 00: 1,071,000 entries, past kMaxGlyphEntries.
  std::vector<uint8_t> body = Hex("01 00  00  00  00 00");
  for (int i = 0; i < 4200; ++i) {
    body.push_back(0x80);
    body.push_back(0xFF);
  }
  body.push_back(0x00);
  SwfDocument doc;
  ASSERT_NE(doc.LoadFromMemory(MovieOf({TagBytes(kDEFINETEXT, body)}), nullptr, nullptr), 0u);
  const auto& text = dynamic_cast<const DefineTextTag&>(*doc.tags[0]);
  EXPECT_TRUE(text.malformed);
  size_t entries = 0;
  for (const TextRecord& record : text.TextRecords) entries += record.GlyphEntries.size();
  EXPECT_LE(entries, kMaxGlyphEntries + 255);
}

// DEFINEBITSLOSSLESS2 of format 5, 64 x 60 pixels (15,360 bytes expected) whose zlib stream inflates to 5:
// 78 01 (zlib header), a stored block 01 05 00 fa ff with "abcde", and the Adler-32 of "abcde". The fuzz
// reproducer of the tag target is this body behind the code 24 00.
const char* const kShortStream = "01 00  05  40 00  3c 00  78 01  01 05 00 fa ff  61 62 63 64 65  05 c8 01 f0";

TEST(Lossless, AStreamThatInflatesShortIsOneDecisionKeptAfterASave) {
  const std::vector<uint8_t> body = Hex(kShortStream);
  SwfDocument doc;
  ASSERT_NE(doc.LoadFromMemory(MovieOf({TagBytes(kDEFINEBITSLOSSLESS2, body)}), nullptr, nullptr), 0u);
  const auto& bitmap = dynamic_cast<const DefineBitsLosslessTag&>(*doc.tags[0]);
  EXPECT_TRUE(bitmap.InflateFailed());
  EXPECT_TRUE(bitmap.UnpackedData().empty());
  EXPECT_TRUE(bitmap.DecodePixels().empty());

  std::vector<uint8_t> saved;
  doc.WriteTag(bitmap, saved);
  EXPECT_EQ(saved, TagBytes(kDEFINEBITSLOSSLESS2, body));  // written back as stored
  SwfDocument again;
  ASSERT_NE(again.LoadFromMemory(MovieOf({saved}), nullptr, nullptr), 0u);
  EXPECT_TRUE(dynamic_cast<const DefineBitsLosslessTag&>(*again.tags[0]).InflateFailed());
  EXPECT_TRUE(SameTag(bitmap, *again.tags[0]));
}

// DEFINEBITSLOSSLESS2 id n, format 5, 2 x 2 pixels: 16 bytes of pixels, zlib-compressed.
std::vector<uint8_t> SmallBitmap(uint8_t id, uint8_t fill) {
  std::vector<uint8_t> body = {id, 0x00, 0x05, 0x02, 0x00, 0x02, 0x00};
  const std::vector<uint8_t> packed = test::Deflate(std::vector<uint8_t>(16, fill));
  body.insert(body.end(), packed.begin(), packed.end());
  return TagBytes(kDEFINEBITSLOSSLESS2, body);
}

TEST(Lossless, UnchangedPixelsAreSavedAsStored) {
  const std::vector<uint8_t> tag = SmallBitmap(1, 0x33);
  SwfDocument doc;
  ASSERT_NE(doc.LoadFromMemory(MovieOf({tag}), nullptr, nullptr), 0u);
  std::vector<uint8_t> saved;
  doc.WriteTag(*doc.tags[0], saved);
  EXPECT_EQ(saved, tag);
}

TEST(Lossless, DecodedPixelsKeptStayUnderTheDocumentsCeiling) {
  const std::vector<uint8_t> file = MovieOf({SmallBitmap(1, 0x11), SmallBitmap(2, 0x22)});
  LoadLimits limits = Defaults(file);
  limits.decodedBitmapBytes = 20;  // room for one bitmap of 16 bytes
  SwfDocument doc;
  LoadWith(doc, file, limits);
  const auto& first = dynamic_cast<const DefineBitsLosslessTag&>(*doc.tags[0]);
  const auto& second = dynamic_cast<const DefineBitsLosslessTag&>(*doc.tags[1]);
  EXPECT_EQ(first.UnpackedData(), std::vector<uint8_t>(16, 0x11));
  EXPECT_TRUE(second.UnpackedData().empty());
  EXPECT_TRUE(second.PixelsWithheld());
  EXPECT_FALSE(second.InflateFailed());
  EXPECT_EQ(second.DecodePixels(), std::vector<uint8_t>(16, 0x22));  // a fresh copy, kept nowhere
}

}  // namespace
}  // namespace korvan
