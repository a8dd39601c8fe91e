#include "search/duplicate_index.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>
#include <string_view>

#include "platform/system.h"
#include "text/word_bytes.h"

namespace kelmo {
namespace {

// Eight bytes at a time, for whole values; the length is mixed in, so that trailing zero
// bytes count.
std::uint64_t WordHashOf(std::string_view text) {
  constexpr std::uint64_t K = 0x9E3779B97F4A7C15ULL;
  std::uint64_t hash = (text.size() + 1) * K;
  std::size_t k = 0;
  for (; k + 8 <= text.size(); k += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + k, 8);
    hash = (hash ^ word) * K;
    hash ^= hash >> 29;
  }
  if (k < text.size()) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + k, text.size() - k);
    hash = (hash ^ word) * K;
  }
  hash ^= hash >> 32;
  hash *= 0xBF58476D1CE4E5B9ULL;
  return hash ^ (hash >> 29);
}

// `count` copies of `value`, on big pages where the system gives them: tables of random
// look-ups, whose pages are fewer to walk so.
template <typename T>
void FillOnBigPages(std::vector<T>& table, std::size_t count, T value) {
  table.reserve(count);
  platform::PreferBigPages(table.data(), count * sizeof(T));
  table.assign(count, value);
}

// A phone's hash, the same for a whole phone and for an equal piece of a longer one: its
// bytes (up to 15 of them; longer ones are folded in eight at a time) and its length, as
// two words mixed by multiplication.
std::uint64_t PhoneHashTail(std::uint64_t hash) {
  hash *= 0xBF58476D1CE4E5B9ULL;
  hash ^= hash >> 31;
  hash *= 0x94D049BB133111EBULL;
  return hash ^ (hash >> 29);
}

// The first 15 bytes, zero beyond the phone, as two words.
std::uint64_t PhoneHashOfWords(std::uint64_t low, std::uint64_t high, std::size_t length) {
  return (low * 0x9E3779B97F4A7C15ULL) ^ high ^ (static_cast<std::uint64_t>(length) << 56);
}

// The first n <= 15 bytes at p as two words, zero beyond them: a few loads, all within
// the n bytes, and no copy of a length that differs from phone to phone.
[[gnu::always_inline]] inline void LoadShort(const char* p, std::size_t n, std::uint64_t& low, std::uint64_t& high) {
  low = high = 0;
  const auto byte = [p](std::size_t k) { return static_cast<std::uint64_t>(static_cast<unsigned char>(p[k])); };
  if (n >= 8) {
    std::memcpy(&low, p, 8);
    if (n > 8) {
      std::memcpy(&high, p + n - 8, 8);  // bytes n - 8 to n - 1: the first 16 - n are low's
      high >>= 8 * (16 - n);
    }
  } else if (n >= 4) {
    std::uint32_t first, last;  // bytes 0 to 3 and n - 4 to n - 1, which may overlap
    std::memcpy(&first, p, 4);
    std::memcpy(&last, p + n - 4, 4);
    low = first | static_cast<std::uint64_t>(last) << (8 * (n - 4));
  } else if (n > 0) {
    low = byte(0) | byte(n / 2) << (8 * (n / 2)) | byte(n - 1) << (8 * (n - 1));
  }
}

std::uint64_t PhoneHash(std::string_view phone) {
  std::uint64_t low, high;
  LoadShort(phone.data(), std::min<std::size_t>(phone.size(), 15), low, high);
  std::uint64_t hash = PhoneHashOfWords(low, high, phone.size());
  for (std::size_t k = 15; k < phone.size(); k += 8) {
    std::uint64_t more = 0;
    std::memcpy(&more, phone.data() + k, std::min<std::size_t>(phone.size() - k, 8));
    hash = (hash ^ (hash >> 29)) * 0xBF58476D1CE4E5B9ULL ^ more;
  }
  return PhoneHashTail(hash);
}

