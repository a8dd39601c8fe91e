#pragma once

#include "platform/backend.h"

namespace kelmo::platform {

void Tone(int frequency, int milliseconds);
void StandardBeep();
void WaitSeconds(int seconds);
DateTime CurrentDateTime();
// Called once per turn of a long pass: lets the screen, the keyboard and the report breathe.
void Pulse();
// Whether the screen is shown at this turn's Pulse (asked before it).
bool FrameDue();

}  // namespace kelmo::platform
