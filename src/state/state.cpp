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
  if (fault.fileNumber == UsersFile) return "Cannot read USERS.BBS: " + std::string(fault.what());
  if (fault.fileNumber == UsersExtFile) return "Cannot read USERSXI.BBS: " + std::string(fault.what());
  // The report by the name it has on disk (kelmo.lst, say).
  return "Cannot write " + (Request.ReportName.empty() ? std::string("KELMO.LST") : Request.ReportName) + ": " +
         fault.what();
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
