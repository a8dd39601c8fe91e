/*
 * Reports the duplicates grouped under one user and adds them to the match count. Text output
 * passes the group's ready-made lines on, while JSON output parses record numbers back out of
 * them, in the form RecordNumberLines gives.
 */
#include "search/find_duplicates.h"

#include <algorithm>
#include <string>

#include "report/report.h"
#include "search/duplicates/rule.h"
#include "state/run.h"
#include "userdb/fields.h"

namespace kelmo {

bool IsDuplicate(std::int32_t i, std::int32_t j) {
  return IsDuplicate(Run.FieldValues, SearchedField().phones ? &Run.HomePhoneValues : nullptr, i, j);
}

// Twelve bytes fit any 32-bit number: "-2147483648" has 11 characters, and the newline makes 12.
LineMaker RecordNumberLines() {
  return {[](char* room, std::size_t roomSize, std::int32_t user) {
            const std::string line = std::to_string(user) + "\n";
            if (line.size() > roomSize) return std::size_t{0};
            std::copy(line.begin(), line.end(), room);
            return line.size();
          },
          [](std::int32_t) { return std::size_t{12}; }};
}

void FindDuplicates(DuplicateGroups& groups, std::int32_t i) {
  const DuplicateGroup group = groups.GroupFrom(i);
  if (group.laterCount == 0) return;
  BeginReportBlock(ReportBlock::Duplicates);
  Request.MatchCount += group.laterCount;
  if (Run.Options.ReportForm == RunOptions::Form::Json) {
    // The group's lines are record numbers, i's first.
    const std::string_view lines = group.lines;
    // With i = 5 and lines "5\n9\n12\n", first is 1, so the loop skips i's own line and writes (5,
    // 9), then (5, 12).
    const std::size_t first = lines.find('\n');
    for (std::size_t at = first + 1; at < lines.size();) {
      const std::size_t end = lines.find('\n', at);
      WriteDuplicatePairJson(i, std::stoi(std::string(lines.substr(at, end - at))));
      at = end + 1;
    }
    return;
  }
  WriteDuplicateLines(group.lines, group.lasting);
  EndDuplicateGroup();
}

}  // namespace kelmo