// Bit k set when byte k of a phone is not a digit, for the first 32 bytes.
std::uint32_t NotDigitsOfWords(std::uint64_t low, std::uint64_t high, std::size_t length) {
  return (word_bytes::HighBits(word_bytes::NotDigits(low)) | word_bytes::HighBits(word_bytes::NotDigits(high)) << 8) &
         ((1U << length) - 1U);
}

std::uint32_t NotDigitsOf(std::string_view phone) {
  if (phone.size() <= 15) {
    std::uint64_t low, high;
    LoadShort(phone.data(), phone.size(), low, high);
    return NotDigitsOfWords(low, high, phone.size());
  }
  std::uint32_t notDigits = 0;
  for (std::size_t k = 0; k < phone.size() && k < 32; ++k)
    notDigits |= static_cast<std::uint32_t>(phone[k] < '0' || phone[k] > '9') << k;
  return notDigits;
}

// Bit k set when the `length` bytes from byte k hold a set bit of `bits`.
std::uint32_t WindowsHolding(std::uint32_t bits, std::size_t length) {
  std::uint32_t any = bits;  // for windows of `span` bytes
  std::size_t span = 1;
  for (; span * 2 <= length; span *= 2) any |= any >> span;
  return any | any >> (length - span);
}

// The hashes of the pieces of one phone, as PhoneHash gives them: a piece of a phone of at
// most 15 bytes is a few loads of its bytes.
class PieceHasher {
 public:
  explicit PieceHasher(std::string_view phone) : phone(phone) {
    if (phone.size() > 15) {
      notDigits = NotDigitsOf(phone);
      return;
    }
    std::uint64_t low, high;
    LoadShort(phone.data(), phone.size(), low, high);
    notDigits = NotDigitsOfWords(low, high, phone.size());
  }
  std::uint64_t Of(std::size_t from, std::size_t length) const {
    if (phone.size() > 15) return PhoneHash(phone.substr(from, length));
    std::uint64_t low, high;
    LoadShort(phone.data() + from, length, low, high);
    return PhoneHashTail(PhoneHashOfWords(low, high, length));
  }
  // Bit k set when byte k (of the first 32) is not a digit.
  std::uint32_t NotDigits() const { return notDigits; }

 private:
  std::string_view phone;
  std::uint32_t notDigits = 0;
};

// Bloom filters of one word per look-up, two bits in it: one per length of phone, each
// sized by the phones of that length, so that the look-ups of pieces of one length stay
// in a small part of memory. Lengths left out hold nothing and are never asked.
class PhoneFilter {
 public:
  // phonesOf[n]: how many phones of n characters will be added; wanted: bit n for the
  // lengths to keep.
  PhoneFilter(const std::array<std::size_t, 33>& phonesOf, std::uint32_t wanted) {
    std::size_t words = 0;
    for (std::size_t n = 0; n < 32; ++n) {
      if ((wanted >> n & 1) == 0) continue;
      std::size_t size = 1;
      while (size * 64 < phonesOf[n] * 16) size *= 2;  // about 16 bits per phone
      base[n] = words;
      mask[n] = size - 1;
      words += size;
    }
    FillOnBigPages(bits, words, std::uint64_t{0});
  }
  void Add(std::uint64_t hash, std::size_t length) { bits[Word(hash, length)] |= Bits(hash); }
  void Prefetch(std::uint64_t hash, std::size_t length) const { __builtin_prefetch(&bits[Word(hash, length)]); }
  // The filter of one length, for the look-ups of many pieces.
  struct Part {
    const std::uint64_t* words;
    std::size_t mask;
    bool MayHave(std::uint64_t hash) const {
      const std::uint64_t wanted = Bits(hash);
      return (words[Within(hash, mask)] & wanted) == wanted;
    }
  };
  Part Of(std::size_t length) const { return {bits.data() + base[length], mask[length]}; }

