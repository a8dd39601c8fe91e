#include "search/find_duplicates.h"

#include "report/report.h"
#include "search/duplicate_rule.h"
#include "state/run.h"
#include "userdb/fields.h"

namespace kelmo {

bool IsDuplicate(std::int32_t i, std::int32_t j) {
  return IsDuplicate(Run.FieldValues, SearchedField().phones ? &Run.HomePhoneValues : nullptr, i, j);
}

void FindDuplicates(DuplicateSearch& search, std::int32_t i) {
  const DuplicateLines::Group group =
      search.index.EqualValues() ? search.lines.GroupFrom(i) : search.phoneGroups.GroupFrom(i);
  if (group.later == 0) return;
  BeginReportBlock();
  Request.MatchCount += group.later;
  WriteDuplicateLines(group.lines);
  EndDuplicateGroup();
}

}  // namespace kelmo
