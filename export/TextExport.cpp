/*
 * Turns the texts of a movie into the bytes of text files. For a static text, WriteTextCharacters
 * walks the records, carries the current font from one to the next, maps glyph indices to
 * character codes through the font's code table and hands them to a TextBytes, which encodes them.
 * Edit texts skip the glyph step: their stored string is decoded to code points and encoded
 * directly. BeginRecord must come before a record's codes, because it sets the mode that Code,
 * Character and LineBreak read. The two export functions differ in when the byte-order mark is
 * written and in whether Shift-JIS bytes may be kept.
 */
#include "export/TextExport.h"

#include <iconv.h>

#include <mutex>

#include "export/OutputFile.h"
#include "swf/SwfDocument.h"
#include "swf/vector/FontTags.h"
#include "swf/vector/TextTags.h"

namespace korvan {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Windows-1252 at 0x80-0x9F; the rest of its range is Latin-1. The five codes it leaves out stay C1 controls.
constexpr char16_t kWindows1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                           0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                           0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                           0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The code page 932 table, made once from the C library's converter.
const std::vector<char32_t>& Cp932Table() {
  static std::vector<char32_t> table;
  static std::once_flag made;
  std::call_once(made, [] {
    // Filled before the converter is opened, so without CP932 support each code still yields
    // U+FFFD; call_once does not try again.
    table.assign(65536, kReplacement);
    iconv_t converter = iconv_open("UTF-32LE", "CP932");
    if (converter == reinterpret_cast<iconv_t>(-1)) return;
    for (uint32_t code = 0; code < 65536; ++code) {
      char in[2];
      size_t inLength = 0;
      // Codes below 256 go in as one byte, others as two with the high one first: 0x82A0 becomes
      // 82 A0, which converts to U+3042.
      if (code >= 256) in[inLength++] = static_cast<char>(code >> 8);
      in[inLength++] = static_cast<char>(code & 0xFF);
      char out[8];
      char* inAt = in;
      char* outAt = out;
      size_t outLength = sizeof out;
      // Puts the converter back in its initial state, so a code that failed cannot affect the next
      // one.
      iconv(converter, nullptr, nullptr, nullptr, nullptr);
      // A code counts only if its bytes were all consumed and exactly one UTF-32 unit came out. A
      // lone lead byte keeps U+FFFD.
      if (iconv(converter, &inAt, &inLength, &outAt, &outLength) != static_cast<size_t>(-1) &&
          inLength == 0 && outLength == sizeof out - 4) {
        const auto* u = reinterpret_cast<const uint8_t*>(out);
        table[code] = char32_t{u[0]} | char32_t{u[1]} << 8 | char32_t{u[2]} << 16 | char32_t{u[3]} << 24;
      }
    }
    iconv_close(converter);
  });
  return table;
}

// Decodes UTF-8; false at the first malformed sequence.
bool DecodeUtf8(std::string_view text, std::u32string& out) {
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<uint8_t>(text[i]);
    size_t length = lead < 0x80         ? 1
                    : (lead >> 5) == 6  ? 2
                    : (lead >> 4) == 14 ? 3
                    : (lead >> 3) == 30 ? 4
                                        : 0;
    if (length == 0 || i + length > text.size()) return false;
    // Masks the length bits off the lead byte, then each following byte adds six bits: E3 81 82
    // gives 0x3, then 0xC1, then 0x3042.
    char32_t c = length == 1 ? lead : lead & (0x7Fu >> length);
    for (size_t k = 1; k < length; ++k) {
      const auto next = static_cast<uint8_t>(text[i + k]);
      if ((next >> 6) != 2) return false;
      c = c << 6 | (next & 0x3Fu);
    }
    static constexpr char32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
    // Refuses overlong forms, such as C0 80 for zero, along with surrogates and values past
    // U+10FFFF.
    if (c < kSmallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    out.push_back(c);
    i += length;
  }
  return true;
}

// What the text export needs of a font: its code table and whether its codes are Shift-JIS.
struct FontCodes {
  enum Kind { kCodes, kNoFont, kNoCodes } kind = kNoFont;
  // Points into the document's font tag, so it lasts only as long as that tag; it is set exactly
  // when kind is kCodes.
  const std::vector<uint16_t>* table = nullptr;
  bool shiftJis = false;
};

FontCodes CodesOf(const SwfDocument& doc, uint16_t fontId) {
  const Tag* tag = doc.dictionary[fontId];
  FontCodes codes;
  if (const auto* font = dynamic_cast<const DefineFontTag*>(tag)) {
    codes.kind = font->FontInfo != nullptr ? FontCodes::kCodes : FontCodes::kNoCodes;
    if (font->FontInfo != nullptr) codes.table = &font->FontInfo->CodeTable;
  } else if (const auto* font2 = dynamic_cast<const DefineFont2Tag*>(tag)) {
    codes.kind = FontCodes::kCodes;
    codes.table = &font2->CodeTable;
  }
  codes.shiftJis = codes.kind == FontCodes::kCodes && IsShiftJisFont(doc, fontId);
  return codes;
}

// Writes CR, LF and the pair CR LF each as one line break, so CR LF followed by CR gives two
// breaks, not three.
void AddLineBreaks(TextBytes& out, const std::u32string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == U'\r' || text[i] == U'\n') {
      if (text[i] == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n') ++i;
      out.LineBreak();
    } else {
      out.Character(text[i]);
    }
  }
}

}  // namespace

