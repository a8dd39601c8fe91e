#include "search/duplicates/equal_index.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "platform/system.h"
#include "search/duplicates/phone_ways.h"
#include "search/kit/big_pages.h"
#include "search/kit/hashes.h"
#include "search/kit/sort_with_pulses.h"

namespace kelmo {
namespace {

// The hash of a value as the parts use it: a value of at most ReadAhead bytes in two loads
// of whole words (a loaded value may be read so); one of up to twice that (most names) in
// its first and last two words, the two products worked at once; a longer one word by word.
std::uint64_t ValueHash(std::string_view value) {
  const std::size_t n = value.size();
  if (n > 2 * ValueArray::ReadAhead) return WordHashOf(value);
  if (n > ValueArray::ReadAhead) {
    std::uint64_t a, b, c, d;  // the last two may overlap the first two: n is mixed in
    std::memcpy(&a, value.data(), 8);
    std::memcpy(&b, value.data() + 8, 8);
    std::memcpy(&c, value.data() + n - 16, 8);
    std::memcpy(&d, value.data() + n - 8, 8);
    return FoldedProduct(a ^ n * 0x9E3779B97F4A7C15ULL, b) ^ FoldedProduct(c ^ 0xD6E8FEB86659FD93ULL, d) * 3;
  }
  static_assert(ValueArray::ReadAhead == 16, "two words");
  const auto bytesOf = [](std::size_t count) {
    return count >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * count)) - 1;
  };
  std::uint64_t low, high;
  std::memcpy(&low, value.data(), 8);
  std::memcpy(&high, value.data() + 8, 8);
  low &= bytesOf(n);
  high &= bytesOf(n > 8 ? n - 8 : 0);
  return FoldedProduct(low ^ n * 0x9E3779B97F4A7C15ULL, high);
}

// The users of a part, a few thousand of them, and the table that finds their values: both
// stay in the processor's nearer caches while the part is worked on.
constexpr std::size_t UsersAPart = 8192;

// The part of a hash: its highest `bits` bits.
std::size_t PartOf(std::uint64_t hash, unsigned bits) {
  return bits == 0 ? 0 : static_cast<std::size_t>(hash >> (64 - bits));
}

// The entries of a part lie in pieces of this many.
constexpr std::size_t EntriesAPiece = 512;
constexpr std::uint32_t NoPiece = ~std::uint32_t{0};
// Values seen in place lie a record apart: asked for this many users ahead.
constexpr std::int32_t ValuesAhead = 16;

struct Shared {
  std::vector<std::uint64_t> entries;
  std::vector<std::int32_t> firstOf;  // per group
};

}  // namespace

EqualValueIndex::Gathering::Gathering(std::int32_t count) : users(count) {
  while (bits < 16 && (static_cast<std::size_t>(users) >> bits) > UsersAPart) ++bits;
  const std::size_t parts = std::size_t{1} << bits;
  const std::size_t pieceCount = static_cast<std::size_t>(users) / EntriesAPiece + parts + 1;
  block.reset(new std::uint64_t[pieceCount * EntriesAPiece]);
  platform::PreferBigPages(block.get(), pieceCount * EntriesAPiece * sizeof(std::uint64_t));
  pieceAfter.assign(pieceCount, NoPiece);
  firstPiece.assign(parts, NoPiece);
  lastPiece.assign(parts, NoPiece);
  partSize.assign(parts, 0);
  filled.assign(parts, EntriesAPiece);
}

void EqualValueIndex::Gathering::Take(const ValueArray& values, std::int32_t end) {
  for (std::int32_t k = taken; k < end; ++k) {
    if (k + ValuesAhead < end) values.PrefetchValue(k + ValuesAhead);
    const std::string_view value = values[k];
    if (value.empty()) continue;
    const std::uint64_t hash = ValueHash(value);
    const std::size_t p = PartOf(hash, bits);
    if (filled[p] == EntriesAPiece) {
      (lastPiece[p] == NoPiece ? firstPiece[p] : pieceAfter[lastPiece[p]]) = piecesTaken;
      lastPiece[p] = piecesTaken++;
      filled[p] = 0;
    }
    block[lastPiece[p] * EntriesAPiece + filled[p]++] = (hash << bits) >> 32 << 32 | static_cast<std::uint32_t>(k);
    ++partSize[p];
  }
  taken = std::max(taken, end);
}

