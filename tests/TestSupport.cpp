/*
 * Builds small SWF movies in memory from hand-written hex, and gives tests scratch folders, plain
 * file access and the list of corpus movies. Hex turns spelled-out bodies into bytes, TagBytes
 * puts a record header before a body, MovieOf joins the tags behind a fixed frame header and
 * closes the list, and MakeMovie adds the file header and, if asked, compression. The fixture
 * movies are fixed calls of this chain, so a change to a header or length rule reaches them all.
 * The counter inside the TempDir constructor is the only state that changes between calls.
 */
#include "tests/TestSupport.h"

#include <lzma.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "swf/Tag.h"

namespace korvan::test {

// Pairs digits with one variable: high is -1 between bytes and otherwise holds the first digit.
// For "7f" it keeps 7, then pushes 7 * 16 + 15 = 127.
std::vector<uint8_t> Hex(std::string_view text) {
  std::vector<uint8_t> bytes;
  int high = -1;
  bool comment = false;
  for (char c : text) {
    if (comment) {
      // The newline that ends a comment is consumed with it. A digit already waiting in high
      // survives the comment, so a byte may be split around one.
      comment = c != '\n';
      continue;
    }
    if (c == '#') {
      comment = true;
      continue;
    }
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    // Skips whatever is neither a digit nor '#', not just white space. A prefix still counts its
    // zero: "0x41" leaves the digits 0, 4 and 1, an odd number, and throws below.
    if (digit < 0) continue;
    if (high < 0) {
      high = digit;
    } else {
      bytes.push_back(static_cast<uint8_t>(high * 16 + digit));
      high = -1;
    }
  }
  // A digit without a partner means the text was mistyped; throwing keeps a fixture from losing
  // half a byte unnoticed.
  if (high >= 0) throw std::invalid_argument("odd number of hex digits");
  return bytes;
}

// The process id separates test programs running at the same time, and the atomic counter
// separates the objects, also across threads, within one of them.
TempDir::TempDir() {
  static std::atomic<int> counter{0};
  path_ = std::filesystem::temp_directory_path() /
          ("korvan-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  // Process ids are reused, so a run that was killed may have left a folder of this name; it is
  // cleared first so that the new one starts empty. Both calls throw on failure, which fails the
  // construction.
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
}

// Uses the error_code overloads throughout, because an exception leaving a destructor would end
// the test program.
TempDir::~TempDir() {
  std::error_code ignored;
  // A test may have taken permissions away from the folder, and entries cannot be deleted from a
  // folder its owner may not write to or search. Permissions are given back to this folder alone,
  // not to those inside it.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                               ignored);
  std::filesystem::remove_all(path_, ignored);
}

// Replaces the content of an existing file. The stream closes on return, so a ReadFile that
// follows sees the bytes.
void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened gives an empty vector, the same result as an empty file; check that
// the file exists where the difference matters.
std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Copies the bytes undecoded, so line ends and embedded zero bytes come through as they are in the
// file.
std::string ReadText(const std::filesystem::path& path) {
  const std::vector<uint8_t> bytes = ReadFile(path);
  return std::string(bytes.begin(), bytes.end());
}

// The length field counts the uncompressed file, header included, even when the body is packed: a
// body of 9 bytes gives 17, written "11 00 00 00". A statedLength of 0 or more is written as
// given, which lets a test state a length that does not match the body.
std::vector<uint8_t> MakeMovie(const std::vector<uint8_t>& body, char first, int64_t statedLength) {
  const auto length = static_cast<uint32_t>(statedLength >= 0 ? statedLength : int64_t(body.size()) + 8);
  std::vector<uint8_t> file = {static_cast<uint8_t>(first), 'W', 'S', 6};
  for (int shift = 0; shift < 32; shift += 8) file.push_back(static_cast<uint8_t>(length >> shift));
  // The eight header bytes stay plain in each form. A first letter other than 'C' or 'Z' stores
  // the body as it is, so made-up signatures are possible too.
  if (first == 'C') {
    const std::vector<uint8_t> packed = Deflate(body);
    file.insert(file.end(), packed.begin(), packed.end());
  } else if (first == 'Z') {
    const std::vector<uint8_t> packed = LzmaSwfBody(body);
    file.insert(file.end(), packed.begin(), packed.end());
  } else {
    file.insert(file.end(), body.begin(), body.end());
  }
  return file;
}

// The header word holds the code above the low six bits and the length in them. Code 9 with a body
// of 3 bytes gives 9 * 64 + 3 = 0x0243, written "43 02". Codes must stay below 1024, or their top
// bits are lost in the 16-bit word.
std::vector<uint8_t> TagBytes(uint16_t code, const std::vector<uint8_t>& body) {
  // In the low six bits 63 is the mark for a 32-bit length that follows, not a length, so 62 bytes
  // is the longest body of the short form.
  const bool longForm = body.size() >= 63 || code == 39;  // DEFINESPRITE always takes the long form
  const auto word = static_cast<uint16_t>((code << 6) | (longForm ? 63u : body.size()));
  std::vector<uint8_t> bytes = {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8)};
  if (longForm) {
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<uint8_t>(body.size() >> shift));
  }
  bytes.insert(bytes.end(), body.begin(), body.end());
  return bytes;
}

