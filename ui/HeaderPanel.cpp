/*
 * Moves a movie's header values between the document, a plain record and the text boxes of the
 * information panel. After a load, PanelFromDocument fills the record and ShowHeaderFields prints
 * it; before a save, ReadHeaderFields parses the boxes and DocumentFromPanel stores the result.
 * Only the frame rectangle and the background colour make the return trip; the other fields are
 * for display. The parsers here report no errors, so the boxes have to be checked before
 * ReadHeaderFields runs.
 */
#include "ui/HeaderPanel.h"

#include <cctype>
#include <cstdio>

#include "swf/DisplayListTags.h"
#include "swf/SwfDocument.h"
#include "ui/Platform.h"

namespace korvan::ui {
namespace {

// The order xmin, xmax, ymin, ymax is shared with rectPixels, loadedTwips and the edges array in
// DocumentFromPanel, which are matched by index.
constexpr int kRectFields[4] = {kXMinField, kXMaxField, kYMinField, kYMaxField};
constexpr int kAllFields[10] = {kVersionField, kCompressionField, kFileLengthField, kFrameCountField,
                                kFrameRateField, kXMinField, kXMaxField, kYMinField, kYMaxField,
                                kBackgroundField};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

const char* CompressionCaption(Compression compression) {
  switch (compression) {
    case Compression::kZlib:
      return "ZLIB Compressed";
    case Compression::kLzma:
      return "LZMA Compressed";
    case Compression::kNone:
      break;
  }
  return "Uncompressed";
}

long ReadLong(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long value = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    // The test comes before the multiplication, so the largest result is 1,000,000,009, which fits
    // even a 32-bit long; ten nines read as 999,999,999.
    if (value > 100000000) break;  // far beyond any frame; keeps the arithmetic in range
    value = value * 10 + (text[i] - '0');
  }
  return negative ? -value : value;
}

// Works through red, green and blue in turn, so "#FF6" gives 255 and 6 and leaves blue as it was.
// Text without the leading '#', such as that of an empty box, changes nothing.
void ScanColour(const std::string& text, std::array<uint8_t, 3>& colour) {
  if (text.empty() || text[0] != '#') return;
  size_t i = 1;
  for (uint8_t& component : colour) {
    int value = 0;
    int digits = 0;
    while (digits < 2 && i < text.size() && HexDigit(text[i]) >= 0) {
      value = value * 16 + HexDigit(text[i++]);
      ++digits;
    }
    if (digits == 0) return;
    component = static_cast<uint8_t>(value);
  }
}

void PanelFromDocument(const SwfDocument& doc, HeaderPanelRecord& record) {
  record.version = doc.version;
  record.compression = doc.BodyCompression();
  record.fileLength = doc.fileLength;
  const auto* background = dynamic_cast<const SetBackgroundColorTag*>(doc.backgroundTag);
  record.hasBackground = background != nullptr;
  if (background != nullptr) {
    record.backgroundColour = {background->color.red, background->color.green, background->color.blue};
  }
  record.loadedTwips = {doc.frameRect.xMin, doc.frameRect.xMax, doc.frameRect.yMin, doc.frameRect.yMax};
  for (size_t i = 0; i < 4; ++i) record.rectPixels[i] = TwipsToShownPixels(record.loadedTwips[i]);
  // The stored rate counts 1/256ths of a frame per second: 6272 gives 24.5.
  record.frameRate = static_cast<float>(doc.frameRate) / 256.0f;
  record.frameCount = doc.frameCount;
  record.tagCount = doc.tagCount();
}

void DocumentFromPanel(SwfDocument& doc, const HeaderPanelRecord& record) {
  // The cast gives null when there is no such tag, so a movie without a background colour does not
  // gain one here.
  if (auto* background = dynamic_cast<SetBackgroundColorTag*>(doc.backgroundTag)) {
    background->color.red = record.backgroundColour[0];
    background->color.green = record.backgroundColour[1];
    background->color.blue = record.backgroundColour[2];
  }
  // With 11010 twips loaded, the box shows 550: left alone it saves 11010, changed to 551 it saves
  // 11020.
  int32_t* edges[4] = {&doc.frameRect.xMin, &doc.frameRect.xMax, &doc.frameRect.yMin, &doc.frameRect.yMax};
  for (size_t i = 0; i < 4; ++i) {
    // A box left as it was shown keeps its exact value; only a changed one is converted from pixels.
    const bool edited = record.rectPixels[i] != TwipsToShownPixels(record.loadedTwips[i]);
    *edges[i] = edited ? record.rectPixels[i] * 20 : record.loadedTwips[i];
  }
}

void ShowHeaderFields(Platform& platform, const HeaderPanelRecord& record) {
  char text[64];
  std::snprintf(text, sizeof text, "%i", record.version);
  platform.SetFieldText(kVersionField, text);
  platform.SetFieldText(kCompressionField, CompressionCaption(record.compression));
  std::snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(record.fileLength));
  platform.SetFieldText(kFileLengthField, text);
  std::snprintf(text, sizeof text, "%i", static_cast<int>(record.frameCount));
  platform.SetFieldText(kFrameCountField, text);
  std::snprintf(text, sizeof text, "%0.2f", static_cast<double>(record.frameRate));
  platform.SetFieldText(kFrameRateField, text);
  for (size_t i = 0; i < 4; ++i) {
    std::snprintf(text, sizeof text, "%i", record.rectPixels[i]);
    platform.SetFieldText(kRectFields[i], text);
  }
  if (record.hasBackground) {
    std::snprintf(text, sizeof text, "#%02X%02X%02X", record.backgroundColour[0], record.backgroundColour[1],
                  record.backgroundColour[2]);
    platform.SetFieldText(kBackgroundField, text);
  } else {
    platform.SetFieldText(kBackgroundField, "");
  }
}

void ReadHeaderFields(Platform& platform, HeaderPanelRecord& record) {
  for (size_t i = 0; i < 4; ++i) {
    record.rectPixels[i] = static_cast<int32_t>(ReadLong(platform.FieldText(kRectFields[i])));
  }
  ScanColour(platform.FieldText(kBackgroundField), record.backgroundColour);
}

// A box added to the panel has to be listed in kAllFields too, or it keeps the previous movie's
// text here.
void ClearHeaderFields(Platform& platform) {
  for (int field : kAllFields) platform.SetFieldText(field, "");
}

}  // namespace korvan::ui
