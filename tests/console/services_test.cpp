/*
 * Checks key codes, key traps, the error beep and the cursor against a backend that plays back
 * queued keys and records sounds. Each keyboard test queues its keys first and then reads them
 * back in order.
 */
#include <gtest/gtest.h>

#include "console/cursor.h"
#include "console/file_presence.h"
#include "console/key_codes.h"
#include "console/sound.h"
#include "support/console_fixture.h"

namespace kelmo {
namespace {

using KeyboardServices = test::ConsoleTest;

TEST_F(KeyboardServices, GetKeyCodeGivesCharacterCodesAndScanCodesAboveTwoFiftyFive) {
  EXPECT_EQ(GetKeyCode(), 255) << "no key waiting";
  backend.Key(std::string("\0\x47", 2));
  backend.Type("\r\x84");
  backend.Key(std::string("\0\x0F", 2));
  // A key sent as a zero byte and a scan code comes back as 255 plus that code: 0x47 is 71, which
  // gives 326.
  EXPECT_EQ(GetKeyCode(), 326);
  EXPECT_EQ(GetKeyCode(), 13);
  EXPECT_EQ(GetKeyCode(), 0x84);
  EXPECT_EQ(GetKeyCode(), KeyShiftTab);
  EXPECT_EQ(KeyHome, 326);
  EXPECT_EQ(KeyDel, 338);
}

TEST_F(KeyboardServices, CtrlCIsAKeyUntilTheTrapsAreEnabled) {
  // A lambda without captures can't use an ordinary local, hence static; the reset below lets the
  // test be repeated in one process.
  static int calls = 0;
  calls = 0;
  platform::DefineKeyTrap(0x04, 46, [] { ++calls; });
  backend.Type("\x03");
  EXPECT_EQ(GetKeyCode(), 3);
  platform::EnableKeyTraps(true);
  // The literal is split because a is a hex digit and would otherwise be read as part of the \x03
  // escape.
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
  // An argument of -1 keeps the stored setting, so the next call can show the cursor at 17, 43
  // again although hiding it moved it to row 44.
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
  EXPECT_EQ(Session.CursorSettings.row, 1);
  EXPECT_EQ(Session.CursorSettings.column, 1);
}

}  // namespace
}  // namespace kelmo
