/*
 * Tests the reader, writer, disassembler and declaration printer for ActionScript 3 bytecode
 * (ABC), how a movie's ABC tags become source files, and the listing of ActionScript 1 and 2
 * action lists. Most tests turn commented hex text into bytes, read them with ReadAbcFile, compare
 * the parsed tables and expect WriteAbcFile to give the same bytes back. Several share the fixture
 * kPlayerAbc, and each decodes its own copy, so a test may cut or change it without touching the
 * others. The movie tests wrap ABC bytes in a DOABC2 tag and load them through SwfDocument, so
 * that the results kept with the document are covered too. Expected texts are compared whole in
 * many places, so a change of spacing or order in a printer shows up here.
 */
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "actionscript/ActionPcode.h"
#include "actionscript/Decompiler.h"
#include "avm2/AbcCache.h"
#include "avm2/AbcCode.h"
#include "avm2/AbcDeclarations.h"
#include "avm2/AbcDisassembly.h"
#include "avm2/AbcFile.h"
#include "avm2/AbcMovie.h"
#include "avm2/AbcNames.h"
#include "avm2/AbcStream.h"
#include "swf/SwfDocument.h"
#include "tests/TestSupport.h"

namespace korvan {
namespace {

using test::Hex;

// An ABC file of version 46.16 around a constant pool, with no methods, metadata, classes, scripts or bodies.
std::string AroundPool(const std::string& pool) {
  // The newline before the closing counts matters: a pool text may end in a # comment, which runs
  // to the end of its line and would otherwise swallow the five zeros. The version numbers are
  // 16-bit little-endian, so 10 00 2e 00 gives 16 and 46.
  return "10 00 2e 00  # minor_version 16, major_version 46\n" + pool +
         "\n00 00 00 00 00  # method, metadata, class, script and method body counts: 0\n";
}

// The pools before the one a case fills, each of count 0.
constexpr const char* kNoNumbers = "00 00 00  # int, uint and double counts\n";
// Follows the numeric pools in the file. There is no count for floats between the two groups,
// because version 46.16 has no float pool (see FloatPoolOf47_16).
constexpr const char* kNoNames = "00 00 00 00  # string, namespace, ns_set and multiname counts\n";

// Covers the variable-length integers, the 24-bit offsets and the strings that the rest of the
// format is built from, including what a read gives when the bytes run out.
TEST(Abc, Primitives) {
  struct Case {
    const char* name;
    const char* bytes;
    uint32_t value;
  };
  // Each byte carries seven bits, lowest group first, and its top bit says that another byte
  // follows. 16384 is 1 << 14, so two empty groups (80 80) come before the 1. In the five-byte
  // form four bytes give 28 bits and 0f gives the last four, 0x0F << 28.
  const Case cases[] = {
      {"one byte", "7f", 127},
      {"two bytes", "80 01  # 0 | 1 << 7", 128},
      {"five bytes", "ff ff ff ff 0f  # 7 + 7 + 7 + 7 bits of ones, then the top four", 0xFFFFFFFF},
      {"2^31", "80 80 80 80 08  # 8 << 28", 0x80000000},
      {"16384", "80 80 01", 16384},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> bytes = Hex(c.bytes);
    AbcReader in(bytes);
    EXPECT_EQ(in.ReadU32(), c.value) << c.name;
    // Together with Remaining being 0, this shows that the number took exactly the bytes given:
    // none missing, none left over.
    EXPECT_FALSE(in.overrun()) << c.name;
    EXPECT_EQ(in.Remaining(), 0u) << c.name;
    EXPECT_EQ(in.NonMinimalCount(), 0u) << c.name;
    // The other direction: the writer has to choose the shortest encoding, which is the one each
    // case lists.
    std::vector<uint8_t> written;
    AbcWriter(written).WriteU32(c.value);
    EXPECT_EQ(written, bytes) << c.name;
  }
  // s32 takes the 32 bits of its encoding: a short form is not sign-extended.
  const std::vector<uint8_t> seven = Hex("7f");
  EXPECT_EQ(AbcReader(seven).ReadS32(), 127);
  const std::vector<uint8_t> minusOne = Hex("ff ff ff ff 0f");
  EXPECT_EQ(AbcReader(minusOne).ReadS32(), -1);
  // A continuation byte without payload, and bits past the 32nd, are read but counted as not minimal.
  const std::vector<uint8_t> padded = Hex("80 00  7f");
  // The first number takes 80 00, which is 0 in two bytes where one would do, and leaves 7f
  // unread. The count matters because a value alone does not say that it was padded, so writing it
  // again would give fewer bytes.
  AbcReader paddedIn(padded);
  EXPECT_EQ(paddedIn.ReadU30(), 0u);
  EXPECT_EQ(paddedIn.NonMinimalCount(), 1u);
  const std::vector<uint8_t> wide = Hex("ff ff ff ff 7f");
  // The fifth byte, 7f, carries seven bits but only four fit: its low half fills bits 28 to 31 and
  // the other three bits are dropped. The value is therefore the same as for 0f.
  AbcReader wideIn(wide);
  EXPECT_EQ(wideIn.ReadU32(), 0xFFFFFFFFu);
  EXPECT_EQ(wideIn.NonMinimalCount(), 1u);
  // s24: three bytes, little-endian, signed.
  const std::vector<uint8_t> back = Hex("fd ff ff  # -3");
  // Little-endian, the bytes make 0xFFFFFD, which is 2^24 - 3. With bit 23 as the sign that is -3.
  EXPECT_EQ(AbcReader(back).ReadS24(), -3);
  // Reads past the end give zeros and set the sticky mark.
  const std::vector<uint8_t> cut = Hex("80");
  // 80 promises another byte and none comes. The second read shows that the mark stays set, so a
  // caller can do many reads and check once at the end.
  AbcReader cutIn(cut);
  EXPECT_EQ(cutIn.ReadU30(), 0u);
  EXPECT_TRUE(cutIn.overrun());
  EXPECT_EQ(cutIn.ReadU8(), 0u);
  EXPECT_TRUE(cutIn.overrun());
  const std::vector<uint8_t> shortString = Hex("05 61 62  # a length of 5, two bytes");
  // The stated length is not trusted beyond the bytes present: the two that exist are returned and
  // the mark tells the caller that the string is short.
  AbcReader stringIn(shortString);
  EXPECT_EQ(stringIn.ReadString(), "ab");
  EXPECT_TRUE(stringIn.overrun());
}

// One table, two directions: each pool kind read from hand-made bytes gives the record, and the record
// written gives the bytes.
TEST(Abc, PoolTable) {
  // One pool in both forms: pool is the hex text between the version and the closing counts
  // (AroundPool), expected the table it has to parse into.
  struct Case {
    const char* name;
    std::string pool;
    AbcConstantPool expected;
  };
  std::vector<Case> cases;
  {
    // Entry 0 of a pool is implied and not stored, yet it stands in the parsed table so that file
    // indexes can be used directly. The stored count includes it: four entries here, three of them
    // in the bytes.
    AbcConstantPool pool;
    pool.integer = {0, 5, -1, 300};
    cases.push_back({"ints",
                     "04  # int_count 4: three entries after the unstored 0\n"
                     "05  # 5\n"
                     "ff ff ff ff 0f  # -1: all 32 bits, in five bytes\n"
                     "ac 02  # 300 = 0x12C: 0x2C | 0x80, then 0x12C >> 7 = 2\n"
                     "00 00  # uint, double counts\n" +
                         std::string(kNoNames),
                     pool});
  }
  {
    AbcConstantPool pool;
    pool.uinteger = {0, 0x80000000u};
    cases.push_back({"uints",
                     "00  # int_count\n"
                     "02 80 80 80 80 08  # uint_count 2; 2^31 = 8 << 28\n"
                     "00  # double_count\n" +
                         std::string(kNoNames),
                     pool});
  }
  {
    // Doubles are held as their 64 bits, not as floating-point values. A NaN compares unequal to
    // itself, so a pool of real doubles could not be compared here, and a NaN's payload might not
    // survive a conversion.
    AbcConstantPool pool;
    pool.doubles = {0, 0x3FF8000000000000u, 0x7FF8000000000001u};
    cases.push_back({"doubles",
                     "00 00  # int, uint counts\n"
                     "03  # double_count 3\n"
                     "00 00 00 00 00 00 f8 3f  # 1.5: 0x3FF8000000000000, little-endian\n"
                     "01 00 00 00 00 00 f8 7f  # a NaN with a payload, kept bit for bit\n" +
                         std::string(kNoNames),
                     pool});
  }
  {
    // String lengths count bytes, not characters: the last entry is one character with a length of
    // 2.
    AbcConstantPool pool;
    pool.strings = {"", "hi", "", "\xC3\xA9"};
    cases.push_back({"strings",
                     std::string(kNoNumbers) + "04  # string_count 4\n"
                                               "02 68 69  # \"hi\"\n"
                                               "00  # \"\"\n"
                                               "02 c3 a9  # U+00E9 in UTF-8\n"
                                               "00 00 00  # namespace, ns_set, multiname counts",
                     pool});
  }
  {
    // One entry for each namespace kind. Entry 0 is the implied one, so the seven stored entries
    // make a count of 8. The last has name index 0, which stands for no name.
    AbcConstantPool pool;
    pool.strings = {"", "p"};
    pool.namespaces = {{},
                       {kAbcNamespace, 1},
                       {kAbcPackageNamespace, 1},
                       {kAbcPackageInternalNs, 1},
                       {kAbcProtectedNamespace, 1},
                       {kAbcExplicitNamespace, 1},
                       {kAbcStaticProtectedNs, 1},
                       {kAbcPrivateNs, 0}};
    cases.push_back({"namespaces of every kind",
                     std::string(kNoNumbers) + "02 01 70  # string_count 2: \"p\"\n"
                                               "08  # namespace_count 8: a kind byte and a u30 name each\n"
                                               "08 01  # Namespace \"p\"\n"
                                               "16 01  # PackageNamespace\n"
                                               "17 01  # PackageInternalNs\n"
                                               "18 01  # ProtectedNamespace\n"
                                               "19 01  # ExplicitNamespace\n"
                                               "1a 01  # StaticProtectedNs\n"
                                               "05 00  # PrivateNs without a name\n"
                                               "00 00  # ns_set, multiname counts",
                     pool});
  }
  {
    AbcConstantPool pool;
    pool.strings = {"", "a"};
    pool.namespaces = {{}, {kAbcPackageNamespace, 1}, {kAbcPrivateNs, 1}};
    // Three entries: the implied set 0, the set {1, 2}, and a stored set without members. The last
    // one equals the implied one in the table but has a byte of its own in the file, its member
    // count 0.
    pool.ns_sets = {{}, {{1, 2}}, {{}}};
    cases.push_back({"namespace sets",
                     std::string(kNoNumbers) +
                         "02 01 61  # string_count 2: \"a\"\n"
                         "03 16 01 05 01  # namespace_count 3: PackageNamespace \"a\", PrivateNs \"a\"\n"
                         "03  # ns_set_count 3\n"
                         "02 01 02  # a set of two: namespaces 1 and 2\n"
                         "00  # an empty set\n"
                         "00  # multiname_count",
                     pool});
  }
  {
    AbcConstantPool pool;
    pool.strings = {"", "n"};
    pool.namespaces = {{}, {kAbcPackageNamespace, 1}};
    pool.ns_sets = {{}, {{1}}};
    // The fields are the kind, namespace, name, namespace set, generic type and type parameters. A
    // kind fills only those it stores and the others stay 0, as the comparison with the parsed
    // entry demands. For example RTQName takes its namespace from the stack at run time, so only
    // its name is set.
    AbcMultinameInfo qname{kAbcQName, 1, 1, 0, 0, {}};
    AbcMultinameInfo qnameA{kAbcQNameA, 1, 1, 0, 0, {}};
    AbcMultinameInfo rtq{kAbcRTQName, 0, 1, 0, 0, {}};
    AbcMultinameInfo rtqA{kAbcRTQNameA, 0, 1, 0, 0, {}};
    AbcMultinameInfo rtqL{kAbcRTQNameL, 0, 0, 0, 0, {}};
    AbcMultinameInfo rtqLA{kAbcRTQNameLA, 0, 0, 0, 0, {}};
    AbcMultinameInfo multi{kAbcMultiname, 0, 1, 1, 0, {}};
    AbcMultinameInfo multiA{kAbcMultinameA, 0, 1, 1, 0, {}};
    AbcMultinameInfo multiL{kAbcMultinameL, 0, 0, 1, 0, {}};
    AbcMultinameInfo multiLA{kAbcMultinameLA, 0, 0, 1, 0, {}};
    AbcMultinameInfo vector{kAbcTypeName, 0, 0, 0, 1, {1}};
    // The order has to follow the bytes below. Eleven stored kinds and the implied entry 0 give
    // the count 12 (0c).
    pool.multinames = {{}, qname, qnameA, rtq, rtqA, rtqL, rtqLA, multi, multiA, multiL, multiLA, vector};
    cases.push_back({"multinames of every kind",
                     std::string(kNoNumbers) +
                         "02 01 6e  # string_count 2: \"n\"\n"
                         "02 16 01  # namespace_count 2: PackageNamespace \"n\"\n"
                         "02 01 01  # ns_set_count 2: the set {1}\n"
                         "0c  # multiname_count 12\n"
                         "07 01 01  # QName: ns 1, name 1\n"
                         "0d 01 01  # QNameA\n"
                         "0f 01  # RTQName: name 1\n"
                         "10 01  # RTQNameA\n"
                         "11  # RTQNameL: nothing stored\n"
                         "12  # RTQNameLA\n"
                         "09 01 01  # Multiname: name 1, ns_set 1\n"
                         "0e 01 01  # MultinameA\n"
                         "1b 01  # MultinameL: ns_set 1\n"
                         "1c 01  # MultinameLA\n"
                         "1d 01 01 01  # TypeName: the type multiname 1, one parameter, multiname 1",
                     pool});
  }
  {
    // A count of 0 and a count of 1 both mean that nothing is stored, but they are different
    // bytes. The table keeps them apart as an empty vector and a vector holding only the implied
    // entry, without which the file could not be written back exactly.
    AbcConstantPool pool;
    pool.integer = {0};
    pool.strings = {};
    cases.push_back({"a count of 1 holds no entry and writes back as 1",
                     "01  # int_count 1\n00 00  # uint, double counts\n" + std::string(kNoNames), pool});
  }
  // Each case is checked in both directions with the same bytes, so a reader and a writer that
  // share a mistake still fail against the hand-made hex.
  for (const Case& c : cases) {
    const std::vector<uint8_t> bytes = Hex(AroundPool(c.pool));
    const AbcFile file = ReadAbcFile(bytes);
    EXPECT_EQ(file.constant_pool, c.expected) << c.name;
    EXPECT_EQ(file.damageCount, 0u) << c.name;
    // Only the pool is set here. The version bytes come from a new AbcFile, so the comparison also
    // requires its default version to be 46.16 and its other tables to be empty.
    AbcFile made;
    made.constant_pool = c.expected;
    EXPECT_EQ(WriteAbcFile(made), bytes) << c.name;
  }
}

// Version 47.16 adds a pool of 32-bit floats between the doubles and the strings. The test also
// runs one instruction that uses the pool through the disassembler, then reads the same bytes as
// the older version to show that the version alone decides the layout.
TEST(Abc, FloatPoolOf47_16) {
  const std::vector<uint8_t> bytes =
      Hex("10 00 2f 00  # minor_version 16, major_version 47: the float pool follows the doubles\n"
          "00 00 00  # int, uint, double counts\n"
          "02 00 00 c0 3f  # float_count 2: 1.5f = 0x3FC00000, little-endian\n"
          "00 00 00 00  # string, namespace, ns_set, multiname counts\n"
          "01 00 00 00 00  # one method: no parameters, return type *, no name, no flags\n"
          "00 00 00  # metadata, class, script counts\n"
          "01  # one body\n"
          "00 01 01 00 01  # method 0, max_stack 1, local_count 1, init_scope_depth 0, max_scope_depth 1\n"
          "03 22 01 48  # code_length 3: pushfloat 1, returnvalue\n"
          "00 00  # no exceptions, no traits");
  const AbcFile file = ReadAbcFile(bytes);
  EXPECT_EQ(file.damageCount, 0u);
  EXPECT_EQ(file.constant_pool.floats, (std::vector<uint32_t>{0, 0x3FC00000u}));
  EXPECT_EQ(WriteAbcFile(file), bytes);
  std::string text;
  DisassembleBody(file, 0, "", "", text);
  // Mnemonics are padded to 16 columns, so pushfloat is followed by seven spaces.
  EXPECT_NE(text.find("pushfloat       1.5\n"), std::string::npos) << text;

  // The same bytes as 46.16 hold no float pool: its count is read as the string count, and the file
  // comes out damaged rather than read past its bytes.
  std::vector<uint8_t> older = bytes;
  // Byte 2 is the low byte of major_version, 2f becoming 2e. The float data is then misread: 02 is
  // the string count, 00 an empty string, 00 the namespace count, and c0 3f a namespace set count
  // of 64 + 63 * 128 = 8128, far more than the bytes left can hold.
  older[2] = 46;
  const AbcFile misread = ReadAbcFile(older);
  EXPECT_TRUE(misread.constant_pool.floats.empty());
  EXPECT_GT(misread.damageCount, 0u);
}

// A class with a trait of every kind, the fixture of the trait, declaration and disassembly tests:
//   package game { public dynamic final class Player extends flash.display.MovieClip implements IUnit
//   { static const MAX:int = 5; var hp:Number = 100; function move(dx:int = 5):void (with metadata);
//   override get speed():Number; set speed(dx:Number):void, its parameter named by debug information }
//   function helper(...rest):void }
constexpr const char* kPlayerAbc = R"(
10 00 2e 00  # minor_version 16, major_version 46
02 05        # int_count 2: 5
00           # uint_count 0
02 00 00 00 00 00 00 59 40  # double_count 2: 100 = 0x4059000000000000
13           # string_count 19
04 67 61 6d 65                             # 1 "game"
06 50 6c 61 79 65 72                       # 2 "Player"
0d 66 6c 61 73 68 2e 64 69 73 70 6c 61 79  # 3 "flash.display"
09 4d 6f 76 69 65 43 6c 69 70              # 4 "MovieClip"
05 49 55 6e 69 74                          # 5 "IUnit"
02 68 70                                   # 6 "hp"
06 4e 75 6d 62 65 72                       # 7 "Number"
03 4d 41 58                                # 8 "MAX"
03 69 6e 74                                # 9 "int"
04 6d 6f 76 65                             # 10 "move"
04 76 6f 69 64                             # 11 "void"
02 64 78                                   # 12 "dx"
05 73 70 65 65 64                          # 13 "speed"
05 45 72 72 6f 72                          # 14 "Error"
01 65                                      # 15 "e"
06 49 6e 6c 69 6e 65                       # 16 "Inline"
00                                         # 17 ""
06 68 65 6c 70 65 72                       # 18 "helper"
05           # namespace_count 5
16 01        # 1 PackageNamespace "game"
16 03        # 2 PackageNamespace "flash.display"
16 11        # 3 PackageNamespace "" (the top level)
17 01        # 4 PackageInternalNs "game"
02 02 03 01  # ns_set_count 2: {3, 1}
0f           # multiname_count 15
07 01 02     # 1 QName game::Player
07 02 04     # 2 QName flash.display::MovieClip
09 05 01     # 3 Multiname IUnit in set 1
07 01 06     # 4 game::hp
07 03 07     # 5 Number
07 01 08     # 6 game::MAX
07 03 09     # 7 int
07 01 0a     # 8 game::move
07 03 0b     # 9 void
07 01 0d     # 10 game::speed
07 03 0e     # 11 Error
07 04 0f     # 12 internal e
07 01 12     # 13 game::helper
07 02 02     # 14 flash.display::Player (named by no one)
07           # method_count 7
00 00 00 00           # 0 the class initialiser: no parameters, return *, no name, no flags
00 00 00 00           # 1 the constructor
01 09 07 0a 88 01 01 03 0c
                      # 2 move: one parameter, returns void, the parameter an int, named "move",
                      #   flags HAS_PARAM_NAMES | HAS_OPTIONAL; one option: int 1 (5) of kind Int (3);
                      #   the parameter's name "dx"
00 05 0d 00           # 3 get speed(): Number
01 09 05 0d 00        # 4 set speed(Number): void, no parameter names
00 09 12 04           # 5 helper(...rest): void, flags NEED_REST
00 00 00 00           # 6 the script initialiser
01 10 01 0f 01        # metadata_count 1: "Inline", one item: key "e", then its value "game"
01           # class_count 1
01 02 0a 04  # instance: name Player, super MovieClip, flags final | protected ns (0x0A), protectedNs 4
01 03 01     # one interface, IUnit; iinit method 1
04           # four traits
04 00 01 05 01 06     # slot hp: slot_id 1, type Number, vindex 1 of kind Double (100)
08 41 00 02 01 00     # method move: kind 1 with the metadata attribute (0x40), disp_id 0, method 2,
                      #   one metadata entry, 0
0a 22 00 03           # getter speed: kind 2 with override (0x20), method 3
0a 03 00 04           # setter speed: method 4
00 01                 # class: cinit method 0, one trait
06 06 01 07 01 03     # const MAX: slot_id 1, type int, vindex 1 of kind Int (5)
01 06 02     # script_count 1: init method 6, two traits
01 04 01 00           # class Player: slot_id 1, class 0
0d 05 02 05           # function helper: slot_id 2, method 5
07           # method_body_count 7
00 01 01 00 01 01 47 00 00              # method 0: limits 1 1 0 1; code returnvoid; no exceptions, no traits
01 01 01 00 01 06 d0 30 d0 49 00 47 00 00
                                        # method 1: getlocal_0, pushscope, getlocal_0, constructsuper 0,
                                        #   returnvoid
02 02 03 04 05 18                       # method 2: max_stack 2, local_count 3, scopes 4 to 5, 24 bytes:
d0 30                                   #   00 getlocal_0, 01 pushscope
d1                                      #   02 getlocal_1 (the try begins)
1b 0d 00 00 01 0b 00 00 0c 00 00        #   03 lookupswitch: default 03 + 0D = 10, two cases (count - 1 = 1):
                                        #      03 + 0B = 0E, 03 + 0C = 0F
47 47                                   #   0E returnvoid, 0F returnvoid
10 03 00 00                             #   10 jump: 14 + 3 = 17 (the try ends at 10)
5a 00 29                                #   14 newcatch 0, 16 pop (the handler)
47                                      #   17 returnvoid
01 02 10 14 0b 0c                       #   one exception: from 02 to 10, target 14, type Error, name e
00                                      #   no traits
03 01 01 04 05 03 2f 01 48 00 00        # method 3: pushdouble 1 (100), returnvalue
04 01 02 04 05 06 ef 01 0c 00 00 47 00 00
                                        # method 4: debug 1 (a register's name), "dx", register 0 (the
                                        #   first parameter), line 0; returnvoid
05 01 02 01 02 01 47 00 00              # method 5: returnvoid
06 02 01 01 02 01 47 00 00              # method 6: returnvoid
)";

// Reads the fixture, requires it to be written back exactly, and compares each kind of trait, the
// metadata, the optional parameters and the exception table with the numbers in the fixture's own
// notes.
TEST(Abc, TraitsOfEveryKind) {
  const std::vector<uint8_t> bytes = Hex(kPlayerAbc);
  const AbcFile file = ReadAbcFile(bytes);
  // The message reads damage[0] only when the assertion fails, that is, when at least one damage
  // record exists. The assertion also stops the test, since nothing below means much for a damaged
  // file.
  ASSERT_EQ(file.damageCount, 0u) << AbcPartName(file.damage[0].part) << " " << file.damage[0].index;
  // No padded numbers and no bytes after the last body: two things that the tables compared below
  // would not show.
  EXPECT_EQ(file.nonMinimal, 0u);
  EXPECT_TRUE(file.trailing.empty());
  EXPECT_EQ(WriteAbcFile(file), bytes);

  ASSERT_EQ(file.instances.size(), 1u);
  const AbcInstanceInfo& player = file.instances[0];
  // The stored flag byte 0A is 08 for the protected namespace and 02 for final. Only when the
  // former is set does the file hold protectedNs, so losing the flag would shift all that follows.
  EXPECT_EQ(player.flags, kAbcClassFinal | kAbcClassProtectedNs);
  EXPECT_EQ(player.protectedNs, 4u);
  EXPECT_EQ(player.interfaces, std::vector<uint32_t>{3});
  // The fields are name, kind, slot id, type, value index, value kind, the index of the method,
  // class or function, and metadata. Those a kind does not use are 0. The kind byte holds the kind
  // in its low four bits and attributes above, so 41 is a method (1) with metadata (40).
  const AbcTrait slot{4, kAbcTraitSlot, 1, 5, 1, kAbcConstDouble, 0, {}};
  // The metadata list {0} names a real entry: metadata indexes start at 0, unlike those of the
  // constant pools, where 0 is the implied entry.
  const AbcTrait method{8, uint8_t{kAbcTraitMethod | kAbcAttrMetadata}, 0, 0, 0, 0, 2, {0}};
  const AbcTrait getter{10, uint8_t{kAbcTraitGetter | kAbcAttrOverride}, 0, 0, 0, 0, 3, {}};
  const AbcTrait setter{10, kAbcTraitSetter, 0, 0, 0, 0, 4, {}};
  EXPECT_EQ(player.traits, (std::vector<AbcTrait>{slot, method, getter, setter}));
  const AbcTrait constant{6, kAbcTraitConst, 1, 7, 1, kAbcConstInt, 0, {}};
  EXPECT_EQ(file.classes[0].traits, std::vector<AbcTrait>{constant});
  const AbcTrait classTrait{1, kAbcTraitClass, 1, 0, 0, 0, 0, {}};
  const AbcTrait function{13, kAbcTraitFunction, 2, 0, 0, 0, 5, {}};
  EXPECT_EQ(file.scripts[0].traits, (std::vector<AbcTrait>{classTrait, function}));
  // String indexes: 16 is "Inline", 15 the key "e", and 1 the value "game".
  EXPECT_EQ(file.metadata, (std::vector<AbcMetadataInfo>{{16, {{15, 1}}}}));
  EXPECT_EQ(file.methods[2].options, (std::vector<AbcOptionDetail>{{1, kAbcConstInt}}));
  EXPECT_EQ(file.methods[2].param_names, std::vector<uint32_t>{12});
  // The first three numbers are byte offsets into the body's code, the last two multiname indexes:
  // 11 is Error, 12 the variable e.
  EXPECT_EQ(file.bodies[2].exception, (std::vector<AbcExceptionInfo>{{2, 0x10, 0x14, 11, 12}}));
  // The result gives the body's index for each method. The fixture stores its bodies in method
  // order, so the two are equal here; other files need not do that.
  EXPECT_EQ(BodiesByMethod(file), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6}));
}

