/*
 * Tests a one-line input field by queueing keys in a scripted backend, calling EditField, and
 * checking the text, exit key, cursor, beeps and screen cells. The keys are queued before the
 * call, because EditField returns only on an exit key. If the script runs out first,
 * ScriptExhausted comes out of the call and the screen can be checked in mid-edit. Session holds
 * the cursor position and the overwrite mode between calls.
 */
#include "console/field_editor.h"

#include <gtest/gtest.h>

#include "console/cursor.h"
#include "console/file_presence.h"
#include "console/key_codes.h"
#include "console/sound.h"
#include "state/session.h"
#include "support/console_fixture.h"
#include "text/fold.h"

namespace kelmo {
namespace {

// The length of 2 is needed because these keys begin with a zero byte: built from the literal
// alone, the strings would be empty.
const std::string Home{"\0\x47", 2}, End{"\0\x4F", 2}, Left{"\0\x4B", 2}, Right{"\0\x4D", 2}, Ins{"\0\x52", 2},
    Del{"\0\x53", 2}, ShiftTab{"\0\x0F", 2}, Up{"\0\x48", 2}, F1{"\0\x3B", 2};
// The double quote is left out, and the tests use it as the character the field must refuse.
const std::string Printable = std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789") +
                              "!@#$%^&*()_ +=-\\ / ., ? >< []{};:'~`" + " '";

struct EditCase {
  const char* name;
  int maxLength;
  std::string allowed;
  std::string exitKeys;
  std::string initial;
  bool overwriteBefore;
  std::vector<std::string> keys;
  std::string text;
  int exitKey;
  int cursor;  // 1-based position in the text when the edit ended
  int errorBeeps;
  bool overwriteAfter;
};

class FieldEditor : public test::ConsoleTest {
 protected:
  // An error beep is a 540 tone followed by a 380 one, so counting the 540 tones counts each beep
  // once.
  int ErrorBeeps() const {
    int count = 0;
    for (const auto& s : backend.sounds) count += s.frequency == 540 ? 1 : 0;
    return count;
  }
};

// The cursor starts behind the last character that is not a blank: in "abc  " that is 4, so Left
// goes to 3 and x gives "abxc  " with the cursor at 4. The first accepted character replaces the
// old text unless a key such as Left or Home came before it. A refused character does not use up
// that replacement, so "12" with 9 and then 3 gives "3". Tab moves five places but stops one past
// the end: from 1 to 6 in eight characters, from 1 to 4 in three.
TEST_F(FieldEditor, KeyTable) {
  // In insert mode a full field can still take a character if it ends in a blank: in "ab " the
  // cursor goes from 3 to 2, x goes in, and the blank drops off to give "axb". "abc" has no blank
  // to give up, so x is refused there.
  const std::string menu = "Xx12345", kind = "AaDdSs", enter = "\r", escEnter = "\x1B\r";
  // clang-format off
  const EditCase cases[] = {
      {"choice", 1, menu, enter, "", false, {"1", "\r"}, "1", 13, 2, 0, false},
      {"second character has no room", 1, menu, enter, "", false, {"1", "2", "\r"}, "1", 13, 2, 1, false},
      {"backspace empties", 1, menu, enter, "", false, {"1", "2", "\x08", "\r"}, "", 13, 1, 1, false},
      {"esc is not an exit key here", 1, menu, enter, "", false, {"\x1B", "\r"}, "", 13, 1, 1, false},
      {"refused character keeps the field untouched", 3, menu, enter, "12", false, {"9", "3", "\r"}, "3", 13, 2, 1, false},
      {"esc ends the kind prompt", 1, kind, escEnter, "", false, {"s", "\x1B"}, "s", 27, 2, 0, false},
      {"first key replaces the text", 30, Printable, escEnter, "abc  ", false, {"x", "\r"}, "x", 13, 2, 0, false},
      {"after left typing inserts", 30, Printable, escEnter, "abc  ", false, {Left, "x", "\r"}, "abxc  ", 13, 4, 0, false},
      {"after ins typing overwrites", 30, Printable, escEnter, "abc", false, {Ins, Home, "x", "\r"}, "xbc", 13, 2, 0, true},
      {"full text refuses in insert mode", 3, Printable, escEnter, "abc", false, {Left, End, "x", "\r"}, "abc", 13, 4, 1, false},
      {"overwrite mode from an earlier call", 3, Printable, escEnter, "abc", true, {Home, "z", "\r"}, "zbc", 13, 2, 0, true},
      {"insert into full text ending in a blank", 3, Printable, escEnter, "ab ", false, {Left, "x", "\r"}, "axb", 13, 3, 0, false},
      {"del at the end is silent", 30, Printable, escEnter, "abc", false, {Del, "\r"}, "abc", 13, 4, 0, false},
      {"del under the cursor", 30, Printable, escEnter, "abc", false, {Home, Del, "\r"}, "bc", 13, 1, 0, false},
      {"backspace at one", 30, Printable, escEnter, "", false, {"\x08", "\r"}, "", 13, 1, 1, false},
      {"tab on eight characters", 30, Printable, escEnter, "abcdefgh", false, {Home, "\t", "\r"}, "abcdefgh", 13, 6, 0, false},
      {"tab on three characters", 30, Printable, escEnter, "abc", false, {Home, "\t", "\r"}, "abc", 13, 4, 0, false},
      {"tab at the end does nothing", 30, Printable, escEnter, "abc", false, {"\t", "\r"}, "abc", 13, 4, 0, false},
      {"shift-tab from three", 30, Printable, escEnter, "abcdefgh", false, {Home, Right, Right, ShiftTab, "\r"}, "abcdefgh", 13, 1, 0, false},
      {"shift-tab at one does nothing", 30, Printable, escEnter, "ab", false, {Home, ShiftTab, "\r"}, "ab", 13, 1, 0, false},
      {"ctrl-y empties", 30, Printable, escEnter, "abc", false, {"\x19", "\r"}, "", 13, 1, 0, false},
      {"left at one and right at the end", 30, Printable, escEnter, "ab", false, {Right, Home, Left, "\r"}, "ab", 13, 1, 2, false},
      {"keys without a rule", 30, Printable, escEnter, "", false, {Up, F1, "\x01", "\r"}, "", 13, 1, 3, false},
      {"code 255 is no key", 30, Printable, escEnter, "", false, {"\xFF", "\r"}, "", 13, 1, 0, false},
      {"esc keeps the edited text", 30, Printable, escEnter, "", false, {"a", "b", "\x1B"}, "ab", 27, 3, 0, false},
      {"cut on entry", 3, Printable, escEnter, "abcdef", false, {"\r"}, "abc", 13, 4, 0, false},
      {"double quote is not printable", 30, Printable, escEnter, "", false, {"\"", "\r"}, "", 13, 1, 1, false},
  };
  // clang-format on
  for (const EditCase& c : cases) {
    // GoogleTest calls SetUp once for the whole test, so it is called again here to start each row
    // afresh.
    SetUp();
    backend.sounds.clear();
    Session.OverwriteMode = c.overwriteBefore;
    for (const auto& key : c.keys) backend.Key(key);
    std::string text = c.initial;
    KeyCode exitKey = 0;
    EditField(c.maxLength, c.maxLength + 1, c.allowed, 11, 26, 0x70, c.exitKeys, text, exitKey);
    EXPECT_EQ(text, c.text) << c.name;
    EXPECT_EQ(exitKey, c.exitKey) << c.name;
    // The field starts at column 26, so column 29 is position 4 in the text.
    EXPECT_EQ(Session.CursorSettings.column - 26 + 1, c.cursor) << c.name;
    EXPECT_EQ(ErrorBeeps(), c.errorBeeps) << c.name;
    EXPECT_EQ(Session.OverwriteMode, c.overwriteAfter) << c.name;
    EXPECT_FALSE(platform::CursorShown()) << c.name << ": the cursor is hidden on leaving";
  }
}

// In the first case 30 of the 100 characters fit, and the other 70 share one beep. The first
// pasted character replaces "old", just as a typed one would.
TEST_F(FieldEditor, APasteIsTypedKeyByKeyWithOneBeepForAllItCouldNotTake) {
  const struct {
    const char* name;
    std::vector<std::string> pasted;
    std::string text;
    int errorBeeps;
  } cases[] = {
      {"a hundred characters into thirty", std::vector<std::string>(100, "a"), std::string(30, 'a'), 1},
      {"refused characters among them", {"a", "\"", "b", "\"", "c"}, "abc", 1},
      {"a paste that fits", {"a", "b"}, "ab", 0},
      {"the discarded rest of a paste", {"a", platform::KeyStringRefused}, "a", 1},
  };
  for (const auto& c : cases) {
    backend.Key(platform::KeyStringPasteStart);
    for (const std::string& key : c.pasted) backend.Key(key);
    backend.Key(platform::KeyStringPasteEnd);
    backend.Type("\"\r");  // typed again: a refused key beeps on its own
    backend.sounds.clear();
    std::string text = "old";
    KeyCode exitKey = 0;
    EditField(30, 31, Printable, 11, 26, 0x70, "\x1B\r", text, exitKey);
    EXPECT_EQ(text, c.text) << c.name;
    // The added one is for the double quote typed after the paste, which beeps even where the
    // paste has already done so.
    EXPECT_EQ(ErrorBeeps(), c.errorBeeps + 1) << c.name;
  }
}

// Screen positions count from 1 but the cell arrays from 0: row 11, column 26 is cells[10][25],
// and a width of 31 ends at cells[10][55].
TEST_F(FieldEditor, DrawsTheFieldInItsAttributeWithTheCursorBehindTheText) {
  backend.Type("ab");
  std::string text;
  KeyCode exitKey = 0;
  // No exit key is queued, so the exception leaves EditField in mid-edit, with the cursor still
  // shown for the checks below.
  EXPECT_THROW(EditField(30, 31, Printable, 11, 26, 0x70, "\x1B\r", text, exitKey), platform::ScriptExhausted);
  EXPECT_EQ(platform::RowText(11).substr(25, 31), "ab" + std::string(29, ' '));
  EXPECT_EQ(platform::Screen().cells[10][25].attribute, 0x70);
  EXPECT_EQ(platform::Screen().cells[10][55].attribute, 0x70);
  EXPECT_EQ(platform::Screen().cells[10][56].attribute, 0x07) << "FieldWidth cells only";
  EXPECT_TRUE(platform::CursorShown());
  EXPECT_EQ(platform::Screen().cursorRow, 11);
  EXPECT_EQ(platform::Screen().cursorColumn, 28);
  EXPECT_EQ(platform::Screen().cursorStartLine, 6) << "underline in insert mode";
}

TEST_F(FieldEditor, FirstPassDrawsEvenWithoutAKeyAndOverwriteShowsABlock) {
  Session.OverwriteMode = true;
  Session.VideoMode = 7;
  std::string text = "x";
  KeyCode exitKey = 0;
  EXPECT_THROW(EditField(1, 2, "Xx12345", 17, 43, 0x70, "\r", text, exitKey), platform::ScriptExhausted);
  EXPECT_EQ(platform::RowText(17).substr(42, 2), "x ");
  EXPECT_EQ(platform::Screen().cursorStartLine, 0);
  EXPECT_EQ(platform::Screen().cursorStopLine, 13) << "monochrome scan lines";
}

}  // namespace
}  // namespace kelmo
