#pragma once

#include <chrono>

namespace kelmo::platform {

struct DateTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// What really differs per machine. Everything else of the platform is shared.
class Backend {
 public:
  virtual ~Backend() = default;
  virtual int VideoMode() = 0;                   // 7 for monochrome, 3 for colour text
  virtual void PollInput() = 0;                  // hand waiting keys to KeyArrived, never blocks
  virtual void WaitForInput(int timeoutMs) = 0;  // blocks until input may be waiting or the time-out
  virtual void Present() = 0;                    // the program is about to wait: show the screen
  virtual void Pulse() = 0;                      // once per turn of a long pass
  // Whether the screen is shown at this turn's Pulse: drawing that only a shown screen
  // needs may be left out when it is not.
  virtual bool FrameDue() { return true; }
  virtual void ShowThisTurn() {}  // asked before drawing: this turn's screen is shown
  // After a Pulse, how many turns to the next one that reaches the backend: the turns
  // before it are not shown (FrameDue is false) and need nothing of it.
  virtual int QuietTurns() { return 1; }
  virtual void Tone(int frequency, int milliseconds) = 0;
  virtual void Beep() = 0;
  virtual void Sleep(int milliseconds) = 0;
  virtual DateTime Now() = 0;
};

// A monotonic clock of a few milliseconds' resolution, cheap enough to read on every
// turn of a pass.
struct CoarseClock {
  using duration = std::chrono::nanoseconds;
  using rep = duration::rep;
  using period = duration::period;
  using time_point = std::chrono::time_point<CoarseClock>;
  static constexpr bool is_steady = true;
  static time_point now() noexcept;
};

// The machine's local time, rounded to the nearest second.
DateTime LocalTimeNow();

Backend& ActiveBackend();
void SetActiveBackend(Backend* backend);

// Thrown out of any wait when the process was asked to end (SIGTERM, SIGHUP, SIGQUIT).
struct TerminateSignal {
  int signal;
};

}  // namespace kelmo::platform
