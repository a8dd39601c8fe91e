#pragma once

#include <string>

namespace kelmo::platform {

// A key that no PC key matches (a character code page 437 cannot hold, an unknown sequence).
inline const std::string KeyStringRefused{"\0\xFF", 2};
// Where a bracketed paste begins and ends; no PC key has these scan codes.
inline const std::string KeyStringPasteStart{"\0\xFE", 2};
inline const std::string KeyStringPasteEnd{"\0\xFD", 2};

// Backends hand every decoded key here; a trapped Ctrl-C never reaches the queue.
void KeyArrived(const std::string& key);
void ResetKeyboard();
bool KeyWaiting();

// The next key string without waiting: empty, one character, or 0 and a scan code.
std::string ReadKeyString();
// Blocks (without spinning) until a key may be waiting.
void WaitForKey(int timeoutMs);

using TrapHandler = void (*)();
void DefineKeyTrap(int shiftState, int scanCode, TrapHandler handler);
void EnableKeyTraps(bool enabled);
bool KeyTrapsEnabled();

}  // namespace kelmo::platform
