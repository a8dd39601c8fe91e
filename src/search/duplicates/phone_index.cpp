#include "search/duplicates/phone_index.h"

#include <algorithm>
#include <array>
#include <bit>
#include <limits>
#include <numeric>
#include <string_view>

#include "search/duplicates/phone_keys.h"
#include "search/duplicates/phone_pairs.h"
#include "search/kit/bloom_filter.h"
#include "search/kit/flat_table.h"
#include "search/kit/look_ahead.h"

namespace kelmo {
namespace {

// The distinct phones, numbered 0, 1, 2... in the order first seen, each with its key and
// its first phone, from which `valueOf` gives the phone back (needed only for phones too
// long for an exact key).
template <typename ValueOf>
class PhoneTable {
 public:
  PhoneTable(std::size_t mostPhones, ValueOf valueOf) : table(mostPhones), valueOf(valueOf) {
    keys.reserve(mostPhones);
    firsts.reserve(mostPhones);
  }
  // The number of the phone; one not seen before gets the next, with `first` as its first
  // phone, and sets `added`.
  std::int32_t Intern(PhoneKey key, std::uint64_t hash, std::string_view phone, std::uint32_t first, bool& added) {
    const std::int32_t id = table.FindOrAdd(
        hash, [&](std::int32_t other) { return Holds(other, key, phone); }, static_cast<std::int32_t>(keys.size()),
        added);
    if (added) {
      keys.push_back(key);
      firsts.push_back(first);
    }
    return id;
  }
  // The number of the phone, or -1 when it was never interned.
  std::int32_t Find(PhoneKey key, std::uint64_t hash, std::string_view phone) const {
    return table.Find(hash, [&](std::int32_t other) { return Holds(other, key, phone); });
  }
  // each(id) for the phones that may be the hash's: their keys are the caller's to compare.
  template <typename Each>
  void EachTagMatch(std::uint64_t hash, Each each) const {
    table.EachTagMatch(hash, each);
  }
  // Phone number id is the one of this key, and for a long key, these bytes.
  bool Holds(std::int32_t id, PhoneKey key, std::string_view phone) const {
    return Key(id) == key && (key.Length() <= PhoneKey::Exact || Value(id) == phone);
  }
  void Prefetch(std::uint64_t hash) const { table.Prefetch(hash); }
  void PrefetchKey(std::int32_t id) const { __builtin_prefetch(&keys[static_cast<std::size_t>(id)]); }
  std::size_t Count() const { return keys.size(); }
  PhoneKey Key(std::int32_t id) const { return keys[static_cast<std::size_t>(id)]; }
  std::uint32_t First(std::int32_t id) const { return firsts[static_cast<std::size_t>(id)]; }
  std::string_view Value(std::int32_t id) const { return valueOf(First(id)); }