 private:
  // A hash's word within the part of its length, and in the whole filter.
  static std::size_t Within(std::uint64_t hash, std::size_t mask) { return static_cast<std::size_t>(hash >> 40) & mask; }
  std::size_t Word(std::uint64_t hash, std::size_t length) const { return base[length] + Within(hash, mask[length]); }
  static std::uint64_t Bits(std::uint64_t hash) { return (1ULL << (hash & 63)) | (1ULL << ((hash >> 6) & 63)); }
  std::vector<std::uint64_t> bits;
  std::array<std::size_t, 32> base{}, mask{};
};

// Numbers the distinct values 0, 1, 2... in the order first seen. Each number keeps one
// representative, from which `valueOf` gives the value back; a flat table sized once for
// at most `expected` values (its pages are fresh memory: two thirds full at most),
// whose slots carry part of the hash so that most mismatches cost no look at a value.
template <typename ValueOf>
class Interner {
 public:
  Interner(std::size_t expected, ValueOf valueOf) : valueOf(valueOf), capacity(expected + expected / 2 + 16) {
    FillOnBigPages(table, capacity, Slot{-1, 0});
    representatives.reserve(expected);
  }
  // The number of the value, which `representative` holds; a new value gets the next one.
  std::int32_t Intern(std::int32_t representative, std::string_view value, std::uint64_t hash) {
    const auto tag = static_cast<std::uint32_t>(hash);
    std::size_t slot = SlotOf(hash);
    for (; table[slot].id >= 0; slot = After(slot))
      if (table[slot].tag == tag && Value(table[slot].id) == value) return table[slot].id;
    const auto id = static_cast<std::int32_t>(representatives.size());
    table[slot] = {id, tag};
    representatives.push_back(representative);
    return id;
  }
  // each(id) for the values whose slots carry the hash's tag: among them, the value of the
  // hash when it was interned. Their values are left to the caller to compare, so that
  // the look-ups of many hashes can be under way at once.
  template <typename Each>
  void EachTagMatch(std::uint64_t hash, Each each) const {
    const auto tag = static_cast<std::uint32_t>(hash);
    for (std::size_t slot = SlotOf(hash); table[slot].id >= 0; slot = After(slot))
      if (table[slot].tag == tag) each(table[slot].id);
  }
  std::int32_t Representative(std::int32_t id) const { return representatives[static_cast<std::size_t>(id)]; }
  void PrefetchRepresentative(std::int32_t id) const { __builtin_prefetch(&representatives[static_cast<std::size_t>(id)]); }
  // Asks the processor for the slot of a hash ahead of its use.
  void Prefetch(std::uint64_t hash) const { __builtin_prefetch(&table[SlotOf(hash)]); }
  std::size_t Count() const { return representatives.size(); }
  std::string_view Value(std::int32_t id) const { return valueOf(representatives[static_cast<std::size_t>(id)]); }

 private:
  struct Slot {
    std::int32_t id;  // a value number, -1 empty
    std::uint32_t tag;
  };
  // The high bits of the hash place it (any table size will do); the low ones are the tag.
  std::size_t SlotOf(std::uint64_t hash) const {
    __extension__ using Wide = unsigned __int128;
    return static_cast<std::size_t>((static_cast<Wide>(hash) * capacity) >> 64);
  }
  std::size_t After(std::size_t slot) const { return slot + 1 == capacity ? 0 : slot + 1; }
  ValueOf valueOf;
  std::size_t capacity;
  std::vector<Slot> table;
  std::vector<std::int32_t> representatives;
};

// How many of the values are not empty.
std::size_t NonEmptyCount(const ValueArray& values) {
  std::size_t count = 0;
  for (std::int32_t k = 0; k < values.Size(); ++k) count += values[k].empty() ? 0 : 1;
  return count;
}

// How many values have each length, the last entry for 32 characters and more.
void CountLengths(const ValueArray& values, std::array<std::size_t, 33>& counts) {
  for (std::int32_t k = 0; k < values.Size(); ++k) ++counts[std::min<std::size_t>(values[k].size(), 32)];
}

