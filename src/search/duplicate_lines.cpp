#include "search/duplicate_lines.h"

#include <cstring>
#include <limits>
#include <stdexcept>

namespace kelmo {

void DuplicateLines::Make(const DuplicateIndex& index, AppendLineOf appendLineOf, std::size_t longestLine) {
  // Slots: the places of the values that more than one user holds, value by value.
  constexpr std::uint32_t None = std::numeric_limits<std::uint32_t>::max();
  slotOf.assign(index.GroupCount(), None);
  const std::vector<std::int32_t> users = index.UsersWithDuplicates();
  std::size_t slots = 0;
  for (std::int32_t u : users) {
    const DuplicateIndex::Group group = index.GroupOf(u);
    if (slotOf[group.number] != None) continue;
    slotOf[group.number] = static_cast<std::uint32_t>(slots);
    slots += group.end - group.first;
  }
  // Each line goes to a room of the longest size at its slot, as the sweep reaches its
  // user; then the lines are moved together, in slot order, so that no room is left.
  text.resize(slots * longestLine);
  std::vector<std::uint8_t> length(slots);
  std::string line;
  for (std::int32_t u : users) {
    line.clear();
    appendLineOf(line, u);
    if (line.size() > longestLine || line.size() > 255) throw std::logic_error("a duplicate line too long");
    const DuplicateIndex::Group group = index.GroupOf(u);
    const std::size_t slot = slotOf[group.number] + (group.place - group.first);
    std::memcpy(text.data() + slot * longestLine, line.data(), line.size());
    length[slot] = static_cast<std::uint8_t>(line.size());
  }
  start.resize(slots + 1);
  std::size_t at = 0;
  for (std::size_t slot = 0; slot < slots; ++slot) {
    start[slot] = at;
    std::memmove(text.data() + at, text.data() + slot * longestLine, length[slot]);
    at += length[slot];
  }
  start[slots] = at;
  text.resize(at);
}

std::string_view DuplicateLines::GroupLinesFrom(const DuplicateIndex& index, std::int32_t i) const {
  if (!index.HasGroup(i)) return {};
  const DuplicateIndex::Group group = index.GroupOf(i);
  if (group.end - group.first < 2) return {};
  const std::size_t first = slotOf[group.number];
  const std::uint64_t from = start[first + (group.place - group.first)];
  const std::uint64_t to = start[first + (group.end - group.first)];
  return std::string_view(text).substr(from, to - from);
}

}  // namespace kelmo
