#include <gtest/gtest.h>

#include <cstring>

#include "text/fold.h"
#include "text/message_text.h"
#include "text/numbers.h"
#include "text/phones.h"

namespace kelmo {
namespace {

TEST(FoldToUpper, LettersAndTheSevenAccentedOnes) {
  const std::pair<std::string, std::string> cases[] = {
      {"smith", "SMITH"},
      {"Mc'Donald-9 ok!", "MC'DONALD-9 OK!"},
      {"\x84\x94\x81\x82\xA4\x86\x87", "\x8E\x99\x9A\x90\xA5\x8F\x80"},
      {"\xA0\xA1\xE1", "\xA0\xA1\xE1"},  // a-acute, i-acute, sharp s stay
      {"\x8E", "\x8E"},
      {std::string("a\0b", 3), std::string("A\0B", 3)},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(FoldToUpper(in), out) << in;
}

TEST(FoldToUpper, EveryByteAtEveryPlaceOfAWord) {
  // The fast path works on eight bytes at a time: each byte value, at each place, with ASCII or not around it.
  for (int value = 0; value < 256; ++value) {
    for (std::size_t place = 0; place < 19; ++place) {
      for (char filler : {'a', 'Z', '\x84'}) {
        std::string text(19, filler);
        text[place] = static_cast<char>(value);
        const std::string folded = FoldToUpper(text);
        for (std::size_t k = 0; k < text.size(); ++k)
          ASSERT_EQ(static_cast<unsigned char>(folded[k]), UpperTable[static_cast<unsigned char>(text[k])])
              << "value " << value << " place " << place;
      }
    }
  }
}

TEST(ShownInMessage, ControlsAndWhatIsNotUtf8AsQuestionMarks) {
  const std::pair<std::string, std::string> cases[] = {
      {"/srv/bbs/copy", "/srv/bbs/copy"},
      {"a\x1b[2Jb", "a?[2Jb"},                  // ESC
      {std::string("a\0\x7f\tb", 5), "a???b"},  // C0 and DEL
      {"x\xc2\x9b"
       "31m",
       "x?31m"},                                                     // CSI as UTF-8: one character, one '?'
      {"\xc2\x80\xc2\x9f\xc2\xa0", "??\xc2\xa0"},                    // the C1 range ends; no-break space stays
      {"J\xc3\xbcrgen \xe2\x95\x94", "J\xc3\xbcrgen \xe2\x95\x94"},  // letters and box drawing stay
      {"\x9b"
       "31m",
       "?31m"},  // a lone C1 byte of code page 437 or Latin-1
      {"caf\xe9", "caf?"},
      {"\xe2\x95", "??"},       // a sequence cut short
      {"\xc0\xaf", "??"},       // overlong '/'
      {"\xed\xa0\x80", "???"},  // a surrogate
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(ShownInMessage(in), out) << in;
}

TEST(NormalisePhone, RemovesDashesAndSpacesOnly) {
  const std::pair<std::string, std::string> cases[] = {
      {"1-2 3", "123"}, {"(1) 2-3", "(1)23"}, {"- - -", ""}, {"555.123/4567", "555.123/4567"},
      {"", ""},         {"ext 12", "ext12"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(NormalisePhone(in), out) << in;
}

// Phones of 8 to 16 bytes are taken a word at a time: every length, with separators at
// every place and next to one another, and bytes that differ from them in one bit.
TEST(NormalisePhone, EveryLengthAndPlaceOfSeparators) {
  const std::string bytes =
      "-- 5\xAD\xA0,!(0)\x00"
      "9-";
  std::uint32_t seed = 1;
  for (std::size_t n = 0; n <= 20; ++n) {
    for (int round = 0; round < 400; ++round) {
      std::string text(n, '0');
      for (char& c : text) {
        seed = seed * 1103515245U + 12345U;
        c = bytes[(seed >> 16) % bytes.size()];
      }
      std::string expected;
      for (char c : text)
        if (c != '-' && c != ' ') expected += c;
      char room[64];
      std::memset(room, '#', sizeof room);
      const std::string_view got = NormalisePhoneInto(text, room);
      ASSERT_EQ(std::string(got), expected) << n << " " << round;
      ASSERT_EQ(got.data(), room);
    }
  }
}

TEST(SignedNumber, OneBlankInTheSignPosition) {
  EXPECT_EQ(SignedNumber(0), " 0");
  EXPECT_EQ(SignedNumber(32766), " 32766");
  // Every count of digits, odd and even, either sign, and the ends of the range.
  for (std::int64_t value : {9LL, 10LL, 99LL, 100LL, 101LL, 999999LL, 1000000LL, 1234567LL, -5LL, -10LL, -12345LL,
                             static_cast<long long>(INT64_MAX), static_cast<long long>(INT64_MIN)})
    EXPECT_EQ(SignedNumber(value), (value < 0 ? "" : " ") + std::to_string(value)) << value;
}

TEST(PhonesOverlap, EitherWayRoundAndNeverEmpty) {
  EXPECT_TRUE(PhonesOverlap("5551234", "8005551234"));
  EXPECT_TRUE(PhonesOverlap("8005551234", "5551234"));
  EXPECT_TRUE(PhonesOverlap("12", "12"));
  EXPECT_FALSE(PhonesOverlap("", "12"));
  EXPECT_FALSE(PhonesOverlap("", ""));
  EXPECT_FALSE(PhonesOverlap("13", "123"));
}

}  // namespace
}  // namespace kelmo