namespace {

// Every user whose value another user holds too, as (user << 32 | its group) in no order,
// the groups numbered as they are found, each with its first user in `firstOf`. The users
// were spread by the high bits of their values' hashes into parts small enough for the
// caches, each part's users in increasing order with the next 32 bits of their hashes;
// each part is looked through with a small table of its own, its values compared only
// where those bits agree.
// `compare`: values compared where the bits agree; otherwise those bits alone group them.
Shared SharedValues(const ValueArray& values, EqualValueIndex::Gathering& gathering, bool compare, void (*pulse)()) {
  const auto pulseEvery = [pulse](std::size_t item) {
    if (pulse && ((item + 1) & (ItemsBetweenPulses - 1)) == 0) pulse();
  };
  const std::size_t parts = gathering.firstPiece.size();
  const std::vector<std::uint32_t>& partSize = gathering.partSize;
  const std::vector<std::uint32_t>& firstPiece = gathering.firstPiece;
  const std::vector<std::uint32_t>& pieceAfter = gathering.pieceAfter;
  const std::uint64_t* block = gathering.block.get();
  std::size_t largest = 0;
  for (std::size_t p = 0; p < parts; ++p) largest = std::max<std::size_t>(largest, partSize[p]);
  std::vector<std::uint64_t> entries(largest);  // one part's, in one piece

  // Per part: slots of the table, each an entry's place in the part plus one (0: empty).
  const std::size_t slotCount = std::bit_ceil(std::max<std::size_t>(2 * largest, 16));
  std::vector<std::uint32_t> slots(slotCount);
  constexpr std::uint32_t NoGroup = ~std::uint32_t{0};
  std::vector<std::uint32_t> groupAt(largest);  // per entry of the part: the group its value's holders form
  Shared shared;
  const auto userOf = [](std::uint64_t entry) { return static_cast<std::int32_t>(entry & 0xFFFFFFFFU); };
  std::size_t item = 0;
  for (std::size_t p = 0; p < parts; ++p) {
    std::size_t gathered = 0;
    for (std::uint32_t piece = firstPiece[p]; piece != NoPiece; piece = pieceAfter[piece]) {
      const std::size_t take = std::min<std::size_t>(EntriesAPiece, partSize[p] - gathered);
      std::memcpy(entries.data() + gathered, block + piece * std::size_t{EntriesAPiece}, take * sizeof(std::uint64_t));
      gathered += take;
    }
    const std::uint64_t* part = entries.data();
    const std::size_t count = gathered;
    const std::size_t size = std::bit_ceil(std::max<std::size_t>(2 * count, 16));
    const unsigned shift = 64 - static_cast<unsigned>(std::countr_zero(size));
    std::fill(slots.begin(), slots.begin() + static_cast<std::ptrdiff_t>(size), 0U);
    std::fill(groupAt.begin(), groupAt.begin() + static_cast<std::ptrdiff_t>(count), NoGroup);
    for (std::size_t e = 0; e < count; ++e) {
      pulseEvery(item++);
      const std::uint64_t tag = part[e] >> 32;
      const std::int32_t user = userOf(part[e]);
      std::size_t slot = static_cast<std::size_t>(part[e] >> shift);
      for (;; slot = (slot + 1) & (size - 1)) {
        const std::uint32_t in = slots[slot];
        if (in == 0) {
          slots[slot] = static_cast<std::uint32_t>(e + 1);
          break;
        }
        const std::uint64_t other = part[in - 1];
        if (other >> 32 != tag || (compare && values[userOf(other)] != values[user])) continue;
        // A later holder of an earlier user's value (the part's users are in increasing
        // order), and the first holder, once.
        std::uint32_t& group = groupAt[in - 1];
        if (group == NoGroup) {
          group = static_cast<std::uint32_t>(shared.firstOf.size());
          shared.firstOf.push_back(userOf(other));
          shared.entries.push_back(static_cast<std::uint64_t>(userOf(other)) << 32 | group);
        }
        shared.entries.push_back(static_cast<std::uint64_t>(user) << 32 | group);
        break;
      }
    }
  }
  gathering.block.reset();  // the parts' copies are all made
  return shared;
}

}  // namespace