 private:
  FlatTable table;
  ValueOf valueOf;
  std::vector<PhoneKey> keys;
  std::vector<std::uint32_t> firsts;
};

// The lengths of the distinct phones, and which of them can be pieces of others.
struct PhoneLengths {
  std::uint32_t exact = 0;          // bit n: some phone has n <= 15 bytes
  std::uint32_t mixed = 0;          // bit n: some phone of n <= 15 bytes is not digits only
  std::vector<std::size_t> longer;  // the lengths over 15, ascending
  std::uint32_t pieces = 0;         // bit n: key length n may be a piece (PhoneKey::Long for longer ones)
  std::array<std::size_t, PhoneKey::Long + 1> distinctOf{};  // distinct phones per key length
};

// Which distinct phones are proper pieces of which others, as (whole, piece) pairs: each
// piece of a length some shorter phone has, that the filter does not rule out, is looked
// up; but not a piece holding other bytes than digits when every phone of its length is
// digits only (as phones mostly are).
template <typename Table>
std::vector<std::pair<std::uint32_t, std::int32_t>> ProperPieces(const Table& distinct, const BloomFilters& filter,
                                                                 const PhoneLengths& lengths, void (*pulse)()) {
  struct Probe {
    PhoneKey key;
    std::uint64_t hash;
    std::uint32_t whole;         // the phone's number
    std::uint32_t from, length;  // for a long piece, whose bytes are compared too
  };
  struct Candidate {
    std::uint32_t probe;
    std::int32_t id;  // a phone whose slot carries the probe's tag
  };
  std::vector<Probe> probes;
  std::vector<Candidate> candidates;
  std::vector<std::pair<std::uint32_t, std::int32_t>> pairs;
  const auto probe = [&](const BloomFilters::Filter& part, PhoneKey piece, std::uint32_t whole, std::size_t from,
                         std::size_t length) {
    const std::uint64_t hash = HashOf(piece);
    if (!part.MayHave(hash)) return;
    distinct.Prefetch(hash);
    probes.push_back({piece, hash, whole, static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(length)});
  };
  // The pieces of a phone too long for an exact key, from its bytes.
  const auto probesOfLong = [&](std::uint32_t id) {
    const std::string_view v = distinct.Value(static_cast<std::int32_t>(id));
    const auto each = [&](std::size_t length) {
      const BloomFilters::Filter part = filter[std::min(length, PhoneKey::Long)];
      for (std::size_t from = 0; from + length <= v.size(); ++from)
        probe(part, KeyOf(v.substr(from, length)), id, from, length);
    };
    for (std::uint32_t shorter = lengths.exact & lengths.pieces; shorter != 0; shorter &= shorter - 1)
      each(static_cast<std::size_t>(std::countr_zero(shorter)));
    if ((lengths.pieces >> PhoneKey::Long & 1) != 0)
      for (const std::size_t length : lengths.longer)
        if (length < v.size()) each(length);
  };
  // The pieces of the phones [first, end) that the filter lets through, their slots asked
  // for.
  const auto probesOf = [&](std::uint32_t first, std::uint32_t end) {
    probes.clear();
    for (std::uint32_t id = first; id < end; ++id) {
      const PhoneKey key = distinct.Key(static_cast<std::int32_t>(id));
      const std::size_t size = key.Length();
      if (size > PhoneKey::Exact) {
        probesOfLong(id);
        continue;
      }
      // The piece lengths, shorter than this phone: a bit each; the shortest phones have none.
      std::uint32_t shorter = lengths.pieces & ((1U << size) - 1U);
      if (shorter == 0) continue;
      const std::uint32_t notDigits = NotDigitsOf(key);
      for (; shorter != 0; shorter &= shorter - 1) {
        const auto length = static_cast<std::size_t>(std::countr_zero(shorter));
        std::uint32_t starts = (1U << (size - length + 1)) - 1U;  // bit k: the piece from byte k
        if ((lengths.mixed >> length & 1) == 0) starts &= ~WindowsHolding(notDigits, length);
        const BloomFilters::Filter part = filter[length];
        for (; starts != 0; starts &= starts - 1) {
          const auto from = static_cast<std::size_t>(std::countr_zero(starts));
          probe(part, PieceOf(key, from, length), id, from, length);
        }
      }
    }
  };
  // The phones that may equal the probes, their keys asked for; then the comparisons.
  const auto lookUp = [&]() {
    candidates.clear();
    for (std::size_t k = 0; k < probes.size(); ++k)
      distinct.EachTagMatch(probes[k].hash, [&](std::int32_t id) {
        distinct.PrefetchKey(id);
        candidates.push_back({static_cast<std::uint32_t>(k), id});
      });
    const std::size_t pairsBefore = pairs.size();
    for (const Candidate& candidate : candidates) {
      const Probe& p = probes[candidate.probe];
      if (distinct.Key(candidate.id) != p.key) continue;
      if (p.key.Length() > PhoneKey::Exact &&
          distinct.Value(candidate.id) != distinct.Value(static_cast<std::int32_t>(p.whole)).substr(p.from, p.length))
        continue;
      pairs.emplace_back(p.whole, candidate.id);
    }
    // A piece found at two places of a phone is one pair.
    std::sort(pairs.begin() + static_cast<std::ptrdiff_t>(pairsBefore), pairs.end());
    pairs.erase(std::unique(pairs.begin() + static_cast<std::ptrdiff_t>(pairsBefore), pairs.end()), pairs.end());
  };
  // Many phones at a time, so that the cache misses of each step overlap.
  constexpr std::uint32_t Batch = 256;
  const auto count = static_cast<std::uint32_t>(distinct.Count());
  for (std::uint32_t first = 0; first < count; first += Batch) {
    if (pulse && ((first + Batch) & (ItemsBetweenPulses - 1)) == 0) pulse();
    probesOf(first, std::min(count, first + Batch));
    lookUp();
  }
  return pairs;
}

// The users of each distinct phone: the user of its first phone, and of the phones equal
// to an earlier one, which `repeats` holds as (id << 32 | phone index), ascending.
class PhoneUsers {
 public:
  PhoneUsers(std::vector<std::uint64_t> repeats, std::size_t distinct) : repeats(std::move(repeats)), shared(distinct) {
    for (const std::uint64_t entry : this->repeats) shared[static_cast<std::size_t>(entry >> 32)] = true;
  }
  // Calls each(users, count) once per phone held by more than one user.
  template <typename Each, typename FirstOf>
  void EachShared(FirstOf firstOf, Each each) const {
    std::vector<std::int32_t> users;
    for (std::size_t k = 0; k < repeats.size();) {
      const auto id = static_cast<std::int32_t>(repeats[k] >> 32);
      k = UsersOf(id, firstOf, users, k);
      each(users);
    }
  }
  // The users of phone id, ascending, into `users`.
  template <typename FirstOf>
  void UsersOf(std::int32_t id, FirstOf firstOf, std::vector<std::int32_t>& users) const {
    if (!shared[static_cast<std::size_t>(id)]) {
      users.assign(1, UserOf(firstOf(id)));
      return;
    }
    const auto from = std::lower_bound(repeats.begin(), repeats.end(), static_cast<std::uint64_t>(id) << 32);
    UsersOf(id, firstOf, users, static_cast<std::size_t>(from - repeats.begin()));
  }

