#include "search/duplicate_lines.h"

#include <cstring>
#include <limits>
#include <stdexcept>

namespace kelmo {

void DuplicateLines::Make(const DuplicateIndex& index, AppendLineOf appendLineOf, LongestLineOf longestLineOf) {
  // Slots: the places of the values that more than one user holds, value by value, each
  // with a room as long as its value's longest line.
  constexpr std::uint32_t None = std::numeric_limits<std::uint32_t>::max();
  slotOf.assign(index.GroupCount(), None);
  start.clear();
  const std::vector<std::int32_t> users = index.UsersWithDuplicates();
  std::uint64_t bytes = 0;
  for (std::int32_t u : users) {
    const DuplicateIndex::Group group = index.GroupOf(u);
    if (slotOf[group.number] != None) continue;
    slotOf[group.number] = static_cast<std::uint32_t>(start.size());
    const std::size_t room = longestLineOf(u);
    for (std::uint32_t q = group.first; q < group.end; ++q, bytes += room) start.push_back(bytes);
  }
  const std::size_t slots = start.size();
  start.push_back(bytes);
  // Each line goes to its room as the sweep reaches its user; then the lines are moved
  // together, in slot order, so that no room is left.
  text.resize(bytes);
  std::vector<std::uint8_t> length(slots);
  std::string line;
  for (std::int32_t u : users) {
    line.clear();
    appendLineOf(line, u);
    const DuplicateIndex::Group group = index.GroupOf(u);
    const std::size_t slot = slotOf[group.number] + (group.place - group.first);
    if (line.size() > start[slot + 1] - start[slot] || line.size() > 255)
      throw std::logic_error("a duplicate line longer than its room");
    std::memcpy(text.data() + start[slot], line.data(), line.size());
    length[slot] = static_cast<std::uint8_t>(line.size());
  }
  std::uint64_t at = 0;
  for (std::size_t slot = 0; slot < slots; ++slot) {
    const std::uint64_t from = start[slot];
    start[slot] = at;
    if (from != at) std::memmove(text.data() + at, text.data() + from, length[slot]);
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
