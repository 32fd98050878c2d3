#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "svg/FrameSvg.h"

namespace korvan {
class SwfDocument;
}

namespace korvan::ui {

// What the preview pane shows for the selected item. The logic makes it; the platform only draws it.
struct Preview {
  enum class Kind : uint8_t {
    kNone,   // nothing to show; text may say why
    kText,   // text, read-only and monospaced (a script)
    kImage,  // a picture at its size, over a checkerboard where it is transparent
    kSound,  // text describes the sound; makeWav decodes it into a WAV file, when asked (to play it)
    kVector,  // makeSvg: a drawing, fitted to the pane and zoomable; a morph shape's at ratio
  };
  Kind kind = Kind::kNone;
  std::string text;
  // kImage: width x height pixels, rows from the top, each 0xAARRGGBB (not premultiplied); or, when argb is
  // empty, a PNG or GIF file as stored for the platform to decode.
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> argb;
  std::vector<uint8_t> encoded;
  // kSound: fills wav, or error when the sound cannot be decoded. Valid while the movie stays loaded.
  std::function<bool(std::vector<uint8_t>& wav, std::string& error)> makeWav;
  // kVector: writes the drawing's SVG document (empty when nothing draws). Run on the interface thread when
  // the drawing is to be shown, not when the item is selected; valid while the movie stays loaded.
  std::function<std::string()> makeSvg;
  // kVector: what the drawing left out to keep to its ceilings, and the work it asks of a renderer; filled
  // when makeSvg runs.
  std::shared_ptr<DrawingReport> drawn;
  bool morph = false;     // kVector: a morph shape, drawn at ratio (0 to 65535)
  int ratio = 0;
  bool keepView = false;  // kVector: the same item drawn again: the zoom stays
};

// The most script text a preview holds; longer scripts are cut with a note (the export writes them whole).
constexpr size_t kMaxPreviewText = 8u << 20;

// The preview of the character with this id: a bitmap's picture, a sound's coding, the drawing of what
// draws (a morph shape at ratio, 0 to 65535).
Preview CharacterPreview(const SwfDocument& doc, uint16_t id, int ratio = 0);
// Frame n (1-based) of the movie (0) or a sprite, as the frame export draws it.
Preview FramePreview(const SwfDocument& doc, uint16_t timeline, unsigned n);
// The most glyphs a font's preview shows.
constexpr size_t kMaxPreviewGlyphs = 1024;
// The decompiled scripts of the movie (0), a sprite or a button, as the script file holds them, in a style
// of ScriptStyle.
Preview ScriptPreview(const SwfDocument& doc, uint16_t id, uint8_t style);
// The declarations of source file `file` of the movie's ActionScript 3 (AbcMovieOf(doc).files): its class,
// interface or package-level definition as its .as file holds it, without its script's code.
Preview AbcDefinitionPreview(const SwfDocument& doc, size_t file);
// Script `script` of the movie's ActionScript 3 (AbcMovieOf(doc).scripts): its initialiser as disassembly.
Preview AbcScriptPreview(const SwfDocument& doc, size_t script);
// The stream sound of the movie (0) or a sprite: its coding from the stream head, its blocks and bytes.
Preview StreamSoundPreview(const SwfDocument& doc, uint16_t timeline);

}  // namespace korvan::ui
