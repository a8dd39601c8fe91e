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

// A bracketed paste: its text comes as typed keys between KeyStringPasteStart and
// KeyStringPasteEnd, up to its first control character; the rest of it is discarded,
// so that a paste of several lines never reaches a later prompt. When more than a
// closing line end was discarded, a refused key comes before the end.
struct PasteState {
  bool inside = false;
  bool cut = false;        // a control character was met: the rest is discarded
  bool discarded = false;  // something other than a closing line end was: a refused key at the end
};
std::vector<std::string> DecodeKeys(std::string& pending, bool timedOut, PasteState& paste);

}  // namespace kelmo::platform