// Calls use(r, value, hash) for the representatives 0 to count - 1 in order, with each
// value's hash computed, and its slot asked for, a few representatives ahead, so that the
// cache misses of the table overlap.
// `alsoAhead(hash, value)` may ask for more memory that `use` will touch.
template <typename ValueOf, typename Use, typename AlsoAhead>
void InOrderWithHashesAhead(const Interner<ValueOf>& interner, ValueOf valueOf, std::uint64_t (*hashOf)(std::string_view),
                            std::int32_t count, Use use, AlsoAhead alsoAhead) {
  constexpr std::int32_t Ahead = 16;
  std::uint64_t hashes[Ahead];
  const auto hashAhead = [&](std::int32_t r) {
    const std::string_view value = valueOf(r);
    hashes[r % Ahead] = hashOf(value);
    interner.Prefetch(hashes[r % Ahead]);
    alsoAhead(hashes[r % Ahead], value);
  };
  for (std::int32_t r = 0; r < std::min(Ahead, count); ++r) hashAhead(r);
  for (std::int32_t r = 0; r < count; ++r) {
    const std::uint64_t hash = hashes[r % Ahead];
    if (r + Ahead < count) hashAhead(r + Ahead);
    use(r, valueOf(r), hash);
  }
}

// Which distinct phones are proper pieces of which others, as (whole, piece) pairs: each
// piece of a length some phone has (bit n of `lengths`), that the filter does not rule
// out, is looked up; but not a piece holding other bytes than digits when every phone of
// its length is digits only (bit n of `mixed` clear), as phones mostly are. `prefetchValueOf(r)` asks for where representative r's value is.
template <typename ValueOf, typename PrefetchValueOf>
std::vector<std::pair<std::uint32_t, std::int32_t>> ProperPieces(const Interner<ValueOf>& distinct,
                                                                 const PhoneFilter& filter, std::uint32_t lengths,
                                                                 std::uint32_t mixed,
                                                                 PrefetchValueOf prefetchValueOf) {
  struct Probe {
    std::uint64_t hash;
    std::uint32_t whole;  // the phone's number
    std::uint8_t from, length;
  };
  struct Candidate {
    std::uint32_t probe;
    std::int32_t id;  // a phone whose slot carries the probe's tag
    std::string_view value;
  };
  std::vector<Probe> probes;
  std::vector<Candidate> candidates;
  std::vector<std::pair<std::uint32_t, std::int32_t>> pairs;
  // The pieces of the phones [first, end) that the filter lets through, their slots asked
  // for.
  const auto probesOf = [&](std::uint32_t first, std::uint32_t end) {
    probes.clear();
    for (std::uint32_t id = first; id < end; ++id) {
      const std::string_view v = distinct.Value(static_cast<std::int32_t>(id));
      // The lengths some phone has, shorter than this one: a bit each; the shortest phones
      // have none.
      std::uint32_t shorter = lengths & ((v.size() < 32 ? 1U << v.size() : 0U) - 1U);
      if (shorter == 0) continue;
      const PieceHasher pieces(v);
      for (; shorter != 0; shorter &= shorter - 1) {
        const auto length = static_cast<std::size_t>(__builtin_ctz(shorter));
        std::uint32_t starts = (1U << (v.size() - length + 1)) - 1U;  // bit k: the piece from byte k
        if ((mixed >> length & 1) == 0) starts &= ~WindowsHolding(pieces.NotDigits(), length);
        const PhoneFilter::Part part = filter.Of(length);
        for (; starts != 0; starts &= starts - 1) {
          const auto from = static_cast<std::size_t>(__builtin_ctz(starts));
          const std::uint64_t hash = pieces.Of(from, length);
          if (!part.MayHave(hash)) continue;
          distinct.Prefetch(hash);
          probes.push_back({hash, id, static_cast<std::uint8_t>(from), static_cast<std::uint8_t>(length)});
        }
      }
    }
  };
  // The phones that may equal the probes, then where their values are, then the values,
  // each step asking for what the next reads; then the comparisons.
  const auto lookUp = [&]() {
    const std::size_t kept = probes.size();
    candidates.clear();
    for (std::size_t k = 0; k < kept; ++k)
      distinct.EachTagMatch(probes[k].hash, [&](std::int32_t id) {
        distinct.PrefetchRepresentative(id);
        candidates.push_back({static_cast<std::uint32_t>(k), id, {}});
      });
    for (const Candidate& candidate : candidates) prefetchValueOf(distinct.Representative(candidate.id));
    for (Candidate& candidate : candidates) {
      candidate.value = distinct.Value(candidate.id);
      __builtin_prefetch(candidate.value.data());
    }
    const std::size_t pairsBefore = pairs.size();
    for (const Candidate& candidate : candidates) {
      const Probe& probe = probes[candidate.probe];
      const std::string_view whole = distinct.Value(static_cast<std::int32_t>(probe.whole));
      if (candidate.value == whole.substr(probe.from, probe.length)) pairs.emplace_back(probe.whole, candidate.id);
    }
    // A piece found at two places of a phone is one pair.
    std::sort(pairs.begin() + static_cast<std::ptrdiff_t>(pairsBefore), pairs.end());
    pairs.erase(std::unique(pairs.begin() + static_cast<std::ptrdiff_t>(pairsBefore), pairs.end()), pairs.end());
  };
  // Many phones at a time, so that the cache misses of each step overlap.
  constexpr std::uint32_t Batch = 256;
  const auto count = static_cast<std::uint32_t>(distinct.Count());
  for (std::uint32_t first = 0; first < count; first += Batch) {
    probesOf(first, std::min(count, first + Batch));
    lookUp();
  }
  return pairs;
}

