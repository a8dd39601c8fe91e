#include "platform/screen.h"
#include "state/request.h"
#include "state/run.h"
#include "state/session.h"

namespace kelmo {

SessionState Session;
RequestState Request;
RunState Run;

void OnCtrlC() { Request.AbortRequested = 1; }

RunFailed OutOfMemoryFor(std::int64_t users) {
  return RunFailed{"Not enough memory for " + std::to_string(users) + " users"};
}

std::string FileFailureMessage(const platform::FileFault& fault) {
  if (!fault.unusable.empty()) return "Cannot use " + fault.unusable + ": " + fault.what();
  const char* prefix = fault.fileNumber == UsersFile      ? "Cannot read USERS.BBS: "
                       : fault.fileNumber == UsersExtFile ? "Cannot read USERSXI.BBS: "
                                                          : "Cannot write KELMO.LST: ";
  return prefix + std::string(fault.what());
}

void CleanUpSearch() {
  platform::CloseFile(UsersFile);
  platform::CloseFile(UsersExtFile);
  platform::CloseFile(ReportFile);
  Run = {};
}

void AbortSearch() {
  // Whole pieces already written must reach the file before it is closed.
  try {
    platform::FlushFile(ReportFile);
  } catch (const platform::FileFault&) {
    CleanUpSearch();
    throw;
  }
  CleanUpSearch();
  platform::ClearScreen();
  throw RunAbandoned{};
}

}  // namespace kelmo
