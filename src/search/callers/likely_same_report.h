#pragma once

#include <string>

#include "search/callers/likely_same.h"

namespace kelmo {

// The block of likely same callers appended to the report, one group a paragraph: its
// users with their names, then each pair with its score and evidence. Code page 437, CR
// LF, in whole pieces under the report's lock (the run's options say where).
void ReportSuspects(const SuspectFindings& findings);
// How many users the groups hold.
std::int64_t SuspectUsers(const SuspectFindings& findings);

}  // namespace kelmo
