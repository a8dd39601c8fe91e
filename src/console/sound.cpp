#include "console/sound.h"

#include "platform/system.h"

namespace kelmo {
namespace {

constexpr int ClockTickMicroseconds = 54945;  // one tick of 1/18.2 s

}  // namespace

void ErrorBeep() {
  const int halfTickMs = (ClockTickMicroseconds / 2 + 500) / 1000;
  platform::Tone(540, halfTickMs);
  platform::Tone(380, halfTickMs);
}

}  // namespace kelmo
