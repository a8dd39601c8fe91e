/*
 * Finds, for one user at a time, the later users who count as duplicates, and writes them to the
 * report. Build takes one of two ways by SearchField: equal values are laid side by side in
 * groups, while for "4" both phones of a user are indexed by which phone contains which.
 * FindDuplicates then asks the built index about a user, adds the pairs found to MatchCount and
 * shows the new count. Looking only at later users counts a pair once. The lines of an equal-value
 * group are kept between calls, which suits a pass over the users in increasing order.
 */
#include "search/duplicates.h"

#include <algorithm>
#include <numeric>

#include "console/program_state.h"
#include "control/request.h"
#include "platform/screen.h"
#include "report/report.h"
#include "userdb/loading.h"
#include "userdb/values.h"

namespace kelmo {

// FindDuplicates dereferences this without a check, so it must point to a built index before the
// pass starts.
DuplicateIndex* ActiveDuplicateIndex = nullptr;

// The shorter phone is looked for inside the longer: "5551" overlaps "0255512". The empty test
// must come first, since find reports an empty string as present in any text.
bool PhonesOverlap(std::string_view a, std::string_view b) {
  if (a.empty() || b.empty()) return false;
  return a.size() <= b.size() ? b.find(a) != std::string_view::npos : a.find(b) != std::string_view::npos;
}

bool IsDuplicate(std::int32_t i, std::int32_t j) {
  // Outside the phone search, two users without a value are not duplicates of each other.
  if (SearchField != "4") return !FieldValues[i].empty() && FieldValues[i] == FieldValues[j];
  const std::string_view di = FieldValues[i], dj = FieldValues[j];
  const std::string_view hi = HomePhoneValues[i], hj = HomePhoneValues[j];
  // Either phone of one user may match either phone of the other, so all four pairings are tried.
  return PhonesOverlap(di, dj) || PhonesOverlap(di, hj) || PhonesOverlap(hi, hj) || PhonesOverlap(hi, dj);
}

namespace {

// Taking one byte at a time lets Phones::Build extend the hash of a piece by its next character
// instead of hashing each piece afresh. It must stay the same step that HashOf uses, or pieces
// would not be found in the table.
std::uint64_t HashStep(std::uint64_t hash, unsigned char byte) { return (hash ^ byte) * 0x100000001B3ULL; }
constexpr std::uint64_t HashSeed = 0xCBF29CE484222325ULL;

std::uint64_t HashOf(std::string_view text) {
  std::uint64_t hash = HashSeed;
  for (char c : text) hash = HashStep(hash, static_cast<unsigned char>(c));
  return hash;
}

// Lists of 32-bit numbers, one per key, stored end to end.
struct Lists {
  std::vector<std::uint32_t> start;  // size keys + 1
  std::vector<std::int32_t> items;
  template <typename Pairs>
  void Fill(std::size_t keys, const Pairs& pairs) {  // pairs of (key, item), items kept in given order
    start.assign(keys + 1, 0);
    // Counts go one place to the right, so that the running sum turns them into starts. With 3
    // keys and pairs for keys 0, 2, 2 the counts are 0 1 0 2 and the starts 0 1 1 3; key 1 gets an
    // empty list.
    for (const auto& p : pairs) ++start[p.first + 1];
    std::partial_sum(start.begin(), start.end(), start.begin());
    items.resize(pairs.size());
    // A moving copy of the starts, because start itself must still mark the list bounds
    // afterwards.
    std::vector<std::uint32_t> next(start.begin(), start.end() - 1);
    for (const auto& p : pairs) items[next[p.first]++] = p.second;
  }
  const std::int32_t* begin(std::size_t key) const { return items.data() + start[key]; }
  const std::int32_t* end(std::size_t key) const { return items.data() + start[key + 1]; }
};

}  // namespace

// Distinct phone values, the users of each, and which values contain which.
struct DuplicateIndex::Phones {
  std::vector<std::string_view> values;  // distinct non-empty phones
  std::vector<std::int32_t> table;       // open addressing over values, -1 empty
  std::uint64_t mask = 0;
  std::vector<std::uint64_t> bloom;  // one bit per hash, a quick "surely not a phone"
  Lists usersOf, contains, containedIn;
  std::vector<std::int32_t> dataId, homeId;  // per user: the value of each phone, -1 for none