namespace {

// `shared` ascending, grouped by hashes alone: each later user's value compared, in
// increasing order of users, with a copy of its first user's; a group whose values differ
// (hashes alike in 40 bits and more, a few in a board of millions) has its users grouped
// again by their values, a value that no other user of it holds leaving its group.
void TellApartAlikeHashes(const ValueArray& values, Shared& shared, void (*pulse)()) {
  std::vector<std::uint64_t>& entries = shared.entries;
  const auto userOf = [](std::uint64_t entry) { return static_cast<std::int32_t>(entry >> 32); };
  const auto groupOf = [](std::uint64_t entry) { return static_cast<std::uint32_t>(entry); };
  // Each group's first value, as its first user comes, with as many bytes after it as a
  // loaded value may be read: short values are compared a word at a time.
  std::string firstValues;
  std::vector<std::uint32_t> valueStart(shared.firstOf.size()), valueLength(shared.firstOf.size());
  std::vector<std::uint32_t> apart;  // groups whose values differ
  // The values lie a record apart in a sweep of the users: asked for well ahead.
  constexpr std::size_t UsersAhead = 8, ValuesAhead = 32;
  constexpr std::size_t Readable = ValueArray::ReadAhead;
  static_assert(Readable == 16, "two words");
  const auto same = [](const char* a, const char* b, std::size_t n) {
    if (n > Readable) return std::memcmp(a, b, n) == 0;
    std::uint64_t words[4];
    std::memcpy(&words[0], a, 16);
    std::memcpy(&words[2], b, 16);
    const std::uint64_t low = n >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * n)) - 1;
    const std::uint64_t high = n >= 16 ? ~std::uint64_t{0} : n <= 8 ? 0 : (std::uint64_t{1} << (8 * (n - 8))) - 1;
    return (((words[0] ^ words[2]) & low) | ((words[1] ^ words[3]) & high)) == 0;
  };
  for (std::size_t k = 0; k < entries.size(); ++k) {
    if (pulse && ((k + 1) & (ItemsBetweenPulses - 1)) == 0) pulse();
    if (k + ValuesAhead < entries.size()) values.PrefetchValue(userOf(entries[k + ValuesAhead]));
    if (k + UsersAhead < entries.size()) __builtin_prefetch(&valueStart[groupOf(entries[k + UsersAhead])]);
    const std::int32_t user = userOf(entries[k]);
    const std::uint32_t g = groupOf(entries[k]);
    const std::string_view value = values[user];
    if (shared.firstOf[g] == user) {
      valueStart[g] = static_cast<std::uint32_t>(firstValues.size());
      valueLength[g] = static_cast<std::uint32_t>(value.size());
      firstValues.append(value.data(), std::max(value.size(), Readable));
      continue;
    }
    if (value.size() != valueLength[g] || !same(value.data(), firstValues.data() + valueStart[g], value.size()))
      apart.push_back(g);
  }
  if (apart.empty()) return;
  std::sort(apart.begin(), apart.end());
  apart.erase(std::unique(apart.begin(), apart.end()), apart.end());
  const auto isApart = [&apart](std::uint32_t g) { return std::binary_search(apart.begin(), apart.end(), g); };
  // The users of those groups, each value's holders a new group of their own.
  struct Holding {
    std::uint32_t was, group;
    std::size_t count;
  };
  std::vector<Holding> holdings;
  std::vector<std::uint64_t> kept, regrouped;
  for (const std::uint64_t entry : entries) {
    if (!isApart(groupOf(entry))) {
      kept.push_back(entry);
      continue;
    }
    const std::int32_t user = userOf(entry);
    auto held = std::find_if(holdings.begin(), holdings.end(), [&](const Holding& h) {
      return h.was == groupOf(entry) && values[shared.firstOf[h.group]] == values[user];
    });
    if (held == holdings.end()) {
      held = holdings.insert(holdings.end(), {groupOf(entry), static_cast<std::uint32_t>(shared.firstOf.size()), 0});
      shared.firstOf.push_back(user);
    }
    ++held->count;
    regrouped.push_back(static_cast<std::uint64_t>(user) << 32 | held->group);
  }
  for (const std::uint64_t entry : regrouped) {
    const auto held = std::find_if(holdings.begin(), holdings.end(),
                                   [&entry, &groupOf](const Holding& h) { return h.group == groupOf(entry); });
    if (held->count > 1) kept.push_back(entry);
  }
  entries = std::move(kept);
  SortWithPulses(entries, pulse, [](std::uint64_t entry) { return entry; });
}