// Lists of numbers, one per key, stored end to end: a counting sort that keeps each
// key's items in the order given. `each(emit)` calls emit(key, item) for every pair and
// is called twice.
struct Lists {
  std::vector<std::uint32_t> start;  // size keys + 1
  std::vector<std::int32_t> items;
  template <typename EachPair>
  void Fill(std::size_t keys, EachPair each) {
    // Counted one place further on, so that start[key + 1] is where key's items begin and
    // filling moves it on to where they end.
    start.assign(keys + 2, 0);
    each([this](std::size_t key, std::int32_t) { ++start[key + 2]; });
    std::partial_sum(start.begin(), start.end(), start.begin());
    items.resize(start.back());
    each([&](std::size_t key, std::int32_t item) { items[start[key + 1]++] = item; });
    start.pop_back();
  }
  const std::int32_t* begin(std::size_t key) const { return items.data() + start[key]; }
  const std::int32_t* end(std::size_t key) const { return items.data() + start[key + 1]; }
};

}  // namespace

// Distinct phone values, the users of each, and which values contain which; from these,
// every pair of users whose phones overlap, or what finds them user by user.
struct DuplicateIndex::Phones {
  const ValueArray* data = nullptr;
  const ValueArray* home = nullptr;
  // Kept pairs: (lower user << 32) | higher user, ascending, each once.
  bool pairsKept = false;
  std::vector<std::uint64_t> userPairs;
  mutable std::size_t nextPair = 0;  // where the last look ended
  // Else: the users of each value, which values each holds and is held in, and the values
  // of each user.
  Lists usersOf, contains, containedIn;
  std::vector<std::int32_t> dataId, homeId;  // per user: the value of each phone, -1 for none
  std::vector<bool> mayShare;  // per user: some other user's phones may overlap (a few more than do)
  void Build(std::uint64_t mostPairsKept);
  // (whole, piece): distinct values, the piece a proper piece of the whole.
  void KeepUserPairs(const std::vector<std::pair<std::uint32_t, std::int32_t>>& containing, std::uint64_t most);
};