std::vector<uint8_t> MovieOf(const std::vector<std::vector<uint8_t>>& tags, uint8_t version) {
  // A RECT whose fields take 0 bits fits in one byte; the rate is 8.8 fixed point with the low
  // byte first, so "00 0c" is 12.0. The frame count stays 1 however many SHOWFRAME tags the caller
  // passes.
  std::vector<uint8_t> body = Hex("00  00 0c  01 00");
  for (const auto& tag : tags) body.insert(body.end(), tag.begin(), tag.end());
  // An END is code 0 with length 0, hence two zero bytes. Callers leave it out of their lists.
  body.push_back(0);
  body.push_back(0);
  std::vector<uint8_t> file = MakeMovie(body);
  // MakeMovie wrote 6 here. The version byte follows the three signature letters, outside the body
  // and its length, so it can be replaced afterwards.
  file[3] = version;
  return file;
}

// Each shape takes 9 bytes, a 2-byte header and a 7-byte body, so the file is 17 + 9 * count
// bytes: 44 for three shapes. A count of 0 leaves just the SHOWFRAME.
std::vector<uint8_t> ShapesMovie(uint16_t count) {
  std::vector<std::vector<uint8_t>> tags;
  for (uint16_t id = 1; id <= count; ++id) {
    tags.push_back(
        TagBytes(kDEFINESHAPE, {static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8), 0, 0, 0, 0, 0}));
  }
  tags.push_back(TagBytes(kSHOWFRAME, {}));
  return MovieOf(tags);
}

std::vector<uint8_t> OverlongTags(uint16_t code) {
  std::vector<uint8_t> tags;
  // The exact size: kMaxTagsPerList - 1 headers of 2 bytes and one of 6 make 2 * kMaxTagsPerList +
  // 4.
  tags.reserve(2 * kMaxTagsPerList + 4);
  const auto word = static_cast<uint16_t>(code << 6);
  // Stops one short of the limit because the long-form tag below is the last one counted. No END
  // is added here; the caller's list supplies it.
  for (size_t i = 0; i + 1 < kMaxTagsPerList; ++i) {
    tags.push_back(static_cast<uint8_t>(word));
    tags.push_back(static_cast<uint8_t>(word >> 8));
  }
  const std::vector<uint8_t> longForm = Hex("7f 00 00 00 00 00");
  tags.insert(tags.end(), longForm.begin(), longForm.end());
  return tags;
}

