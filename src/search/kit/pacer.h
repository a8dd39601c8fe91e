#pragma once

#include <cstddef>

namespace kelmo {

// Counts the work a loop does and calls `pulse` (when set) after every `between` units of
// it, so that Ctrl-C and the signals are looked at every few milliseconds however long the
// loop runs. A unit is one item of the loop; a loop whose items cost more counts them more.
class Pacer {
 public:
  // Items of a cheap loop (a few nanoseconds each) between two pulses.
  static constexpr std::size_t Step = std::size_t{1} << 16;

  explicit Pacer(void (*pulse)(), std::size_t between = Step) : pulse_(pulse), between_(between) {}
  void Did(std::size_t units = 1) {
    done_ += units;
    if (done_ < between_) return;
    done_ = 0;
    if (pulse_) pulse_();
  }
  // A pulse now, and the count from nothing again.
  void Pulse() {
    done_ = 0;
    if (pulse_) pulse_();
  }

 private:
  void (*pulse_)();
  std::size_t between_;
  std::size_t done_ = 0;
};

}  // namespace kelmo