void DuplicateIndex::Phones::KeepUserPairs(const std::vector<std::pair<std::uint32_t, std::int32_t>>& containing,
                                           std::uint64_t most) {
  userPairs.reserve(most);
  const auto pairOf = [](std::int32_t a, std::int32_t b) {
    return a < b ? static_cast<std::uint64_t>(a) << 32 | static_cast<std::uint32_t>(b)
                 : static_cast<std::uint64_t>(b) << 32 | static_cast<std::uint32_t>(a);
  };
  for (std::size_t v = 0; v + 1 < usersOf.start.size(); ++v)
    for (const std::int32_t* a = usersOf.begin(v); a != usersOf.end(v); ++a)
      for (const std::int32_t* b = a + 1; b != usersOf.end(v); ++b) userPairs.push_back(pairOf(*a, *b));
  for (const auto& [whole, piece] : containing)
    for (const std::int32_t* a = usersOf.begin(whole); a != usersOf.end(whole); ++a)
      for (const std::int32_t* b = usersOf.begin(static_cast<std::size_t>(piece));
           b != usersOf.end(static_cast<std::size_t>(piece)); ++b)
        if (*a != *b) userPairs.push_back(pairOf(*a, *b));
  // Two users may overlap by more than one pair of phones.
  std::sort(userPairs.begin(), userPairs.end());
  userPairs.erase(std::unique(userPairs.begin(), userPairs.end()), userPairs.end());
  pairsKept = true;
  usersOf = {};
  std::vector<std::int32_t>().swap(dataId);
  std::vector<std::int32_t>().swap(homeId);
}

void DuplicateIndex::Phones::Build(std::uint64_t mostPairsKept) {
  const std::int32_t users = data->Size();
  // A phone's representative is 2k for user k's data phone, 2k + 1 for the home phone.
  const auto arrayOf = [this](std::int32_t r) -> const ValueArray& { return (static_cast<std::uint32_t>(r) & 1) == 0 ? *data : *home; };
  const auto userOf = [](std::int32_t r) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(r) >> 1); };
  const auto phoneOf = [arrayOf, userOf](std::int32_t r) { return arrayOf(r)[userOf(r)]; };
  std::array<std::size_t, 33> phonesOf{};  // how many phones have each length
  CountLengths(*data, phonesOf);
  CountLengths(*home, phonesOf);
  std::uint32_t lengths = 0;  // bit n set when some phone has n characters
  for (std::size_t n = 1; n < 32; ++n) lengths |= phonesOf[n] > 0 ? 1U << n : 0U;
  // Only phones shorter than the longest can be pieces of others.
  const std::uint32_t pieceLengths = lengths & ~(lengths == 0 ? 0U : 1U << (31 - __builtin_clz(lengths)));
  std::uint32_t mixed = 0;  // bit n set when some phone of n characters is not digits only
  Interner distinct(static_cast<std::size_t>(2 * users) - phonesOf[0], phoneOf);
  PhoneFilter filter(phonesOf, pieceLengths);
  dataId.resize(static_cast<std::size_t>(users));
  homeId.resize(static_cast<std::size_t>(users));
  InOrderWithHashesAhead(distinct, phoneOf, PhoneHash, 2 * users,
                         [&](std::int32_t r, std::string_view phone, std::uint64_t hash) {
                           std::int32_t id = -1;
                           if (!phone.empty()) {
                             const std::size_t before = distinct.Count();
                             id = distinct.Intern(r, phone, hash);
                             if (phone.size() < 32 && (pieceLengths >> phone.size() & 1) != 0) {
                               filter.Add(hash, phone.size());
                               // Looked at once per value, until its length is known to be mixed.
                               if (distinct.Count() != before && (mixed >> phone.size() & 1) == 0)
                                 mixed |= NotDigitsOf(phone) != 0 ? 1U << phone.size() : 0U;
                             }
                           }
                           ((static_cast<std::uint32_t>(r) & 1) == 0 ? dataId : homeId)[static_cast<std::size_t>(userOf(r))] = id;
                         },
                         [&](std::uint64_t hash, std::string_view phone) {
                           if (phone.size() < 32 && (pieceLengths >> phone.size() & 1) != 0) filter.Prefetch(hash, phone.size());
                         });
  usersOf.Fill(distinct.Count(), [&](auto emit) {
    for (std::int32_t k = 0; k < users; ++k) {
      const std::int32_t d = dataId[static_cast<std::size_t>(k)];
      const std::int32_t h = homeId[static_cast<std::size_t>(k)];
      if (d >= 0) emit(static_cast<std::size_t>(d), k);
      if (h >= 0 && h != d) emit(static_cast<std::size_t>(h), k);
    }
  });

  const std::vector<std::pair<std::uint32_t, std::int32_t>> pairs =
      ProperPieces(distinct, filter, lengths, mixed, [arrayOf, userOf](std::int32_t r) { arrayOf(r).Prefetch(userOf(r)); });
  // At most this many pairs of users: the users of a value pair up, and those of a
  // whole with those of its pieces.
  const auto usersOfValue = [this](std::size_t v) { return static_cast<std::uint64_t>(usersOf.end(v) - usersOf.begin(v)); };
  std::uint64_t most = 0;
  for (std::size_t v = 0; v < distinct.Count(); ++v) most += usersOfValue(v) * (usersOfValue(v) - 1) / 2;
  for (const auto& [whole, piece] : pairs) most += usersOfValue(whole) * usersOfValue(static_cast<std::size_t>(piece));
  if (most <= mostPairsKept) {
    KeepUserPairs(pairs, most);
    return;
  }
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
  mayShare.resize(static_cast<std::size_t>(users));
  for (std::size_t k = 0; k < mayShare.size(); ++k) mayShare[k] = shared(dataId[k]) || shared(homeId[k]);
}