std::vector<uint8_t> FamiliesMovie() {
  const std::vector<uint8_t> pixels(16, 0x5A);
  // The pixels are packed at run time, so the length of this tag depends on the zlib in use;
  // TagBytes works it out.
  std::vector<uint8_t> lossless = Hex("09 00 05 02 00 02 00");
  const std::vector<uint8_t> packed = Deflate(pixels);
  lossless.insert(lossless.end(), packed.begin(), packed.end());
  // The bodies refer to each other by character id, so a changed id has to be followed through the
  // later tags. The list holds two SHOWFRAME tags (code 1) although the header states one frame.
  // The sprite (code 39) gets a long header despite its short body.
  return MovieOf(
      {
          TagBytes(9, Hex("ff 10 00")),
          TagBytes(8, Hex("ff d8 ff d9")),
          TagBytes(21, Hex("01 00 ff d8 ff d9")),
          TagBytes(36, lossless),
          TagBytes(32, Hex("02 00 00 03 00 11 22 33 44 10 00 02 00 aa bb cc dd ff 11 22 33 80 41 07 00 00 "
                           "01 28 00 01 02 03 04 11 2c ea 2c 60 00")),
          TagBytes(22, Hex("03 00 00 00 00 11 c3 38 0e 0d 03 68 00")),
          TagBytes(46, Hex("04 00 00 00 2a 00 00 00 03 00 01 02 03 04 05 06 07 08 10 00 00 02 00 01 02 03 04 05 06 "
                           "07 08 09 ff 11 12 13 14 15 16 17 18 19 40 07 00 00 00 00 00 00 00 00")),
          TagBytes(10, Hex("05 00 04 00 06 00 10 00 10 00")),
          TagBytes(13, Hex("05 00 01 41 00 61 62")),
          TagBytes(48, Hex("06 00 8c 00 00 01 00 08 00 00 00 0a 00 00 00 10 00 41 30 20 03 c8 00 00 00 64 00 00 "
                           "01 00 41 30 42 30 f6 ff")),
          TagBytes(11, Hex("07 00 00 00 07 09 8e 05 00 ff 00 00 14 00 f0 00 02 0a 64 ff ff 00")),
          TagBytes(37, Hex("08 00 00 81 00 06 00 f0 00 76 00 68 69 00")),
          TagBytes(14, Hex("0a 00 2e 10 27 00 00 01 02 03 04 05 06 07 08")),
          TagBytes(15, Hex("0a 00 09 10 00 00 00 02 00 00 00 00 ff 00 ff 00 44 ac 00 00 00 00 ff 7f")),
          TagBytes(19, Hex("01 02 03")),
          TagBytes(60, Hex("0b 00 0a 00 40 01 f0 00 05 02")),
          TagBytes(61, Hex("0b 00 00 00 01 02")),
          TagBytes(7, Hex("0c 00 0f 02 00 01 00 00 00 06 00")),
          TagBytes(17, Hex("0c 00 00 00 0a 00 00 00 00 00 00")),
          TagBytes(23, Hex("0c 00 a8 0a fd 80 00")),
          TagBytes(34, Hex("0d 00 01 0a 00 01 02 00 01 00 00 28 00 06 00 01 00 07 00 00 00 00 1a 06 00")),
          TagBytes(26, Hex("82 01 00 02 00 00 00 01 00 00 00 01 00 00 00 02 00 00 00 07 00 00 00 00 00")),
          TagBytes(4, Hex("03 00 02 00 00 a8 0a fd 80 00")),
          TagBytes(43, Hex("73 74 61 72 74 00")),
          TagBytes(12, Hex("96 03 00 00 61 00 26 07 00")),
          TagBytes(59, Hex("0e 00 06 07 00")),
          TagBytes(56, Hex("01 00 0e 00 61 00")),
          TagBytes(39, Hex("0e 00 01 00 85 06 02 01 00 01 00 40 00 00 00")),
          TagBytes(1, {}),
          TagBytes(5, Hex("03 00 02 00")),
          TagBytes(28, Hex("01 00")),
          TagBytes(200, Hex("aa bb")),
          TagBytes(1, {}),
      },
      6);
}

std::vector<uint8_t> NamedMovie() {
  std::vector<uint8_t> sprite = Hex("02 00  01 00");                              // id 2, one frame
  // A sprite body carries its own tag list, so it needs its own END, the TagBytes(0, {}) here;
  // MovieOf closes the outer list alone.
  for (const std::vector<uint8_t>& tag : {TagBytes(26, Hex("02  01 00  01 00")),  // place shape 1 at depth 1
                                          TagBytes(1, {}), TagBytes(0, {})}) {
    sprite.insert(sprite.end(), tag.begin(), tag.end());
  }
  std::vector<uint8_t> exported = Hex("01 00  01 00");  // one asset: character 1
  // The name is appended character by character, since Hex would read its letters as digits or
  // drop them. The zero after it ends the string.
  for (const char c : std::string("hero shape/../x")) exported.push_back(static_cast<uint8_t>(c));
  exported.push_back(0);
  // Definitions come before the tags that use them: shape 1 before the sprite that places it,
  // sprite 2 before its class and its placement.
  return MovieOf(
      {
          // The DEFINESHAPE2 of FamiliesMovie as character 1.
          TagBytes(22, Hex("01 00 00 00 00 11 c3 38 0e 0d 03 68 00")),
          TagBytes(39, sprite),
          TagBytes(56, exported),
          // SYMBOLCLASS: one symbol, character 2, "game.Player".
          TagBytes(76, Hex("01 00  02 00  67 61 6d 65 2e 50 6c 61 79 65 72 00")),
          // PLACEOBJECT2 with a name (0x20) and a character (0x02): depth 1, character 2, "player1".
          TagBytes(26, Hex("22  01 00  02 00  70 6c 61 79 65 72 31 00")),
          TagBytes(1, {}),
      },
      9);
}