// Checks the decoder on method 2 of the fixture, then the stack effects that depend on operands,
// then code that is unknown or cut short.
TEST(Abc, CodeAndStackEffects) {
  const std::vector<uint8_t> bytes = Hex(kPlayerAbc);
  const AbcFile file = ReadAbcFile(bytes);
  const AbcCode code = DecodeCode(file.bodies[2].code.span());
  EXPECT_EQ(code.damage, AbcCodeDamage::kNone);
  // The 24 bytes hold ten instructions. The indexes used below count instructions, not bytes:
  // number 3 is the lookupswitch at offset 03, number 6 the jump at offset 10.
  ASSERT_EQ(code.instructions.size(), 10u);
  const AbcInstruction& lookup = code.instructions[3];
  EXPECT_EQ(lookup.opcode, kAbcOpLookupSwitch);
  // One byte of opcode, three for the default offset, one for the count and three for each of the
  // two cases: 1 + 3 + 1 + 6 = 11.
  EXPECT_EQ(lookup.length, 11u);
  // The offsets of a lookupswitch count from the start of the instruction: 03 + 0D = 10. Those of
  // a jump count from its end, so the jump at 10, four bytes long with an offset of 3, goes to 17.
  // Mixing up the two bases would put labels in the wrong place.
  EXPECT_EQ(lookup.target, 0x10);
  EXPECT_EQ(code.switchTargets, (std::vector<int64_t>{0x0E, 0x0F}));
  EXPECT_EQ(code.instructions[6].target, 0x17);

  // Operand-dependent stack effects: the argument count, the runtime parts of a multiname.
  AbcFile names;
  // Entry 1 is a name known in full from the file. Entry 2 takes both its namespace and its name
  // from the stack, so an instruction that uses it pops two more values.
  names.constant_pool.multinames = {{}, {kAbcQName, 0, 0, 0, 0, {}}, {kAbcRTQNameL, 0, 0, 0, 0, {}}};
  AbcInstruction call;
  call.opcode = kAbcOpCallProperty;
  call.operand[0] = 2;  // [ns]::[name], both from the stack
  call.operand[1] = 3;
  // The object, the three arguments and the two runtime parts of the name make six. The one value
  // pushed is the call's result.
  EXPECT_EQ(StackEffectOf(names, call).pops, 1u + 3 + 2);
  EXPECT_EQ(StackEffectOf(names, call).pushes, 1u);
  AbcInstruction object;
  object.opcode = kAbcOpNewObject;
  object.operand[0] = 4;
  // The operand counts pairs, and each pair is a name and a value, so 4 gives 8.
  EXPECT_EQ(StackEffectOf(names, object).pops, 8u);
  AbcInstruction set;
  set.opcode = kAbcOpSetProperty;
  set.operand[0] = 1;
  // The object and the new value. The name is multiname 1, which takes nothing from the stack.
  EXPECT_EQ(StackEffectOf(names, set).pops, 2u);

  // Damaged code keeps what came before the damage.
  const AbcCode unknown = DecodeCode(Hex("d0 30 ff 47  # getlocal_0, pushscope, a code the table lacks"));
  // An unknown opcode has an unknown length, so decoding stops there: the 47 after it is not taken
  // for a returnvoid. The offset given is that of the unknown byte.
  EXPECT_EQ(unknown.damage, AbcCodeDamage::kUnknownOpcode);
  EXPECT_EQ(unknown.damageOffset, 2u);
  EXPECT_EQ(unknown.instructions.size(), 2u);
  const AbcCode cut = DecodeCode(Hex("d0 10 01 00  # getlocal_0, a jump whose offset lacks its third byte"));
  EXPECT_EQ(cut.damage, AbcCodeDamage::kTruncated);
  EXPECT_EQ(cut.instructions.size(), 1u);
  // The count is stored as the number of cases less one, here 2^32 - 1. Adding one in 32 bits
  // would wrap to 0 and make the switch look complete; instead it is reported as cut short, with
  // no targets kept.
  const AbcCode hugeSwitch = DecodeCode(Hex("1b 00 00 00 ff ff ff ff 0f  # lookupswitch of 2^32 cases"));
  EXPECT_EQ(hugeSwitch.damage, AbcCodeDamage::kTruncated);
  EXPECT_TRUE(hugeSwitch.switchTargets.empty());
}

