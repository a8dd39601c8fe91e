#pragma once

// What the terminal backend's files share: terminfo look-ups and raw writes.
#include <string>

namespace kelmo::platform::terminal_io {

// A terminfo string capability of the current terminal, empty when it has none.
std::string CapabilityText(const char* name);
// Writes all of the bytes to the terminal; quiet when the terminal is gone.
void WriteToTerminal(const std::string& bytes);

}  // namespace kelmo::platform::terminal_io