// `entries` (user << 32 | group, each user once, all below `users`) in increasing order.
// Where most users share their values, by a table of every user's group, which takes no
// more memory than the entries and is filled and read in two sweeps; else sorted.
void InUserOrder(std::vector<std::uint64_t>& entries, std::int32_t users, void (*pulse)()) {
  if (entries.size() * 2 < static_cast<std::size_t>(users)) {
    SortWithPulses(entries, pulse, [](std::uint64_t entry) { return entry; });
    return;
  }
  constexpr std::uint32_t None = ~std::uint32_t{0};
  std::vector<std::uint32_t> groupOf(static_cast<std::size_t>(users), None);
  for (std::size_t k = 0; k < entries.size(); ++k) {
    if (pulse && ((k + 1) & (ItemsBetweenPulses - 1)) == 0) pulse();
    groupOf[entries[k] >> 32] = static_cast<std::uint32_t>(entries[k]);
  }
  std::size_t kept = 0;
  for (std::size_t u = 0; u < groupOf.size(); ++u) {
    if (pulse && ((u + 1) & (ItemsBetweenPulses - 1)) == 0) pulse();
    if (groupOf[u] != None) entries[kept++] = static_cast<std::uint64_t>(u) << 32 | groupOf[u];
  }
}

}  // namespace

void EqualValueIndex::Build(const ValueArray& values, void (*pulse)(), Compared compared) {
  Gathering gathering(values.Size());
  for (std::int32_t k = 0; k < values.Size();) {
    k = static_cast<std::int32_t>(std::min<std::size_t>(static_cast<std::size_t>(k) + ItemsBetweenPulses,
                                                        static_cast<std::size_t>(values.Size())));
    gathering.Take(values, k);
    if (pulse) pulse();
  }
  Build(values, gathering, pulse, compared);
}

void EqualValueIndex::Build(const ValueArray& values, Gathering& gathered, void (*pulse)(), Compared compared) {
  gathered.Take(values, values.Size());
  Shared shared = SharedValues(values, gathered, compared == Compared::AsFound, pulse);
  InUserOrder(shared.entries, values.Size(), pulse);
  if (compared == Compared::Grouped) TellApartAlikeHashes(values, shared, pulse);
  // The groups numbered anew as their first users come, in increasing order; then a
  // counting sort by group lays their users side by side, still in increasing index order.
  std::vector<std::uint64_t>& entries = shared.entries;
  std::vector<std::uint32_t> numberOf(shared.firstOf.size());  // per group as found: its number
  std::vector<std::uint32_t> counts;
  sharing.resize(entries.size());
  constexpr std::size_t UsersAhead = 8;
  for (std::size_t k = 0; k < entries.size(); ++k) {
    if (k + UsersAhead < entries.size())
      __builtin_prefetch(&numberOf[static_cast<std::uint32_t>(entries[k + UsersAhead])]);
    std::uint64_t& entry = entries[k];
    const auto user = static_cast<std::int32_t>(entry >> 32);
    const auto found = static_cast<std::uint32_t>(entry);
    sharing[k] = user;
    if (shared.firstOf[found] == user) {
      numberOf[found] = static_cast<std::uint32_t>(counts.size());
      counts.push_back(0);
    }
    const std::uint32_t g = numberOf[found];
    ++counts[g];
    entry = g;
  }
  groupFirst.assign(1, 0);
  for (const std::uint32_t count : counts) groupFirst.push_back(groupFirst.back() + count);
  order.resize(groupFirst.back());
  placeOf.resize(entries.size());
  groupOfShared.resize(entries.size());
  std::vector<std::uint32_t> next(groupFirst.begin(), groupFirst.end() - 1);
  for (std::size_t k = 0; k < entries.size(); ++k) {
    const auto g = static_cast<std::size_t>(entries[k]);
    groupOfShared[k] = static_cast<std::uint32_t>(g);
    placeOf[k] = next[g];
    order[next[g]++] = sharing[k];
  }
}

EqualValueIndex::Group EqualValueIndex::GroupOf(std::int32_t i) const {
  const auto k = static_cast<std::size_t>(std::lower_bound(sharing.begin(), sharing.end(), i) - sharing.begin());
  return {groupFirst[groupOfShared[k]], groupFirst[groupOfShared[k] + 1], placeOf[k]};
}

void EqualValueIndex::LaterDuplicates(std::int32_t i, std::vector<std::int32_t>& out) const {
  out.clear();
  if (!HasGroup(i)) return;
  const Group group = GroupOf(i);
  out.insert(out.end(), order.begin() + group.place + 1, order.begin() + group.end);
}

EqualValueIndex::Places EqualValueIndex::TakePlaces() {
  Places places{std::move(sharing), std::move(placeOf), std::move(groupOfShared), std::move(groupFirst)};
  Release();
  return places;
}

void EqualValueIndex::Release() {
  std::vector<std::int32_t>().swap(order);
  std::vector<std::int32_t>().swap(sharing);
  std::vector<std::uint32_t>().swap(placeOf);
  std::vector<std::uint32_t>().swap(groupOfShared);
  std::vector<std::uint32_t>().swap(groupFirst);
}

}  // namespace kelmo
