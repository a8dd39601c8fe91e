/*
 * Ends a search early and frees what it held. The Ctrl-C handler just sets a flag; CheckAbort
 * reads it at the next turn and calls AbortSearch, which flushes, cleans up and leaves by
 * exception.
 */
#include "control/interruption.h"

#include "control/request.h"
#include "platform/files.h"
#include "platform/screen.h"
#include "userdb/name_cache.h"
#include "userdb/values.h"

namespace kelmo {

std::int16_t AbortRequested = 0;

RunFailed OutOfMemoryFor(std::int64_t users) {
  return RunFailed{"Not enough memory for " + std::to_string(users) + " users"};
}

void OnCtrlC() { AbortRequested = 1; }

void AbortSearch() {
  // Whole pieces already written must reach the file before it is closed.
  try {
    platform::FlushFile(3);
  } catch (const platform::FileFault& fault) {
    // Cleaned up here too, since the throw skips the call below.
    CleanUpSearch();
    throw RunFailed{std::string("Cannot write KELMO.LST: ") + fault.what()};
  }
  CleanUpSearch();
  platform::ClearScreen();
  throw RunAbandoned{true};
}

void CleanUpSearch() {
  platform::CloseFile(1);
  platform::CloseFile(2);
  platform::CloseFile(3);
  FieldValues.Release();
  if (SearchField == "4") HomePhoneValues.Release();
  ReleaseUserNames();
}

}  // namespace kelmo
