#pragma once

#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/frame_pacer.h"

namespace kelmo::platform {

// The program waited for a key that the test's script does not have.
struct ScriptExhausted : std::runtime_error {
  ScriptExhausted() : std::runtime_error("the program waits for a key the script does not have") {}
};

struct SoundEvent {
  bool beep;  // the standard beep, else a tone
  int frequency;
  int milliseconds;
  bool operator==(const SoundEvent&) const = default;
};

// In memory: a scripted keyboard, recorded sounds and waits, a fixed clock.
class HeadlessBackend : public Backend {
 public:
  // Keys in the form ReadKeyString gives them; each reaches the keyboard when the
  // program polls with nothing left in its buffer, as a person types.
  void Type(const std::string& keys);  // each byte one key
  void Key(const std::string& keyString);
  // Ctrl-C arriving during the n-th pulse of long passes (counted from 1).
  void CtrlCAtPulse(long long pulse);
  std::function<void(long long)> onPulse;
  // Called as each scripted key reaches the keyboard.
  std::function<void(const std::string&)> onKey;
  std::function<void(int)> onSleep;

  int videoMode = 3;
  DateTime clock{2026, 12, 22, 14, 5, 9};
  std::vector<SoundEvent> sounds;
  std::vector<int> sleeps;
  long long pulses = 0;  // the turns so far, as of the last Pulse that reached this backend
  long long presents = 0;
  // Every turn's screen is whole, for tests that look at it after each pulse; a benchmark
  // paces the screen as a terminal does instead.
  bool framesLikeATerminal = false;
  std::size_t KeysLeft() const { return script.size(); }

  int VideoMode() override { return videoMode; }
  void PollInput() override;
  void WaitForInput(int timeoutMs) override;
  void Present() override { ++presents; }
  void Pulse() override;
  bool FrameDue() override { return !framesLikeATerminal || frames.Due(); }
  // Paced like a terminal, and no Ctrl-C planned at a given turn: every few turns only.
  int QuietTurns() override { return framesLikeATerminal && ctrlCPulses.empty() ? TurnsBetweenLooks : 1; }
  void ShowThisTurn() override { frames.ShowThisTurn(); }
  void Tone(int frequency, int milliseconds) override { sounds.push_back({false, frequency, milliseconds}); }
  void Beep() override { sounds.push_back({true, 0, 0}); }
  void Sleep(int milliseconds) override {
    sleeps.push_back(milliseconds);
    if (onSleep) onSleep(milliseconds);
  }
  DateTime Now() override { return clock; }

 private:
  std::deque<std::string> script;
  std::vector<long long> ctrlCPulses;
  FramePacer frames{std::chrono::milliseconds(33)};
};

}  // namespace kelmo::platform
