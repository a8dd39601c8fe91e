#pragma once

#include <cstddef>
#include <string>

#include "platform/backend.h"

namespace kelmo::platform {

void Tone(int frequency, int milliseconds);
void StandardBeep();
void WaitSeconds(int seconds);
DateTime CurrentDateTime();
namespace detail {
// Turns until the next Pulse that reaches the backend: most turns of a pass are far
// shorter than a frame and are neither shown nor need the backend.
extern int quietTurns;
extern long long turns;  // since the backend became active
void PulseNow();
bool AskFrameDue();
}  // namespace detail
// Called once per turn of a long pass: lets the screen, the keyboard and the report breathe.
inline void Pulse() {
  ++detail::turns;
  if (--detail::quietTurns <= 0) detail::PulseNow();
}
// How many of the turns after this one are quiet: neither shown nor reaching the backend.
inline int QuietTurnsAhead() { return detail::quietTurns > 1 ? detail::quietTurns - 1 : 0; }
// Takes `count` turns at once, no more than QuietTurnsAhead: a pass's turns with nothing
// to do but be counted.
inline void PassQuietTurns(int count) {
  detail::turns += count;
  detail::quietTurns -= count;
}
// How many turns (Pulses) there were since the backend became active.
inline long long TurnCount() { return detail::turns; }
// Whether the screen is shown at this turn's Pulse (asked before it).
inline bool FrameDue() { return detail::quietTurns <= 1 && detail::AskFrameDue(); }
// This turn's screen is shown at its Pulse: the last turn of a pass, whose screen stays
// while the next step works.
void ShowThisTurn();
// A run's arrays are large and many, one after another: the pages of a freed one serve
// the next without the system faulting in and zeroing fresh ones. GiveBackFreedMemory,
// at the end of a run, returns them, so that a session of many runs keeps only what its
// current run needs.
void KeepFreedMemoryForTheRun();
void GiveBackFreedMemory();
// A process about to end: from now on what it frees is left for the system, which takes
// it all back at once at exit, so that a signal or the end of a batch run never waits
// for gigabytes to be freed a block at a time. Only the program itself honours it (its
// own operator delete); a process that goes on must not call it.
void LeaveMemoryToTheExit();
bool LeavingMemoryToTheExit();
// Memory of this size about to be filled: big pages spare a fault per 4 KiB. A hint only.
void PreferBigPages(void* start, std::size_t bytes);
// Handles a signal, unless the process was started with it ignored (nohup, a background
// job of sh): that choice of the caller stands, as shells and daemons keep it.
void HandleSignalUnlessIgnored(int signal, void (*handler)(int), int flags = 0);
// Standard input up to and with the first `end` byte, at most `most` bytes, nothing read
// beyond them: fewer than `most` without `end` means the input ended (or could not be
// read). The wait ends as every other does: SIGINT, SIGTERM or SIGHUP reach the active
// backend's PollInput, which may throw (TerminateSignal).
std::string ReadStandardInputUntil(char end, std::size_t most);

}  // namespace kelmo::platform
