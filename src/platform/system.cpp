#include "platform/system.h"

#include "platform/files.h"

namespace kelmo::platform {
namespace {
Backend* active = nullptr;
}

Backend& ActiveBackend() { return *active; }
void SetActiveBackend(Backend* backend) { active = backend; }

void Tone(int frequency, int milliseconds) { active->Tone(frequency, milliseconds); }
void StandardBeep() { active->Beep(); }
void WaitSeconds(int seconds) { active->Sleep(seconds * 1000); }
DateTime CurrentDateTime() { return active->Now(); }

void Pulse() {
  active->Pulse();
  FlushFilesIfDue();
}

}  // namespace kelmo::platform
