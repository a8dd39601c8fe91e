#include "search/duplicates/lines.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>

#include "platform/system.h"
#include "search/duplicates/phone_ways.h"
#include "search/kit/big_pages.h"

namespace kelmo {
namespace {

// The line of a user into its room, which the longest line of its kind fits.
std::size_t PutLine(const LineMaker& lines, char* room, std::size_t roomSize, std::int32_t user) {
  const std::size_t made = lines.put(room, roomSize, user);
  if (made == 0) throw std::logic_error("a duplicate line longer than its room");
  return made;
}

// Every few thousand lines, a look at the keyboard and the signals.
void PulseEvery(std::size_t line, void (*pulse)()) {
  if (pulse && ((line + 1) & (ItemsBetweenPulses - 1)) == 0) pulse();
}

}  // namespace

void DuplicateLines::Make(EqualValueIndex& index, const LineMaker& lines, void (*pulse)()) {
  EqualValueIndex::Places places = index.TakePlaces();
  users = std::move(places.users);
  slot = std::move(places.place);
  groupOf = std::move(places.group);
  groupFirst = std::move(places.groupFirst);
  const std::size_t groups = groupFirst.empty() ? 0 : groupFirst.size() - 1;
  // Rooms: each group's slots side by side, each as long as the group's longest line. The
  // groups follow one another in the order of their first users, which the users in
  // increasing order meet in the same order.
  groupText.assign(groups + 1, {});
  lineStart.clear();
  std::uint64_t bytes = 0;
  std::uint32_t roomed = 0;
  for (std::size_t k = 0; k < users.size(); ++k) {
    PulseEvery(k, pulse);
    const std::uint32_t g = groupOf[k];
    if (slot[k] != groupFirst[g]) continue;
    if (g != roomed++) throw std::logic_error("duplicate groups out of order");
    const auto room = static_cast<std::uint32_t>(std::min<std::size_t>(lines.longest(users[k]), 255));
    groupText[g] = {bytes, room};
    bytes += std::uint64_t{room} * (groupFirst[g + 1] - groupFirst[g]);
  }
  const std::size_t slots = groups == 0 ? 0 : groupFirst[groups];

  // Each line goes to its room as the sweep reaches its user; then the lines are moved
  // together, group by group, so that no room is left. A room is found from its group's
  // few bytes, which the caches hold, and the sweep waits only on the rooms themselves.
  text.reset(new char[std::max<std::uint64_t>(bytes, 1)]);
  platform::PreferBigPages(text.get(), bytes);
  std::vector<std::uint8_t> length(slots);
  const auto roomOf = [this](std::size_t k) {
    const GroupText& group = groupText[groupOf[k]];
    return text.get() + group.at + std::uint64_t{slot[k] - groupFirst[groupOf[k]]} * group.lineLength;
  };
  constexpr std::size_t LinesAhead = 8;
  for (std::size_t k = 0; k < users.size(); ++k) {
    PulseEvery(k, pulse);
    if (lines.ahead && k + LinesAhead < users.size()) lines.ahead(users[k + LinesAhead]);
    if (k + 2 * LinesAhead < users.size()) __builtin_prefetch(&groupText[groupOf[k + 2 * LinesAhead]]);
    if (k + LinesAhead < users.size()) __builtin_prefetch(roomOf(k + LinesAhead), 1);
    const std::uint32_t room = groupText[groupOf[k]].lineLength;
    length[slot[k]] = static_cast<std::uint8_t>(PutLine(lines, roomOf(k), room, users[k]));
  }
  std::uint64_t at = 0;
  for (std::size_t g = 0; g < groups; ++g) {
    PulseEvery(g, pulse);
    GroupText& group = groupText[g];
    const std::uint32_t first = groupFirst[g], end = groupFirst[g + 1], room = group.lineLength;
    const bool alike = std::all_of(length.begin() + first, length.begin() + end,
                                   [&length, first](std::uint8_t bytes) { return bytes == length[first]; });
    const std::uint64_t from = group.at;
    group = {at, alike ? length[first] : 0U, static_cast<std::uint32_t>(lineStart.size())};
    for (std::uint32_t s = first; s < end; ++s) {
      const std::uint64_t roomAt = from + std::uint64_t{s - first} * room;
      if (!alike) lineStart.push_back(at);
      if (roomAt != at) std::memmove(text.get() + at, text.get() + roomAt, length[s]);
      at += length[s];
    }
  }
  groupText[groups].at = at;
  next = 0;
  boundsFirst = users.size() + BoundsWindow;  // none looked up yet
}

void DuplicateLines::Bound(std::size_t k) {
  // The groups of users far apart lie far apart in the text, and so do their bounds: those
  // of a window of users are looked up together, so that their cache misses overlap.
  boundsFirst = k;
  const std::size_t count = std::min(BoundsWindow, users.size() - k);
  for (std::size_t w = 0; w < count; ++w) {
    const std::uint32_t g = groupOf[k + w], s = slot[k + w];
    bounds[w] = {LineStart(g, s), groupText[g + 1].at, std::int64_t{groupFirst[g + 1]} - s - 1};
  }
}

DuplicateGroup DuplicateLines::GroupFrom(std::int32_t i) {
  if (next > 0 && users[next - 1] >= i)  // the pass went back: look afresh
    next = static_cast<std::size_t>(std::lower_bound(users.begin(), users.end(), i) - users.begin());
  while (next < users.size() && users[next] < i) ++next;
  if (next == users.size() || users[next] != i) return {};
  if (next < boundsFirst || next >= boundsFirst + BoundsWindow) Bound(next);
  const Bounds& group = bounds[next - boundsFirst];
  const DuplicateGroup made{
      {text.get() + group.from, static_cast<std::size_t>(group.end - group.from)}, group.laterCount, true};
  ++next;
  return made;
}

void UserLines::Make(const std::vector<std::int32_t>& users, std::int32_t userCount, const LineMaker& lines,
                     void (*pulse)()) {
  const std::size_t words = (static_cast<std::size_t>(userCount) + 63) / 64;
  madeBits.assign(words, 0);
  for (const std::int32_t user : users)
    madeBits[static_cast<std::size_t>(user) >> 6] |= std::uint64_t{1} << (user & 63);
  madeBefore.resize(words);
  std::uint32_t before = 0;
  for (std::size_t w = 0; w < words; ++w) {
    madeBefore[w] = before;
    before += static_cast<std::uint32_t>(std::popcount(madeBits[w]));
  }
  // Every slot as long as the longest line, so that a line is found from its place alone.
  std::size_t longest = 0;
  for (std::size_t k = 0; k < users.size(); ++k) {
    PulseEvery(k, pulse);
    longest = std::max(longest, std::min<std::size_t>(lines.longest(users[k]), 255));
  }
  lineRoom = longest;
  // Kept as what it is made from when that is shorter: more lines to a cache line, and
  // less memory.
  const bool packed = lines.pack && lines.putPacked && lines.packedMost < longest;
  maker = packed ? lines : LineMaker{};
  slotBytes = (packed ? lines.packedMost : longest) + 1;
  // Then a cache line each where they fit one, as the slots of 1.x phones do.
  constexpr std::size_t CacheLine = 64;
  if (packed && slotBytes < CacheLine) slotBytes = CacheLine;
  for (chunkShift = 0; slotBytes << (chunkShift + 1) <= ChunkBytes;) ++chunkShift;
  const std::size_t perChunk = std::size_t{1} << chunkShift;
  chunks.clear();
  constexpr std::size_t LinesAhead = 8;
  for (std::size_t k = 0; k < users.size(); ++k) {
    PulseEvery(k, pulse);
    if (lines.ahead && k + LinesAhead < users.size()) lines.ahead(users[k + LinesAhead]);
    if ((k & (perChunk - 1)) == 0) {
      const std::size_t bytes = std::min(perChunk, users.size() - k) * slotBytes;
      chunks.emplace_back(static_cast<char*>(::operator new[](bytes, std::align_val_t{ChunkAlign})));
      platform::PreferBigPages(chunks.back().get(), bytes);
    }
    char* slot = chunks.back().get() + (k & (perChunk - 1)) * slotBytes;
    if (packed) {
      const std::size_t bytes = lines.pack(slot + 1, slotBytes - 1, users[k]);
      if (bytes == 0) throw std::logic_error("a packed duplicate line longer than its room");
      slot[0] = static_cast<char>(bytes);
    } else {
      slot[0] = static_cast<char>(PutLine(lines, slot + 1, longest, users[k]));
    }
  }
}

void UserLines::AppendLine(std::string& text, std::int32_t user, const char* slot) const {
  if (slot == nullptr) return;
  const std::string_view bytes(slot + 1, static_cast<unsigned char>(slot[0]));
  if (!maker.putPacked) {
    text += bytes;
    return;
  }
  const std::size_t at = text.size();
  text.resize(at + lineRoom);
  const std::size_t made = maker.putPacked(text.data() + at, lineRoom, user, bytes);
  if (made == 0) throw std::logic_error("a duplicate line longer than its room");
  text.resize(at + made);
}

void PhoneGroups::Make(PhoneIndex& duplicates, std::int32_t users, const LineMaker& lines, void (*pulse)()) {
  index = &duplicates;
  userCount = users;
  userLines.Make(duplicates.UsersWithDuplicates(), users, lines, pulse);
  text.clear();
  entries.clear();
  windowFirst = gatheredTo = 0;
  nextEntry = 0;
}

void PhoneGroups::Gather(std::int32_t from) {
  // About this many lines a window: those of many groups, far fewer than the report's, and
  // few enough that the lines asked for at once stay in the processor's own cache until
  // they are copied (a window eight times as large took twice as long on four million
  // users).
  constexpr std::size_t WindowLines = 2048;
  text.clear();
  entries.clear();
  nextEntry = 0;
  windowFirst = from;
  // First the users of each line, then the lines.
  owners.clear();
  std::int32_t u = index->NextWithLater(from);
  for (; u < userCount && owners.size() < WindowLines; u = index->NextWithLater(u + 1)) {
    index->LaterDuplicates(u, laterUsers);
    if (laterUsers.empty()) continue;
    owners.push_back(u);
    owners.insert(owners.end(), laterUsers.begin(), laterUsers.end());
    entries.push_back({u, static_cast<std::int64_t>(laterUsers.size()), owners.size()});
  }
  gatheredTo = std::min(u, userCount);
  // Every line asked for, then copied: the fetches of many lines are under way at once.
  slots.clear();
  for (const std::int32_t owner : owners) {
    slots.push_back(userLines.SlotOf(owner));
    userLines.Prefetch(slots.back());
  }
  std::size_t owner = 0;
  for (Entry& entry : entries) {
    for (; owner < entry.end; ++owner) userLines.AppendLine(text, owners[owner], slots[owner]);
    entry.end = text.size();
  }
}

DuplicateGroup PhoneGroups::GroupFrom(std::int32_t i) {
  if (i < windowFirst || i >= gatheredTo) Gather(i);
  if (nextEntry > 0 && entries[nextEntry - 1].user >= i) nextEntry = 0;  // the pass went back
  while (nextEntry < entries.size() && entries[nextEntry].user < i) ++nextEntry;
  if (nextEntry == entries.size() || entries[nextEntry].user != i) return {};
  const std::size_t from = nextEntry == 0 ? 0 : entries[nextEntry - 1].end;
  const Entry& entry = entries[nextEntry++];
  return {std::string_view(text).substr(from, entry.end - from), entry.laterCount};
}

std::int32_t PhoneGroups::NextWithGroup(std::int32_t i) const {
  if (i < windowFirst || i >= gatheredTo) return i;
  // The pass asks as it goes: its next group is at or just after the one it took last.
  std::size_t k = nextEntry > 0 && entries[nextEntry - 1].user >= i ? 0 : nextEntry;
  while (k < entries.size() && entries[k].user < i) ++k;
  return k < entries.size() ? entries[k].user : gatheredTo;
}

}  // namespace kelmo
