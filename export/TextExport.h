#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "export/ExportNaming.h"
#include "export/ExportOptions.h"

namespace korvan {

class SwfDocument;
struct DefineTextTag;

// The character encodings of text files.
enum class TextEncoding : uint8_t { kUtf16 = 0, kUtf8 = 1 };
TextEncoding TextEncodingOf(const ExportOptions& options);

// The bytes of text being written: in one encoding (the all-texts file, and every file in UTF-8), or, for
// a single text in UTF-16, the way such files have always been written: UTF-16 records, with the
// byte-order mark before the first of them, and Shift-JIS records as Shift-JIS bytes.
class TextBytes {
 public:
  // keepShiftJis: Shift-JIS records are written as Shift-JIS bytes instead of being converted.
  TextBytes(TextEncoding encoding, bool keepShiftJis);
  // The byte-order mark of the encoding.
  void Mark();
  // Starts a record in a Shift-JIS font or another.
  void BeginRecord(bool shiftJis);
  // A character code of the font's code table in the current record's mode.
  void Code(uint16_t code);
  // A character given as a Unicode code point.
  void Character(char32_t c);
  void LineBreak();
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  TextEncoding encoding_;
  bool keepShiftJis_;
  bool shiftJis_ = false;
  bool markPending_ = true;  // a single UTF-16 text gets its mark before its first UTF-16 record
  std::vector<uint8_t> bytes_;
};

// A character code of a Shift-JIS font (two bytes high first when 256 or more) as Unicode through code
// page 932; U+FFFD for a code it does not map.
char32_t ShiftJisToUnicode(uint16_t code);
// Text as stored in a movie: UTF-8 from version 6 on, Windows-1252 before (and for a later movie's text
// that is not valid UTF-8).
std::u32string DecodeMovieText(std::string_view text, uint8_t version);

// Whether a font's codes are Shift-JIS. Only movies of version 5 or earlier hold such codes (later code
// tables are UCS-2). For DEFINEFONT2 it is its ShiftJIS flag (bit 0x40 of its flags byte). For
// DEFINEFONTINFO it is bit 0x08 of the flags byte, the field our reader names ANSI: the Flash authoring
// tool sets bit 0x10 (the field named ShiftJIS, after the published bit order) in every Western font, as
// every DEFINEFONTINFO of the shared corpus shows, so that bit marks ANSI codes and the two are swapped.
bool IsShiftJisFont(const SwfDocument& doc, uint16_t fontId);

// The characters of a static text: each record's glyphs looked up in its font's code table (U+FFFD for a
// glyph past the table), a line break after each record and one after the text. Notes what could not be
// written (a text without a font, a font without codes) in report under the text's name.
void WriteTextCharacters(const SwfDocument& doc, const DefineTextTag& text, TextBytes& out,
                         ExportReport* report);

// The text file of one text (kind word "text", its id).
bool ExportTextFile(const SwfDocument& doc, const DefineTextTag& text, const ExportOptions& options,
                    ExportReport* report);
// Every static text and edit text's initial text of the movie in list order, in one file (number 0) in
// the chosen encoding with its byte-order mark first.
bool ExportAllTextsFile(const SwfDocument& doc, const ExportOptions& options, ExportReport* report);

}  // namespace korvan
