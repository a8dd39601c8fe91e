#pragma once

namespace kelmo {

// Ends the program: caught by RunProgram, so that everything unwinds and the terminal is restored.
struct ProgramEnded {
  bool keepScreen;
};

// Steps 1 to 6 of start-up: every piece of program state fresh, the session's set.
void StartSession();
void StartUp();
bool ConfirmWarning();
[[noreturn]] void EndProgram(bool clearScreen = true);

// The whole program on the active backend; true when its last screen must stay visible.
bool RunProgram();

}  // namespace kelmo
