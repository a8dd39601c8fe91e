#include "search/duplicates/equal_index.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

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

// The entries of a part lie in pieces of this many, taken in turn from one block, so that
// the parts fill in one pass over the values, each value hashed once.
constexpr std::size_t EntriesAPiece = 512;
constexpr std::uint32_t NoPiece = ~std::uint32_t{0};
// Values seen in place lie a record apart: asked for this many users ahead.
constexpr std::int32_t ValuesAhead = 16;

// Every user whose value another user holds too, as (user << 32 | the first user holding
// it), in no order. The users are spread by the high bits of their values' hashes into
// parts small enough for the caches, each part's users in increasing order with the next
// 32 bits of their hashes; then each part is looked through with a small table of its own,
// its values compared only where those bits agree.
// `compare`: values compared where the bits agree; otherwise those bits alone group them.
std::vector<std::uint64_t> SharedValues(const ValueArray& values, bool compare, void (*pulse)()) {
  const std::int32_t users = values.Size();
  const auto pulseEvery = [pulse](std::size_t item) {
    if (pulse && ((item + 1) & (ItemsBetweenPulses - 1)) == 0) pulse();
  };
  unsigned bits = 0;
  while (bits < 16 && (static_cast<std::size_t>(users) >> bits) > UsersAPart) ++bits;
  const std::size_t parts = std::size_t{1} << bits;

  // Each entry: the 32 hash bits below the part's, then the user. The block's pages that no
  // piece takes are never touched, and cost nothing.
  const std::size_t pieceCount = static_cast<std::size_t>(users) / EntriesAPiece + parts + 1;
  const std::unique_ptr<std::uint64_t[]> block(new std::uint64_t[pieceCount * EntriesAPiece]);
  std::vector<std::uint32_t> pieceAfter(pieceCount, NoPiece);
  std::vector<std::uint32_t> firstPiece(parts, NoPiece), lastPiece(parts, NoPiece), partSize(parts, 0);
  std::vector<std::uint16_t> filled(parts, EntriesAPiece);
  std::uint32_t piecesTaken = 0;
  for (std::int32_t k = 0; k < users; ++k) {
    pulseEvery(static_cast<std::size_t>(k));
    if (k + ValuesAhead < users) values.PrefetchValue(k + ValuesAhead);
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
  std::size_t largest = 0;
  for (std::size_t p = 0; p < parts; ++p) largest = std::max<std::size_t>(largest, partSize[p]);
  std::vector<std::uint64_t> entries(largest);  // one part's, in one piece

  // Per part: slots of the table, each an entry's place in the part plus one (0: empty).
  const std::size_t slotCount = std::bit_ceil(std::max<std::size_t>(2 * largest, 16));
  std::vector<std::uint32_t> slots(slotCount);
  std::vector<std::uint64_t> firstSeen(slotCount / 64 + 1);  // per entry of the part: a bit, its value shared
  std::vector<std::uint64_t> shared;
  const auto userOf = [](std::uint64_t entry) { return static_cast<std::int32_t>(entry & 0xFFFFFFFFU); };
  std::size_t item = 0;
  for (std::size_t p = 0; p < parts; ++p) {
    std::size_t gathered = 0;
    for (std::uint32_t piece = firstPiece[p]; piece != NoPiece; piece = pieceAfter[piece]) {
      const std::size_t take = std::min<std::size_t>(EntriesAPiece, partSize[p] - gathered);
      std::memcpy(entries.data() + gathered, block.get() + piece * std::size_t{EntriesAPiece},
                  take * sizeof(std::uint64_t));
      gathered += take;
    }
    const std::uint64_t* part = entries.data();
    const std::size_t count = gathered;
    const std::size_t size = std::bit_ceil(std::max<std::size_t>(2 * count, 16));
    const unsigned shift = 64 - static_cast<unsigned>(std::countr_zero(size));
    std::fill(slots.begin(), slots.begin() + static_cast<std::ptrdiff_t>(size), 0U);
    std::fill(firstSeen.begin(), firstSeen.begin() + static_cast<std::ptrdiff_t>(count / 64 + 1), 0U);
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
        if ((firstSeen[(in - 1) >> 6] >> ((in - 1) & 63) & 1) == 0) {
          firstSeen[(in - 1) >> 6] |= std::uint64_t{1} << ((in - 1) & 63);
          shared.push_back(static_cast<std::uint64_t>(userOf(other)) << 32 | static_cast<std::uint32_t>(userOf(other)));
        }
        shared.push_back(static_cast<std::uint64_t>(user) << 32 | static_cast<std::uint32_t>(userOf(other)));
        break;
      }
    }
  }
  return shared;
}

}  // namespace

