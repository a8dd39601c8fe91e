#pragma once

#include <chrono>

#include "platform/backend.h"

namespace kelmo::platform {

// A turn is far shorter than a frame: a backend that paces its frames asks the platform
// for its Pulse only every so many turns (Backend::QuietTurns).
constexpr int TurnsBetweenLooks = 16;

// A long pass shows the screen at most once a frame. Whether this turn's screen is shown
// is decided once per turn, so that drawing which only a shown screen needs can be left
// out on the other turns and every shown screen is still whole.
class FramePacer {
 public:
  explicit FramePacer(std::chrono::milliseconds interval) : interval(interval) {}
  // Asked while drawing, before the turn's Pulse; the answer holds until that Pulse.
  bool Due() {
    if (!decided) due = CoarseClock::now() - lastShown >= interval;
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
  bool decided = false;
  bool due = false;
};

}  // namespace kelmo::platform