// Labels are numbered by address over jump targets, switch targets and the bounds and handlers of
// exceptions together. One address gets one label: L3 is both the switch's default target and the
// end of the try range.
TEST(Abc, DisassemblyOfASwitchAndAnExceptionRange) {
  const std::vector<uint8_t> bytes = Hex(kPlayerAbc);
  const AbcFile file = ReadAbcFile(bytes);
  std::string text;
  AbcDisassemblyStats stats;
  DisassembleBody(file, 2, "", "", text, &stats);
  EXPECT_EQ(text, R"(// method 2: function move(dx:int = 5):void
// max_stack 2, local_count 3, init_scope_depth 4, max_scope_depth 5, 24 bytes of code
// exception 0: L0 to L3, catch Error as e at L4
   0000  getlocal_0
   0001  pushscope
L0:     // try 0 {
   0002  getlocal_1
   0003  lookupswitch    default L3, [L1, L2]
L1:
   000E  returnvoid
L2:
   000F  returnvoid
L3:     // end of try 0
   0010  jump            L5
L4:     // catch 0
   0014  newcatch        exception 0
   0016  pop
L5:
   0017  returnvoid
)");
  // The counts are kept beside the text so that a caller can judge the result without searching
  // it, as the corpus test does.
  EXPECT_EQ(stats.instructions, 10u);
  EXPECT_EQ(stats.badTargets, 0u);
  EXPECT_EQ(stats.damagedBodies, 0u);
}

