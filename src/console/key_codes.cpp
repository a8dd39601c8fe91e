#include "console/key_codes.h"

#include "platform/keyboard.h"

namespace kelmo {

KeyCode KeyBackspace, KeyTab, KeyEnter, KeyCtrlY, KeyEsc, KeyShiftTab, KeyHome, KeyLeft, KeyRight, KeyEnd, KeyIns,
    KeyDel, NoKey;

void InitKeyCodes() {
  KeyBackspace = 8;
  KeyTab = 9;
  KeyEnter = 13;
  KeyCtrlY = 25;
  KeyEsc = 27;
  KeyShiftTab = 255 + 15;
  KeyHome = 255 + 71;
  KeyLeft = 255 + 75;
  KeyRight = 255 + 77;
  KeyEnd = 255 + 79;
  KeyIns = 255 + 82;
  KeyDel = 255 + 83;
  NoKey = 255;
}

KeyCode GetKeyCode() {
  const std::string key = platform::ReadKeyString();
  if (key.empty()) return 255;
  if (key.size() == 1) return static_cast<KeyCode>(static_cast<unsigned char>(key[0]));
  return static_cast<KeyCode>(255 + static_cast<unsigned char>(key[1]));
}

}  // namespace kelmo