  // The probe ends at an empty slot. There always is one: at most two phones per user go into at
  // least four slots per user.
  std::int32_t Find(std::string_view text, std::uint64_t hash) const {
    for (std::uint64_t slot = hash & mask;; slot = (slot + 1) & mask) {
      const std::int32_t id = table[slot];
      if (id < 0) return -1;
      if (values[static_cast<std::size_t>(id)] == text) return id;
    }
  }
  // May say yes for a text that is no phone, but never no for one that is. The bit is cut out with
  // a mask, which needs the number of bits to be a power of two.
  bool MaybePhone(std::uint64_t hash) const {
    const std::uint64_t bit = (hash >> 7) & (bloom.size() * 64 - 1);
    return (bloom[bit / 64] >> (bit % 64)) & 1U;
  }
  void Build(std::int32_t users);
};

void DuplicateIndex::Phones::Build(std::int32_t users) {
  // Distinct values, found by hashing every phone once.
  std::size_t capacity = 16;
  while (capacity < static_cast<std::size_t>(users) * 4) capacity *= 2;
  // The capacity is a power of two so that the mask can replace a division: 10 users give 64 slots
  // and, below, 4 words of 64 bits.
  table.assign(capacity, -1);
  mask = capacity - 1;
  bloom.assign(std::max<std::size_t>(1, capacity * 4 / 64), 0);
  // Bit n is set when some phone has n characters, so that pieces of a length no phone has are
  // passed over without a lookup.
  std::uint32_t lengths = 0;
  dataId.resize(static_cast<std::size_t>(users));
  homeId.resize(static_cast<std::size_t>(users));
  // Gives equal phones the same number, counted from 0 in order of first appearance, and -1 to an
  // empty one.
  const auto intern = [&](std::string_view phone) -> std::int32_t {
    if (phone.empty()) return -1;
    const std::uint64_t hash = HashOf(phone);
    std::uint64_t slot = hash & mask;
    for (; table[slot] >= 0; slot = (slot + 1) & mask)
      if (values[static_cast<std::size_t>(table[slot])] == phone) return table[slot];
    const auto id = static_cast<std::int32_t>(values.size());
    table[slot] = id;
    values.push_back(phone);
    const std::uint64_t bit = (hash >> 7) & (bloom.size() * 64 - 1);
    bloom[bit / 64] |= 1ULL << (bit % 64);
    if (phone.size() < 32) lengths |= 1U << phone.size();
    return id;
  };
  for (std::int32_t k = 0; k < users; ++k) {
    dataId[static_cast<std::size_t>(k)] = intern(FieldValues[k]);
    homeId[static_cast<std::size_t>(k)] = intern(HomePhoneValues[k]);
  }

  std::vector<std::pair<std::uint32_t, std::int32_t>> pairs;
  for (std::int32_t k = 0; k < users; ++k) {
    const std::int32_t d = dataId[static_cast<std::size_t>(k)];
    const std::int32_t h = homeId[static_cast<std::size_t>(k)];
    if (d >= 0) pairs.emplace_back(static_cast<std::uint32_t>(d), k);
    // A user with the same phone in both fields is listed once. As k rises, each list comes out
    // ascending, which the binary search in LaterDuplicates relies on.
    if (h >= 0 && h != d) pairs.emplace_back(static_cast<std::uint32_t>(h), k);
  }
  usersOf.Fill(values.size(), pairs);

  // Which phones are proper pieces of which others.
  pairs.clear();
  std::vector<std::int32_t> found;
  for (std::size_t id = 0; id < values.size(); ++id) {
    const std::string_view v = values[id];
    found.clear();
    for (std::size_t from = 0; from < v.size(); ++from) {
      std::uint64_t hash = HashSeed;
      for (std::size_t length = 1; from + length <= v.size(); ++length) {
        hash = HashStep(hash, static_cast<unsigned char>(v[from + length - 1]));
        // The cheap tests stand before the table lookup, as this runs for every piece of every
        // phone. The full length is left out because a phone is not a proper piece of itself.
        if (length == v.size() || length >= 32 || !((lengths >> length) & 1U) || !MaybePhone(hash)) continue;
        const std::int32_t piece = Find(v.substr(from, length), hash);
        if (piece >= 0) found.push_back(piece);
      }
    }
    // A piece can occur at several places, as "11" does twice in "1112", but is to be listed once.
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    for (std::int32_t piece : found) pairs.emplace_back(static_cast<std::uint32_t>(id), piece);
  }
  contains.Fill(values.size(), pairs);
  // The same pairs turned round: from a phone to its pieces becomes from a piece to the phones
  // around it.
  for (auto& p : pairs) p = {static_cast<std::uint32_t>(p.second), static_cast<std::int32_t>(p.first)};
  containedIn.Fill(values.size(), pairs);
}

// Defined here, where Phones is a complete type, because destroying the owned Phones needs its
// definition.
DuplicateIndex::DuplicateIndex() = default;
DuplicateIndex::~DuplicateIndex() = default;

// For the values A, B, A, empty, B the order becomes 0 2 1 4, with positions 0 2 1 -1 3 and group
// bounds 0 to 2 and 2 to 4. The bounds are stored for every place in the order, so a user's
// position alone leads to its group.
void DuplicateIndex::BuildEqualValues() {
  const std::int32_t users = FieldValues.Size();
  // Each distinct value gets a number by hashing; then a counting sort by that number
  // lays the users of one value side by side, still in increasing index order.
  std::size_t capacity = 16;
  while (capacity < static_cast<std::size_t>(users) * 2) capacity *= 2;
  std::vector<std::int32_t> table(capacity, -1);  // slot: a user holding the value
  std::vector<std::int32_t> groupOfUser(static_cast<std::size_t>(users), -1);
  std::vector<std::uint32_t> count;
  for (std::int32_t k = 0; k < users; ++k) {
    const std::string_view value = FieldValues[k];
    if (value.empty()) continue;
    std::uint64_t slot = HashOf(value) & (capacity - 1);
    while (table[slot] >= 0 && FieldValues[table[slot]] != value) slot = (slot + 1) & (capacity - 1);
    if (table[slot] < 0) {
      table[slot] = k;
      groupOfUser[static_cast<std::size_t>(k)] = static_cast<std::int32_t>(count.size());
      count.push_back(0);
    } else {
      groupOfUser[static_cast<std::size_t>(k)] = groupOfUser[static_cast<std::size_t>(table[slot])];
    }
    ++count[static_cast<std::size_t>(groupOfUser[static_cast<std::size_t>(k)])];
  }
  // Swapping with an empty vector frees the table before the result arrays are allocated; clear
  // would keep its memory.
  std::vector<std::int32_t>().swap(table);
  std::vector<std::uint32_t> first(count.size() + 1, 0);
  for (std::size_t g = 0; g < count.size(); ++g) first[g + 1] = first[g] + count[g];
  std::vector<std::uint32_t> next(first.begin(), first.end() - 1);
  order.assign(first.back(), 0);
  groupStart.assign(order.size(), 0);
  groupEnd.assign(order.size(), 0);
  position.assign(static_cast<std::size_t>(users), -1);
  for (std::int32_t k = 0; k < users; ++k) {
    const std::int32_t g = groupOfUser[static_cast<std::size_t>(k)];
    if (g < 0) continue;
    const std::uint32_t p = next[static_cast<std::size_t>(g)]++;
    order[p] = k;
    position[static_cast<std::size_t>(k)] = static_cast<std::int32_t>(p);
    groupStart[p] = first[static_cast<std::size_t>(g)];
    groupEnd[p] = first[static_cast<std::size_t>(g) + 1];
  }
}

std::int64_t DuplicateIndex::LaterCount(std::int32_t i) const {
  const std::int32_t p = position[static_cast<std::size_t>(i)];
  return p < 0 ? 0 : static_cast<std::int64_t>(groupEnd[static_cast<std::size_t>(p)]) - p - 1;
}

// The user must hold a value, for a position of -1 would index far outside; ReportEqualValues
// makes sure through LaterCount. The first request makes the lines of the whole group, and later
// ones return a shorter tail of the same text. The view lasts until DoneWith drops that text.
std::string_view DuplicateIndex::GroupLinesFrom(std::int32_t i) {
  const auto p = static_cast<std::size_t>(position[static_cast<std::size_t>(i)]);
  const std::uint32_t start = groupStart[p];
  Lines& lines = liveLines[start];
  if (lines.text.empty()) {
    for (std::uint32_t q = start; q < groupEnd[p]; ++q) {
      lines.start.push_back(static_cast<std::uint32_t>(lines.text.size()));
      lines.text += DuplicateLineText(order[q]);
    }
  }
  return std::string_view(lines.text).substr(lines.start[p - start]);
}

void DuplicateIndex::DoneWith(std::int32_t i) {
  // With one later user left, i is the last but one of its group. The last user has nobody after
  // it and asks for no lines, so the text can go.
  if (LaterCount(i) == 1) liveLines.erase(groupStart[static_cast<std::size_t>(position[static_cast<std::size_t>(i)])]);
}

void DuplicateIndex::Build() {
  if (SearchField != "4") {
    BuildEqualValues();
    return;
  }
  phones = std::make_unique<Phones>();
  phones->Build(FieldValues.Size());
}

// Fills out with users above i, ascending and without repeats. What it held before is discarded.
void DuplicateIndex::LaterDuplicates(std::int32_t i, std::vector<std::int32_t>& out) const {
  out.clear();
  if (!phones) {
    const std::int32_t p = position[static_cast<std::size_t>(i)];
    if (p < 0) return;
    out.insert(out.end(), order.begin() + p + 1, order.begin() + groupEnd[static_cast<std::size_t>(p)]);
    return;
  }
  const Phones& ph = *phones;
  auto addUsersOf = [&](std::int32_t id) {
    // The lists are ascending, so this skips i and everyone before it.
    const std::int32_t* first = std::upper_bound(ph.usersOf.begin(static_cast<std::size_t>(id)),
                                                 ph.usersOf.end(static_cast<std::size_t>(id)), i);
    out.insert(out.end(), first, ph.usersOf.end(static_cast<std::size_t>(id)));
  };
  for (const std::int32_t id : {ph.dataId[static_cast<std::size_t>(i)], ph.homeId[static_cast<std::size_t>(i)]}) {
    if (id < 0) continue;
    const auto key = static_cast<std::size_t>(id);
    addUsersOf(id);
    for (const std::int32_t* s = ph.contains.begin(key); s != ph.contains.end(key); ++s) addUsersOf(*s);
    for (const std::int32_t* v = ph.containedIn.begin(key); v != ph.containedIn.end(key); ++v) addUsersOf(*v);
  }
  // A user can be reached through both phones or through several pieces, hence the sort and the
  // removal of repeats.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  // The index only proposes; the rule itself decides.
  out.erase(std::remove_if(out.begin(), out.end(), [i](std::int32_t j) { return !IsDuplicate(i, j); }), out.end());
}

std::vector<std::int32_t> DuplicateIndex::UsersWithDuplicates() const {
  std::vector<std::int32_t> users;
  // Phone overlap makes no groups: "12" overlaps both "123" and "412", which do not overlap each
  // other.
  if (phones) return users;
  for (std::size_t k = 0; k < position.size(); ++k) {
    const std::int32_t p = position[k];
    if (p >= 0 && groupEnd[static_cast<std::size_t>(p)] - groupStart[static_cast<std::size_t>(p)] > 1)
      users.push_back(static_cast<std::int32_t>(k));
  }
  return users;
}

namespace {

void ReportEqualValues(DuplicateIndex& index, std::int32_t i) {
  const std::int64_t later = index.LaterCount(i);
  if (later == 0) return;
  BeginReportBlock();
  // Adds all pairs of i with later users at once. A group of three adds 2, then 1, then nothing:
  // its 3 pairs.
  MatchCount += later;
  WriteDuplicateLines(index.GroupLinesFrom(i));
  // Only after the lines are written, since the view passed above points into the text this may
  // erase.
  index.DoneWith(i);
  PrintNumberLine(5, 5, "Duplicates Found: ", MatchCount);
  EndDuplicateGroup();
}

}  // namespace

void FindDuplicates(std::int32_t i) {
  if (ActiveDuplicateIndex->EqualValues()) {
    ReportEqualValues(*ActiveDuplicateIndex, i);
    return;
  }
  // Static to keep its memory from one user to the next, so calls must not overlap.
  static std::vector<std::int32_t> later;
  ActiveDuplicateIndex->LaterDuplicates(i, later);
  bool GroupOpen = false;
  for (std::int32_t j : later) {
    BeginReportBlock();
    ++MatchCount;
    if (!GroupOpen) {
      // The user's own line heads its group once, and only when a duplicate exists.
      WriteDuplicateLine(i);
      GroupOpen = true;
    }
    WriteDuplicateLine(j);
  }
  if (!GroupOpen) return;
  // The count shown is the one after the last pair of this user: nobody sees the screen
  // between two pairs, and the flag is only looked at between two users.
  PrintNumberLine(5, 5, "Duplicates Found: ", MatchCount);
  EndDuplicateGroup();
}
}  // namespace kelmo