// Checks the list of definitions in the file, then the printed source of a class and of a function
// that stands directly in a package.
TEST(Abc, DeclarationsOfAClass) {
  const std::vector<uint8_t> bytes = Hex(kPlayerAbc);
  const AbcFile file = ReadAbcFile(bytes);
  const std::vector<AbcDefinition> definitions = ListAbcDefinitions(file);
  // Definitions come from the traits of the scripts, in order: the one script has a class and a
  // function. The class's own members are not listed; they are printed with it.
  ASSERT_EQ(definitions.size(), 2u);
  EXPECT_EQ(definitions[0], (AbcDefinition{AbcDefinitionKind::kClass, 0, 0, 0, "game", "Player"}));
  EXPECT_EQ(definitions[1], (AbcDefinition{AbcDefinitionKind::kFunction, 0, 1, 0, "game", "helper"}));
  EXPECT_EQ(AbcDefinitionPath(definitions[0]), "game/Player.as");
  std::string text;
  PrintAbcDefinition(file, definitions[0], text);
  // Words come from several tables. The class is dynamic because its flags lack the sealed bit.
  // MovieClip is imported since it belongs to another package. The setter's parameter has no name
  // in the method's record, so dx comes from the debug instruction in its body, while move has its
  // name stored. Fields are printed before the initialisers and methods, and offsets count from
  // the start of each body.
  EXPECT_EQ(text, R"(package game
{
   import flash.display.MovieClip;

   public dynamic final class Player extends MovieClip implements IUnit
   {
      public static const MAX:int = 5;
      public var hp:Number = 100;

      // the static initialiser (class initialiser, method 0)
      static
      {
         // method 0: function ():*
         // max_stack 1, local_count 1, init_scope_depth 0, max_scope_depth 1, 1 bytes of code
            0000  returnvoid
      }

      public function Player()
      {
         // method 1: function Player():*
         // max_stack 1, local_count 1, init_scope_depth 0, max_scope_depth 1, 6 bytes of code
            0000  getlocal_0
            0001  pushscope
            0002  getlocal_0
            0003  constructsuper  0
            0005  returnvoid
      }

      [Inline(e="game")]
      public function move(dx:int = 5):void
      {
         // method 2: function move(dx:int = 5):void
         // max_stack 2, local_count 3, init_scope_depth 4, max_scope_depth 5, 24 bytes of code
         // exception 0: L0 to L3, catch Error as e at L4
            0000  getlocal_0
            0001  pushscope
         L0:     // try 0 {
            0002  getlocal_1
            0003  lookupswitch    default L3, [L1, L2]
         L1:
            000E  returnvoid
         L2:
            000F  returnvoid
         L3:     // end of try 0
            0010  jump            L5
         L4:     // catch 0
            0014  newcatch        exception 0
            0016  pop
         L5:
            0017  returnvoid
      }

      override public function get speed():Number
      {
         // method 3: function speed():Number
         // max_stack 1, local_count 1, init_scope_depth 4, max_scope_depth 5, 3 bytes of code
            0000  pushdouble      100
            0002  returnvalue
      }

      public function set speed(dx:Number):void
      {
         // method 4: function speed(dx:Number):void
         // max_stack 1, local_count 2, init_scope_depth 4, max_scope_depth 5, 6 bytes of code
            0000  debug           1, "dx", 0, 0
            0005  returnvoid
      }
   }
}
)");
  // Emptied so that the comparison below sees the second definition alone.
  text.clear();
  PrintAbcDefinition(file, definitions[1], text);
  EXPECT_EQ(text, R"(package game
{
   public function helper(...rest):void
   {
      // method 5: function helper(...rest):void
      // max_stack 1, local_count 2, init_scope_depth 1, max_scope_depth 2, 1 bytes of code
         0000  returnvoid
   }
}
)");
}

