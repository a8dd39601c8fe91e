#pragma once

#include <chrono>

#include "platform/backend.h"

namespace kelmo::platform {

// A long pass shows the screen at most once a frame. Whether this turn's screen is shown
// is decided once per turn, so that drawing which only a shown screen needs can be left
// out on the other turns and every shown screen is still whole.
class FramePacer {
 public:
  explicit FramePacer(std::chrono::milliseconds interval) : interval(interval) {}
  // Asked while drawing, before the turn's Pulse; the answer holds until that Pulse.
  bool Due() {
    // The clock is read every few turns only: a turn is far shorter than a frame.
    if (!decided) due = ++turns % 16 == 0 && CoarseClock::now() - lastShown >= interval;
    decided = true;
    return due;
  }
  // Asked by Pulse: this turn's answer (decided now when nobody asked), for the next turn afresh.
  bool TakeDue() {
    const bool answer = Due();
    decided = false;
    return answer;
  }
  void Shown() { lastShown = CoarseClock::now(); }
  // This turn's screen is shown, whenever the last one was.
  void ShowThisTurn() {
    decided = true;
    due = true;
  }

 private:
  std::chrono::milliseconds interval;
  CoarseClock::time_point lastShown{};
  unsigned turns = 0;
  bool decided = false;
  bool due = false;
};

}  // namespace kelmo::platform