TextEncoding TextEncodingOf(const ExportOptions& options) {
  return options.textEncoding == 1 ? TextEncoding::kUtf8 : TextEncoding::kUtf16;
}

// The wish to keep Shift-JIS is dropped for UTF-8, so in the other methods keepShiftJis_ implies
// UTF-16.
TextBytes::TextBytes(TextEncoding encoding, bool keepShiftJis)
    : encoding_(encoding), keepShiftJis_(keepShiftJis && encoding == TextEncoding::kUtf16) {}

// Appends at the current end, not at the start of the bytes; clearing markPending_ keeps
// BeginRecord from adding a second mark.
void TextBytes::Mark() {
  if (encoding_ == TextEncoding::kUtf16) {
    bytes_.insert(bytes_.end(), {0xFF, 0xFE});
  } else {
    bytes_.insert(bytes_.end(), {0xEF, 0xBB, 0xBF});
  }
  markPending_ = false;
}

void TextBytes::BeginRecord(bool shiftJis) {
  shiftJis_ = shiftJis;
  // Only a text that may keep Shift-JIS gets its mark here; in the other modes the caller calls
  // Mark itself.
  if (keepShiftJis_ && !shiftJis && markPending_) Mark();
}

void TextBytes::Code(uint16_t code) {
  if (!shiftJis_) {
    Character(code);
  } else if (!keepShiftJis_) {
    Character(ShiftJisToUnicode(code));
  } else {
    // Kept as stored: 0x82A0 is written as 82 A0, and 0x41 as the single byte 41.
    if (code >= 256) bytes_.push_back(static_cast<uint8_t>(code >> 8));
    bytes_.push_back(static_cast<uint8_t>(code & 0xFF));
  }
}

void TextBytes::Character(char32_t c) {
  if (keepShiftJis_ && shiftJis_) {
    // Shift-JIS bytes have no replacement character.
    bytes_.push_back(c < 0x80 ? static_cast<uint8_t>(c) : static_cast<uint8_t>('?'));
    return;
  }
  // Surrogates and values out of range cannot be encoded on their own, so they are replaced before
  // either encoding sees them.
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacement;
  if (encoding_ == TextEncoding::kUtf16) {
    auto unit = [this](char32_t u) {
      bytes_.insert(bytes_.end(), {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8)});
    };
    // Splits into a surrogate pair: U+1F600 less 0x10000 is 0xF600, whose upper bits give D83D and
    // lower ten bits DE00, written low byte first as 3D D8 00 DE.
    if (c >= 0x10000) {
      unit(0xD800 + ((c - 0x10000) >> 10));
      unit(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      unit(c);
    }
  } else if (c < 0x80) {
    bytes_.push_back(static_cast<uint8_t>(c));
  } else if (c < 0x800) {
    bytes_.insert(bytes_.end(),
                  {static_cast<uint8_t>(0xC0 | c >> 6), static_cast<uint8_t>(0x80 | (c & 0x3F))});
  } else if (c < 0x10000) {
    bytes_.insert(bytes_.end(),
                  {static_cast<uint8_t>(0xE0 | c >> 12), static_cast<uint8_t>(0x80 | (c >> 6 & 0x3F)),
                   static_cast<uint8_t>(0x80 | (c & 0x3F))});
  } else {
    bytes_.insert(bytes_.end(),
                  {static_cast<uint8_t>(0xF0 | c >> 18), static_cast<uint8_t>(0x80 | (c >> 12 & 0x3F)),
                   static_cast<uint8_t>(0x80 | (c >> 6 & 0x3F)), static_cast<uint8_t>(0x80 | (c & 0x3F))});
  }
}

void TextBytes::LineBreak() {
  // The break has to match the width of the current record: four bytes in UTF-16, two in UTF-8 and
  // in kept Shift-JIS.
  if (encoding_ == TextEncoding::kUtf16 && !(keepShiftJis_ && shiftJis_)) {
    bytes_.insert(bytes_.end(), {0x0D, 0x00, 0x0A, 0x00});
  } else {
    bytes_.insert(bytes_.end(), {0x0D, 0x0A});
  }
}

// The table has 65536 entries, one for each uint16_t value, so the index needs no range check.
char32_t ShiftJisToUnicode(uint16_t code) {
  return Cp932Table()[code];
}