// A type whose short name another package's type shares in the same file is written with its package: a
// class game::Player that extends flash.display::Player, and an interface named in a set of one namespace
// (as compilers write interfaces) taking its package from it.
TEST(Abc, SharedShortNamesAreWrittenWithTheirPackage) {
  const std::vector<uint8_t> bytes = Hex(kPlayerAbc);  // the file's code points into its bytes
  AbcFile file = ReadAbcFile(bytes);
  ASSERT_EQ(file.damageCount, 0u);
  file.instances[0].super_name = 14;  // flash.display::Player
  // Gives the interface's name a single namespace, where the fixture's set {3, 1} leaves the
  // package open.
  file.constant_pool.ns_sets.push_back(AbcNsSet{{2}});  // {flash.display}
  // The new set is the last one and entry 0 is the implied one, so its index is size - 1 = 2.
  file.constant_pool.multinames[3].ns_set = static_cast<uint32_t>(file.constant_pool.ns_sets.size() - 1);
  std::string text;
  PrintAbcDefinition(file, ListAbcDefinitions(file)[0], text);
  // The first brace in the text opens the package. Searching from the word class finds the one
  // that opens the class body, so the head ends just before it.
  const std::string head = text.substr(0, text.find('{', text.find("class")));
  // flash.display.Player is written in full even though it is imported, since Player alone would
  // mean the class being declared. IUnit is shared with no other type and stays short.
  EXPECT_EQ(head, R"(package game
{
   import flash.display.IUnit;
   import flash.display.Player;

   public dynamic final class Player extends flash.display.Player implements IUnit
   )");
}

// A reference past the end of a pool is recorded as damage, but it does not change how many bytes
// the entry takes. The reader can go on, and later entries and tables come out whole.
TEST(Abc, DamagedPoolIndexKeepsTheRest) {
  const std::vector<uint8_t> bytes =
      Hex("10 00 2e 00  # 46.16\n"
          "00 00 00  # int, uint, double counts\n"
          "02 01 61  # string_count 2: \"a\"\n"
          "02 16 01  # namespace_count 2: PackageNamespace \"a\"\n"
          "00  # ns_set_count\n"
          "03  # multiname_count 3\n"
          "07 09 01  # 1 QName: namespace 9, past the pool of 2\n"
          "07 01 01  # 2 QName a::a\n"
          "01 00 02 00 00  # one method: no parameters, return type 2, no name, no flags\n"
          "00 00 00 00  # metadata, class, script and body counts");
  const AbcFile file = ReadAbcFile(bytes);
  // Exactly one record, which names the part, the entry's index in it and the kind of damage.
  EXPECT_EQ(file.damage, (std::vector<AbcDamage>{{AbcPart::kMultinames, 1, AbcDamageKind::kIndex}}));
  ASSERT_EQ(file.methods.size(), 1u);
  EXPECT_EQ(file.methods[0].return_type, 2u);
  EXPECT_EQ(WriteAbcFile(file), bytes);  // the index is kept as read
  // When the namespace cannot be found the name is still printed, without a package. An index with
  // no entry at all, such as 7 in a pool of three, prints as ?7, so the text functions can be used
  // on damaged files.
  EXPECT_EQ(AbcMultinameText(file, 1), "a");
  EXPECT_EQ(AbcMultinameText(file, 2), "a::a");
  EXPECT_EQ(AbcMultinameText(file, 7), "?7");
}

// Cuts the fixture once at a chosen place to check exactly what is kept, then at every possible
// length to check that reading and printing cope.
TEST(Abc, TruncatedBodyKeepsWhatWasRead) {
  std::vector<uint8_t> bytes = Hex(kPlayerAbc);
  // Cut inside method 2's code: 24 bytes stated, a few left.
  const std::vector<uint8_t> marker = Hex("02 02 03 04 05 18");
  // The marker is the start of the body: method 2, its four limits and the code length 18 (24).
  // Finding it by content keeps the test valid if bytes before it are added or removed.
  const auto at = std::search(bytes.begin(), bytes.end(), marker.begin(), marker.end());
  ASSERT_NE(at, bytes.end());
  // Leaves five bytes of code, d0 30 d1 1b 0d: three whole instructions and the start of the
  // lookupswitch at offset 3. That is why the disassembly below stops at offset 3.
  bytes.erase(at + static_cast<std::ptrdiff_t>(marker.size()) + 5, bytes.end());
  const AbcFile file = ReadAbcFile(bytes);
  // The count of bodies is more than the bytes left could hold, then the third body's code runs out.
  EXPECT_EQ(file.damage, (std::vector<AbcDamage>{{AbcPart::kBody, 0, AbcDamageKind::kCount},
                                                 {AbcPart::kBody, 2, AbcDamageKind::kCodeLength}}));
  // The two whole bodies and the cut one. The classes come before the bodies in the file, so they
  // are not affected.
  ASSERT_EQ(file.bodies.size(), 3u);
  EXPECT_EQ(file.bodies[2].code.size(), 5u);
  EXPECT_EQ(file.instances.size(), 1u);
  std::string text;
  AbcDisassemblyStats stats;
  DisassembleBody(file, 2, "", "", text, &stats);
  EXPECT_EQ(stats.damagedBodies, 1u);
  EXPECT_NE(text.find("// the code does not decode past offset 3"), std::string::npos) << text;
  // The declarations still print, with the bodies the file lost shown as declarations only.
  const std::string declarations = PrintAbcDeclarations(file);
  // The parameter is param1 here, not dx: the debug instruction that names it was in a body that
  // the cut removed.
  EXPECT_NE(declarations.find("public function set speed(param1:Number):void;"), std::string::npos);

  // Every shorter cut reads without fault, keeps what came before, and says where it broke.
  const std::vector<uint8_t> whole = Hex(kPlayerAbc);
  // Stops before the full size, which is the one length that reads without damage. Size 0 is
  // included: an empty input is damaged, not an empty file.
  for (size_t size = 0; size < whole.size(); ++size) {
    const AbcFile part = ReadAbcFile(std::span<const uint8_t>(whole.data(), size));
    EXPECT_GT(part.damageCount, 0u) << size;
    // The text is not looked at; the call only has to return for tables that may end anywhere.
    PrintAbcDeclarations(part);
  }
}

// Gives the reader counts that no input could satisfy and kind bytes it does not know, and checks
// where it reports them.
TEST(Abc, HostileCountsAndKinds) {
  struct Case {
    const char* name;
    const char* bytes;
    AbcDamage first;
  };
  // Damage to a count is reported at index 0 of its part, an unknown kind at the index of the
  // entry. Pool entries start at 1, so the bad multiname and the bad namespace are both number 1,
  // while the script with the bad trait is number 0.
  const Case cases[] = {
      {"a string count past the bytes",
       "10 00 2e 00  00 00 00  ff ff ff ff 0f  # 2^32 - 1 strings in no bytes",
       {AbcPart::kStrings, 0, AbcDamageKind::kCount}},
      {"an unknown multiname kind",
       "10 00 2e 00  00 00 00 00 00 00  02 42  # multiname 1 of kind 0x42\n00 00 00 00 00  # the other "
       "counts",
       {AbcPart::kMultinames, 1, AbcDamageKind::kKind}},
      {"an unknown trait kind",
       "10 00 2e 00  00 00 00 00 00 00 00  00 00  # no methods, metadata\n"
       "00  01 00 01  00 07 00 00  # no classes; a script with a trait of kind 7",
       {AbcPart::kScript, 0, AbcDamageKind::kKind}},
      {"an unknown namespace kind",
       "10 00 2e 00  00 00 00 00  02 42 00  00 00  00 00 00 00 00  # namespace of kind 0x42",
       {AbcPart::kNamespaces, 1, AbcDamageKind::kKind}},
  };
  for (const Case& c : cases) {
    // The bytes are a temporary that is gone after this statement. That suffices because only the
    // damage list is read afterwards; a file whose code is used needs bytes that outlive it.
    const AbcFile file = ReadAbcFile(Hex(c.bytes));
    ASSERT_FALSE(file.damage.empty()) << c.name;
    // Only the first record is compared, since one fault may lead to others further on and those
    // are not fixed by this test.
    EXPECT_EQ(file.damage[0], c.first) << c.name;
  }
}

// Checks the small text functions that the printers build on: names, types, quoted strings and
// numbers.
TEST(Abc, NamesAndValues) {
  const std::vector<uint8_t> bytes = Hex(kPlayerAbc);
  const AbcFile file = ReadAbcFile(bytes);
  EXPECT_EQ(AbcMultinameText(file, 1), "game::Player");
  // A name in a set of several namespaces has no single package, so it is printed alone. Index 0
  // stands for any type and prints as *.
  EXPECT_EQ(AbcMultinameText(file, 3), "IUnit");
  EXPECT_EQ(AbcMultinameText(file, 0), "*");
  // The type text is the short name and the package is asked for separately, which lets a printer
  // decide between an import and a full name.
  EXPECT_EQ(AbcTypeText(file, 2), "MovieClip");
  EXPECT_EQ(AbcPackageOf(file, 2), "flash.display");
  // Quotes, backslashes and control characters are escaped, so that any string stays on one line
  // of the output.
  EXPECT_EQ(QuotedAbcString("a\"b\\\n\x01"), "\"a\\\"b\\\\\\n\\x01\"");
  EXPECT_EQ(AbcNumberText(100), "100");
  // Numbers print in a short form that reads back to the same value, not with all the digits of
  // the binary fraction nearest to 0.1.
  EXPECT_EQ(AbcNumberText(0.1), "0.1");
  EXPECT_EQ(AbcNumberText(-1.5e300), "-1.5e+300");
  EXPECT_EQ(AbcDoubleText(0x7FF0000000000000u), "Infinity");

  // A type naming itself as its parameter ends at the nesting depth.
  AbcFile loop;
  // The entry names itself both as its generic type and as its parameter, so following it without
  // a limit would not end. At the limit the index is printed like a missing one, ?1, and the size
  // check makes sure that the text stays small.
  loop.constant_pool.multinames = {{}, {kAbcTypeName, 0, 0, 0, 1, {1}}};
  const std::string looped = AbcTypeText(loop, 1);
  EXPECT_LT(looped.size(), 1000u);
  EXPECT_NE(looped.find("?1"), std::string::npos);
}

// Loads a movie with one ABC tag and checks that its ABC is parsed once, is described correctly,
// and does not alter what the document saves.
TEST(Abc, CacheOfTheDocument) {
  // A DOABC2 tag (82): flags 1, name "", the fixture's bytes.
  std::vector<uint8_t> body = Hex("01 00 00 00  00");
  const std::vector<uint8_t> abc = Hex(kPlayerAbc);
  body.insert(body.end(), abc.begin(), abc.end());
  SwfDocument doc;
  ASSERT_GT(doc.LoadFromMemory(test::MovieOf({test::TagBytes(kDOABC2, body)}, 10), nullptr, nullptr), 0u);
  const std::vector<const DoAbcTag*> tags = DoAbcTagsOf(doc);
  ASSERT_EQ(tags.size(), 1u);
  const AbcFile& first = AbcFileOf(doc, *tags[0]);
  // The addresses are compared, not the contents: a second call has to return the same object, so
  // callers can keep the reference instead of parsing again.
  EXPECT_EQ(&AbcFileOf(doc, *tags[0]), &first);
  EXPECT_EQ(first.instances.size(), 1u);
  // The code size is the sum over the bodies, 1 + 6 + 24 + 3 + 6 + 1 + 1 = 42.
  EXPECT_EQ(DescribeAbcFile(first), "ABC 46.16: 1 class, 7 methods, 7 bodies, 42 bytes of code");
  // Saved after the ABC was parsed, so this also shows that looking at the file leaves the tag's
  // bytes as they were.
  EXPECT_EQ(doc.SaveToMemory(), test::MovieOf({test::TagBytes(kDOABC2, body)}, 10));
}

// A definition's path: one folder a package part, every part a file name that every common file system takes.
TEST(Abc, DefinitionPaths) {
  // A null path stands for the one case whose result depends on kMaxPathPartBytes; the loop builds
  // that text from the constant.
  struct Case {
    const char* package;
    std::string name;
    const char* path;
  };
  const Case cases[] = {
      {"flash.display", "Player", "flash/display/Player.as"},
      {"", "Main", "Main.as"},
      {"", "CON", "_CON.as"},  // a device name on Windows, whatever follows it
      {"", "com1.x", "_com1.x.as"},
      {"", "COMX", "COMX.as"},
      {"", "a.", "a_.as"},  // Windows drops a last dot
      {"", "..", "._.as"},
      {"", "", "_.as"},
      {"x..y", "Z", "x/_/y/Z.as"},     // an empty package part
      {"", "a/b\\c d", "a_b_c_d.as"},  // separators and blanks
      {"", std::string(200, 'n'), nullptr},
  };
  for (const Case& c : cases) {
    AbcDefinition definition;
    definition.package = c.package;
    definition.name = c.name;
    // The name of 200 letters is cut to the limit before the extension is added, so .as is not
    // counted in it.
    const std::string expected = c.path != nullptr ? c.path : std::string(kMaxPathPartBytes, 'n') + ".as";
    EXPECT_EQ(AbcDefinitionPath(definition), expected) << c.name;
  }
}

// The game movie's ActionScript 3 as source files: one a class, each with the code of its script.
TEST(AbcMovie, SourceFilesAndScripts) {
  SwfDocument doc;
  ASSERT_GT(doc.LoadFromMemory(test::GameMovie(), nullptr, nullptr), 0u);
  const AbcMovie& movie = AbcMovieOf(doc);
  // Like the parsed file of a tag, the movie's list is built once and then shared.
  EXPECT_EQ(&AbcMovieOf(doc), &movie);
  ASSERT_EQ(movie.tags.size(), 1u);
  EXPECT_EQ(AbcTagLabel(*movie.tags[0]), "DOABC2 \"frame1\"");
  EXPECT_EQ(movie.classes, 2u);
  EXPECT_EQ(movie.methods, 7u);
  EXPECT_EQ(movie.bodies, 7u);
  EXPECT_EQ(movie.damagedFiles, 0u);
  ASSERT_EQ(movie.files.size(), 2u);
  // Paths are kept without an extension, because one entry serves both the .as and the .pcode form
  // of the file.
  EXPECT_EQ(movie.files[0].path, "game/Unit");
  EXPECT_EQ(movie.files[1].path, "game/Player");
  EXPECT_EQ(AbcQualifiedName(movie.files[1].definition), "game.Player");
  // Initialisers are script indexes, not method indexes: script 0 defines Unit and script 1
  // defines Player, and the code of each goes to the file of the class it defines.
  EXPECT_EQ(movie.files[0].initialisers, std::vector<uint32_t>{0});
  EXPECT_EQ(movie.files[1].initialisers, std::vector<uint32_t>{1});
  ASSERT_EQ(movie.scripts.size(), 2u);
  EXPECT_EQ(movie.scripts[1].script, 1u);
  // An index into movie.files, the link back from a script to the file that holds its code.
  EXPECT_EQ(movie.scripts[1].file, 1u);

  // The .as file: the declarations, then the script's code.
  const AbcFile& file = AbcFileOf(doc, *movie.tags[0]);
  std::string declarations;
  PrintAbcDefinition(file, movie.files[1].definition, declarations);
  // rfind with position 0 can match only at the start, so this tests for a prefix without scanning
  // the text.
  EXPECT_EQ(declarations.rfind("package game\n{\n   public class Player extends Unit\n", 0), 0u)
      << declarations;
  EXPECT_NE(declarations.find("      public function jump():void\n"), std::string::npos) << declarations;
  std::string source;
  PrintAbcSourceFile(doc, movie.files[1], false, source);
  std::string initialiser;
  DisassembleBody(file, 6, "", "", initialiser);
  // The .as form is exactly the printed definition followed by the script's code under a line that
  // names the script. Building the expected text from the two printers ties the three together.
  EXPECT_EQ(source,
            declarations + "\n// script 1 of DOABC2 \"frame1\": its initialiser (method 6)\n" + initialiser);

  // The .pcode file: every method under a line that names it, then the script's code.
  std::string pcode;
  PrintAbcSourceFile(doc, movie.files[1], true, pcode);
  // This form lists methods one after another without class syntax. The base class appears as the
  // full multiname game::Unit, not as the short name that the .as form uses.
  EXPECT_EQ(pcode, R"(// class game.Player: class 1 of DOABC2 "frame1"
// extends game::Unit

// the static initialiser
// method 2: function ():*
// max_stack 1, local_count 1, init_scope_depth 0, max_scope_depth 1, 1 bytes of code
   0000  returnvoid

// the constructor
// method 3: function Player():*
// max_stack 1, local_count 1, init_scope_depth 0, max_scope_depth 1, 6 bytes of code
   0000  getlocal_0
   0001  pushscope
   0002  getlocal_0
   0003  constructsuper  0
   0005  returnvoid

// method jump
// method 4: function jump():void
// max_stack 1, local_count 1, init_scope_depth 0, max_scope_depth 1, 4 bytes of code
   0000  pushstring      "ouch"
   0002  pop
   0003  returnvoid

// script 1 of DOABC2 "frame1": its initialiser (method 6)
)" + initialiser);

  std::string script;
  PrintAbcScript(doc, movie.scripts[0], script);
  std::string zero;
  DisassembleBody(file, 5, "", "", zero);
  // A script printed alone says what it defines and which file holds it, so that a reader can go
  // from one to the other.
  EXPECT_EQ(script,
            "// script 0 of DOABC2 \"frame1\": its initialiser (method 5); it defines game.Unit\n"
            "// written in as3/game/Unit.as\n" +
                zero);
}

// No two files of a movie share a path, even where a file system ignores the case of letters.
TEST(AbcMovie, PathsAreUniqueInTheMovie) {
  const std::vector<uint8_t> abc = test::Hex(test::kGameAbc);
  // The same file, its class Unit renamed UNIT (the string's bytes, found by its length byte).
  std::vector<uint8_t> upper = abc;
  // The length byte 04 is part of the pattern, so the search finds the whole string entry and not
  // the same letters inside a longer one.
  const std::vector<uint8_t> unit = test::Hex("04 55 6e 69 74");
  const auto at = std::search(upper.begin(), upper.end(), unit.begin(), unit.end());
  ASSERT_NE(at, upper.end());
  // The replacement has the same length, so no count or length in the file needs to change.
  std::copy_n(test::Hex("04 55 4e 49 54").begin(), 5, at);
  // The ABC files are put into one movie as separate tags in this order, and paths lists the
  // expected result over all of them.
  struct Case {
    const char* name;
    std::vector<std::vector<uint8_t>> files;
    std::vector<std::string> paths;
  };
  // The first to take a path keeps it and a later one gets a number. UNIT keeps its own spelling
  // but still becomes UNIT-2, since game/Unit and game/UNIT would be one file where case is
  // ignored.
  const Case cases[] = {
      {"one file", {abc}, {"game/Unit", "game/Player"}},
      {"the same file twice", {abc, abc}, {"game/Unit", "game/Player", "game/Unit-2", "game/Player-2"}},
      {"names that differ in case alone",
       {abc, upper},
       {"game/Unit", "game/Player", "game/UNIT-2", "game/Player-2"}},
  };
  for (const Case& c : cases) {
    std::vector<std::vector<uint8_t>> tags;
    for (const std::vector<uint8_t>& file : c.files) {
      std::vector<uint8_t> body = test::Hex("00 00 00 00  00");  // DOABC2: no flags, no name
      body.insert(body.end(), file.begin(), file.end());
      tags.push_back(test::TagBytes(kDOABC2, body));
    }
    SwfDocument doc;
    ASSERT_GT(doc.LoadFromMemory(test::MovieOf(tags, 10), nullptr, nullptr), 0u) << c.name;
    std::vector<std::string> paths;
    for (const AbcSourceFile& file : AbcMovieOf(doc).files) paths.push_back(file.path);
    EXPECT_EQ(paths, c.paths) << c.name;
  }
}

// A class its script alone sees stands in the package of the script's public class, and goes to a file of
// its own there; a script that defines nothing has a file of its own.
TEST(AbcMovie, PrivateClassesStandBesideTheirScriptsPublicOne) {
  // The edits are made to the hex text, not to the bytes, since some of them add entries; the text
  // is turned into bytes once all are done.
  std::string text = test::kGameAbc;
  // They add a private namespace, move Unit into it, empty script 0, and let script 1 define both
  // Player and Unit. The counts change with the entries: 04 to 05 namespaces, and 01 to 02 traits
  // in script 1. The new trait 01 04 02 00 is name 1, a class, slot 2, class 0.
  const std::pair<const char*, const char*> edits[] = {
      {"04 16 01 16 04 16 08", "05 16 01 16 04 16 08 05 08  # and 4, PrivateNs \"\""},
      {"07 01 02     # 1 QName game::Unit", "07 04 02  # 1 QName private::Unit"},
      {"05 01 01 04 01 00  # script 0", "05 00  # script 0: init 5, no traits"},
      {"06 01 02 04 01 01  # script 1", "06 02 02 04 01 01  01 04 02 00  # script 1: Player, then Unit"},
  };
  for (const auto& [from, to] : edits) {
    const size_t at = text.find(from);
    // Stops the test if the fixture's text has changed and an edit no longer applies, which would
    // otherwise show up only as puzzling paths further down.
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, std::string_view(from).size(), to);
  }
  std::vector<uint8_t> body = test::Hex("00 00 00 00  00");
  const std::vector<uint8_t> abc = test::Hex(text);
  body.insert(body.end(), abc.begin(), abc.end());
  SwfDocument doc;
  ASSERT_GT(doc.LoadFromMemory(test::MovieOf({test::TagBytes(kDOABC2, body)}, 10), nullptr, nullptr), 0u);
  const AbcMovie& movie = AbcMovieOf(doc);
  // Confirms that the edited tables still agree with each other, so the checks below are about
  // placement and not about damage.
  ASSERT_EQ(AbcFileOf(doc, *movie.tags[0]).damageCount, 0u);
  ASSERT_EQ(movie.files.size(), 3u);
  EXPECT_EQ(movie.files[0].path, "game/Player");
  // The script's initialiser goes with its public class. The private class below has none, so the
  // code is not written twice.
  EXPECT_EQ(movie.files[0].initialisers, std::vector<uint32_t>{1});
  EXPECT_EQ(movie.files[1].path, "game/Unit");
  // The package where the file is placed and the one in the definition differ here: the first is
  // borrowed from Player, the second is that of the class's own private namespace.
  EXPECT_EQ(movie.files[1].package, "game");
  EXPECT_EQ(movie.files[1].definition.package, "");
  EXPECT_TRUE(movie.files[1].initialisers.empty());
  EXPECT_EQ(movie.files[2].path, "script_0_0");
  EXPECT_FALSE(movie.files[2].defines);
  EXPECT_EQ(movie.files[2].initialisers, std::vector<uint32_t>{0});
  std::string source;
  PrintAbcSourceFile(doc, movie.files[2], false, source);
  // With nothing to declare, the file starts directly with the script's line. The tag has no name,
  // so its label is DOABC2 without a quoted part.
  EXPECT_EQ(source.rfind("// script 0 of DOABC2: its initialiser (method 5)\n// method 5", 0), 0u) << source;
}

