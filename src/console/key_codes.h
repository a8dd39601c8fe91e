#pragma once

#include "state/request.h"

namespace kelmo {

constexpr KeyCode KeyBackspace = 8;
constexpr KeyCode KeyTab = 9;
constexpr KeyCode KeyEnter = 13;
constexpr KeyCode KeyCtrlY = 25;
constexpr KeyCode KeyEsc = 27;
constexpr KeyCode KeyShiftTab = 255 + 15;
constexpr KeyCode KeyHome = 255 + 71;
constexpr KeyCode KeyLeft = 255 + 75;
constexpr KeyCode KeyRight = 255 + 77;
constexpr KeyCode KeyEnd = 255 + 79;
constexpr KeyCode KeyIns = 255 + 82;
constexpr KeyCode KeyDel = 255 + 83;
constexpr KeyCode NoKey = 255;
// A bracketed paste begins and ends (no PC key has these scan codes).
constexpr KeyCode KeyPasteStart = 255 + 0xFE;
constexpr KeyCode KeyPasteEnd = 255 + 0xFD;

// The next key without waiting: its character code, 255 plus a scan code, or NoKey.
KeyCode GetKeyCode();

}  // namespace kelmo
