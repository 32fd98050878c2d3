#include <gtest/gtest.h>

#include "actionscript/Decompiler.h"
#include "actionscript/ScriptValues.h"
#include "swf/SwfDocument.h"
#include "tests/TestSupport.h"

namespace korvan {
namespace {

using test::Hex;

// Decompiles the action bytes of a DOACTION body (actions and their zero byte) and returns the text with
// plain line feeds.
std::string Decompile(const std::string& hex, uint8_t level = 0, ScriptStyle style = ScriptStyle::kAsStored) {
  SwfDocument doc;
  if (doc.LoadFromMemory(test::MovieOf({test::TagBytes(kDOACTION, Hex(hex))}), nullptr, nullptr) == 0) return "?";
  const auto& tag = dynamic_cast<const DoActionTag&>(*doc.tags[0]);
  std::string text;
  TextLog log;
  log.AttachString(&text);
  DecompileActions(tag.actions, level, log, style);
  log.Close();
  std::string plain;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    plain.push_back(text[i]);
  }
  return plain;
}

TEST(Decompiler, Table) {
  struct Case {
    const char* name;
    const char* bytes;
    const char* text;
  };
  const Case cases[] = {
      {"empty list", "00", ""},
      // push "x", push 5, setVariable
      {"assignment", "96 08 00 00 78 00 07 05 00 00 00 1d 00", "x = 5;\n"},
      {"gotoFrame then play", "81 02 00 04 00 06 00", "gotoAndPlay(5);\n"},
      {"gotoFrame then stop", "81 02 00 00 00 07 00", "gotoAndStop(1);\n"},
      {"gotoFrame then another action", "81 02 00 00 00 04 00", "gotoAndStop(1);\nnextFrame();\n"},
      {"gotoLabel then play", "8c 04 00 61 62 63 00 06 00", "gotoAndPlay(\"abc\");\n"},
      // push a, not, if +17, push b 1, setVariable, jump +12, push b 2, setVariable
      {"if and else",
       "96 03 00 00 61 00  12  9d 02 00 11 00  96 08 00 00 62 00 07 01 00 00 00  1d  99 02 00 0c 00 "
       "96 08 00 00 62 00 07 02 00 00 00  1d  00",
       "\nif(a)\n{\n\tb = 1;\n}\n\nelse\n{\n\tb = 2;\n}\n\n"},
      {"a backward jump ends a loop",
       "96 03 00 00 61 00  12  9d 02 00 11 00  96 08 00 00 62 00 07 01 00 00 00  1d  99 02 00 e2 ff "
       "96 08 00 00 62 00 07 02 00 00 00  1d  00",
       "\nif(a)\n{\n\tb = 1;\n}\n\nb = 2;\n"},
      {"tellTarget", "8b 03 00 6d 63 00  06  8b 01 00 00  00", "tellTarget(\"mc\")\n{\n\tplay();\n}\n\n"},
      // push o, 0, x; subtract; getMember; pop
      {"unary minus", "96 0b 00 00 6f 00 07 00 00 00 00 00 78 00  0b 4e 17 00", "o.(-x);\n"},
      {"adding to 0", "96 0b 00 00 6f 00 07 00 00 00 00 00 78 00  0a 4e 17 00", "o.x;\n"},
      {"multiplying 0", "96 0b 00 00 6f 00 07 00 00 00 00 00 78 00  0c 4e 17 00", "o.(0 * x);\n"},
      {"modulo", "96 09 00 00 6f 00 00 61 00 00 62 00  3f 4e 17 00", "o.(a % b);\n"},
      {"initArray", "96 14 00 07 03 00 00 00 07 02 00 00 00 07 01 00 00 00 07 03 00 00 00  42 17 00",
       "new Array(1,2,3);\n"},
      {"an empty stack", "1d 00", "??? = ???;\n"},
      // push a, if with one spare operand byte (offset 0), stop
      {"a parse error", "96 03 00 00 61 00  9d 03 00 00 00 00  07 00",
       "/*PARSE ERROR in if*/\n\n\nif(!a)\n{\n}\n\nstop();\n"},
      {"an unknown action with operands", "85 02 00 aa bb 07 00", "//0x85\nstop();\n"},
      {"an unknown action without operands", "2d 00", "0x2D();\n"},
      {"defineFunction", "9b 0a 00 66 00 02 00 61 00 62 00 01 00  07 00",
       "\nfunction f(a,b)\n{\n\tstop();\n}\n\n"},
      // push x; an anonymous function of one parameter with stop as its body; setVariable
      {"an anonymous function", "96 03 00 00 78 00  9b 07 00 00 01 00 61 00 01 00  07  1d 00",
       "\nfunction (a)\n{\n\tstop();\n}\n\nx = <function>;\n"},
      {"constant pool", "88 06 00 01 00 66 6f 6f 00  96 02 00 08 00  1c 17 00", "foo;\n"},
      {"a constant the pool lacks", "96 05 00 00 6f 00 08 03  4e 17 00", "o.(null);\n"},
      // flags: catch by name; try body stop (1 byte), catch body play (1 byte); name "e"
      {"try and catch", "8f 09 00 01 01 00 01 00 00 00 65 00  07  06  00",
       "\ntry\n{\n\tstop();\n}\n\ncatch(e)\n{\n\tplay();\n}\n\n"},
      {"getURL2", "96 06 00 00 75 00 00 74 00  9a 01 00 00  00", "getURL(u,t);\n"},
      // getURL2's byte, from the top bit down: LoadVariablesFlag, LoadTargetFlag, four reserved bits,
      // SendVarsMethod (1 GET, 2 POST).
      {"getURL2 with GET", "96 06 00 00 75 00 00 74 00  9a 01 00 01  00", "getURL(u,t,\"GET\");\n"},
      {"getURL2 with POST", "96 06 00 00 75 00 00 74 00  9a 01 00 02  00", "getURL(u,t,\"POST\");\n"},
      {"getURL2 into a sprite", "96 06 00 00 75 00 00 74 00  9a 01 00 40  00", "loadMovie(u,t);\n"},
      // push "" "mc"
      {"getURL2 of nothing into a sprite", "96 06 00 00 00 00 6d 63 00  9a 01 00 40  00", "unloadMovie(mc);\n"},
      // push "u" "_level4"; variables, by GET
      {"getURL2 of variables into a level", "96 0c 00 00 75 00 00 5f 6c 65 76 65 6c 34 00  9a 01 00 81  00",
       "loadVariablesNum(u,4,\"GET\");\n"},
      {"getURL", "83 04 00 75 00 74 00 00", "getURL(\"u\",\"t\");\n"},
      {"ifFrameLoaded", "8a 03 00 04 00 01  06  00", "ifFrameLoaded(5)\n{\n\tplay();\n}\n\n"},
      {"callFunction", "96 0e 00 00 31 00 00 32 00 07 02 00 00 00 00 66 00  3d 17 00", "f(2,1);\n"},
      {"callMethod result kept", "96 05 00 07 00 00 00 00  96 03 00 00 6f 00  96 03 00 00 6d 00  52 17 00",
       "o.m();\n"},
      {"a truncated push", "96 04 00 00 61 62 63 00", "/*PARSE ERROR in push*/\n\n"},
      {"push types above 9", "96 01 00 0c  17 00", "???;\n"},
      {"getProperty", "96 07 00 00 6d 63 00 00 35 00  22 17 00", "getProperty(\"mc\",_totalframes);\n"},
      {"with", "96 03 00 00 6f 00  94 02 00 01 00  06  00", "\nwith(\"o\")\n{\n\tplay();\n}\n\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Decompile(c.bytes), c.text) << c.name;
}

// Functions decompile with a stack and registers of their own, and the actions that push or pop more
// than a name's worth show their true effect.
TEST(Decompiler, FunctionScopesAndStackEffects) {
  struct Case {
    const char* name;
    const char* bytes;
    const char* text;
  };
  const Case cases[] = {
      // push "f"; defineFunction2 "" with one parameter py in register 2, flags 0x29 (SuppressSuper,
      // SuppressArguments, PreloadThis: this in register 1), body of 11 bytes: push r1 "y" r2, setMember;
      // setVariable.
      {"an anonymous defineFunction2",
       "96 03 00 00 66 00  8e 0c 00 00 01 00 03 29 00 02 70 79 00 0b 00  96 07 00 04 01 00 79 00 04 02  4f"
       "  1d 00",
       "function2 (false,false,true,false,true,false,false,true,false,2,py)\n{\n\tthis.y = py;\n}\n\n"
       "f = <function>;\n"},
      // push "a"; defineFunction "g" with a one-byte body (pop); pop: the body's pop finds its own empty
      // stack, the last pop finds a.
      {"a body's own stack", "96 03 00 00 61 00  9b 06 00 67 00 00 00 01 00  17  17 00",
       "\nfunction g()\n{\n}\n\na;\n"},
      // defineFunction "f" whose 11-byte body is push a, if +16 (past the body); stop.
      {"a body closes what it left open", "9b 06 00 66 00 00 00 0b 00  96 03 00 00 61 00  9d 02 00 10 00  07 00",
       "\nfunction f()\n{\n\t\n\tif(!a)\n\t{\n\t}\n\n}\n\nstop();\n"},
      // setTarget "mc"; defineFunction "f" whose body is setTarget ""; play; setTarget "".
      {"a body's setTarget leaves the caller's tellTarget open",
       "8b 03 00 6d 63 00  9b 06 00 66 00 00 00 04 00  8b 01 00 00  06  8b 01 00 00  00",
       "tellTarget(\"mc\")\n{\n\t\n\tfunction f()\n\t{\n\t}\n\n\tplay();\n}\n\n"},
      {"delete and pop", "96 06 00 00 6f 00 00 78 00  3a  17 00", "delete o.x;\n"},
      {"delete2 and pop", "96 03 00 00 78 00  3b  17 00", "delete x;\n"},
      {"delete's result assigned", "96 03 00 00 72 00  96 06 00 00 6f 00 00 78 00  3a  1d 00", "r = delete o.x;\n"},
      {"stringEquals", "96 06 00 00 61 00 00 62 00  13  17 00", "a == b;\n"},
      {"castOp", "96 06 00 00 54 00 00 6f 00  2b  17 00", "T(o);\n"},
      {"extends", "96 06 00 00 53 00 00 42 00  69 00", "S extends B;\n"},
      // push I, 1, C; implementsOp
      {"implementsOp", "96 0b 00 00 49 00 07 01 00 00 00 00 43 00  2c 00", "C implements I;\n"},
      {"throw", "96 03 00 00 65 00  2a 00", "throw e;\n"},
      // push s, 1, 2; mbStringExtract; pop
      {"mbStringExtract", "96 0d 00 00 73 00 07 01 00 00 00 07 02 00 00 00  35  17 00", "mbsubstring(s,1,2);\n"},
      // push o; enumerate2; storeRegister 0; push null; equals2; pop; push null; equals2; pop: the second
      // test (a cleanup loop's) reads the names below the first.
      {"enumerate2 and its names", "96 03 00 00 6f 00  55  87 01 00 00  96 01 00 02  49  17  96 01 00 02  49  17 00",
       "enumerate(o) == NULL;\nenumerate(o) == NULL;\n"},
      // push a, 1, b, 2, 2; initObject; pop
      {"initObject pairs", "96 15 00 00 61 00 07 01 00 00 00 00 62 00 07 02 00 00 00 07 02 00 00 00  43  17 00",
       "new Object(a:1,b:2);\n"},
      {"a pop of an empty stack", "17 00", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Decompile(c.bytes), c.text) << c.name;
}

// The structured style: each construct from the bytecode a compiler makes of it. Calls are
// "push 0 'f', callFunction, pop" (96 08 00 07 00000000 00 66 00  3d  17); jumps and ifs count from the
// next action.
TEST(Decompiler, StructuredTable) {
  struct Case {
    const char* source;
    const char* bytes;
    const char* text;
  };
  const Case cases[] = {
      // L: push a, getVariable, not, if +18 (end); f(); jump -31 (L)
      {"while (a) f();",
       "96 03 00 00 61 00  1c  12  9d 02 00 12 00  96 08 00 07 00 00 00 00 00 66 00  3d  17  99 02 00 e1 ff  00",
       "while (a)\n{\n\tf();\n}\n"},
      // L: f(); push a, getVariable, if -25 (L)
      {"do f(); while (a);", "96 08 00 07 00 00 00 00 00 66 00  3d  17  96 03 00 00 61 00  1c  9d 02 00 e7 ff  00",
       "do\n{\n\tf();\n}\nwhile (a);\n"},
      // push i 0, setVariable; L: push i, getVariable, push 3, less2, not, if +25 (end); push i, getVariable,
      // trace; push i i, getVariable, increment, setVariable; jump -47 (L)
      {"for (i = 0; i < 3; i++) trace(i);",
       "96 08 00 00 69 00 07 00 00 00 00  1d  96 03 00 00 69 00  1c  96 05 00 07 03 00 00 00  48  12  "
       "9d 02 00 19 00  96 03 00 00 69 00  1c  26  96 06 00 00 69 00 00 69 00  1c  50  1d  99 02 00 d1 ff  00",
       "for (i = 0; i < 3; i++)\n{\n\ttrace(i);\n}\n"},
      // push o, getVariable, enumerate2; L: storeRegister 0, push null, equals2, if +22 (end); push k r0,
      // setVariable; push k, getVariable, trace; jump -36 (L)
      {"for (k in o) trace(k);",
       "96 03 00 00 6f 00  1c  55  87 01 00 00  96 01 00 02  49  9d 02 00 16 00  96 05 00 00 6b 00 04 00  1d  "
       "96 03 00 00 6b 00  1c  26  99 02 00 dc ff  00",
       "for (k in o)\n{\n\ttrace(k);\n}\n"},
      // L: push a, getVariable, not, if +30 (end); push b, getVariable, if +18 (end); f(); jump -43 (L)
      {"while (a) { if (b) break; f(); }",
       "96 03 00 00 61 00  1c  12  9d 02 00 1e 00  96 03 00 00 62 00  1c  9d 02 00 12 00  "
       "96 08 00 07 00 00 00 00 00 66 00  3d  17  99 02 00 d5 ff  00",
       "while (a)\n{\n\tif (b)\n\t{\n\t\tbreak;\n\t}\n\tf();\n}\n"},
      // push x, getVariable, storeRegister 0, push 1, strictEquals, if +21 (C1); push r0 2, strictEquals,
      // if +23 (C2); jump +36 (D); C1: f(); jump +31 (end); C2: g(); jump +13 (end); D: h()
      {"switch (x) { case 1: f(); break; case 2: g(); break; default: h(); }",
       "96 03 00 00 78 00  1c  87 01 00 00  96 05 00 07 01 00 00 00  66  9d 02 00 15 00  "
       "96 07 00 04 00 07 02 00 00 00  66  9d 02 00 17 00  99 02 00 24 00  "
       "96 08 00 07 00 00 00 00 00 66 00  3d  17  99 02 00 1f 00  96 08 00 07 00 00 00 00 00 67 00  3d  17  "
       "99 02 00 0d 00  96 08 00 07 00 00 00 00 00 68 00  3d  17  00",
       "switch (x)\n{\n\tcase 1:\n\t\tf();\n\t\tbreak;\n\tcase 2:\n\t\tg();\n\t\tbreak;\n\tdefault:\n\t\th();\n}\n"},
      // push x, getVariable, storeRegister 0, push 1, strictEquals, if +5 (C1); jump +5 (D); C1: push
      // undefined, return; D: push a, getVariable, pushDuplicate, if +8 (J); pop; push b, getVariable; J: not,
      // if +13 (end); f(). No case breaks, so the default jump's target is the switch's end.
      {"switch (x) { case 1: return; } if (a || b) f();",
       "96 03 00 00 78 00  1c  87 01 00 00  96 05 00 07 01 00 00 00  66  9d 02 00 05 00  99 02 00 05 00  "
       "96 01 00 03  3e  96 03 00 00 61 00  1c  4c  9d 02 00 08 00  17  96 03 00 00 62 00  1c  "
       "12  9d 02 00 0d 00  96 08 00 07 00 00 00 00 00 66 00  3d  17  00",
       "switch (x)\n{\n\tcase 1:\n\t\treturn;\n}\nif (a || b)\n{\n\tf();\n}\n"},
      // push a, getVariable, not, if +18; f(); jump +44 (end); push b, getVariable, not, if +18; g();
      // jump +13 (end); h()
      {"if (a) f(); else if (b) g(); else h();",
       "96 03 00 00 61 00  1c  12  9d 02 00 12 00  96 08 00 07 00 00 00 00 00 66 00  3d  17  99 02 00 2c 00  "
       "96 03 00 00 62 00  1c  12  9d 02 00 12 00  96 08 00 07 00 00 00 00 00 67 00  3d  17  99 02 00 0d 00  "
       "96 08 00 07 00 00 00 00 00 68 00  3d  17  00",
       "if (a)\n{\n\tf();\n}\nelse if (b)\n{\n\tg();\n}\nelse\n{\n\th();\n}\n"},
      // push x a, getVariable, if +13 (T); push 2, jump +8 (E); T: push 1; E: setVariable
      {"x = a ? 1 : 2;",
       "96 06 00 00 78 00 00 61 00  1c  9d 02 00 0d 00  96 05 00 07 02 00 00 00  99 02 00 08 00  "
       "96 05 00 07 01 00 00 00  1d  00",
       "x = a ? 1 : 2;\n"},
      // push x a, getVariable, pushDuplicate, not, if +8 (E); pop; push b, getVariable; E: setVariable
      {"x = a && b;", "96 06 00 00 78 00 00 61 00  1c  4c  12  9d 02 00 08 00  17  96 03 00 00 62 00  1c  1d  00",
       "x = a && b;\n"},
      // the same without the not
      {"x = a || b;", "96 06 00 00 78 00 00 61 00  1c  4c  9d 02 00 08 00  17  96 03 00 00 62 00  1c  1d  00",
       "x = a || b;\n"},
      // push b, getVariable, push 7, less2, pushDuplicate, if +8 (J); pop; push c, getVariable; J: not,
      // if +13 (end); f()
      {"if (b < 7 || c) f();",
       "96 03 00 00 62 00  1c  96 05 00 07 07 00 00 00  48  4c  9d 02 00 08 00  17  96 03 00 00 63 00  1c  "
       "12  9d 02 00 0d 00  96 08 00 07 00 00 00 00 00 66 00  3d  17  00",
       "if (b < 7 || c)\n{\n\tf();\n}\n"},
      // try with catch and finally (flags 3), the try block 18 bytes (f(); jump +13 over the catch), the
      // catch block 13 (g()), the finally block 13 (h()), the name e
      {"try { f(); } catch (e) { g(); } finally { h(); }",
       "8f 09 00 03 12 00 0d 00 0d 00 65 00  96 08 00 07 00 00 00 00 00 66 00  3d  17  99 02 00 0d 00  "
       "96 08 00 07 00 00 00 00 00 67 00  3d  17  96 08 00 07 00 00 00 00 00 68 00  3d  17  00",
       "try\n{\n\tf();\n}\ncatch (e)\n{\n\tg();\n}\nfinally\n{\n\th();\n}\n"},
      // defineFunction f with an 8-byte body: push a, getVariable, return; then push b, getVariable, trace
      {"function f() { return a; } trace(b);",
       "9b 06 00 66 00 00 00 08 00  96 03 00 00 61 00  1c  3e  96 03 00 00 62 00  1c  26  00",
       "function f()\n{\n\treturn a;\n}\ntrace(b);\n"},
      // push s "a\"b\n", setVariable; push o, getVariable, push k, getVariable, getMember, trace; push o,
      // getVariable, push m, getMember, trace; push x x, getVariable, increment, setVariable; push y y,
      // getVariable, push 2, add2, setVariable; push z 1 1 Foo, newObject, setVariable; push n 0.1 (a
      // double: high word first), setVariable; push u null, setVariable; push v undefined, setVariable;
      // push w a, getVariable, push b, getVariable, add2, push c, getVariable, multiply, setVariable; push q
      // a, getVariable, push b, getVariable, push c, getVariable, multiply, add2, setVariable
      {"expressions",
       "96 09 00 00 73 00 00 61 22 62 0a 00  1d  96 03 00 00 6f 00  1c  96 03 00 00 6b 00  1c  4e  26  "
       "96 03 00 00 6f 00  1c  96 03 00 00 6d 00  4e  26  96 06 00 00 78 00 00 78 00  1c  50  1d  "
       "96 06 00 00 79 00 00 79 00  1c  96 05 00 07 02 00 00 00  47  1d  96 03 00 00 7a 00  "
       "96 0f 00 07 01 00 00 00 07 01 00 00 00 00 46 6f 6f 00  40  1d  "
       "96 0c 00 00 6e 00 06 99 99 b9 3f 9a 99 99 99  1d  96 04 00 00 75 00 02  1d  96 04 00 00 76 00 03  1d  "
       "96 06 00 00 77 00 00 61 00  1c  96 03 00 00 62 00  1c  47  96 03 00 00 63 00  1c  0c  1d  "
       "96 06 00 00 71 00 00 61 00  1c  96 03 00 00 62 00  1c  96 03 00 00 63 00  1c  0c  47  1d  00",
       "s = \"a\\\"b\\n\";\ntrace(o[k]);\ntrace(o.m);\nx++;\ny += 2;\nz = new Foo(1);\nn = 0.1;\nu = null;\n"
       "v = undefined;\nw = (a + b) * c;\nq = a + b * c;\n"},
      // push arr 3 2 1 3, initArray, setVariable; push obj p 1 q s 2, initObject, setVariable
      {"literals",
       "96 19 00 00 61 72 72 00 07 03 00 00 00 07 02 00 00 00 07 01 00 00 00 07 03 00 00 00  42  1d  "
       "96 18 00 00 6f 62 6a 00 00 70 00 07 01 00 00 00 00 71 00 00 73 00 07 02 00 00 00  43  1d  00",
       "arr = [1, 2, 3];\nobj = {p: 1, q: \"s\"};\n"},
      // defineFunction2 f, one parameter p in register 1, flags 0x2a (no this, arguments, super), a 9-byte
      // body: push x r1, setVariable
      {"function f(p) { x = p; }",
       "8e 0c 00 66 00 01 00 02 2a 00 01 70 00 09 00  96 05 00 00 78 00 04 01  1d  00",
       "function f(p)\n{\n\tx = p;\n}\n"},
      // push "u" "t", getURL2 0x02 (POST, the target a window); 0x40 (into a sprite); push "" "mc", getURL2
      // 0x40; push "u" "_level4", getURL2 0x81 (variables, GET); push "" "_level4", getURL2 0; push "u"
      // "_level" "n", getVariable, stringAdd, getURL2 0x02; push "print:#bmax" "mc", getURL2 0
      {"getURL(\"u\", \"t\", \"POST\"); loadMovie(\"u\", \"t\"); unloadMovie(\"mc\"); ...",
       "96 06 00 00 75 00 00 74 00  9a 01 00 02  96 06 00 00 75 00 00 74 00  9a 01 00 40  "
       "96 06 00 00 00 00 6d 63 00  9a 01 00 40  96 0c 00 00 75 00 00 5f 6c 65 76 65 6c 34 00  9a 01 00 81  "
       "96 0b 00 00 00 00 5f 6c 65 76 65 6c 34 00  9a 01 00 00  "
       "96 0e 00 00 75 00 00 5f 6c 65 76 65 6c 00 00 6e 00  1c  21  9a 01 00 02  "
       "96 11 00 00 70 72 69 6e 74 3a 23 62 6d 61 78 00 00 6d 63 00  9a 01 00 00  00",
       "getURL(\"u\", \"t\", \"POST\");\nloadMovie(\"u\", \"t\");\nunloadMovie(\"mc\");\n"
       "loadVariablesNum(\"u\", 4, \"GET\");\nunloadMovieNum(4);\nloadMovieNum(\"u\", n, \"POST\");\n"
       "print(\"mc\", \"bmax\");\n"},
      // L: push a, getVariable, not, if +25 (F); push b, getVariable, if +26 (C); g(); F: f(); C: push k k,
      // getVariable, increment, setVariable; push k, getVariable, push 10, less2, if -84 (L). The continue
      // runs k++: it stays in the condition.
      {"do { if (a) { if (b) continue; g(); } f(); } while (k++, k < 10);",
       "96 03 00 00 61 00  1c  12  9d 02 00 19 00  96 03 00 00 62 00  1c  9d 02 00 1a 00  "
       "96 08 00 07 00 00 00 00 00 67 00  3d  17  96 08 00 07 00 00 00 00 00 66 00  3d  17  "
       "96 06 00 00 6b 00 00 6b 00  1c  50  1d  96 03 00 00 6b 00  1c  96 05 00 07 0a 00 00 00  48  "
       "9d 02 00 ac ff  00",
       "do\n{\n\tif (a)\n\t{\n\t\tif (b)\n\t\t{\n\t\t\tcontinue;\n\t\t}\n\t\tg();\n\t}\n\tf();\n}\n"
       "while (k++, k < 10);\n"},
      // push i 0, setVariable; L: push i, getVariable, push 3, less2, not, if +80 (end); push a,
      // getVariable, not, if +25 (F); push b, getVariable, if +26 (S); g(); F: f(); S: push i i, getVariable,
      // increment, setVariable; push j j, getVariable, increment, setVariable; jump -102 (L)
      {"for (i = 0; i < 3; i++, j++) { if (a) { if (b) continue; g(); } f(); }",
       "96 08 00 00 69 00 07 00 00 00 00  1d  96 03 00 00 69 00  1c  96 05 00 07 03 00 00 00  48  12  "
       "9d 02 00 50 00  96 03 00 00 61 00  1c  12  9d 02 00 19 00  96 03 00 00 62 00  1c  9d 02 00 1a 00  "
       "96 08 00 07 00 00 00 00 00 67 00  3d  17  96 08 00 07 00 00 00 00 00 66 00  3d  17  "
       "96 06 00 00 69 00 00 69 00  1c  50  1d  96 06 00 00 6a 00 00 6a 00  1c  50  1d  99 02 00 9a ff  00",
       "for (i = 0; i < 3; i++, j++)\n{\n\tif (a)\n\t{\n\t\tif (b)\n\t\t{\n\t\t\tcontinue;\n\t\t}\n"
       "\t\tg();\n\t}\n\tf();\n}\n"},
      // push a, getVariable, push b, getMember, push c a, getVariable, push b, getMember, push c,
      // getMember, push 30, add2, storeRegister 0, setMember; push r0, trace: the stored value is the
      // assignment's.
      {"trace(a.b.c += 30);",
       "96 03 00 00 61 00  1c  96 03 00 00 62 00  4e  96 06 00 00 63 00 00 61 00  1c  96 03 00 00 62 00  4e  "
       "96 03 00 00 63 00  4e  96 05 00 07 1e 00 00 00  47  87 01 00 00  4f  96 02 00 04 00  26  00",
       "trace(a.b.c += 30);\n"},
      // push 5, pushDuplicate, push x, stackSwap, setVariable, trace; push i, getVariable, increment,
      // pushDuplicate, push i, stackSwap, setVariable, trace: the copy left on the stack is the assignment's.
      {"trace(x = 5); trace(++i);",
       "96 05 00 07 05 00 00 00  4c  96 03 00 00 78 00  4d  1d  26  "
       "96 03 00 00 69 00  1c  50  4c  96 03 00 00 69 00  4d  1d  26  00",
       "trace(x = 5);\ntrace(++i);\n"},
      // push f, getVariable, targetPath, pop; push a, getVariable: a value the script leaves
      {"targetPath(f); a;", "96 03 00 00 66 00  1c  45  17  96 03 00 00 61 00  1c  00", "targetPath(f);\na;\n"},
      // L: push a, getVariable, pushDuplicate, not, if +8 (J); pop; push b, getVariable; J: not, if +18 (E);
      // f(); jump -46 (L); E: g(). The header computes only a: the loop is tested in its middle, and ends
      // where its one way out goes.
      {"while (a && b) f(); g();",
       "96 03 00 00 61 00  1c  4c  12  9d 02 00 08 00  17  96 03 00 00 62 00  1c  12  9d 02 00 12 00  "
       "96 08 00 07 00 00 00 00 00 66 00  3d  17  99 02 00 d2 ff  96 08 00 07 00 00 00 00 00 67 00  3d  17  00",
       "while (a && b)\n{\n\tf();\n}\ng();\n"},
      // defineFunction f with a 66-byte body that keeps a local in register 1, saving the caller's first:
      // push r1 5 (the save, then the value), storeRegister 1, pop; push r1 2, greater, not, if +13 (L);
      // push 1, jump +5 (E); L: push r1; E: storeRegister 0, pop, storeRegister 1, pop (the caller's
      // back), push r0, return.
      {"function f() { var r = 5; return r <= 2 ? r : 1; }",
       "9b 06 00 66 00 00 00 42 00  96 07 00 04 01 07 05 00 00 00  87 01 00 01  17  "
       "96 07 00 04 01 07 02 00 00 00  67  12  9d 02 00 0d 00  96 05 00 07 01 00 00 00  99 02 00 05 00  "
       "96 02 00 04 01  87 01 00 00  17  87 01 00 01  17  96 02 00 04 00  3e  00",
       "function f()\n{\n\tvar _loc1_ = 5;\n\treturn _loc1_ <= 2 ? _loc1_ : 1;\n}\n"},
      // push a, getVariable, not, if +18 (E); f(); jump +31 (H); E: push b, getVariable, not, if +5 (G); push
      // undefined, return; G: g(); H: push c, getVariable, not, if +13 (end); h(). The else may return, so
      // only the end post-dominates the first test: the ways still meet at H.
      {"if (a) f(); else { if (b) return; g(); } if (c) h();",
       "96 03 00 00 61 00  1c  12  9d 02 00 12 00  96 08 00 07 00 00 00 00 00 66 00  3d  17  99 02 00 1f 00  "
       "96 03 00 00 62 00  1c  12  9d 02 00 05 00  96 01 00 03  3e  96 08 00 07 00 00 00 00 00 67 00  3d  17  "
       "96 03 00 00 63 00  1c  12  9d 02 00 0d 00  96 08 00 07 00 00 00 00 00 68 00  3d  17  00",
       "if (a)\n{\n\tf();\n}\nelse\n{\n\tif (b)\n\t{\n\t\treturn;\n\t}\n\tg();\n}\nif (c)\n{\n\th();\n}\n"},
      // L: push a, getVariable, not, if +80 (end); push b, getVariable, not, if +49 (H); push c,
      // getVariable, not, if +18 (G); f(); jump +13 (M); G: g(); M: jump +18 (end: the break); H: h();
      // jump -93 (L). The inner if's ways meet at the break, outside the loop.
      {"while (a) { if (b) { if (c) f(); else g(); break; } h(); }",
       "96 03 00 00 61 00  1c  12  9d 02 00 50 00  96 03 00 00 62 00  1c  12  9d 02 00 31 00  "
       "96 03 00 00 63 00  1c  12  9d 02 00 12 00  96 08 00 07 00 00 00 00 00 66 00  3d  17  99 02 00 0d 00  "
       "96 08 00 07 00 00 00 00 00 67 00  3d  17  99 02 00 12 00  96 08 00 07 00 00 00 00 00 68 00  3d  17  "
       "99 02 00 a3 ff  00",
       "while (a)\n{\n\tif (b)\n\t{\n\t\tif (c)\n\t\t{\n\t\t\tf();\n\t\t}\n\t\telse\n\t\t{\n\t\t\tg();\n"
       "\t\t}\n\t\tbreak;\n\t}\n\th();\n}\n"},
      // A class as MTASC writes it: push _global, getVariable, push C, defineFunction "" (no body),
      // storeRegister 1, setMember; push r1 prototype, getMember, storeRegister 2, pop; push r2 m,
      // defineFunction "" with a 37-byte body (push this, getVariable, push v 1, setMember; push C,
      // getVariable, push s, getMember, trace), setMember. The fields the method uses were declared without
      // a value, which leaves no bytes: they are declared from their uses.
      {"class C { var v; static var s; function m() { this.v = 1; trace(C.s); } }",
       "96 09 00 00 5f 67 6c 6f 62 61 6c 00  1c  96 03 00 00 43 00  9b 05 00 00 00 00 00 00  87 01 00 01  4f  "
       "96 0d 00 04 01 00 70 72 6f 74 6f 74 79 70 65 00  4e  87 01 00 02  17  96 05 00 04 02 00 6d 00  "
       "9b 05 00 00 00 00 25 00  96 06 00 00 74 68 69 73 00  1c  96 08 00 00 76 00 07 01 00 00 00  4f  "
       "96 03 00 00 43 00  1c  96 03 00 00 73 00  4e  26  4f  00",
       "class C\n{\n\tvar v;\n\tstatic var s;\n\tfunction C()\n\t{\n\t}\n\tfunction m()\n\t{\n"
       "\t\tthis.v = 1;\n\t\ttrace(C.s);\n\t}\n}\n"},
      // a loop entered in its middle: push a, getVariable, if +13 (M); L: f(); M: g(); push b, getVariable,
      // if -38 (L). No structure fits the way back into the if: a labelled goto in a comment.
      {"a loop with two ways in",
       "96 03 00 00 61 00  1c  9d 02 00 0d 00  96 08 00 07 00 00 00 00 00 66 00  3d  17  "
       "96 08 00 07 00 00 00 00 00 67 00  3d  17  96 03 00 00 62 00  1c  9d 02 00 da ff  00",
       "if (!a)\n{\n\t// loc000c:\n\tf();\n}\ng();\nif (b)\n{\n\t// goto loc000c;\n}\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Decompile(c.bytes, 0, ScriptStyle::kStructured), c.text) << c.source;
  // The same function as stored: its body in its braces, its parameter read from its register.
  EXPECT_EQ(Decompile("8e 0c 00 66 00 01 00 02 2a 00 01 70 00 09 00  96 05 00 00 78 00 04 01  1d  00"),
            "function2 f(false,false,true,false,true,false,true,false,false,1,p)\n{\n\tx = p;\n}\n\n");
}

TEST(Decompiler, IndentationLevelAndLongTexts) {
  EXPECT_EQ(Decompile("07 00", 1), "\tstop();\n");
  // pushDuplicate and add again and again: the expression doubles each time but stays within its cap.
  std::string bytes = "96 03 00 00 78 00 ";
  for (int i = 0; i < 40; ++i) bytes += "4c 0a ";
  bytes += "17 00";
  const std::string text = Decompile(bytes);
  EXPECT_LE(text.size(), kMaxLineText + 2);
  EXPECT_GT(text.size(), 1000u);
}

TEST(ScriptValues, Formatting) {
  struct Case {
    const char* name;
    ScriptValue value;
    const char* text;
  };
  auto make = [](uint8_t type, auto setup) {
    ScriptValue v;
    v.type = type;
    setup(v);
    return v;
  };
  const Case cases[] = {
      {"empty text", ScriptValue::Text(""), "\"\""},
      {"one space", ScriptValue::Text(" "), "\" \""},
      {"a word", ScriptValue::Text("hello"), "hello"},
      {"integer", make(7, [](ScriptValue& v) { v.integer = 42; }), "42"},
      {"negative integer", make(7, [](ScriptValue& v) { v.integer = -7; }), "-7"},
      {"double 1.5", make(6, [](ScriptValue& v) { v.numberLow = 0x3FF80000; }), "1.5000"},
      {"double 0", make(6, [](ScriptValue&) {}), "0"},
      {"double 100", make(6, [](ScriptValue& v) { v.numberLow = 0x40590000; }), "100.0000"},
      {"float 2", make(1, [](ScriptValue& v) { v.numberLow = 0x40000000; }), "2"},
      {"float 1e10", make(1, [](ScriptValue& v) { v.numberLow = 0x501502F9; }), "10000000000"},
      {"boolean 2", make(5, [](ScriptValue& v) { v.boolean = 2; }), "true"},
      {"null", make(2, [](ScriptValue&) {}), "NULL"},
      {"undefined", make(3, [](ScriptValue&) {}), "UNDEFINED"},
      {"constant past the pool", make(8, [](ScriptValue& v) { v.constantIndex = 3; }), "(null)"},
      {"register never stored", make(4, [](ScriptValue& v) { v.registerNumber = 9; }), "\"\""},
  };
  for (const Case& c : cases) {
    ValueStack stack;
    stack.LoadConstantPool(3, {"a", "b", "c"});
    ScriptValue value = c.value;
    stack.FormatValue(value, false);
    EXPECT_EQ(value.text, c.text) << c.name;
  }
}

TEST(ScriptValues, PropertyFormAndTextHelpers) {
  ValueStack stack;
  const std::pair<const char*, const char*> properties[] = {
      {"5", "_totalframes"}, {"21", "_ymouse"}, {"22", "22"}, {"300", "300"}, {"abc", "_x"}, {"256", "_x"}};
  for (const auto& [in, out] : properties) {
    ScriptValue value = ScriptValue::Text(in);
    stack.FormatValue(value, true);
    EXPECT_EQ(value.text, out) << in;
  }
  std::string text = "(a) + (b)";
  StripParens(text);
  EXPECT_EQ(text, "a) + (b");
  text = "!(a == b)";
  Negate(text);
  EXPECT_EQ(text, "(a == b)");
  text = "x";
  Negate(text);
  EXPECT_EQ(text, "!x");
  text = "\"";
  Unquote(text);
  EXPECT_EQ(text, "\"");
  text = "\"ab\"";
  Unquote(text);
  EXPECT_EQ(text, "ab");

  ScriptValue popped;
  EXPECT_FALSE(stack.Pop(&popped));
  EXPECT_EQ(popped.text, "???");
}

}  // namespace
}  // namespace korvan
