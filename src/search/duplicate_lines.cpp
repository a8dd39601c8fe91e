#include "search/duplicate_lines.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "platform/system.h"

namespace kelmo {
namespace {

// The line of a user into its room, which the longest line of its kind fits.
std::size_t PutLine(DuplicateLines::PutLineOf putLineOf, char* room, std::size_t roomSize, std::int32_t user) {
  const std::size_t made = putLineOf(room, roomSize, user);
  if (made == 0) throw std::logic_error("a duplicate line longer than its room");
  return made;
}

}  // namespace

void DuplicateLines::Make(DuplicateIndex& index, PutLineOf putLineOf, LongestLineOf longestLineOf) {
  // Slots: the places of the values that more than one user holds, value by value, each
  // with a room as long as its value's longest line.
  users = index.UsersWithDuplicates();
  slot.resize(users.size());
  later.resize(users.size());
  start.clear();
  {
    constexpr std::uint32_t None = std::numeric_limits<std::uint32_t>::max();
    std::vector<std::uint32_t> firstSlot(index.GroupCount(), None);
    std::uint64_t bytes = 0;
    for (std::size_t k = 0; k < users.size(); ++k) {
      const DuplicateIndex::Group group = index.GroupOf(users[k]);
      if (firstSlot[group.number] == None) {
        firstSlot[group.number] = static_cast<std::uint32_t>(start.size());
        const std::size_t room = longestLineOf(users[k]);
        for (std::uint32_t q = group.first; q < group.end; ++q, bytes += room) start.push_back(bytes);
      }
      slot[k] = firstSlot[group.number] + (group.place - group.first);
      later[k] = group.end - group.place - 1;
    }
    start.push_back(bytes);
  }
  index.Release();
  const std::size_t slots = start.size() - 1;

  // Each line goes to its room as the sweep reaches its user; then the lines are moved
  // together, in slot order, so that no room is left.
  text.reset(new char[std::max<std::uint64_t>(start[slots], 1)]);
  platform::PreferBigPages(text.get(), start[slots]);
  std::vector<std::uint8_t> length(slots);
  for (std::size_t k = 0; k < users.size(); ++k) {
    const std::uint32_t s = slot[k];
    const std::size_t room = std::min<std::uint64_t>(start[s + 1] - start[s], 255);
    length[s] = static_cast<std::uint8_t>(PutLine(putLineOf, text.get() + start[s], room, users[k]));
  }
  std::uint64_t at = 0;
  for (std::size_t s = 0; s < slots; ++s) {
    const std::uint64_t from = start[s];
    start[s] = at;
    if (from != at) std::memmove(text.get() + at, text.get() + from, length[s]);
    at += length[s];
  }
  start[slots] = at;
  next = 0;
}

DuplicateLines::Group DuplicateLines::GroupFrom(std::int32_t i) {
  if (next > 0 && users[next - 1] >= i)  // the pass went back: look afresh
    next = static_cast<std::size_t>(std::lower_bound(users.begin(), users.end(), i) - users.begin());
  while (next < users.size() && users[next] < i) ++next;
  if (next == users.size() || users[next] != i) return {};
  const std::uint32_t first = slot[next];
  const std::uint32_t end = first + later[next] + 1;
  const std::uint64_t from = start[first];
  const Group group{{text.get() + from, static_cast<std::size_t>(start[end] - from)}, later[next]};
  ++next;
  return group;
}

void UserLines::Make(const std::vector<std::int32_t>& users, std::int32_t userCount,
                     DuplicateLines::PutLineOf putLineOf, DuplicateLines::LongestLineOf longestLineOf) {
  lineOf.assign(static_cast<std::size_t>(userCount), std::numeric_limits<std::uint32_t>::max());
  start.clear();
  start.reserve(users.size() + 1);
  text.clear();
  if (!users.empty()) text.reserve(users.size() * longestLineOf(users.front()));  // most lines are nearly that long
  for (std::int32_t u : users) {
    const std::size_t at = text.size();
    const std::size_t room = longestLineOf(u);
    text.resize(at + room);
    text.resize(at + PutLine(putLineOf, text.data() + at, room, u));
    lineOf[static_cast<std::size_t>(u)] = static_cast<std::uint32_t>(start.size());
    start.push_back(at);
  }
  start.push_back(text.size());
}

std::string_view UserLines::LineOf(std::int32_t user) const {
  const std::uint32_t line = lineOf[static_cast<std::size_t>(user)];
  if (line == std::numeric_limits<std::uint32_t>::max()) return {};
  return std::string_view(text).substr(start[line], start[line + 1] - start[line]);
}

}  // namespace kelmo
