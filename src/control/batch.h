#pragma once

#include "control/command_line.h"

namespace kelmo {

// One search from the command line (Mode::Find, Mode::Duplicates or Mode::Suspects) on the active
// backend, in the current directory, which holds the database; `reportPath` is the
// report as the search must open it ("" for KELMO.LST, "-" for standard output).
// Returns the exit status; a TerminateSignal passes through, with whole pieces written.
int RunBatch(const CommandLine& line, const std::string& reportPath);

// --check: the board in the current directory described on standard output; 0 when it
// can be read, 3 (with the message) when it cannot.
int RunCheck(const CommandLine& line);

// The pattern as the pattern prompt would hold it: UTF-8 decoded to code page 437, at
// most 30 characters of those the prompt takes. Empty error when it is fine.
struct BatchPattern {
  std::string text;
  std::string error;
  std::string typed;  // trimmed, in the case it was typed
};
BatchPattern PatternFromCommandLine(const std::string& utf8);

}  // namespace kelmo
