#pragma once

#include <cstdint>
#include <string>

namespace kelmo {

extern std::int16_t AbortRequested;

// The run is abandoned; MainLoop resumes at its first step.
struct RunAbandoned {
  bool clearScreen;
};

// The run cannot go on (a file that cannot be read or written, no memory):
// MainLoop shows the message with a beep for 2 seconds, then resumes at its first step.
struct RunFailed {
  std::string message;
};

// The failure of a run that could not have the memory for its users.
RunFailed OutOfMemoryFor(std::int64_t users);

void OnCtrlC();
[[noreturn]] void AbortSearch();
void CleanUpSearch();
// Ends the current run when the operator asked for it: the check at the top of every turn.
inline void CheckAbort() {
  if (AbortRequested == 1) AbortSearch();
}

}  // namespace kelmo
