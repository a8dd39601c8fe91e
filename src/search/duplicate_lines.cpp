#include "search/duplicate_lines.h"

namespace kelmo {

std::string_view DuplicateLineCache::GroupLinesFrom(const DuplicateIndex& index, std::int32_t i) {
  const DuplicateIndex::Group group = index.GroupOf(i);
  Lines& lines = live[group.first];
  if (lines.text.empty()) {
    for (std::uint32_t q = group.first; q < group.end; ++q) {
      lines.start.push_back(static_cast<std::uint32_t>(lines.text.size()));
      lines.text += lineOf(index.UserAt(q));
    }
  }
  return std::string_view(lines.text).substr(lines.start[group.place - group.first]);
}

void DuplicateLineCache::DoneWith(const DuplicateIndex& index, std::int32_t i) {
  if (index.LaterCount(i) == 1) live.erase(index.GroupOf(i).first);
}

}  // namespace kelmo
