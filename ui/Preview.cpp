/*
 * Turns a selected item of a loaded movie into a Preview value that the platform can draw without
 * knowing the document's types. Pictures and texts are made at once, while drawings and the
 * decoding of a sound are packed into functions that run later, when the pane needs them. Those
 * functions hold references into the document instead of copies, so closing or reloading the movie
 * leaves them nothing to read. An id, timeline or index that leads nowhere gives a default
 * Preview, of kind kNone and without text.
 */
#include "ui/Preview.h"

#include <algorithm>
#include <cstdio>

#include "actionscript/Decompiler.h"
#include "actionscript/ScriptExport.h"
#include "avm2/AbcCache.h"
#include "avm2/AbcMovie.h"
#include "core/TextLog.h"
#include "export/ImageExport.h"
#include "export/Raster.h"
#include "export/ResourceDetails.h"
#include "export/SoundExport.h"
#include "svg/FrameSvg.h"
#include "svg/SvgText.h"
#include "svg/SvgWriter.h"
#include "swf/SoundVideoTags.h"
#include "swf/SwfDocument.h"

namespace korvan::ui {
namespace {

// A raster's pixels as 0xAARRGGBB rows from the top.
std::vector<uint32_t> ArgbOf(const Raster& raster) {
  std::vector<uint32_t> argb(static_cast<size_t>(raster.width) * static_cast<size_t>(raster.height));
  size_t at = 0;
  for (int32_t y = 0; y < raster.height; ++y) {
    const uint8_t* row = raster.Row(y);
    for (int32_t x = 0; x < raster.width; ++x) {
      const uint8_t* p = nullptr;
      uint32_t alpha = 255;
      // With 8 bits a pixel is an index into four-byte palette entries, so index 5 reads bytes 20
      // to 23. Only the first paletteAlphaCount entries carry an alpha of their own; with a count
      // of 3, index 5 stays at 255, opaque.
      if (raster.bits == 8) {
        p = raster.palette.data() + 4 * size_t{row[x]};
        if (raster.paletteAlphaCount > row[x]) alpha = p[3];
      } else if (raster.bits == 24) {
        p = row + 3 * x;
      } else {
        p = row + 4 * x;
        alpha = p[3];
      }
      // The raster stores blue first, then green and red, so the bytes 10 20 30 (hexadecimal) of a
      // 24-bit pixel become 0xFF302010.
      argb[at++] = alpha << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
    }
  }
  return argb;
}

// The kind stays kNone, so the text stands as the reason why nothing is shown.
Preview Note(const std::string& text) {
  Preview preview;
  preview.text = text;
  return preview;
}

Preview PicturePreview(const SwfDocument& doc, const Tag& tag) {
  Raster raster;
  Preview preview;
  std::string error;
  // The decoder gives either pixels in raster or a stored file in encoded. A filled encoded leaves
  // argb empty below, which is how the platform knows that it must decode the file itself.
  if (!DecodeBitmapPicture(doc, tag, raster, preview.encoded, error)) return Note("No picture: " + error + ".");
  preview.kind = Preview::Kind::kImage;
  preview.width = raster.width;
  preview.height = raster.height;
  if (preview.encoded.empty()) preview.argb = ArgbOf(raster);
  return preview;
}

Preview SoundPreview(const SwfDocument& doc, const DefineSoundTag& sound) {
  Preview preview;
  preview.kind = Preview::Kind::kSound;
  preview.text = ResourceDetails(doc, sound);
  // Cuts the details from the last "Offset:" to their end, so only what stands before it is shown.
  preview.text.resize(preview.text.rfind("Offset:"));
  // Decoding a long sound takes a while: it is done when the sound is played, not when it is selected.
  preview.makeWav = [&sound](std::vector<uint8_t>& wav, std::string& error) {
    const SoundCoding coding{sound.soundFormat, sound.soundRate, sound.soundSize != 0, sound.soundType != 0};
    PcmSound pcm;
    if (!DecodeSound(coding, {sound.data.span()}, pcm, error)) return false;
    wav = WavFile(pcm);
    return true;
  };
  return preview;
}

// makeSvg writes the drawing and tells what it left out through the report it is given.
Preview Drawing(std::function<std::string(DrawingReport*)> makeSvg, bool morph = false, int ratio = 0) {
  Preview preview;
  preview.kind = Preview::Kind::kVector;
  preview.drawn = std::make_shared<DrawingReport>();
  // The function shares ownership of the report with the preview, so the pointer it passes on
  // stays valid however the Preview is copied or moved, and copies all see the report that the run
  // fills.
  preview.makeSvg = [make = std::move(makeSvg), drawn = preview.drawn] { return make(drawn.get()); };
  preview.morph = morph;
  preview.ratio = ratio;
  return preview;
}

// A font's glyphs in a grid of 16 columns, each glyph an em high in its cell, on its baseline; the outlines
// are the ones a text draws.
std::string FontSvg(const SwfDocument& doc, uint16_t id) {
  const FontGlyphs font = FontGlyphs::Of(doc, id);
  const size_t count = std::min(font.glyphs->size(), kMaxPreviewGlyphs);
  constexpr double kCell = 48;
  constexpr int kColumns = 16;
  // Rounds up to whole rows: 17 glyphs give (17 + 15) / 16 = 2. The width shrinks when there are
  // fewer than 16 glyphs, so 5 make a drawing 240 wide.
  const size_t rows = (count + kColumns - 1) / kColumns;
  const double width = kCell * static_cast<double>(std::min<size_t>(count, kColumns));
  const double height = kCell * static_cast<double>(rows);
  SvgWriter svg(&doc);
  svg.WriteProlog(0, 0, width, height);
  std::string& out = svg.text();
  // The outlines are written as twips are, a twentieth of a font unit to an output unit.
  const double scale = kCell * 0.75 / (font.unitsPerEm * 0.05);
  // Holds one formatted piece at a time. The longest rect start is that of glyph 1023, at x 720
  // and y 3024, with 46 characters; a higher glyph ceiling or larger cells lengthen it, and
  // snprintf cuts what does not fit.
  char number[64];
  for (size_t i = 0; i < count; ++i) {
    const double cellX = kCell * static_cast<double>(i % kColumns);
    const double cellY = kCell * static_cast<double>(i / kColumns);
    std::snprintf(number, sizeof number, "<rect x=\"%.0f\" y=\"%.0f\" width=\"%.0f\" height=\"%.0f\" ", cellX, cellY,
                  kCell, kCell);
    out += number;
    out += "style=\"fill: none; stroke: #C8C8C8; stroke-width: 0.5;\"/>\n";
    const std::optional<std::string> glyph = svg.GlyphPathId(id, i, (*font.glyphs)[i]);
    // A glyph without a path keeps its empty box, so the glyphs after it stay in the cells their
    // indexes give.
    if (!glyph) continue;
    // The glyph's origin lies 12% into the cell and its baseline 80% down. For 1024 units per em
    // the scale is 36 / 51.2 = 0.703125, and glyph 17, in column 1 of row 1, is moved to 53.76,
    // 86.40.
    std::snprintf(number, sizeof number, "matrix(%.6f,0,0,%.6f,%.2f,%.2f)", scale, scale, cellX + kCell * 0.12,
                  cellY + kCell * 0.8);
    out += "<use xlink:href=\"#" + *glyph + "\" transform=\"" + number + "\" style=\"fill: #000000; fill-rule: evenodd;\"/>\n";
  }
  svg.WriteEnd();
  // out is a reference to the writer's buffer, so a plain return would copy the whole document;
  // the move is fine because the writer is not used again.
  return std::move(out);
}

}  // namespace

Preview FramePreview(const SwfDocument& doc, uint16_t timeline, unsigned n) {
  if (doc.TagListOf(timeline) == nullptr) return {};
  // Only the timeline was checked; n goes to the writer as it is. Both numbers are captured by
  // value because the function runs after this call has returned.
  return Drawing([&doc, timeline, n](DrawingReport* drawn) {
    std::string svg;
    WriteFrameSvg(doc, timeline, n, svg, 1.0, drawn);
    return svg;
  });
}

Preview CharacterPreview(const SwfDocument& doc, uint16_t id, int ratio) {
  const Tag* tag = doc.dictionary[id];
  if (tag == nullptr) return {};
  // A tag code without a kind becomes kNoneKind and ends in the default case, with nothing to
  // show.
  switch (KindOfCode(tag->code).value_or(kNoneKind)) {
    case kImageKind:
      return PicturePreview(doc, *tag);
    case kSoundKind:
      if (const auto* sound = dynamic_cast<const DefineSoundTag*>(tag)) return SoundPreview(doc, *sound);
      return {};
    case kFontKind:
      // Checked now and not in the drawing function, because only here can the answer still be a
      // note instead of a vector preview.
      if (!FontGlyphs::Of(doc, id).HasOutlines()) return Note("The font holds no glyph outlines.");
      return Drawing([&doc, id](DrawingReport*) { return FontSvg(doc, id); });
    case kMorphKind: {
      // Clamped before it is narrowed: 70000 becomes 65535, where the cast alone would wrap it to
      // 4464.
      const auto at = static_cast<uint16_t>(std::clamp(ratio, 0, 65535));
      return Drawing(
          [&doc, id, at](DrawingReport* drawn) {
            std::string svg;
            WriteMorphSvg(doc, id, at, svg, 1.0, drawn);
            return svg;
          },
          true, ratio);
    }
    case kShapeKind:
    case kTextKind:
    case kButtonKind:
    case kSpriteKind:
    case kVideoKind:
      // At their first frame: the document the export writes.
      return Drawing([&doc, id](DrawingReport* drawn) {
        std::string svg;
        WriteCharacterSvg(doc, id, 1, svg, 1.0, drawn);
        return svg;
      });
    default:
      return {};
  }
}

Preview ScriptPreview(const SwfDocument& doc, uint16_t id, uint8_t style) {
  Preview preview;
  preview.kind = Preview::Kind::kText;
  TextLog out;
  // The log writes straight into preview.text, so the text is only touched again after Close. The
  // limit counts the carriage returns that are removed below, so the shown text can be shorter
  // than the limit.
  out.AttachString(&preview.text);
  out.SetLimit(kMaxPreviewText);
  WriteScript(doc, id, out, static_cast<ScriptStyle>(style));
  out.Close();
  if (out.LimitReached()) preview.text += "\r\n... (the script goes on: export it to read it whole)\r\n";
  // The platform shows "\n" line ends; the file's CR LF stays for the export.
  std::string text;
  text.reserve(preview.text.size());
  for (char c : preview.text) {
    if (c != '\r') text += c;
  }
  preview.text = std::move(text);
  return preview;
}

namespace {

// Unlike ScriptPreview, which stops the writer at the limit, this takes a text already printed
// whole. A text of exactly kMaxPreviewText bytes is left alone; a longer one ends up over that
// size by the length of the note.
Preview CutText(std::string text) {
  Preview preview;
  preview.kind = Preview::Kind::kText;
  if (text.size() > kMaxPreviewText) {
    text.resize(kMaxPreviewText);
    text += "\n... (the script goes on: export it to read it whole)\n";
  }
  preview.text = std::move(text);
  return preview;
}

}  // namespace

Preview AbcDefinitionPreview(const SwfDocument& doc, size_t file) {
  const AbcMovie& movie = AbcMovieOf(doc);
  if (file >= movie.files.size()) return {};
  const AbcSourceFile& source = movie.files[file];
  std::string text;
  // The source file names its ABC tag by index, and the definition is looked up in the file parsed
  // from that tag. A source file that defines nothing gives an empty text preview, not an empty
  // Preview.
  if (source.defines) PrintAbcDefinition(AbcFileOf(doc, *movie.tags[source.abc]), source.definition, text);
  return CutText(std::move(text));
}

Preview AbcScriptPreview(const SwfDocument& doc, size_t script) {
  const AbcMovie& movie = AbcMovieOf(doc);
  if (script >= movie.scripts.size()) return {};
  std::string text;
  PrintAbcScript(doc, movie.scripts[script], text);
  return CutText(std::move(text));
}

Preview StreamSoundPreview(const SwfDocument& doc, uint16_t timeline) {
  const TagList* tags = doc.TagListOf(timeline);
  if (tags == nullptr) return {};
  const GenericTag* head = nullptr;
  size_t blocks = 0;
  size_t bytes = 0;
  for (const TagPtr& tag : *tags) {
    // The first head found describes the stream, and later ones are passed over. The blocks are
    // counted wherever they stand, even before the head.
    if ((tag->code == kSOUNDSTREAMHEAD || tag->code == kSOUNDSTREAMHEAD2) && head == nullptr) {
      head = dynamic_cast<const GenericTag*>(tag.get());
    } else if (const auto* block = dynamic_cast<const SoundStreamBlockTag*>(tag.get())) {
      ++blocks;
      bytes += block->data.size();
    }
  }
  Preview preview;
  preview.kind = Preview::Kind::kSound;
  char line[256];
  // The second byte holds the format in its upper four bits, then two bits of rate index, one for
  // 16-bit and one for stereo: 0x2E is format 2, rate index 3, 16-bit, mono. The next two bytes
  // are the samples per block, low byte first, so 80 04 (hexadecimal) is 1152.
  if (head != nullptr && head->body.size() >= 4) {
    const uint8_t coding = head->body.span()[1];
    const unsigned samplesPerBlock = head->body.span()[2] | unsigned{head->body.span()[3]} << 8;
    const unsigned rate = SoundRateHz((coding >> 2) & 3u);
    // The sample total is the head's figure times the number of blocks, not a count of decoded
    // samples: 100 blocks of 1152 make 115200, which at 44100 Hz lasts 2.612 s.
    std::snprintf(line, sizeof line, "Format: %s\nRate: %u Hz\nSize: %s\nChannels: %s\nSamples: %zu\nDuration: %.3f s\n",
                  SoundFormatName(coding >> 4).c_str(), rate, (coding & 2) != 0 ? "16-bit" : "8-bit",
                  (coding & 1) != 0 ? "2 (stereo)" : "1 (mono)", samplesPerBlock * blocks,
                  static_cast<double>(samplesPerBlock * blocks) / rate);
    preview.text = line;
  } else {
    preview.text = "No stream head: the coding is not stated.\n";
  }
  // Added with or without a head, since these counts come from the blocks alone. makeWav stays
  // unset, so this preview describes the stream but offers nothing to play.
  std::snprintf(line, sizeof line, "Stream blocks: %zu\nData: %zu bytes\n", blocks, bytes);
  preview.text += line;
  return preview;
}

}  // namespace korvan::ui