// Hex parses this text, so everything outside the '#' comments must be hex digits. The string,
// namespace and multiname pools state one more than they list, because entry 0 is implied:
// string_count 10 covers entries 1 to 9. The method count has no such extra. Lengths and indexes
// are kept by hand: body 4 states 4 code bytes, "2c 07 29 47", where 07 is string 7. Inserting an
// entry in mid-pool shifts the indexes after it, and a value of 128 or more needs a second byte.
const char* const kGameAbc = R"(
10 00 2e 00  # minor_version 16, major_version 46
00 00 00     # int, uint and double counts
0a           # string_count 10
04 67 61 6d 65                             # 1 "game"
04 55 6e 69 74                             # 2 "Unit"
06 50 6c 61 79 65 72                       # 3 "Player"
0d 66 6c 61 73 68 2e 64 69 73 70 6c 61 79  # 4 "flash.display"
09 4d 6f 76 69 65 43 6c 69 70              # 5 "MovieClip"
04 6a 75 6d 70                             # 6 "jump"
04 6f 75 63 68                             # 7 "ouch"
00                                         # 8 ""
04 76 6f 69 64                             # 9 "void"
04 16 01 16 04 16 08  # namespace_count 4: PackageNamespace "game", "flash.display", "" (the top level)
00           # ns_set_count
06           # multiname_count 6
07 01 02     # 1 QName game::Unit
07 01 03     # 2 QName game::Player
07 02 05     # 3 QName flash.display::MovieClip
07 01 06     # 4 QName game::jump
07 03 09     # 5 QName void
07           # method_count 7: no parameters, return type *, no name, no flags unless said
00 00 00 00  # 0 Unit's class initialiser
00 00 00 00  # 1 Unit's constructor
00 00 00 00  # 2 Player's class initialiser
00 00 00 00  # 3 Player's constructor
00 05 06 00  # 4 jump: returns void, named "jump"
00 00 00 00  # 5 script 0's initialiser
00 00 00 00  # 6 script 1's initialiser
00           # metadata_count
02           # class_count 2
01 03 01 00 01 00           # instance Unit: name 1, super MovieClip, sealed (0x01), no interfaces, iinit 1,
                            #   no traits
02 01 01 00 03 01 04 01 00 04
                            # instance Player: name 2, super Unit, sealed, no interfaces, iinit 3, one trait:
                            #   method jump (kind 1), disp_id 0, method 4
00 00        # class Unit: cinit 0, no traits
02 00        # class Player: cinit 2, no traits
02           # script_count 2
05 01 01 04 01 00  # script 0: init 5, one trait: class Unit (kind 4), slot_id 1, class 0
06 01 02 04 01 01  # script 1: init 6, one trait: class Player, slot_id 1, class 1
07           # method_body_count 7: method, max_stack, local_count, scope depths, code, no exceptions or traits
00 01 01 00 01 01 47 00 00              # 0: returnvoid
01 01 01 00 01 06 d0 30 d0 49 00 47 00 00
                                        # 1: getlocal_0, pushscope, getlocal_0, constructsuper 0, returnvoid
02 01 01 00 01 01 47 00 00              # 2: returnvoid
03 01 01 00 01 06 d0 30 d0 49 00 47 00 00
                                        # 3: as 1
04 01 01 00 01 04 2c 07 29 47 00 00     # 4: pushstring "ouch", pop, returnvoid
05 02 01 01 03 0f d0 30 65 00 60 03 30 60 03 58 00 1d 68 01 47 00 00
                                        # 5: getlocal_0, pushscope, getscopeobject 0, getlex MovieClip,
                                        #   pushscope, getlex MovieClip, newclass 0, popscope,
                                        #   initproperty game::Unit, returnvoid
06 02 01 01 03 0f d0 30 65 00 60 01 30 60 01 58 01 1d 68 02 47 00 00
                                        # 6: the same for Player: getlex game::Unit, newclass 1,
                                        #   initproperty game::Player
)";

