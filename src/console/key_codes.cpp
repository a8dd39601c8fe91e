/*
 * Packs the platform's key string into one number that callers can compare with constants.
 */
#include "console/key_codes.h"

#include "platform/keyboard.h"

namespace kelmo {

KeyCode GetKeyCode() {
  const std::string key = platform::ReadKeyString();
  if (key.empty()) return NoKey;
  if (key.size() == 1) return static_cast<KeyCode>(static_cast<unsigned char>(key[0]));
  // A second byte of 75 gives 330, KeyLeft.
  return static_cast<KeyCode>(255 + static_cast<unsigned char>(key[1]));
}

}  // namespace kelmo
