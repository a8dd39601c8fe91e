#pragma once

#include <sys/wait.h>

#include <string>

namespace kelmo::test {

struct CommandResult {
  int status;
  std::string out, err;
  int Exit() const { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }
};

// Runs kelmo with these arguments (a shell's words) in the current directory, as cron would:
// an empty environment, standard input from /dev/null, both outputs caught.
CommandResult RunCommand(const std::string& arguments);

}  // namespace kelmo::test