std::vector<uint8_t> GameMovie(bool doAction) {
  // DOABC2: flags 1 (lazy initialize), the name "frame1", the ABC file.
  std::vector<uint8_t> doAbc = Hex("01 00 00 00  66 72 61 6d 65 31 00");
  const std::vector<uint8_t> abc = Hex(kGameAbc);
  doAbc.insert(doAbc.end(), abc.begin(), abc.end());
  // The '#' comments inside these literals run to the end of the text, as there is no newline; a
  // literal joined on behind one would be swallowed by it.
  std::vector<std::vector<uint8_t>> tags = {
      TagBytes(69, Hex("08 00 00 00  # FILEATTRIBUTES: ActionScript 3")),
      TagBytes(39, Hex("02 00  01 00  40 00  00 00  # sprite 2, one frame: SHOWFRAME, END")),
      TagBytes(82, doAbc),
      // SYMBOLCLASS: one symbol, character 2, "game.Player".
      TagBytes(76, Hex("01 00  02 00  67 61 6d 65 2e 50 6c 61 79 65 72 00")),
  };
  // Placed before the movie's one outer SHOWFRAME, so the action belongs to the first frame.
  if (doAction) tags.push_back(TagBytes(12, Hex("07 00  # stop, end")));
  tags.push_back(TagBytes(1, {}));
  return MovieOf(tags, 10);
}

// FILEATTRIBUTES (code 69) stays at the head of the list, where the SWF format wants it from
// version 8 on.
std::vector<uint8_t> ModernMovie() {
  // The bodies of tests/ModernFamilyTest.cpp, where their layouts are spelled out.
  return MovieOf(
      {
          TagBytes(69, Hex("08 00 00 00")),
          TagBytes(77, Hex("3c 72 64 66 2f 3e 00")),
          TagBytes(65, Hex("e8 03 3c 00")),
          TagBytes(9, Hex("ff 10 00")),
          TagBytes(83, Hex("01 00 40 03 20 03 20 40 52 d0 52 d0 02 01 13 00 52 00 ff 00 00 ff ff 00 00 ff ff 80 00 "
                           "02 14 00 65 06 00 03 00 00 00 ff 28 00 08 00 00 11 22 33 44 12 34 aa 55 d8 50 00")),
          TagBytes(84, Hex("02 00 00 00 00 00 01 2e 00 00 00 01 13 00 00 42 00 ff 00 00 ff 00 00 ff 00 ff ff 00 00 ff "
                           "ff ff ff ff ff ff 80 ff 40 00 01 14 00 28 00 00 00 ff 00 00 ff 00 ff 00 ff 00 00 00 00")),
          TagBytes(75, Hex("03 00 84 01 04 46 6f 6e 74 01 00 04 00 06 00 10 00 41 00 00 04 00 01 00 00 00 02 08 00 "
                           "00 00")),
          TagBytes(73, Hex("03 00 40 02 00 00 00 3c 00 38 00 34 03 02 00 00 00 00 00 00 00 00 00")),
          TagBytes(88, Hex("03 00 41 72 69 61 6c 00 28 63 29 00")),
          TagBytes(91, Hex("04 00 05 46 34 00 4f 54 54 4f")),
          TagBytes(74, Hex("08 00 48 00 00 80 3f 00 00 00 c0 00")),
          TagBytes(90, Hex("09 00 04 00 00 00 00 01 ff d8 ff d9 01 02")),
          TagBytes(87, Hex("05 00 00 00 00 00 de ad be ef")),
          TagBytes(76, Hex("02 00 01 00 41 00 00 00 4d 61 69 6e 00")),
          TagBytes(82, Hex("01 00 00 00 66 72 61 6d 65 31 00 10 00 2e 00")),
          TagBytes(78, Hex("07 00 50 28 64 05 0c 80")),
          TagBytes(86, Hex("01 00 53 63 65 6e 65 20 31 00 02 00 73 74 61 72 74 00 c8 01 65 6e 64 00")),
          TagBytes(89, Hex("53 6e 64 00 04 03 00")),
          // Place by class with blend mode, cache, visibility and background; then a drop shadow, a gradient
          // glow and a convolution filter at depth 3.
          TagBytes(70, Hex("06 6e 02 00 4d 63 00 01 00 00 03 01 00 11 22 33 ff")),
          TagBytes(70, Hex("01 01 03 00 03 00 00 00 00 80 00 00 05 00 00 00 05 00 0f c9 00 00 00 00 04 00 00 01 21 "
                           "04 02 ff ff ff 00 ff 00 00 ff 00 ff 00 00 04 00 00 00 04 00 00 00 00 00 00 00 00 00 00 01 "
                           "31 05 03 01 00 00 80 3f 00 00 00 00 00 00 00 00 00 00 80 3f 00 00 00 00 00 00 00 00 02")),
          TagBytes(1, {}),
      },
      10);
}

