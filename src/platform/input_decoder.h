#pragma once

#include <string>
#include <vector>

namespace kelmo::platform {

// Time a lone Esc waits for the rest of a sequence before it counts as the Esc key:
// 100 ms, long enough for a slow remote link, or ESCDELAY in milliseconds as curses
// programs take it (`value` is that variable, null when unset).
int EscapeDelayMs(const char* value);

// Turns terminal input bytes into DOS key strings (one character, or 0 and a PC scan
// code) and removes the bytes used. An incomplete sequence stays in `pending` unless
// `timedOut` says its time-out ran out; then it is resolved as Esc and what follows.
// ESC and a printable character other than '[' and 'O' is an Alt chord: one refused key.
// Each byte that does not start or continue a valid UTF-8 sequence is one refused key.
std::vector<std::string> DecodeKeys(std::string& pending, bool timedOut);

}  // namespace kelmo::platform
