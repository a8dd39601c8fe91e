#pragma once

#include "platform/backend.h"
#include "platform/frame_pacer.h"

namespace kelmo::platform {

// A run without a terminal: nothing is drawn, sounded or waited for; SIGINT, SIGTERM
// and SIGHUP end the run at its next turn (TerminateSignal), with whole pieces written.
class BatchBackend : public Backend {
 public:
  BatchBackend();  // installs the signal handlers
  ~BatchBackend() override;
  BatchBackend(const BatchBackend&) = delete;
  BatchBackend& operator=(const BatchBackend&) = delete;

  int VideoMode() override { return 3; }
  void PollInput() override { Pulse(); }
  void WaitForInput(int timeoutMs) override;  // a batch run never waits for a key: throws
  void Present() override {}
  void Pulse() override;
  bool FrameDue() override { return false; }               // no screen is ever shown
  int QuietTurns() override { return TurnsBetweenLooks; }  // a signal is looked at every few turns
  void Tone(int, int) override {}
  void Beep() override {}
  void Sleep(int) override { Pulse(); }
  DateTime Now() override { return LocalTimeNow(); }
};

}  // namespace kelmo::platform
