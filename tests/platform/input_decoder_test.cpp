/*
 * Checks how raw terminal bytes become the key strings of a PC keyboard. DecodeKeys takes finished
 * sequences off the front of the pending bytes and leaves an unfinished one for the next read to
 * complete. Its second argument says that the wait is over, so that what is left must be turned
 * into keys as it stands. A PasteState, where given, carries an open bracketed paste from one call
 * to the next.
 */
#include "platform/input_decoder.h"

#include <gtest/gtest.h>

#include "platform/keyboard.h"

namespace kelmo::platform {
namespace {

// An extended key is a zero byte followed by the scan code, so cursor up, Scan(72), is the two
// bytes 00 48. The zero is built by count because a string made from the literal "\0" would be
// empty.
std::string Scan(int code) { return std::string(1, '\0') + static_cast<char>(code); }

struct DecodeCase {
  // Some literals below are split, as in "\x1b" "b", because a hex escape takes in all the hex
  // digits that follow it.
  std::string bytes;
  std::vector<std::string> keys;
};

TEST(InputDecoder, MapsTerminalSequencesToPcKeys) {
  // clang-format off
  const DecodeCase cases[] = {
      {"a", {"a"}},
      {"\r", {"\r"}},
      {"\n", {"\r"}},
      {"\x7f", {"\x08"}},
      {"\x08", {"\x08"}},
      {"\t", {"\t"}},
      {"\x19", {"\x19"}},
      {"\x03", {"\x03"}},
      {"\x1b[A", {Scan(72)}},
      {"\x1bOA", {Scan(72)}},
      {"\x1b[B", {Scan(80)}},
      {"\x1b[C", {Scan(77)}},
      {"\x1b[D", {Scan(75)}},
      {"\x1b[H", {Scan(71)}},
      {"\x1bOH", {Scan(71)}},
      {"\x1b[1~", {Scan(71)}},
      {"\x1b[7~", {Scan(71)}},
      {"\x1b[F", {Scan(79)}},
      {"\x1bOF", {Scan(79)}},
      {"\x1b[4~", {Scan(79)}},
      {"\x1b[8~", {Scan(79)}},
      {"\x1b[2~", {Scan(82)}},
      {"\x1b[3~", {Scan(83)}},
      {"\x1b[5~", {Scan(73)}},
      {"\x1b[6~", {Scan(81)}},
      {"\x1b[Z", {Scan(15)}},
      {"\x1bOP", {Scan(59)}},
      {"\x1b[[A", {Scan(59)}},
      {"\x1b[15~", {Scan(63)}},
      {"\x1b[21~", {Scan(68)}},
      {"\x1b[1;5C", {Scan(77)}},
      {"\x1b[99~", {KeyStringRefused}},
      {"\x1bOM", {"\r"}},
      {"\x1b\x1b", {"\x1b"}},  // the second waits for its time-out
      {"\x1bx", {KeyStringRefused}},  // Alt chords are refused keys, never Esc and a letter
      {"\x1b" "b", {KeyStringRefused}},
      {"\x1b" "1", {KeyStringRefused}},
      {"\x1bG", {KeyStringRefused}},  // not Home: the chord has no scan code
      {"\x1bK", {KeyStringRefused}},
      {"\x1b\r", {"\x1b", "\r"}},
      {"\xc3\xa4", {"\x84"}},         // a-umlaut
      {"\xc3\x84", {"\x8e"}},         // A-umlaut
      {"\xe2\x82\xac", {KeyStringRefused}},  // the euro sign has no code page 437 form
      {"\xe2\x96\x91", {"\xb0"}},     // light shade
      {"\xff", {KeyStringRefused}},
      // Bytes that are not UTF-8 (a Latin-1 terminal): each is one refused key, what follows is decoded afresh.
      {"J\xe9rome", {"J", KeyStringRefused, "r", "o", "m", "e"}},
      {"\xe9" "21", {KeyStringRefused, "2", "1"}},
      {"\xe2\x82x", {KeyStringRefused, KeyStringRefused, "x"}},
      {"\x80", {KeyStringRefused}},
      {"\xc0\xaf", {KeyStringRefused, KeyStringRefused}},                      // overlong
      {"\xe0\x80\xaf", {KeyStringRefused, KeyStringRefused, KeyStringRefused}},  // overlong
      {"\xed\xa0\x80", {KeyStringRefused, KeyStringRefused, KeyStringRefused}},  // surrogate
      {"\xf4\x90\x80\x80", {KeyStringRefused, KeyStringRefused, KeyStringRefused, KeyStringRefused}},
      {"\xc3\xa4\xc3", {"\x84"}},  // the last character is still arriving
      {"ab\x1b[Dc", {"a", "b", Scan(75), "c"}},
  };
  // clang-format on
  for (const DecodeCase& c : cases) {
    // A copy is needed because decoding removes what it used from the string. With false as the
    // second argument an unfinished tail gives no key: of two Esc bytes, the first is a key and
    // the second stays pending.
    std::string pending = c.bytes;
    EXPECT_EQ(DecodeKeys(pending, false), c.keys) << "bytes: " << testing::PrintToString(c.bytes);
  }
}

TEST(InputDecoder, ALoneEscWaitsForItsTimeOut) {
  // These are beginnings of escape sequences and of UTF-8 characters of two and three bytes. Each
  // could still be completed by the next read, so deciding now would split one key into several.
  for (std::string partial : {"\x1b", "\x1b[", "\x1b[1", "\x1bO", "\xc3", "\xe2\x82"}) {
    std::string pending = partial;
    EXPECT_TRUE(DecodeKeys(pending, false).empty());
    EXPECT_EQ(pending, partial) << "a partial sequence is kept";
  }
  std::string pending = "\x1b";
  EXPECT_EQ(DecodeKeys(pending, true), std::vector<std::string>{"\x1b"});
  EXPECT_TRUE(pending.empty());
  pending = "\x1b[";
  // After the time-out the opening bracket is a key of its own, unlike "\x1bx", which arrives
  // complete and is refused as a chord.
  EXPECT_EQ(DecodeKeys(pending, true), (std::vector<std::string>{"\x1b", "["}));
}

TEST(InputDecoder, EscapeDelayIsAHundredMillisecondsOrEscdelay) {
  const struct {
    const char* value;
    int ms;
  } cases[] = {{nullptr, 100}, {"", 100}, {"25", 25}, {"0", 0}, {"250", 250}, {"abc", 100}, {"-5", 100}, {"9x", 100}};
  // The whole value must be a number that is not negative: "9x" gives 100 and not 9, while "0" is
  // accepted. The text "unset" stands in because a null pointer must not be streamed.
  for (const auto& c : cases) EXPECT_EQ(EscapeDelayMs(c.value), c.ms) << (c.value ? c.value : "unset");
}

TEST(InputDecoder, BracketedPasteIsTypedUpToItsFirstControlCharacter) {
  // The terminal puts these markers around pasted text. Inside them a control character gives one
  // refused key and the rest up to the end marker is dropped, so "ab\rcd\r" gives a, b and a
  // refusal. A line end that just closes the paste is dropped without a refusal.
  const std::string start = "\x1b[200~", end = "\x1b[201~";
  const std::string ae = "\x84";  // a-umlaut
  const struct {
    std::string bytes;
    std::vector<std::string> keys;
  } cases[] = {
      {start + "ab" + end + "c", {KeyStringPasteStart, "a", "b", KeyStringPasteEnd, "c"}},
      {start + "a\xc3\xa4" + end, {KeyStringPasteStart, "a", ae, KeyStringPasteEnd}},
      {start + "ab\r\n" + end, {KeyStringPasteStart, "a", "b", KeyStringPasteEnd}},  // a closing line end
      {start + "ab\rcd\r" + end + "x", {KeyStringPasteStart, "a", "b", KeyStringRefused, KeyStringPasteEnd, "x"}},
      {start + "a\tb" + end, {KeyStringPasteStart, "a", KeyStringRefused, KeyStringPasteEnd}},
      {start + "a\x1b[Db" + end, {KeyStringPasteStart, "a", KeyStringRefused, KeyStringPasteEnd}},
      {start + "a\x03" + end, {KeyStringPasteStart, "a", KeyStringRefused, KeyStringPasteEnd}},  // no Ctrl-C
      {start + "\xe9" + end, {KeyStringPasteStart, KeyStringRefused, KeyStringPasteEnd}},
      {end + "a", {"a"}},  // an end without a start
  };
  for (const auto& c : cases) {
    std::string pending = c.bytes;
    PasteState paste;
    EXPECT_EQ(DecodeKeys(pending, false, paste), c.keys) << testing::PrintToString(c.bytes);
    EXPECT_FALSE(paste.inside);
  }
  // Split across reads, the end marker too.
  PasteState paste;
  // The line end cannot be judged yet: more text would make it a refused key, the end marker a
  // harmless close. The started marker must be held back too, and not be taken for pasted text.
  std::string pending = start + "ab\n\x1b[20";
  EXPECT_EQ(DecodeKeys(pending, false, paste), (std::vector<std::string>{KeyStringPasteStart, "a", "b"}));
  EXPECT_TRUE(paste.inside);
  pending += "1~z";
  // With the marker complete, the line end proves to be the closing one and gives no key. The z
  // after it is typed normally.
  EXPECT_EQ(DecodeKeys(pending, false, paste), (std::vector<std::string>{KeyStringPasteEnd, "z"}));
}

TEST(InputDecoder, SplitSequencesJoinAcrossReads) {
  std::string pending = "\x1b[";
  EXPECT_TRUE(DecodeKeys(pending, false).empty());
  // The caller appends new bytes to what was left, which is how the two halves become the one
  // Delete key.
  pending += "3~";
  EXPECT_EQ(DecodeKeys(pending, false), std::vector<std::string>{Scan(83)});
}

}  // namespace
}  // namespace kelmo::platform
