/*
 * Runs one input field as a loop: take a key, let it end the edit or change the text, then redraw.
 * The edit state refers to the caller's string, so every change lands there at once and an exit
 * key has nothing to copy back or undo. Insert or overwrite is kept in Session and so carries over
 * from one field to the next. Exit keys are tested before the editing table, so a key that matches
 * one never edits.
 */
#include "console/field_editor.h"

#include <algorithm>

#include "console/cursor.h"
#include "console/sound.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "state/session.h"

namespace kelmo {
namespace {

constexpr int IdleWaitMs = 1000;

// One past the last non-blank, at most one past the field's limit: "AB  " gives 3, and an empty or
// blank text gives 1.
int EndPosition(const std::string& text, int maxLength) {
  const auto last = text.find_last_not_of(' ');
  const int end = last == std::string::npos ? 1 : static_cast<int>(last) + 2;
  return std::min(end, maxLength + 1);
}

// Extended keys are listed as a zero byte and a scan code, so Home (255 + 71) is looked up as the
// pair 0, 71.
bool IsExitKey(KeyCode key, const std::string& exitKeys) {
  if (key > 255) {
    const char pair[2] = {'\0', static_cast<char>(key - 255)};
    return exitKeys.find(std::string_view(pair, 2)) != std::string::npos;
  }
  // A match right after a zero byte is the second half of a pair: a typed G, also 71, must not
  // pass for Home.
  const auto at = exitKeys.find(static_cast<char>(key));
  return at != std::string::npos && (at == 0 || exitKeys[at - 1] != '\0');
}

struct EditState {
  int maxLength, fieldWidth, row, column, attribute;
  std::string& text;
  int cursor = 1;
  int firstShown = 1;
  // While this holds, the first accepted character replaces the whole text.
  bool untouched = true;
  std::string lastImage;
  bool drawn = false;
  bool pasting = false;  // inside a bracketed paste: one beep at its end for all it refused
  bool pasteRefused = false;
};

void Refuse(EditState& s) {
  if (s.pasting)
    s.pasteRefused = true;
  else
    ErrorBeep();
}

void Redraw(EditState& s) {
  // Scrolls just far enough to show the cursor: with a width of 10 and the cursor at 12, the first
  // position shown becomes 3.
  if (s.cursor > s.firstShown + s.fieldWidth - 1) s.firstShown = s.cursor - s.fieldWidth + 1;
  if (s.cursor < s.firstShown) s.firstShown = s.cursor;
  int start = Session.VideoMode < 7 ? 6 : 12;
  const int stop = Session.VideoMode < 7 ? 7 : 13;
  if (Session.OverwriteMode) start = 0;
  SetCursor(s.row, s.column + s.cursor - s.firstShown, 1, start, stop);
  std::string image = s.text.substr(std::min<std::size_t>(s.text.size(), static_cast<std::size_t>(s.firstShown - 1)),
                                    static_cast<std::size_t>(s.fieldWidth));
  image.resize(static_cast<std::size_t>(s.fieldWidth), ' ');
  // The cursor has already moved by now, so a key that only moves it costs no screen write.
  if (s.drawn && image == s.lastImage) return;
  platform::PutScreenBlock(s.row, s.column, 1, s.fieldWidth, image,
                           std::string(static_cast<std::size_t>(s.fieldWidth), static_cast<char>(s.attribute)));
  s.lastImage = image;
  s.drawn = true;
}

// A refused character returns before the text is cleared, so the old answer survives it and can
// still be replaced by the next one.
void Type(EditState& s, char c, const std::string& allowedChars) {
  if (!allowedChars.empty() && allowedChars.find(c) == std::string::npos) {
    Refuse(s);
    return;
  }
  if (s.untouched) {
    s.text.clear();
    s.cursor = 1;
  }
  s.untouched = false;
  const std::size_t at = std::min(s.text.size(), static_cast<std::size_t>(s.cursor - 1));
  // With "ABC" and the cursor at 2, X gives "AXC" in overwrite mode and "AXBC" in insert mode.
  const std::size_t rest = Session.OverwriteMode ? std::min(s.text.size(), at + 1) : at;
  s.text = s.text.substr(0, at) + c + s.text.substr(rest);
  // Inserting into a full text is let through only when it ends in a blank, and that blank is what
  // drops off here.
  if (static_cast<int>(s.text.size()) > s.maxLength) s.text.resize(static_cast<std::size_t>(s.maxLength));
  ++s.cursor;
}

// One key through the editing table; a key that it refuses gets the error beep.
void HandleKey(EditState& s, KeyCode key, const std::string& allowedChars) {
  const int length = static_cast<int>(s.text.size());
  const bool roomRight = s.cursor <= length && s.cursor < s.maxLength + 1;
  const bool endsInBlank = !s.text.empty() && s.text.back() == ' ';
  if (key == KeyIns) {
    Session.OverwriteMode = !Session.OverwriteMode;
  } else if (key == KeyLeft && s.cursor > 1) {
    --s.cursor;
  } else if (key == KeyShiftTab && s.cursor > 1) {
    s.cursor = std::max(1, s.cursor - 5);
  } else if (key == KeyRight && roomRight) {
    ++s.cursor;
  } else if (key == KeyTab && roomRight) {
    s.cursor = std::min({s.cursor + 5, length + 1, s.maxLength + 1});
  } else if (key == KeyBackspace && s.cursor > 1) {
    --s.cursor;
    if (s.cursor <= length) s.text.erase(static_cast<std::size_t>(s.cursor - 1), 1);
    // The window slides back with the cursor, so the text before it stays in view.
    if (s.firstShown > 1) --s.firstShown;
  } else if (key == KeyDel) {
    if (s.cursor <= length) s.text.erase(static_cast<std::size_t>(s.cursor - 1), 1);
  } else if (key >= 32 && key <= 254 &&
             (s.untouched ||
              (s.cursor <= s.maxLength && (length < s.maxLength || Session.OverwriteMode || endsInBlank)))) {
    Type(s, static_cast<char>(key), allowedChars);
    return;
  } else if (key == KeyCtrlY) {
    s.text.clear();
    s.cursor = 1;
  } else if (key == KeyHome) {
    s.cursor = 1;
  } else if (key == KeyEnd) {
    s.cursor = EndPosition(s.text, s.maxLength);
  } else if (key == KeyTab || key == KeyShiftTab) {
    // no room to move: nothing
  } else {
    Refuse(s);
    return;
  }
  // Moving counts as editing too: a character typed after Left joins the text instead of replacing
  // it.
  s.untouched = false;
}

}  // namespace

void EditField(int MaxLength, int FieldWidth, const std::string& AllowedChars, int Row, int Column, int FieldAttribute,
               const std::string& ExitKeys, std::string& Text, KeyCode& ExitKey) {
  if (static_cast<int>(Text.size()) > MaxLength) Text.resize(static_cast<std::size_t>(std::max(0, MaxLength)));
  EditState s{MaxLength, FieldWidth, Row, Column, FieldAttribute, Text, 1, 1, true, {}, false};
  s.cursor = EndPosition(Text, MaxLength);
  bool firstPass = true;
  for (;;) {
    const KeyCode key = GetKeyCode();
    if (key == NoKey) {
      // Drawn here only if no key was waiting at the start; otherwise the handling of that key
      // draws the field.
      if (firstPass) Redraw(s);
      firstPass = false;
      platform::WaitForKey(IdleWaitMs);
      continue;
    }
    firstPass = false;
    if (key == KeyPasteStart || key == KeyPasteEnd) {
      if (key == KeyPasteEnd && s.pasteRefused) ErrorBeep();
      s.pasting = key == KeyPasteStart;
      s.pasteRefused = false;
      continue;
    }
    if (IsExitKey(key, ExitKeys)) {
      // An exit key may be the first key read, and then nothing has been drawn yet.
      Redraw(s);
      ExitKey = key;
      break;
    }
    HandleKey(s, key, AllowedChars);
    Redraw(s);
  }
  // Hides the cursor but keeps its stored position and shape.
  SetCursor(-1, -1, 0, -1, -1);
}

}  // namespace kelmo
