#include "search/duplicate_lines.h"

namespace kelmo {

std::string_view DuplicateLineCache::GroupLinesFrom(const DuplicateIndex& index, std::int32_t i) {
  const DuplicateIndex::Group group = index.GroupOf(i);
  if (group.end - group.first == 2) {
    pair.clear();
    appendLineOf(pair, index.UserAt(group.first));
    appendLineOf(pair, index.UserAt(group.first + 1));
    return pair;
  }
  if (kept.empty()) kept.assign(index.GroupCount(), -1);
  std::int32_t& entry = kept[group.number];
  if (entry < 0) {
    if (free.empty()) {
      entry = static_cast<std::int32_t>(lines.size());
      lines.emplace_back();
    } else {
      entry = free.back();
      free.pop_back();
    }
    Lines& made = lines[static_cast<std::size_t>(entry)];
    for (std::uint32_t q = group.first; q < group.end; ++q) {
      made.start.push_back(static_cast<std::uint32_t>(made.text.size()));
      appendLineOf(made.text, index.UserAt(q));
    }
  }
  const Lines& made = lines[static_cast<std::size_t>(entry)];
  return std::string_view(made.text).substr(made.start[group.place - group.first]);
}

void DuplicateLineCache::DoneWith(const DuplicateIndex& index, std::int32_t i) {
  if (index.LaterCount(i) != 1) return;
  const DuplicateIndex::Group group = index.GroupOf(i);
  if (group.end - group.first == 2) return;
  std::int32_t& entry = kept[group.number];
  Lines& done = lines[static_cast<std::size_t>(entry)];
  // Kept for the next value, unless it grew large: a big value's lines go back to memory.
  if (done.text.capacity() > 65536) done = Lines{};
  done.text.clear();
  done.start.clear();
  free.push_back(entry);
  entry = -1;
}

}  // namespace kelmo
