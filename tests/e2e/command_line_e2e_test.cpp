// The command line, run as a script would run it: no terminal, standard input empty.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "support/fixture_db.h"

namespace kelmo::test {
namespace {

struct CommandResult {
  int status;
  std::string out;
};

CommandResult RunCommand(const std::string& arguments) {
  const std::string command = std::string(KELMO_BINARY) + " " + arguments + " </dev/null 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  std::string out;
  char buffer[512];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, got);
  return {::pclose(pipe), out};
}

TEST(CommandLine, HelpVersionAndUnknownArguments) {
  TempDir dir;
  const CommandResult help = RunCommand("--help");
  EXPECT_EQ(WEXITSTATUS(help.status), 0);
  EXPECT_EQ(help.out.find("Usage: kelmo"), 0u);
  const CommandResult version = RunCommand("--version");
  EXPECT_EQ(WEXITSTATUS(version.status), 0);
  EXPECT_EQ(version.out.find("kelmo 1.01"), 0u);
  const CommandResult bogus = RunCommand("--bogus");
  EXPECT_EQ(WEXITSTATUS(bogus.status), 2);
  EXPECT_EQ(bogus.out, "") << "the usage goes to standard error";
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path())) << "no file is touched";
}

}  // namespace
}  // namespace kelmo::test