// The actions log says, in its place among the action lists, what each DOABC holds and where it goes.
TEST(AbcMovie, TheActionsLogSaysWhereTheActionScript3Went) {
  struct Case {
    const char* name;
    std::vector<uint8_t> movie;
    std::string log;
  };
  std::vector<uint8_t> cut = test::Hex(test::kGameAbc);
  // Takes 20 bytes off the end, which falls inside the last body. Its 15 bytes of code are missing
  // from the total, 33 instead of 48, but the body itself is still counted.
  cut.resize(cut.size() - 20);
  std::vector<uint8_t> damaged = test::Hex("00 00 00 00  00");
  damaged.insert(damaged.end(), cut.begin(), cut.end());
  // The first case has a DOACTION after the ABC tag, and its stop(); has to appear after the ABC
  // line: the log follows the order of the tags.
  const Case cases[] = {
      {"a DOABC2, then a DOACTION", test::GameMovie(true),
       "\r\n// DOABC2 \"frame1\": ActionScript 3, ABC 46.16: 2 classes, 7 methods, 7 bodies, 48 bytes of "
       "code; "
       "classes game.Unit, game.Player; korvan-cli scripts writes them as .as files into the movie's as3 "
       "folder\r\nstop();\r\n"},
      {"a damaged file", test::MovieOf({test::TagBytes(kDOABC2, damaged)}, 10),
       "\r\n// DOABC2: ActionScript 3, ABC 46.16: 2 classes, 7 methods, 7 bodies, 33 bytes of code; damaged "
       "in 1 "
       "place, first the method body 6: the bytes end inside it; classes game.Unit, game.Player; korvan-cli "
       "scripts writes them as .as files into the movie's as3 folder\r\n"},
  };
  for (const Case& c : cases) {
    SwfDocument doc;
    // Has to come before the load, because the log is filled while the tags are read.
    AttachDecompiler(doc);
    std::string actions;
    TextLog log;
    log.AttachString(&actions);
    ASSERT_GT(doc.LoadFromMemory(c.movie, nullptr, &log), 0u) << c.name;
    EXPECT_EQ(actions, c.log) << c.name;
  }
}

