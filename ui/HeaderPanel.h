#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/Records.h"
#include "swf/BodyCompression.h"

namespace korvan {
class SwfDocument;
}

namespace korvan::ui {

class Platform;

// The header values of the information panel, filled from the document after a load and written back
// before a save.
struct HeaderPanelRecord {
  uint8_t version = 0;
  Compression compression = Compression::kNone;  // how the file's body was stored
  uint32_t fileLength = 0;
  bool hasBackground = false;  // the movie has a SETBACKGROUNDCOLOR tag
  std::array<uint8_t, 3> backgroundColour{};
  std::array<int32_t, 4> rectPixels{};  // xmin, xmax, ymin, ymax
  float frameRate = 0;
  uint32_t frameCount = 0;
  uint32_t tagCount = 0;
  // The frame rectangle as loaded, in twips: a box the user left as shown is saved back from it exactly.
  std::array<int32_t, 4> loadedTwips{};
};

// The Compression field's text: "ZLIB Compressed", "LZMA Compressed" or "Uncompressed".
const char* CompressionCaption(Compression compression);

// Twips to the pixels shown, truncated toward zero (-25 twips shows -1).
inline int32_t TwipsToShownPixels(int32_t twips) { return twips / 20; }

void PanelFromDocument(const SwfDocument& doc, HeaderPanelRecord& record);
void DocumentFromPanel(SwfDocument& doc, const HeaderPanelRecord& record);
void ShowHeaderFields(Platform& platform, const HeaderPanelRecord& record);
void ReadHeaderFields(Platform& platform, HeaderPanelRecord& record);
void ClearHeaderFields(Platform& platform);

// The colour box's pattern "#RRGGBB": a '#', then up to two hex digits for each component; scanning
// stops at the first mismatch and the components read so far are stored.
void ScanColour(const std::string& text, std::array<uint8_t, 3>& colour);
// The C library's atol: leading blanks, an optional sign, decimal digits; no digits gives 0.
long ReadLong(const std::string& text);

}  // namespace korvan::ui
