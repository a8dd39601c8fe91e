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

namespace {

void ReportEqualValues(DuplicateSearch& search, std::int32_t i) {
  const DuplicateLines::Group group = search.lines.GroupFrom(i);
  if (group.later == 0) return;
  BeginReportBlock();
  Request.MatchCount += group.later;
  WriteDuplicateLines(group.lines);
  EndDuplicateGroup();
}

}  // namespace

void FindDuplicates(DuplicateSearch& search, std::int32_t i) {
  if (search.index.EqualValues()) {
    ReportEqualValues(search, i);
    return;
  }
  std::vector<std::int32_t>& later = Run.LaterUsers;
  search.index.LaterDuplicates(i, later);
  bool groupOpen = false;
  for (std::int32_t j : later) {
    BeginReportBlock();
    ++Request.MatchCount;
    if (!groupOpen) {
      WriteDuplicateLines(search.phoneLines.LineOf(i));
      groupOpen = true;
    }
    WriteDuplicateLines(search.phoneLines.LineOf(j));
  }
  if (groupOpen) EndDuplicateGroup();
}

}  // namespace kelmo
