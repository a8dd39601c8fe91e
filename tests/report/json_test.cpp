/*
 * Checks that code page 437 text becomes a quoted UTF-8 JSON string, then checks the strict reader
 * used to judge such output. The two are tied together by parsing what the writer produced.
 */
#include "report/json.h"

#include <gtest/gtest.h>

#include "support/json_reader.h"

namespace kelmo::test {
namespace {

TEST(JsonString, IsUtf8OnceWithQuotesBackslashesAndControlsEscaped) {
  const struct {
    std::string cp437, json;
  } cases[] = {
      {"", "\"\""},
      {"J\x81rgen M\x94ller", "\"Jürgen Möller\""},
      {"\xC9\xCD\xBB\xB3\xDB\xFF", "\"╔═╗│█\u00a0\""},
      {"say \"hi\" \\o/", "\"say \\\"hi\\\" \\\\o/\""},
      {std::string("\x00\x01\x1B\x1F\x7F", 5), "\"\\u0000\\u0001\\u001b\\u001f\\u007f\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(JsonString(c.cp437), c.json) << c.cp437;
    const auto read = ParseJson(JsonString(c.cp437));
    ASSERT_TRUE(read) << c.cp437;
    EXPECT_EQ(read->kind, JsonValue::Kind::String);
  }
}

// The reader that judges the program's JSON must refuse what is not JSON.
TEST(JsonReader, TakesJsonAndRefusesTheRest) {
  // The surrogate pair must join into one character: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
  const auto value = ParseJson(" {\"a\": [1, -2.5e3, true, null, \"\\u00fc\\ud83d\\ude00\"], \"b\": {}} ");
  ASSERT_TRUE(value);
  EXPECT_EQ(value->kind, JsonValue::Kind::Object);
  EXPECT_EQ((*value)["a"][1].number, -2500);
  EXPECT_TRUE((*value)["a"][2].boolean);
  EXPECT_EQ((*value)["a"][4].text, "ü😀");
  EXPECT_EQ((*value)["b"].kind, JsonValue::Kind::Object);
  // Beyond broken syntax, the refused inputs include a repeated key, a raw control byte, malformed
  // UTF-8 and half a surrogate pair.
  for (const std::string wrong :
       {"", "{", "{\"a\" 1}", "{\"a\": 1,}", "[1 2]", "{\"a\": 1} x", "\"\x01\"", "\"\xC3\"", "\"\xC0\xAF\"",
        "\"\xED\xA0\x80\"", "\"\\x\"", "\"\\ud800\"", "01", "1.", "-", "tru", "{\"a\": 1, \"a\": 2}", "'a'"}) {
    EXPECT_FALSE(ParseJson(wrong)) << wrong;
  }
  EXPECT_TRUE(ParseJsonLines("{}\n[]\n"));
  // Each line needs its own line end, the last included, and a blank line is no value.
  EXPECT_FALSE(ParseJsonLines("{}\n[]"));
  EXPECT_FALSE(ParseJsonLines("{}\n\n"));
  EXPECT_TRUE(IsUtf8("plain, ü, ╔, 😀"));
  // Stray and cut-off sequences, overlong forms, an encoded surrogate, and F4 90 80 80, which
  // would be 0x110000, one past the last code point.
  for (const std::string wrong : {"\x80", "\xC3", "\xC0\x80", "\xE0\x80\x80", "\xED\xB0\x80", "\xF4\x90\x80\x80",
                                  "\xF8\x88\x80\x80\x80", "\xFF"}) {
    EXPECT_FALSE(IsUtf8(wrong)) << wrong;
  }
}

}  // namespace
}  // namespace kelmo::test
