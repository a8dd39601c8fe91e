/*
 * Plays a scripted keyboard into the program's key queue, one key per poll and only while that
 * queue is empty. A wait with nothing queued or scripted throws instead of blocking, and each
 * pulse notes the turn count before a planned Ctrl-C arrives.
 */
#include "platform/headless/headless_backend.h"

#include <algorithm>

#include "platform/keyboard.h"
#include "platform/system.h"

namespace kelmo::platform {

void HeadlessBackend::Type(const std::string& keys) {
  for (char c : keys) script.emplace_back(1, c);
}

void HeadlessBackend::Key(const std::string& keyString) { script.push_back(keyString); }

void HeadlessBackend::CtrlCAtPulse(long long pulse) { ctrlCPulses.push_back(pulse); }

void HeadlessBackend::PollInput() {
  if (KeyWaiting() || script.empty()) return;
  std::string key = std::move(script.front());
  script.pop_front();
  if (onKey) onKey(key);
  KeyArrived(key);
}

void HeadlessBackend::WaitForInput(int /*timeoutMs*/) {
  if (!KeyWaiting() && script.empty()) throw ScriptExhausted();
}

void HeadlessBackend::Pulse() {
  pulses = TurnCount();
  // TakeDue also clears the turn's answer, so the next turn decides afresh.
  if (framesLikeATerminal && frames.TakeDue()) frames.Shown();
  if (std::find(ctrlCPulses.begin(), ctrlCPulses.end(), pulses) != ctrlCPulses.end()) KeyArrived("\x03");
  if (onPulse) onPulse(pulses);
}

}  // namespace kelmo::platform