namespace {

// `shared` ascending, grouped by hashes alone: each later user's value compared, in
// increasing order of users, with a copy of its first user's; a group whose values differ
// (hashes alike in 40 bits and more, a few in a board of millions) has its users grouped
// again by their values, a value that no other user of it holds leaving its group.
void TellApartAlikeHashes(const ValueArray& values, std::vector<std::uint64_t>& shared, void (*pulse)()) {
  std::vector<std::int32_t> firstUsers;   // per group, ascending
  std::string firstValues;                // each group's first value
  std::vector<std::uint32_t> valueStart;  // and where it starts there, and one more entry
  std::vector<std::uint32_t> groupOf(shared.size());
  std::vector<std::uint32_t> apart;  // groups whose values differ
  valueStart.push_back(0);
  constexpr std::size_t UsersAhead = 8;
  for (std::size_t k = 0; k < shared.size(); ++k) {
    if (pulse && ((k + 1) & (ItemsBetweenPulses - 1)) == 0) pulse();
    if (k + UsersAhead < shared.size()) values.PrefetchValue(static_cast<std::int32_t>(shared[k + UsersAhead] >> 32));
    const auto user = static_cast<std::int32_t>(shared[k] >> 32);
    const auto first = static_cast<std::int32_t>(shared[k] & 0xFFFFFFFFU);
    if (first == user) {
      groupOf[k] = static_cast<std::uint32_t>(firstUsers.size());
      firstUsers.push_back(user);
      firstValues += values[user];
      valueStart.push_back(static_cast<std::uint32_t>(firstValues.size()));
      continue;
    }
    const auto g =
        static_cast<std::uint32_t>(std::lower_bound(firstUsers.begin(), firstUsers.end(), first) - firstUsers.begin());
    groupOf[k] = g;
    const std::string_view firstValue(firstValues.data() + valueStart[g], valueStart[g + 1] - valueStart[g]);
    if (values[user] != firstValue && (apart.empty() || apart.back() != g)) apart.push_back(g);
  }
  if (apart.empty()) return;
  std::sort(apart.begin(), apart.end());
  apart.erase(std::unique(apart.begin(), apart.end()), apart.end());
  const auto isApart = [&apart](std::uint32_t g) { return std::binary_search(apart.begin(), apart.end(), g); };
  // The users of those groups, each with the first of them holding its value.
  struct Holding {
    std::uint32_t group;
    std::int32_t first;
    std::size_t count;
  };
  std::vector<Holding> holdings;
  std::vector<std::uint64_t> kept, regrouped;
  for (std::size_t k = 0; k < shared.size(); ++k) {
    if (!isApart(groupOf[k])) {
      kept.push_back(shared[k]);
      continue;
    }
    const auto user = static_cast<std::int32_t>(shared[k] >> 32);
    auto held = std::find_if(holdings.begin(), holdings.end(), [&](const Holding& h) {
      return h.group == groupOf[k] && values[h.first] == values[user];
    });
    if (held == holdings.end()) held = holdings.insert(holdings.end(), {groupOf[k], user, 0});
    ++held->count;
    regrouped.push_back(static_cast<std::uint64_t>(user) << 32 | static_cast<std::uint32_t>(held->first));
  }
  for (const std::uint64_t entry : regrouped) {
    const auto first = static_cast<std::int32_t>(entry & 0xFFFFFFFFU);
    const auto held =
        std::find_if(holdings.begin(), holdings.end(), [first](const Holding& h) { return h.first == first; });
    if (held->count > 1) kept.push_back(entry);
  }
  shared = std::move(kept);
  SortWithPulses(shared, pulse, [](std::uint64_t entry) { return entry; });
}

}  // namespace

void EqualValueIndex::Build(const ValueArray& values, void (*pulse)(), Compared compared) {
  std::vector<std::uint64_t> shared = SharedValues(values, compared == Compared::AsFound, pulse);
  SortWithPulses(shared, pulse, [](std::uint64_t entry) { return entry; });
  if (compared == Compared::Grouped) TellApartAlikeHashes(values, shared, pulse);
  // The groups numbered as their first users come, a later user's group found by its
  // first user among them; then a counting sort by group lays their users side by side,
  // still in increasing index order.
  std::vector<std::int32_t> firstUsers;  // per group, ascending
  std::vector<std::uint32_t> counts;
  sharing.resize(shared.size());
  for (std::size_t k = 0; k < shared.size(); ++k) {
    std::uint64_t& entry = shared[k];
    const auto user = static_cast<std::int32_t>(entry >> 32);
    const auto first = static_cast<std::int32_t>(entry & 0xFFFFFFFFU);
    sharing[k] = user;
    if (first == user) {
      firstUsers.push_back(user);
      counts.push_back(0);
    }
    const auto g = static_cast<std::uint32_t>(
        first == user ? counts.size() - 1
                      : std::lower_bound(firstUsers.begin(), firstUsers.end(), first) - firstUsers.begin());
    ++counts[g];
    entry = g;
  }
  groupFirst.assign(1, 0);
  for (const std::uint32_t count : counts) groupFirst.push_back(groupFirst.back() + count);
  order.resize(groupFirst.back());
  placeOf.resize(shared.size());
  std::vector<std::uint32_t> next(groupFirst.begin(), groupFirst.end() - 1);
  for (std::size_t k = 0; k < shared.size(); ++k) {
    const auto g = static_cast<std::size_t>(shared[k]);
    placeOf[k] = next[g];
    order[next[g]++] = sharing[k];
  }
}

EqualValueIndex::Group EqualValueIndex::GroupOf(std::int32_t i) const {
  const auto k = static_cast<std::size_t>(std::lower_bound(sharing.begin(), sharing.end(), i) - sharing.begin());
  const std::uint32_t place = placeOf[k];
  const auto after = std::upper_bound(groupFirst.begin(), groupFirst.end(), place);
  return {*(after - 1), *after, place};
}

void EqualValueIndex::LaterDuplicates(std::int32_t i, std::vector<std::int32_t>& out) const {
  out.clear();
  if (!HasGroup(i)) return;
  const Group group = GroupOf(i);
  out.insert(out.end(), order.begin() + group.place + 1, order.begin() + group.end);
}

void EqualValueIndex::Release() {
  std::vector<std::int32_t>().swap(order);
  std::vector<std::int32_t>().swap(sharing);
  std::vector<std::uint32_t>().swap(placeOf);
  std::vector<std::uint32_t>().swap(groupFirst);
}

}  // namespace kelmo
