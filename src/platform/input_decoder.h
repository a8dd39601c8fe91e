#pragma once

#include <string>
#include <vector>

namespace kelmo::platform {

// Time a lone Esc waits for the rest of a sequence before it counts as the Esc key.
constexpr int EscapeDelayMs = 25;

// Turns terminal input bytes into DOS key strings (one character, or 0 and a PC scan
// code) and removes the bytes used. An incomplete sequence stays in `pending` unless
// `timedOut` says its time-out ran out; then it is resolved as Esc and what follows.
std::vector<std::string> DecodeKeys(std::string& pending, bool timedOut);

}  // namespace kelmo::platform