std::u32string DecodeMovieText(std::string_view text, uint8_t version) {
  std::u32string out;
  if (version >= 6 && DecodeUtf8(text, out)) return out;
  // A failed decode leaves the code points before the bad sequence in out; without this they would
  // appear twice.
  out.clear();
  for (char ch : text) {
    const auto b = static_cast<uint8_t>(ch);
    out.push_back(b >= 0x80 && b < 0xA0 ? kWindows1252High[b - 0x80] : b);
  }
  return out;
}

bool IsShiftJisFont(const SwfDocument& doc, uint16_t fontId) {
  if (doc.version >= 6) return false;
  const Tag* tag = doc.dictionary[fontId];
  if (const auto* font = dynamic_cast<const DefineFontTag*>(tag)) {
    // Font information whose tag code is not kDEFINEFONTINFO never counts as Shift-JIS, whatever
    // its flags.
    return font->FontInfo != nullptr && font->FontInfo->code == kDEFINEFONTINFO && font->FontInfo->ANSI != 0;
  }
  if (const auto* font2 = dynamic_cast<const DefineFont2Tag*>(tag)) return font2->ShiftJIS != 0;
  return false;
}

void WriteTextCharacters(const SwfDocument& doc, const DefineTextTag& text, TextBytes& out,
                         ExportReport* report) {
  const std::string name = "text " + std::to_string(text.characterId);
  uint16_t fontId = 0;
  uint16_t missingFont = 0;
  uint16_t fontWithoutCodes = 0;
  size_t pastTable = 0;
  for (const TextRecord& record : text.TextRecords) {
    // A record with font id 0 goes on in the font of the record before it.
    if (record.FontId != 0) fontId = record.FontId;
    // Once set, fontId never returns to 0, so this can only happen at the first record, before
    // anything of the text is written.
    if (fontId == 0) {
      NoteSkipped(report, name + ": its first text record names no font, so nothing of it was written");
      return;
    }
    const FontCodes codes = CodesOf(doc, fontId);
    // The record is skipped without a line break. Each variable keeps just the last font
    // concerned, so a text gets at most one note of each kind.
    if (codes.kind != FontCodes::kCodes) {
      (codes.kind == FontCodes::kNoFont ? missingFont : fontWithoutCodes) = fontId;
      continue;
    }
    out.BeginRecord(codes.shiftJis);
    for (const GlyphEntry& glyph : record.GlyphEntries) {
      if (glyph.GlyphIndex < codes.table->size()) {
        out.Code((*codes.table)[glyph.GlyphIndex]);
      } else {
        out.Character(kReplacement);
        ++pastTable;
      }
    }
    out.LineBreak();
  }
  // Coming after the last record's own break, this leaves an empty line between texts in the
  // common file.
  out.LineBreak();
  if (missingFont != 0) {
    NoteSkipped(report,
                name + ": font " + std::to_string(missingFont) +
                    " is no DEFINEFONT or DEFINEFONT2 of the movie, so the lines in it were left out");
  }
  if (fontWithoutCodes != 0) {
    NoteSkipped(report, name + ": font " + std::to_string(fontWithoutCodes) +
                            " has no DEFINEFONTINFO (no character codes), so the lines in it were left out");
  }
  if (pastTable != 0) {
    NoteSkipped(report, name + ": " + std::to_string(pastTable) +
                            " glyph(s) past the end of the font's code table were written as U+FFFD");
  }
}

bool ExportTextFile(const SwfDocument& doc, const DefineTextTag& text, const ExportOptions& options,
                    ExportReport* report) {
  const TextEncoding encoding = TextEncodingOf(options);
  TextBytes out(encoding, true);
  // In UTF-16 the mark waits for the first record that is not Shift-JIS, so a text wholly in
  // Shift-JIS fonts gets none.
  if (encoding == TextEncoding::kUtf8) out.Mark();
  WriteTextCharacters(doc, text, out, report);
  return WriteExportFile(doc, "text", text.characterId, "txt", out.Bytes(), report);
}

bool ExportAllTextsFile(const SwfDocument& doc, const ExportOptions& options, ExportReport* report) {
  // Shift-JIS is converted here because texts in different fonts share one file, which must stay
  // in one encoding.
  TextBytes out(TextEncodingOf(options), false);
  out.Mark();
  for (const TagPtr& tag : doc.tags) {
    if (const auto* text = dynamic_cast<const DefineTextTag*>(tag.get())) {
      WriteTextCharacters(doc, *text, out, report);
    } else if (const auto* edit = dynamic_cast<const DefineEditTextTag*>(tag.get());
               edit != nullptr && edit->HasText) {
      out.BeginRecord(false);
      AddLineBreaks(out, DecodeMovieText(edit->InitialText, doc.version));
      out.LineBreak();
      // The second break ends an edit text with the same empty line as a static text.
      out.LineBreak();
    }
  }
  return WriteExportFile(doc, "text", 0, "txt", out.Bytes(), report);
}

}  // namespace korvan
