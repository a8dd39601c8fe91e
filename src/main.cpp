// kelmo: finds users in a RemoteAccess user database and lists them in KELMO.LST.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "control/startup.h"
#include "platform/backend.h"
#include "platform/terminal/terminal_backend.h"

namespace {

const char* const Usage =
    "Usage: kelmo [--help | --version]\n"
    "Run kelmo in the directory that holds USERS.BBS and USERSXI.BBS (a copy of them).\n"
    "It finds users by name, handle, password, phone numbers or birthdate, or finds\n"
    "duplicate users, and appends every hit to KELMO.LST in that directory.\n"
    "The database files are only read, never written.\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    const std::string argument = argv[1];
    if (argc == 2 && argument == "--help") {
      std::fputs(Usage, stdout);
      return 0;
    }
    if (argc == 2 && argument == "--version") {
      std::printf("kelmo 1.01 (build %s)\n", KELMO_BUILD_VERSION);
      return 0;
    }
    std::fprintf(stderr, "kelmo: unknown argument '%s'\n%s", argv[1], Usage);
    return 2;
  }

  std::string error;
  auto backend = kelmo::platform::TerminalBackend::Open(error);
  if (!backend) {
    std::fprintf(stderr, "kelmo: %s\n", error.c_str());
    return 1;
  }
  kelmo::platform::SetActiveBackend(backend.get());
  int endedBySignal = 0;
  bool keepScreen = false;
  try {
    keepScreen = kelmo::RunProgram();
  } catch (const kelmo::platform::TerminateSignal& terminate) {
    endedBySignal = terminate.signal;
  } catch (const std::exception& failure) {
    backend->Restore(false);
    std::fprintf(stderr, "kelmo: %s\n", failure.what());
    return 1;
  }
  backend->Restore(keepScreen);
  kelmo::platform::SetActiveBackend(nullptr);
  if (endedBySignal != 0) {
    // The exit status tells the truth: the process ends of the signal it got.
    std::signal(endedBySignal, SIG_DFL);
    std::raise(endedBySignal);
  }
  return 0;
}
