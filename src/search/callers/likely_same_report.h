#pragma once

#include <cstdint>
#include <string>

#include "search/callers/likely_same.h"
#include "userdb/stored_user.h"

namespace kelmo {

// The block of likely same callers appended to the report, one group a paragraph: its
// users with their names, then each pair with its score and evidence. Code page 437, CR
// LF, in whole pieces under the report's lock (the run's options say where).
void ReportSuspects(const SuspectFindings& findings);
// The same block written a group at a time, as the groups come (FindSuspects telling them):
// Group for each, strongest first, then Done.
class SuspectReport {
 public:
  void Group(const SuspectFindings& findings, const SuspectGroup& group);
  void Done();
  std::int64_t Users() const { return users; }  // of the groups written

 private:
  void JsonGroup(const SuspectGroup& group);
  std::int64_t number = 0, users = 0;
  std::string lines;                                  // of the group being written, its room kept for the next
  ForgettingReads reads{ForgettingReads::Scattered};  // of the users' records, for their JSON objects
};
// How many users the groups hold.
std::int64_t SuspectUsers(const SuspectFindings& findings);

}  // namespace kelmo
