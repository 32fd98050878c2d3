/*
 * Checks the SHA-256 and JSON helpers against fixed expected text. The hash tests send the same
 * messages through the one-call form, the piecewise form and the file form, and all must agree.
 * The JSON tests cover string escaping by itself, then a writer whose chained calls build one
 * nested document that is compared as a whole.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Json.h"
#include "core/Sha256.h"
#include "tests/TestSupport.h"

namespace korvan {
namespace {

std::vector<uint8_t> Bytes(std::string_view text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

// The examples of FIPS 180-4 (its appendix of one-block, empty and two-block messages) and a million 'a's.
TEST(Sha256, FipsExamples) {
  // The message is a std::string so that its size sets the length: the empty and million-byte
  // cases need no special handling.
  struct Case {
    std::string message;
    const char* digest;
  };
  const Case cases[] = {
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Sha256Hex(Bytes(c.message)), c.digest) << c.message.size() << " bytes";
    // Fed in pieces that straddle the 64-byte blocks, the digest is the same.
    Sha256 pieces;
    // With steps of 37, the second piece covers bytes 37 to 73 and so crosses the block end at 64.
    // The million bytes end in a piece of one byte, and the empty message reaches Finish with no
    // Update at all.
    for (size_t at = 0; at < c.message.size(); at += 37) {
      const std::string piece = c.message.substr(at, 37);
      pieces.Update(Bytes(piece));
    }
    EXPECT_EQ(HexDigest(pieces.Finish()), c.digest);
  }
  test::TempDir dir;
  test::WriteFile(dir / "abc", Bytes("abc"));
  std::string hex;
  ASSERT_TRUE(Sha256OfFile(dir / "abc", hex));
  // Relies on "abc" staying the first case of the table.
  EXPECT_EQ(hex, cases[0].digest);
  std::string error;
  EXPECT_FALSE(Sha256OfFile(dir / "missing", hex, &error));
  EXPECT_NE(error.find("missing"), std::string::npos) << error;
}

TEST(Json, StringsAreEscapedAndMadeValidUtf8) {
  struct Case {
    std::string text;
    const char* json;
  };
  // Each byte of a malformed sequence becomes its own U+FFFD (EF BF BD), so the three bytes ED A0
  // 80 give three. U+2028 is valid UTF-8 but is still escaped, while 7F passes through as it is.
  const Case cases[] = {
      {"plain", R"("plain")"},
      {"quote \" and \\ back", R"("quote \" and \\ back")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\x7f\""},
      {std::string("nul\0in", 6), R"("nul\u0000in")"},
      {"caf\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\x98\x80", "\"caf\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\x98\x80\""},  // kept
      {"\xE2\x80\xA8", R"("\u2028")"},
      {"a\xFFz", "\"a\xEF\xBF\xBDz\""},                                              // a byte no UTF-8 holds
      {"\xC3", "\"\xEF\xBF\xBD\""},                                                  // a sequence cut short
      {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},                                  // an overlong '/'
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},                  // a surrogate
      {"\xF4\x90\x80\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // past U+10FFFF
  };
  for (const Case& c : cases) {
    std::string out;
    AppendJsonString(out, c.text);
    EXPECT_EQ(out, c.json) << c.text;
  }
}

TEST(Json, WriterPutsCommasAndColons) {
  JsonWriter json;
  // The large integer is the highest 64-bit unsigned value, which a signed path would spoil. JSON
  // has no NaN, so null is expected.
  json.BeginObject()
      .Field("name", "a\"b")
      .IntField("n", -3)
      .UIntField("big", 18446744073709551615u)
      .DoubleField("x", 0.1)
      .DoubleField("nan", std::numeric_limits<double>::quiet_NaN())
      .Field("yes", true);
  // Empty containers between siblings show that closing one restores the comma state of the array
  // around it.
  json.Key("list").BeginArray().Int(1).BeginObject().EndObject().BeginArray().EndArray().Null().EndArray();
  json.Key("raw").Raw("[1,2]");
  json.EndObject();
  EXPECT_EQ(json.Text(), R"({"name":"a\"b","n":-3,"big":18446744073709551615,"x":0.1,"nan":null,"yes":true,)"
                         R"("list":[1,{},[],null],"raw":[1,2]})");
}

}  // namespace
}  // namespace korvan