 private:
  // The users from entry k of `repeats` on, after the first; returns where id's entries end.
  template <typename FirstOf>
  std::size_t UsersOf(std::int32_t id, FirstOf firstOf, std::vector<std::int32_t>& users, std::size_t k) const {
    users.assign(1, UserOf(firstOf(id)));
    for (; k < repeats.size() && repeats[k] >> 32 == static_cast<std::uint64_t>(id); ++k) {
      const std::int32_t user = UserOf(static_cast<std::uint32_t>(repeats[k]));
      if (user != users.back()) users.push_back(user);
    }
    return k;
  }
  std::vector<std::uint64_t> repeats;
  std::vector<bool> shared;
};

}  // namespace

// A counting sort that keeps each key's items in the order given. `each(emit)` calls
// emit(key, item) for every pair and is called twice.
template <typename EachPair>
void PhoneIndex::KeyedLists::Fill(std::size_t keys, EachPair each) {
  // Counted one place further on, so that start[key + 1] is where key's items begin and
  // filling moves it on to where they end.
  start.assign(keys + 2, 0);
  each([this](std::size_t key, std::int32_t) { ++start[key + 2]; });
  std::partial_sum(start.begin(), start.end(), start.begin());
  items.resize(start.back());
  each([&](std::size_t key, std::int32_t item) { items[start[key + 1]++] = item; });
  start.pop_back();
}

std::size_t PhoneIndex::FirstPairFrom(std::int32_t i) const {
  // From where the last look ended, as the pass goes, else found afresh.
  const std::uint64_t from = static_cast<std::uint64_t>(i) << 32;
  const std::size_t k = nextPair;
  if (k <= userPairs.size() && (k == userPairs.size() || userPairs[k] >= from) && (k == 0 || userPairs[k - 1] < from))
    return k;
  return static_cast<std::size_t>(std::lower_bound(userPairs.begin(), userPairs.end(), from) - userPairs.begin());
}

void PhoneIndex::Build(const ValueArray& dataPhones, const ValueArray& homePhones, PhoneWay way, void (*pulse)()) {
  data = &dataPhones;
  home = &homePhones;
  const std::int32_t users = data->Size();
  const std::uint64_t mostPairsKept = way == PhoneWay::Auto      ? MostPairsKept(users)
                                      : way == PhoneWay::PerUser ? 0
                                                                 : EveryPairKept;
  if ((way == PhoneWay::Auto || way == PhoneWay::Quick) &&
      QuickPhonePairs(*data, *home, mostPairsKept, userPairs, pulse)) {
    pairsKept = true;
    return;
  }
  BuildTable(mostPairsKept, pulse);
}

// Distinct phone values, the users of each, and which values contain which; from these,
// every pair of users whose phones overlap, or what finds them user by user.
void PhoneIndex::BuildTable(std::uint64_t mostPairsKept, void (*pulse)()) {
  const std::int32_t users = data->Size();
  const auto pulseEvery = [pulse](std::uint64_t item) {
    if (pulse && ((item + 1) & (ItemsBetweenPulses - 1)) == 0) pulse();
  };
  const auto phones = 2 * static_cast<std::uint32_t>(users);
  const auto phoneOf = [this](std::uint32_t r) { return ((r & 1) == 0 ? *data : *home)[UserOf(r)]; };
  PhoneTable distinct(phones, phoneOf);
  PhoneLengths lengths;
  std::vector<std::uint64_t> repeats;  // phones equal to an earlier one: (id << 32 | phone index)
  {
    // Each phone's key and hash a few phones ahead, and its slot asked for, so that the
    // cache misses of the table overlap.
    struct Pending {
      std::uint32_t r;
      std::string_view phone;
      PhoneKey key;
      std::uint64_t hash;
    };
    LookAhead<Pending> ahead;
    const auto intern = [&](const Pending& p) {
      if (p.phone.empty()) return;
      bool added = false;
      const std::int32_t id = distinct.Intern(p.key, p.hash, p.phone, p.r, added);
      if (!added) {
        repeats.push_back(static_cast<std::uint64_t>(id) << 32 | p.r);
        return;
      }
      const std::size_t n = p.key.Length();
      ++lengths.distinctOf[n];
      if (n > PhoneKey::Exact) {
        if (!std::binary_search(lengths.longer.begin(), lengths.longer.end(), p.phone.size()))
          lengths.longer.insert(std::upper_bound(lengths.longer.begin(), lengths.longer.end(), p.phone.size()),
                                p.phone.size());
        return;
      }
      lengths.exact |= 1U << n;
      // Looked at once per phone, until its length is known to be mixed.
      if ((lengths.mixed >> n & 1) == 0 && NotDigitsOf(p.key) != 0) lengths.mixed |= 1U << n;
    };
    for (std::uint32_t r = 0; r < phones; ++r) {
      pulseEvery(r);
      Pending p{r, phoneOf(r), {}, 0};
      p.key = KeyOf(p.phone);
      p.hash = HashOf(p.key);
      distinct.Prefetch(p.hash);
      ahead.Push(p, intern);
    }
    ahead.Drain(intern);
  }
  // Only phones shorter than the longest can be pieces of others.
  lengths.pieces = lengths.longer.empty()
                       ? lengths.exact & ~(lengths.exact == 0 ? 0U : 1U << (std::bit_width(lengths.exact) - 1))
                       : lengths.exact | (lengths.longer.size() > 1 ? 1U << PhoneKey::Long : 0U);
  // Only the lengths that pieces are looked for at hold anything.
  std::array<std::size_t, PhoneKey::Long + 1> inFilter{};
  for (std::size_t n = 0; n <= PhoneKey::Long; ++n)
    inFilter[n] = (lengths.pieces >> n & 1) != 0 ? lengths.distinctOf[n] : 0;
  const BloomFilters filter(inFilter);
  for (std::size_t id = 0; id < distinct.Count(); ++id) {
    const PhoneKey key = distinct.Key(static_cast<std::int32_t>(id));
    if ((lengths.pieces >> key.Length() & 1) != 0) filter[key.Length()].Add(HashOf(key));
  }
  const std::vector<std::pair<std::uint32_t, std::int32_t>> pairs = ProperPieces(distinct, filter, lengths, pulse);

  // At most this many pairs of users: the users of a value pair up, and those of a
  // whole with those of its pieces.
  std::sort(repeats.begin(), repeats.end());
  const PhoneUsers usersOfPhone(std::move(repeats), distinct.Count());
  const auto firstOf = [&distinct](std::int32_t id) { return distinct.First(id); };
  std::vector<std::int32_t> a, b;
  std::uint64_t pairsAtMost = 0;
  usersOfPhone.EachShared(
      firstOf, [&pairsAtMost](const std::vector<std::int32_t>& u) { pairsAtMost += u.size() * (u.size() - 1) / 2; });
  std::uint64_t item = 0;
  for (const auto& [whole, piece] : pairs) {
    pulseEvery(++item);
    usersOfPhone.UsersOf(static_cast<std::int32_t>(whole), firstOf, a);
    usersOfPhone.UsersOf(piece, firstOf, b);
    pairsAtMost += a.size() * b.size();
  }
  if (pairsAtMost <= mostPairsKept) {
    userPairs.reserve(pairsAtMost);
    usersOfPhone.EachShared(firstOf, [this](const std::vector<std::int32_t>& u) {
      for (std::size_t i = 0; i < u.size(); ++i)
        for (std::size_t j = i + 1; j < u.size(); ++j) userPairs.push_back(PairOf(u[i], u[j]));
    });
    for (const auto& [whole, piece] : pairs) {
      pulseEvery(++item);
      usersOfPhone.UsersOf(static_cast<std::int32_t>(whole), firstOf, a);
      usersOfPhone.UsersOf(piece, firstOf, b);
      for (const std::int32_t x : a)
        for (const std::int32_t y : b)
          if (x != y) userPairs.push_back(PairOf(x, y));
    }
    // Two users may overlap by more than one pair of phones.
    std::sort(userPairs.begin(), userPairs.end());
    userPairs.erase(std::unique(userPairs.begin(), userPairs.end()), userPairs.end());
    pairsKept = true;
    return;
  }

  // Too many pairs to keep: what finds them user by user.
  dataId.resize(static_cast<std::size_t>(users));
  homeId.resize(static_cast<std::size_t>(users));
  for (std::uint32_t r = 0; r < phones; ++r) {
    pulseEvery(r);
    const std::string_view phone = phoneOf(r);
    const PhoneKey key = KeyOf(phone);
    ((r & 1) == 0 ? dataId : homeId)[static_cast<std::size_t>(UserOf(r))] =
        phone.empty() ? -1 : distinct.Find(key, HashOf(key), phone);
  }
  usersOf.Fill(distinct.Count(), [&](auto emit) {
    for (std::int32_t k = 0; k < users; ++k) {
      const std::int32_t d = dataId[static_cast<std::size_t>(k)];
      const std::int32_t h = homeId[static_cast<std::size_t>(k)];
      if (d >= 0) emit(static_cast<std::size_t>(d), k);
      if (h >= 0 && h != d) emit(static_cast<std::size_t>(h), k);
    }
  });
  contains.Fill(distinct.Count(), [&](auto emit) {
    for (const auto& [whole, piece] : pairs) emit(whole, piece);
  });
  containedIn.Fill(distinct.Count(), [&](auto emit) {
    for (const auto& [whole, piece] : pairs) emit(static_cast<std::size_t>(piece), static_cast<std::int32_t>(whole));
  });
  // A phone that another user holds too, or that holds or is held in another phone.
  const auto shared = [this](std::int32_t id) {
    if (id < 0) return false;
    const auto key = static_cast<std::size_t>(id);
    return usersOf.end(key) - usersOf.begin(key) > 1 || contains.begin(key) != contains.end(key) ||
           containedIn.begin(key) != containedIn.end(key);
  };
  mayShare = UserMarks(users);
  for (std::int32_t k = 0; k < users; ++k)
    if (shared(dataId[static_cast<std::size_t>(k)]) || shared(homeId[static_cast<std::size_t>(k)])) mayShare.Mark(k);
}

void PhoneIndex::LaterDuplicates(std::int32_t i, std::vector<std::int32_t>& out) {
  out.clear();
  if (pairsKept) {
    std::size_t k = FirstPairFrom(i);
    for (; k < userPairs.size() && userPairs[k] >> 32 == static_cast<std::uint64_t>(i); ++k)
      out.push_back(static_cast<std::int32_t>(userPairs[k] & 0xFFFFFFFFU));
    nextPair = k;
    return;
  }
  if (!mayShare.Has(i)) return;  // most users: nothing to look at
  auto addUsersOf = [&](std::int32_t id) {
    const std::int32_t* first =
        std::upper_bound(usersOf.begin(static_cast<std::size_t>(id)), usersOf.end(static_cast<std::size_t>(id)), i);
    out.insert(out.end(), first, usersOf.end(static_cast<std::size_t>(id)));
  };
  for (const std::int32_t id : {dataId[static_cast<std::size_t>(i)], homeId[static_cast<std::size_t>(i)]}) {
    if (id < 0) continue;
    const auto key = static_cast<std::size_t>(id);
    addUsersOf(id);
    for (const std::int32_t* s = contains.begin(key); s != contains.end(key); ++s) addUsersOf(*s);
    for (const std::int32_t* v = containedIn.begin(key); v != containedIn.end(key); ++v) addUsersOf(*v);
  }
  // Each of them holds a phone equal to one of i's, or holding one, or held in one: the
  // rule itself, as the tests against every pair show; no user needs looking at again.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
}

std::int32_t PhoneIndex::NextWithLater(std::int32_t i) {
  if (!pairsKept) return mayShare.NextFrom(i);
  const std::size_t k = nextPair = FirstPairFrom(i);
  return k < userPairs.size() ? static_cast<std::int32_t>(userPairs[k] >> 32)
                              : std::numeric_limits<std::int32_t>::max();
}

std::vector<std::int32_t> PhoneIndex::UsersWithDuplicates() const {
  if (!pairsKept) return mayShare.Users();
  UserMarks shares(data->Size());
  for (const std::uint64_t pair : userPairs) {
    shares.Mark(static_cast<std::int32_t>(pair >> 32));
    shares.Mark(static_cast<std::int32_t>(pair & 0xFFFFFFFFU));
  }
  return shares.Users();
}

}  // namespace kelmo
