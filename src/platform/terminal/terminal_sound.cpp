/*
 * Sounds the bell or a pitched tone, then sleeps for its length; Sleep goes on taking input and
 * signals until its deadline.
 */
#include "platform/terminal/terminal_backend.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <term.h>

#include <cstdio>
#include <ctime>

#include "platform/terminal/terminal_io.h"

// Sound, sleeping and the clock.
namespace kelmo::platform {
namespace {

constexpr int BeepMs = 440;  // 8 clock ticks

}  // namespace

void TerminalBackend::Ring() {
  const Clock::time_point now = Clock::now();
  // A bell too soon is dropped without moving lastBell: with calls every 60 ms, each second one
  // rings.
  if (now - lastBell < std::chrono::milliseconds(100)) return;
  lastBell = now;
  beep();
}

void TerminalBackend::Tone(int frequency, int milliseconds) {
  Present();
  if (linuxConsole) {
    // The Linux console can sound the bell at a given pitch and length.
    char sequence[64];
    // The last two sequences put the default pitch and length back.
    std::snprintf(sequence, sizeof sequence, "\033[10;%d]\033[11;%d]\a\033[10]\033[11]", frequency, milliseconds);
    terminal_io::WriteToTerminal(sequence);
  } else {
    Ring();
  }
  Sleep(milliseconds);
}

void TerminalBackend::Beep() {
  Present();
  // Forgets the last bell, so that Ring's limit does not drop this one.
  lastBell = {};
  Ring();
  Sleep(BeepMs);
}

void TerminalBackend::Sleep(int milliseconds) {
  Present();
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    // Worked out afresh after each wake, so a key does not lengthen the sleep.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    if (WaitReadable(static_cast<int>(left))) PollInput();
    HandleSignals();
    if (fullRedraw) Present();
  }
}

DateTime TerminalBackend::Now() { return LocalTimeNow(); }

}  // namespace kelmo::platform
