#pragma once

#include <termios.h>

#include <array>
#include <chrono>
#include <memory>
#include <string>

#include "platform/backend.h"
#include "platform/frame_pacer.h"
#include "platform/input_decoder.h"
#include "platform/screen.h"

namespace kelmo::platform {

// No screen of the program draws on row 25, so a terminal of 80x24 shows all of it.
constexpr int ShownRows = 24;

// The real backend: ncursesw on the terminal of standard input and output.
class TerminalBackend : public Backend {
 public:
  // Null, with the reason, when there is no terminal the program can draw on.
  static std::unique_ptr<TerminalBackend> Open(std::string& error);
  ~TerminalBackend() override;
  // Gives the terminal back exactly as it was; runs once. With keepScreen the
  // program's last screen is printed on the normal screen afterwards.
  void Restore(bool keepScreen);

  int VideoMode() override { return colour ? 3 : 7; }
  void PollInput() override;
  void WaitForInput(int timeoutMs) override;
  void Present() override;
  void Pulse() override;
  bool FrameDue() override { return frames.Due(); }
  int QuietTurns() override { return TurnsBetweenLooks; }
  void ShowThisTurn() override { frames.ShowThisTurn(); }
  void Tone(int frequency, int milliseconds) override;
  void Beep() override;
  void Sleep(int milliseconds) override;
  DateTime Now() override;

 private:
  using Clock = CoarseClock;
  TerminalBackend() = default;
  bool Start(std::string& error);
  void ReadAvailable();
  void HandleSignals();
  void Suspend();
  void Resize();
  void Draw();
  void Ring();
  void ResetCursorStyle();
  // Bracketed paste on or off, where the terminal has it.
  std::string PasteModeSequence(bool on) const;
  // Waits for input or a signal; false when the time ran out.
  bool WaitReadable(int timeoutMs);

  termios saved{};
  bool restored = false;
  bool colour = false;
  bool sixteenColours = false;
  bool linuxConsole = false;
  bool xtermFamily = false;     // DECSCUSR cursor styles, even where terminfo omits them
  bool cursorStyleSet = false;  // a style was sent and must be taken back on leaving
  bool tooSmall = false;
  bool fullRedraw = true;
  int rows = 25, columns = 80;
  int escapeDelayMs = 100;
  std::string pendingInput;
  PasteState paste;
  Clock::time_point pendingSince{};
  FramePacer frames{std::chrono::milliseconds(33)};
  Clock::time_point lastBell{};
  std::array<std::array<Cell, ScreenColumns>, ScreenRows> shown{};
  std::string emergencyRestore;  // what a crash writes to give the terminal back
  int cursorMode = -1;           // what the terminal shows: 0 hidden, 1 underline, 2 block
  void* screenHandle = nullptr;
};

}  // namespace kelmo::platform
