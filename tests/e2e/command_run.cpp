/*
 * Runs a command line through std::system with both outputs sent to fixed file names in the
 * current directory, so two calls must not overlap there.
 */
#include "e2e/command_run.h"

#include <cstdlib>
#include <filesystem>

#include "support/fixture_db.h"

namespace kelmo::test {

CommandResult RunCommand(const std::string& arguments) {
  const std::string command =
      "env -i " + std::string(KELMO_BINARY) + " " + arguments + " </dev/null >stdout.txt 2>stderr.txt";
  // Braces evaluate left to right, so the command has ended before its files are read.
  CommandResult result{std::system(command.c_str()), ReadBytes("stdout.txt"), ReadBytes("stderr.txt")};
  std::filesystem::remove("stdout.txt");
  std::filesystem::remove("stderr.txt");
  return result;
}

}  // namespace kelmo::test