DuplicateIndex::DuplicateIndex() = default;
DuplicateIndex::~DuplicateIndex() = default;

void DuplicateIndex::BuildEqualValues(const ValueArray& values) {
  const std::int32_t users = values.Size();
  // Each distinct value gets a number by hashing, in the order first seen. Only the values
  // of more than one user become groups, numbered anew in that order; a counting sort by
  // group lays their users side by side, still in increasing index order.
  groupOf.assign(static_cast<std::size_t>(users), -1);
  std::size_t distinctCount = 0;
  {
    const auto valueOf = [&values](std::int32_t k) { return values[k]; };
    Interner distinct(NonEmptyCount(values), valueOf);
    InOrderWithHashesAhead(distinct, valueOf, WordHashOf, users, [&](std::int32_t k, std::string_view value, std::uint64_t hash) {
      if (!value.empty()) groupOf[static_cast<std::size_t>(k)] = distinct.Intern(k, value, hash);
    }, [](std::uint64_t, std::string_view) {});
    distinctCount = distinct.Count();
  }
  // Per distinct value its count of users, then its group number, or None.
  constexpr std::uint32_t None = 0xFFFFFFFFU;
  std::vector<std::uint32_t> groupOfValue(distinctCount, 0);
  for (const std::int32_t v : groupOf)
    if (v >= 0) ++groupOfValue[static_cast<std::size_t>(v)];
  groupFirst.assign(1, 0);
  for (std::uint32_t& g : groupOfValue) {
    if (g < 2) {
      g = None;
      continue;
    }
    groupFirst.push_back(groupFirst.back() + g);
    g = static_cast<std::uint32_t>(groupFirst.size() - 2);
  }
  order.resize(groupFirst.back());
  position.assign(static_cast<std::size_t>(users), -1);
  std::vector<std::uint32_t> next(groupFirst.begin(), groupFirst.end() - 1);
  for (std::size_t k = 0; k < groupOf.size(); ++k) {
    if (groupOf[k] < 0) continue;
    const std::uint32_t g = groupOfValue[static_cast<std::size_t>(groupOf[k])];
    groupOf[k] = g == None ? -1 : static_cast<std::int32_t>(g);
    if (g == None) continue;
    position[k] = static_cast<std::int32_t>(next[g]);
    order[next[g]++] = static_cast<std::int32_t>(k);
  }
}

