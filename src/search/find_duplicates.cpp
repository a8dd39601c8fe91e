#include "search/find_duplicates.h"

#include "report/report.h"
#include "search/duplicates/rule.h"
#include "state/run.h"
#include "userdb/fields.h"

namespace kelmo {

bool IsDuplicate(std::int32_t i, std::int32_t j) {
  return IsDuplicate(Run.FieldValues, SearchedField().phones ? &Run.HomePhoneValues : nullptr, i, j);
}

void FindDuplicates(DuplicateGroups& groups, std::int32_t i) {
  const DuplicateGroup group = groups.GroupFrom(i);
  if (group.laterCount == 0) return;
  BeginReportBlock();
  Request.MatchCount += group.laterCount;
  WriteDuplicateLines(group.lines);
  EndDuplicateGroup();
}

}  // namespace kelmo
