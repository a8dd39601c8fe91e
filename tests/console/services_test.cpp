#include "console/services.h"

#include <gtest/gtest.h>

#include "support/console_fixture.h"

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

using KeyboardServices = test::ConsoleTest;

TEST_F(KeyboardServices, GetKeyCodeGivesCharacterCodesAndScanCodesAboveTwoFiftyFive) {
  EXPECT_EQ(GetKeyCode(), 255) << "no key waiting";
  backend.Key(std::string("\0\x47", 2));
  backend.Type("\r\x84");
  backend.Key(std::string("\0\x0F", 2));
  EXPECT_EQ(GetKeyCode(), 326);
  EXPECT_EQ(GetKeyCode(), 13);
  EXPECT_EQ(GetKeyCode(), 0x84);
  EXPECT_EQ(GetKeyCode(), KeyShiftTab);
  EXPECT_EQ(KeyHome, 326);
  EXPECT_EQ(KeyDel, 338);
}

TEST_F(KeyboardServices, CtrlCIsAKeyUntilTheTrapsAreEnabled) {
  static int calls = 0;
  calls = 0;
  platform::DefineKeyTrap(0x04, 46, [] { ++calls; });
  backend.Type("\x03");
  EXPECT_EQ(GetKeyCode(), 3);
  platform::EnableKeyTraps(true);
  backend.Type(
      "\x03"
      "a");
  EXPECT_EQ(GetKeyCode(), 255) << "the trapped key never reaches the program";
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(GetKeyCode(), 'a');
}

TEST_F(KeyboardServices, ErrorBeepIsTwoFallingTones) {
  ErrorBeep();
  ASSERT_EQ(backend.sounds.size(), 2u);
  EXPECT_EQ(backend.sounds[0], (platform::SoundEvent{false, 540, 27}));
  EXPECT_EQ(backend.sounds[1], (platform::SoundEvent{false, 380, 27}));
}

TEST_F(KeyboardServices, SetCursorRemembersAndHides) {
  SetCursor(17, 43, 1, 6, 7);
  EXPECT_TRUE(platform::CursorShown());
  EXPECT_EQ(platform::Screen().cursorRow, 17);
  EXPECT_EQ(platform::Screen().cursorColumn, 43);
  SetCursor(-1, -1, 0, -1, -1);
  EXPECT_FALSE(platform::CursorShown());
  EXPECT_EQ(platform::Screen().cursorRow, 44) << "below the last row";
  SetCursor(-1, -1, 1, -1, -1);
  EXPECT_TRUE(platform::CursorShown());
  EXPECT_EQ(platform::Screen().cursorRow, 17);
  EXPECT_EQ(platform::Screen().cursorColumn, 43);
  SetCursor(-1, -1, -1, 0, -1);
  EXPECT_EQ(platform::Screen().cursorStartLine, 0) << "a block cursor";
}

TEST_F(KeyboardServices, SetCursorTurnsARowOrColumnOfZeroIntoOne) {
  SetCursor(0, 0, 1, 6, 7);
  EXPECT_EQ(CursorSettings.row, 1);
  EXPECT_EQ(CursorSettings.column, 1);
}

}  // namespace
}  // namespace kelmo

namespace kelmo {
namespace {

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

}  // namespace
}  // namespace kelmo
