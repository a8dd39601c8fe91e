#include "search/find_duplicates.h"

#include "report/report.h"
#include "state/run.h"
#include "text/phones.h"
#include "userdb/fields.h"

namespace kelmo {

bool IsDuplicate(std::int32_t i, std::int32_t j) {
  const ValueArray& values = Run.FieldValues;
  if (!SearchedField().phones) return !values[i].empty() && values[i] == values[j];
  const ValueArray& home = Run.HomePhoneValues;
  return UsersPhonesOverlap(values[i], home[i], values[j], home[j]);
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