void DuplicateIndex::Build(const ValueArray& values, const ValueArray* homePhones) {
  // Eight bytes a pair: a few per user cost less memory than the loaded values.
  Build(values, homePhones, std::max<std::uint64_t>(4 * static_cast<std::uint64_t>(values.Size()), 1 << 20));
}

void DuplicateIndex::Build(const ValueArray& values, const ValueArray* homePhones, std::uint64_t mostPairsKept) {
  if (homePhones == nullptr) {
    BuildEqualValues(values);
    return;
  }
  phones = std::make_unique<Phones>();
  phones->data = &values;
  phones->home = homePhones;
  phones->Build(mostPairsKept);
}

DuplicateIndex::Group DuplicateIndex::GroupOf(std::int32_t i) const {
  const auto g = static_cast<std::size_t>(groupOf[static_cast<std::size_t>(i)]);
  return {groupFirst[g], groupFirst[g + 1], static_cast<std::uint32_t>(position[static_cast<std::size_t>(i)])};
}

void DuplicateIndex::LaterDuplicates(std::int32_t i, std::vector<std::int32_t>& out) const {
  out.clear();
  if (!phones) {
    if (!HasGroup(i)) return;
    const Group group = GroupOf(i);
    out.insert(out.end(), order.begin() + group.place + 1, order.begin() + group.end);
    return;
  }
  const Phones& ph = *phones;
  if (ph.pairsKept) {
    const std::vector<std::uint64_t>& pairs = ph.userPairs;
    const std::uint64_t from = static_cast<std::uint64_t>(i) << 32;
    std::size_t k = ph.nextPair;  // in the pass, where the last user's pairs ended
    if (k > pairs.size() || (k < pairs.size() && pairs[k] < from) || (k > 0 && pairs[k - 1] >= from))
      k = static_cast<std::size_t>(std::lower_bound(pairs.begin(), pairs.end(), from) - pairs.begin());
    for (; k < pairs.size() && pairs[k] >> 32 == static_cast<std::uint64_t>(i); ++k)
      out.push_back(static_cast<std::int32_t>(pairs[k] & 0xFFFFFFFFU));
    ph.nextPair = k;
    return;
  }
  if (!ph.mayShare[static_cast<std::size_t>(i)]) return;  // most users: nothing to look at
  auto addUsersOf = [&](std::int32_t id) {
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
  // Each of them holds a phone equal to one of i's, or holding one, or held in one: the
  // rule itself, as the tests against every pair show; no user needs looking at again.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
}

void DuplicateIndex::Release() {
  std::vector<std::int32_t>().swap(order);
  std::vector<std::int32_t>().swap(position);
  std::vector<std::int32_t>().swap(groupOf);
  std::vector<std::uint32_t>().swap(groupFirst);
}

namespace {

std::vector<std::int32_t> MarkedUsers(const std::vector<bool>& marked) {
  std::vector<std::int32_t> users;
  for (std::size_t k = 0; k < marked.size(); ++k)
    if (marked[k]) users.push_back(static_cast<std::int32_t>(k));
  return users;
}

}  // namespace

std::vector<std::int32_t> DuplicateIndex::UsersWithDuplicates() const {
  if (phones && phones->pairsKept) {
    std::vector<bool> shares(static_cast<std::size_t>(phones->data->Size()));
    for (const std::uint64_t pair : phones->userPairs) {
      shares[static_cast<std::size_t>(pair >> 32)] = true;
      shares[static_cast<std::size_t>(pair & 0xFFFFFFFFU)] = true;
    }
    return MarkedUsers(shares);
  }
  if (phones) return MarkedUsers(phones->mayShare);
  // Group by group, marking the users in a small bit set; then the marks in user order.
  std::vector<bool> shares(position.size());
  for (const std::int32_t u : order) shares[static_cast<std::size_t>(u)] = true;
  return MarkedUsers(shares);
}

}  // namespace kelmo