std::vector<uint8_t> Deflate(const std::vector<uint8_t>& bytes) {
  // The worst-case size for this input, so the buffer suffices whatever the bytes are. compress
  // reads length as the room available and overwrites it with the size used.
  uLongf length = compressBound(static_cast<uLong>(bytes.size()));
  std::vector<uint8_t> packed(length);
  compress(packed.data(), &length, bytes.data(), static_cast<uLong>(bytes.size()));
  // Cuts the unused tail, which would otherwise go into the movie as zero bytes. Empty input still
  // gives a short, valid zlib stream.
  packed.resize(length);
  return packed;
}

std::vector<uint8_t> LzmaSwfBody(const std::vector<uint8_t>& bytes) {
  // The .lzma ("alone") format: 5 property bytes, the 8-byte uncompressed size (all ones: unknown, so the
  // stream ends with its end marker), the stream. An SWF file holds the stream's length, the properties
  // and the stream.
  lzma_options_lzma options;
  lzma_lzma_preset(&options, 6);
  lzma_stream stream = LZMA_STREAM_INIT;
  if (lzma_alone_encoder(&stream, &options) != LZMA_OK) throw std::runtime_error("no LZMA encoder");
  // Room for input that does not shrink: half as much again plus 1024, so 1000 bytes get 2524.
  std::vector<uint8_t> alone(bytes.size() + bytes.size() / 2 + 1024);
  stream.next_in = bytes.data();
  stream.avail_in = bytes.size();
  stream.next_out = alone.data();
  stream.avail_out = alone.size();
  // One call does it all: the whole input and output room are set up beforehand, and LZMA_FINISH
  // says nothing more will come. LZMA_STREAM_END is returned only if the entire stream fitted.
  const lzma_ret status = lzma_code(&stream, LZMA_FINISH);
  alone.resize(static_cast<size_t>(stream.total_out));
  // Frees the encoder before the check below can throw, since lzma_stream is a plain C struct with
  // no destructor to do it.
  lzma_end(&stream);
  // The size test also protects the subtraction of 13 below, which would wrap around in size_t.
  if (status != LZMA_STREAM_END || alone.size() < 13) throw std::runtime_error("LZMA encoding failed");
  // The .lzma file's 13-byte header (properties, 8-byte size) becomes the SWF's 4-byte length and 5 bytes of
  // properties.
  const size_t packed = alone.size() - 13;
  // With 113 bytes in alone, packed is 100 and out has 109: the length "64 00 00 00", the
  // properties at offsets 4 to 8, the stream from 9. The stated length leaves out the properties,
  // and the 8-byte size is dropped.
  std::vector<uint8_t> out(4 + 5 + packed);
  for (size_t i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(packed >> (8 * i));
  std::copy(alone.begin(), alone.begin() + 5, out.begin() + 4);
  std::copy(alone.begin() + 13, alone.end(), out.begin() + 9);
  return out;
}

// The corpus is looked for beside the source folder that the build passes in as KORVAN_SOURCE_DIR,
// so the working directory of the test does not matter.
std::filesystem::path CorpusDir() {
  const std::filesystem::path dir = std::filesystem::path(KORVAN_SOURCE_DIR) / ".." / "shared" / "corpus";
  return std::filesystem::is_directory(dir) ? dir : std::filesystem::path();
}

std::vector<std::filesystem::path> CorpusMovies() {
  std::vector<std::filesystem::path> movies;
  const std::filesystem::path dir = CorpusDir();
  // Iterating over an empty path would throw; without a corpus the caller gets an empty list.
  if (dir.empty()) return movies;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    // Looks at the folder itself, not at subfolders, and compares the extension by case: "a.SWF"
    // is left out.
    if (entry.is_regular_file() && entry.path().extension() == ".swf") movies.push_back(entry.path());
  }
  // Directory iteration has no defined order; sorting makes runs visit the movies in the same
  // sequence.
  std::sort(movies.begin(), movies.end());
  return movies;
}

}  // namespace korvan::test