// Lists one action of each form whose operands need care: constants, branches, registers and a
// function body.
TEST(ActionPcode, FixtureList) {
  // constantPool "a" "b"; push c0, 5, 1.5; if L0; push r:1; storeRegister r:2; L0: jump L0;
  // defineFunction2 "f" (one parameter in r:1) of 6 bytes: push true, pop; then play.
  const std::vector<ActionRecord> records = {
      {kActionConstantPool, 6, Bytes(Hex("02 00 61 00 62 00  # 2 constants: \"a\", \"b\""))},
      {kActionPush, 16,
       Bytes(Hex("08 00  # constant 0\n07 05 00 00 00  # integer 5\n"
                 "06 00 00 f8 3f 00 00 00 00  # double 1.5: high word 0x3FF80000 first"))},
      {kActionIf, 2, Bytes(Hex("09 00  # 9 bytes on: past the push (5) and the storeRegister (4)"))},
      {kActionPush, 2, Bytes(Hex("04 01  # register 1"))},
      {kActionStoreRegister, 1, Bytes(Hex("02"))},
      {kActionJump, 2, Bytes(Hex("fb ff  # -5: back to itself"))},
      {kActionDefineFunction2, 12,
       Bytes(Hex("66 00  # \"f\"\n01 00  # one parameter\n03  # 3 registers\n00 00  # no flags\n"
                 "01 78 00  # r:1 = \"x\"\n06 00  # 6 bytes of body: the push (5) and the pop"))},
      {kActionPush, 2, Bytes(Hex("05 01  # true"))},
      {kActionPop, 0, Bytes()},
      {kActionPlay, 0, Bytes()},
  };
  ActionList list;
  list.actions = ActionSequence(records);
  std::string text;
  PrintActionPcode(list, text);
  // Offsets come from the sizes: three bytes of code and length plus the operands, or one byte for
  // an action such as pop that has none. The first action takes 3 + 6, so the push is at 0009 and,
  // with 3 + 16, the next is at 001C. Branches count from the end of their action: 0021 + 9 and
  // 002F - 5 are both 002A, so one label serves both. The function's six bytes run from 003E to
  // 0044, where the indentation ends.
  EXPECT_EQ(text, R"(0000  constantPool    2: "a", "b"
0009  push            c0:"a", 5, 1.5
001C  if              L0
0021  push            r:1
0026  storeRegister   r:2
L0:
002A  jump            L0
002F  defineFunction2 "f", 3 registers, flags 0x0000 (r:1="x"), 6 bytes
   003E  push            true
   0043  pop
// end of function f
0044  play
)");
}

