#pragma once

#include <cstdint>

namespace kelmo {

using KeyCode = std::int16_t;

extern KeyCode KeyBackspace, KeyTab, KeyEnter, KeyCtrlY, KeyEsc, KeyShiftTab, KeyHome, KeyLeft, KeyRight, KeyEnd,
    KeyIns, KeyDel, NoKey;

void InitKeyCodes();
// The next key without waiting: its character code, 255 plus a scan code, or NoKey.
KeyCode GetKeyCode();

}  // namespace kelmo