// Operands that do not decode must not stop the listing: each action still gets its line, and the
// bytes that made no sense are shown in hex.
TEST(ActionPcode, DamagedOperands) {
  const std::vector<ActionRecord> records = {
      {kActionGotoFrame, 1, Bytes(Hex("05  # one byte of a two-byte frame"))},
      {kActionPush, 3, Bytes(Hex("0e 01 02  # a push of type 14"))},
  };
  ActionList list;
  list.actions = ActionSequence(records);
  std::string text;
  PrintActionPcode(list, text);
  // The incomplete frame number prints as 0, with the byte that was there beside it. A push value
  // of unknown type has no known length, so the rest of that action is shown raw. The second
  // offset is still right, 3 + 1 = 4, since it rests on the record's length.
  EXPECT_EQ(text, R"(0000  gotoFrame       0 /* operands end early: 05 */
0004  push            ?type14 /* and 01 02 */
)");
}

// Runs the whole path over real movies: every ABC file has to read without damage, write back to
// its own bytes, and disassemble with no bad branch target.
TEST(Corpus, AbcRoundTripsAndPrints) {
  size_t movies = 0;
  size_t files = 0;
  size_t bodies = 0;
  for (const std::filesystem::path& path : test::CorpusMovies()) {
    SwfDocument doc;
    // Movies that do not load, and below those without ABC, are passed over and not counted, so
    // they neither fail this test nor make it look as if it had run.
    if (doc.LoadFromMemory(test::ReadFile(path), nullptr, nullptr) == 0) continue;
    const std::vector<const DoAbcTag*> tags = DoAbcTagsOf(doc);
    if (tags.empty()) continue;
    ++movies;
    for (const DoAbcTag* tag : tags) {
      ++files;
      const AbcFile& file = AbcFileOf(doc, *tag);
      EXPECT_EQ(file.damageCount, 0u) << path;
      EXPECT_EQ(file.nonMinimal, 0u) << path;
      // Compared inside EXPECT_TRUE so that a failure names the movie without printing both byte
      // arrays.
      EXPECT_TRUE(WriteAbcFile(file) == tag->AbcData) << path;
      AbcDisassemblyStats stats;
      const std::string text = PrintAbcDeclarations(file, &stats);
      EXPECT_EQ(stats.damagedBodies, 0u) << path;
      EXPECT_EQ(stats.badTargets, 0u) << path;
      bodies += file.bodies.size();
      EXPECT_FALSE(text.empty());
    }
  }
  // Counts movies with ABC, not files found, so a corpus without ActionScript 3 also reports a
  // skip instead of a pass. The skip leaves the test, and the two checks below run only when there
  // was something to read.
  if (movies == 0) GTEST_SKIP() << "no corpus";
  EXPECT_GE(files, movies);
  EXPECT_GT(bodies, 0u);
}

}  // namespace
}  // namespace korvan
