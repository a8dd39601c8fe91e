#include "search/duplicates/phone_pairs.h"

#include <algorithm>
#include <array>
#include <bit>
#include <numeric>

#include "search/duplicates/phone_keys.h"
#include "search/duplicates/phone_ways.h"
#include "search/kit/big_pages.h"
#include "search/kit/bloom_filter.h"
#include "search/kit/look_ahead.h"
#include "search/kit/sort_with_pulses.h"

namespace kelmo {
namespace {

// The same hash, for a second filter that should not fail where the first does.
std::uint64_t SwappedHalves(std::uint64_t hash) { return hash >> 32 | hash << 32; }

// A phone, or a piece of one, in 16 bytes: the spread code of its bytes, which phone it is
// (2k for user k's data phone, 2k + 1 for the home phone) and where in it the piece lies.
struct Keyed {
  std::uint64_t hash;  // SpreadCode of its code
  std::uint32_t phoneIndex;
  std::uint32_t place;  // from | length << 8, and Hashed when its code is a hash
  static constexpr std::uint32_t Hashed = 1U << 16;
  std::size_t From() const { return place & 0xFF; }
  std::size_t Length() const { return place >> 8 & 0xFF; }
  // By hash, then phone: equal codes side by side, and a phone found twice twice in a row.
  bool operator<(const Keyed& other) const {
    if (hash != other.hash) return hash < other.hash;
    return phoneIndex != other.phoneIndex ? phoneIndex < other.phoneIndex : place < other.place;
  }
};
static_assert(sizeof(Keyed) == 16);

// A phone of few digits, or a piece of digits that may equal one: its number in
// ShortDigitPhones (its length and value) and which phone it is, or is a piece of.
struct ShortItem {
  std::uint32_t bit, phoneIndex;
};

std::uint32_t PlaceOf(std::size_t from, std::size_t length, std::uint64_t code) {
  return static_cast<std::uint32_t>(from | length << 8) | (IsHashedCode(code) ? Keyed::Hashed : 0);
}

// Room for one more item, on big pages: a full vector's items moved to twice the room a
// megabyte at a time, `pulse` called between, where growing at once would move them all
// (to fresh memory) before a Ctrl-C is looked at again.
template <typename T>
void MakeRoom(std::vector<T>& items, void (*pulse)()) {
  if (items.size() < items.capacity()) return;
  std::vector<T> bigger;
  ReserveOnBigPages(bigger, std::max<std::size_t>(2 * items.capacity(), 1024));
  constexpr std::size_t Step = (std::size_t{1} << 20) / sizeof(T);
  for (std::size_t k = 0; k < items.size(); k += Step) {
    bigger.insert(bigger.end(), items.begin() + static_cast<std::ptrdiff_t>(k),
                  items.begin() + static_cast<std::ptrdiff_t>(std::min(items.size(), k + Step)));
    if (pulse) pulse();
  }
  items.swap(bigger);
}

// An item kept: apart from the tests, most of which keep nothing.
template <typename T>
[[gnu::noinline]] void Keep(std::vector<T>& kept, const T& item, void (*pulse)()) {
  MakeRoom(kept, pulse);
  kept.push_back(item);
}

// How many digits in a row the phone of an exact key has at most.
std::size_t LongestDigitRun(PhoneKey key) {
  std::uint32_t stops = NotDigitsOf(key) | 1U << key.Length();  // and one past the end
  std::size_t longest = 0, start = 0;
  for (; stops != 0; stops &= stops - 1) {
    const auto stop = static_cast<std::size_t>(std::countr_zero(stops));
    longest = std::max(longest, stop - start);
    start = stop + 1;
  }
  return longest;
}

// The value of the `length` <= 8 digits in the first bytes of a word, as a number: moved
// up so that the last is the top byte (the bytes beyond it shifted out, and zeros, which
// do not change the value, below), then two digits to a byte, four to a half, and all
// eight, each step one multiplication.
inline std::uint32_t DecimalOf(std::uint64_t bytes, std::size_t length) {
  std::uint64_t x = (bytes - 0x3030303030303030ULL) << (8 * (8 - length));  // digits: no borrow below the last
  x = ((x & 0x0F0F0F0F0F0F0F0FULL) * 2561) >> 8;
  x = ((x & 0x00FF00FF00FF00FFULL) * 6553601) >> 16;
  return static_cast<std::uint32_t>(((x & 0x0000FFFF0000FFFFULL) * 42949672960001ULL) >> 32);
}

// Phones of a few digits, each told apart exactly by its number: its length's first
// number and its value. Which numbers some phone has is a bit per value of each such
// length where the values fit the room a board's phones of that length are given (ten
// million for seven digits, which the caches mostly hold, on a big board); on a smaller
// board, a bit per value's hash in a few bits per phone, which stay in the core's own
// cache where a bit per value would not: a small board then costs little, and a piece
// whose hash is a phone's but not its value is told apart where pieces and phones are
// put side by side.
class ShortDigitPhones {
 public:
  static constexpr std::size_t Most = 7;
  static bool Holds(std::size_t length) { return length <= Most; }
  // `phonesOf[n]`: how many phones have n bytes.
  explicit ShortDigitPhones(const std::array<std::size_t, PhoneKey::Exact + 1>& phonesOf) {
    std::uint64_t numbers = 0, bits = 0;
    for (std::size_t n = 1; n <= Most; ++n) {
      if (phonesOf[n] == 0) continue;
      Part& part = parts[n];
      part.start = numbers;
      numbers += Power(n);
      part.bitsFrom = bits;
      // Bits for a few times as many values as phones, a power of two, else one per value.
      const std::uint64_t room = std::bit_ceil(std::max<std::uint64_t>(BitsPerPhone * phonesOf[n], 512));
      if (room < Power(n)) {
        part.shift = 64 - std::countr_zero(room);
        bits += room;
      } else {
        bits += Power(n);
      }
      bits = (bits + 63) / 64 * 64;
    }
    end = numbers;
    present.assign(bits / 64 + 1, 0);
  }
  // Phones of `length` digits, which a value of that many digits may be.
  class Length {
   public:
    Length() = default;
    void Add(std::uint64_t value) const { *Word(value) |= Bit(value); }
    void Prefetch(std::uint64_t value) const { __builtin_prefetch(Word(value), 1); }
    // False when no phone has the value; true for every phone's, and for a few others.
    bool MayHave(std::uint64_t value) const { return (*Word(value) & Bit(value)) != 0; }
    std::uint64_t Start() const { return start; }

   private:
    friend class ShortDigitPhones;
    Length(std::uint64_t* words, std::uint64_t start, int shift) : words(words), start(start), shift(shift) {}
    std::uint64_t Place(std::uint64_t value) const {
      return shift == 0 ? value : (value * 0x9E3779B97F4A7C15ULL) >> shift;
    }
    std::uint64_t* Word(std::uint64_t value) const { return &words[Place(value) >> 6]; }
    std::uint64_t Bit(std::uint64_t value) const { return std::uint64_t{1} << (Place(value) & 63); }
    std::uint64_t* words = nullptr;
    std::uint64_t start = 0;
    int shift = 0;
  };
  Length Of(std::size_t length) {
    const Part& part = parts[length];
    return {present.data() + part.bitsFrom / 64, part.start, part.shift};
  }
  bool HasLength(std::size_t length) const { return parts[length].start != NoStart; }
  // One more than the largest number.
  std::uint64_t Numbers() const { return end; }
  static std::uint64_t Power(std::size_t length) {
    std::uint64_t power = 1;
    for (std::size_t k = 0; k < length; ++k) power *= 10;
    return power;
  }

 private:
  static constexpr std::uint64_t BitsPerPhone = 32;
  static constexpr std::uint64_t NoStart = ~std::uint64_t{0};
  struct Part {
    std::uint64_t start = NoStart;  // the first number of the length
    std::uint64_t bitsFrom = 0;     // its first bit, a word's first
    int shift = 0;                  // 0: a bit per value; else the bits of a hash kept
  };
  std::array<Part, Most + 1> parts{};
  std::uint64_t end = 0;
  std::vector<std::uint64_t> present;
};

// Sorts `items` by the `bits` low bits of keyOf(item) a few bits at a time from the
// lowest, through `room` (kept for the next sort): each step reads the items in order and
// writes them to one of a few thousand places, which the caches follow, where sorting in
// place jumps about a table larger than they are. Items of equal key keep their order;
// where the key does not tell items apart, each run of equal key is then sorted by <.
// A pulse every few milliseconds of it.
template <bool KeyIsWhole, typename T, typename KeyOf>
void RadixSort(std::vector<T>& items, std::vector<T>& room, int bits, const KeyOf& keyOf, void (*pulse)()) {
  // Steps of at most 12 bits: a step's places and counts stay in the core's own cache.
  constexpr int MostDigit = 12;
  constexpr std::size_t Digits = std::size_t{1} << MostDigit;
  const int steps = std::max(1, (bits + MostDigit - 1) / MostDigit);
  const int Digit = (bits + steps - 1) / steps;
  Pacer pacer(pulse);
  // A few items: their counts would cost more than a sort.
  constexpr std::size_t FewItems = 512;
  if (items.size() <= FewItems) {
    std::stable_sort(items.begin(), items.end(), [&](const T& a, const T& b) { return keyOf(a) < keyOf(b); });
  } else {
    std::vector<std::array<std::size_t, Digits>> counts(static_cast<std::size_t>(steps));
    for (const T& item : items) {
      pacer.Did();
      const std::uint64_t key = keyOf(item);
      for (int step = 0; step < steps; ++step)
        ++counts[static_cast<std::size_t>(step)][key >> (Digit * step) & ((std::uint64_t{1} << Digit) - 1)];
    }
    room.resize(items.size());
    for (int step = 0; step < steps; ++step) {
      std::array<std::size_t, Digits>& next = counts[static_cast<std::size_t>(step)];
      if (std::find(next.begin(), next.end(), items.size()) != next.end()) continue;  // one digit for all
      std::exclusive_scan(next.begin(), next.end(), next.begin(), std::size_t{0});
      const std::uint64_t mask = (std::uint64_t{1} << Digit) - 1;
      for (const T& item : items) {
        pacer.Did();
        room[next[keyOf(item) >> (Digit * step) & mask]++] = item;
      }
      items.swap(room);
    }
  }
  if constexpr (!KeyIsWhole) {
    for (std::size_t first = 0, end = 0; first < items.size(); first = end) {
      const std::uint64_t key = keyOf(items[first]);
      for (end = first + 1; end < items.size() && keyOf(items[end]) == key; ++end) {
      }
      pacer.Did(end - first);
      const auto from = items.begin() + static_cast<std::ptrdiff_t>(first),
                 to = items.begin() + static_cast<std::ptrdiff_t>(end);
      if (!std::is_sorted(from, to)) SortInSteps(from, to, pacer);
    }
  }
}

// use(r, phone, key, digits) for every phone that is not empty, of users [0, data.Size()):
// user k's data phone is r = 2k, the home phone 2k + 1; key is the phone's and digits
// whether it is digits only. Phones of every length and notation come mixed on a board,
// and a pass that branches on those guesses wrong for about every other phone: so each
// block of users' phones is taken kind by kind (length, and digits or not), each kind's
// in the order of their phones. `pulse`, when set, every ItemsBetweenPulses users.
template <typename Use>
void EachPhoneByKind(const ValueArray& data, const ValueArray& home, void (*pulse)(), Use use) {
  constexpr std::uint32_t BlockUsers = 256, BlockPhones = 2 * BlockUsers;
  constexpr std::size_t Kinds = 2 * (PhoneKey::Exact + 1);
  static_assert(ItemsBetweenPulses % BlockUsers == 0);
  std::array<PhoneKey, BlockPhones> keys;
  std::array<const char*, BlockPhones> bytes;
  std::array<std::uint8_t, BlockPhones> kinds;
  std::array<std::uint16_t, BlockPhones> order;
  std::array<std::uint16_t, Kinds + 1> start;
  const auto users = static_cast<std::uint32_t>(data.Size());
  for (std::uint32_t first = 0; first < users; first += BlockUsers) {
    if (pulse && first % ItemsBetweenPulses == ItemsBetweenPulses - BlockUsers) pulse();
    const std::uint32_t count = 2 * std::min(BlockUsers, users - first);
    start.fill(0);
    for (std::uint32_t k = 0; k < count; ++k) {
      const std::string_view phone = ((k & 1) == 0 ? data : home)[static_cast<std::int32_t>(first + k / 2)];
      keys[k] = KeyOfReadable(phone.data(), phone.size());
      bytes[k] = phone.data();
      kinds[k] = static_cast<std::uint8_t>(2 * phone.size() + (AllDigits(keys[k]) ? 1 : 0));
      ++start[kinds[k] + 1U];
    }
    for (std::size_t kind = 1; kind <= Kinds; ++kind) start[kind] += start[kind - 1];
    const std::uint16_t empty = start[2];  // the kinds of no bytes come first
    for (std::uint32_t k = 0; k < count; ++k) order[start[kinds[k]]++] = static_cast<std::uint16_t>(k);
    for (std::uint32_t at = empty; at < count; ++at) {
      const std::uint32_t k = order[at];
      use(2 * first + k, std::string_view(bytes[k], kinds[k] / 2U), keys[k], (kinds[k] & 1) != 0);
    }
  }
}

}  // namespace

bool QuickPhonePairs(const ValueArray& data, const ValueArray& home, std::uint64_t mostPairs,
                     std::vector<std::uint64_t>& pairs, void (*pulse)()) {
  pairs.clear();
  const std::int32_t userCount = data.Size();
  const auto phones = 2 * static_cast<std::uint32_t>(userCount);
  const auto keyOf = [](std::string_view phone) { return KeyOfReadable(phone.data(), phone.size()); };
  const auto phoneOf = [&](std::uint32_t r) { return ((r & 1) == 0 ? data : home)[UserOf(r)]; };
  // use(phone, value) for user k's data phone (2k) and home phone (2k + 1).
  const auto eachPhone = [&](auto use) {
    for (std::int32_t k = 0; k < userCount; ++k) {
      if (pulse && ((k + 1) & (ItemsBetweenPulses - 1)) == 0) pulse();
      use(2 * static_cast<std::uint32_t>(k), data[k]);
      use(2 * static_cast<std::uint32_t>(k) + 1, home[k]);
    }
  };

  // How many phones have each length.
  std::array<std::size_t, PhoneKey::Exact + 1> phonesOf{};
  bool tooLong = false;
  eachPhone([&](std::uint32_t, std::string_view phone) __attribute__((always_inline)) {
    tooLong = tooLong || phone.size() > PhoneKey::Exact;
    ++phonesOf[std::min(phone.size(), PhoneKey::Exact)];
  });
  if (tooLong) return false;

  // Every phone into the filter of its length; those it may already hold may equal an
  // earlier phone. Which lengths hold other bytes than digits, and how many in a row.
  const BloomFilters seen(phonesOf);
  ShortDigitPhones shortPhones(phonesOf);
  // The phones that may equal another phone or a piece, and the pieces that may equal a
  // phone. Room for what most boards find, grown when a board finds more: the room a
  // growth leaves is touched memory that the lines made next take again, where room
  // reserved and never filled would send them to fresh memory.
  std::vector<Keyed> held, pieces;
  ReserveOnBigPages(held, phones / 16);
  ReserveOnBigPages(pieces, phones / 16);
  // The same of few digits, told by their bits: every such phone, and the pieces equal to
  // one of them.
  std::vector<ShortItem> shortHeld, shortPieces;
  ReserveOnBigPages(
      shortHeld, std::accumulate(phonesOf.begin() + 1, phonesOf.begin() + 1 + ShortDigitPhones::Most, std::size_t{0}));
  ReserveOnBigPages(shortPieces, phones / 16);
  std::vector<std::uint64_t> repeated;
  std::uint32_t lengths = 0;                                  // bit n: some phone has n bytes
  std::uint32_t mixed = 0;                                    // bit n: some phone of n bytes is not digits only
  std::array<std::size_t, PhoneKey::Exact + 1> longestRun{};  // [n]: the most digits in a row of a phone of n bytes
  {
    // Each phone added a few phones after its word was asked for, so that the misses
    // overlap.
    struct Pending {
      std::uint64_t* word;  // in the filter of the phone's length
      std::uint64_t bits, hash;
    };
    LookAhead<Pending> ahead;
    struct ShortAdd {
      ShortDigitPhones::Length phones;
      std::uint64_t value;
    };
    LookAhead<ShortAdd> shortAdds;  // the same for the bits of phones of few digits
    const auto addShort = [](const ShortAdd& add) { add.phones.Add(add.value); };
    const auto add = [&](const Pending& p) {
      if ((*p.word & p.bits) == p.bits) repeated.push_back(p.hash);  // it may have been added before
      *p.word |= p.bits;
    };
    EachPhoneByKind(
        data, home,
        pulse, [&](std::uint32_t r, std::string_view phone, PhoneKey key, bool digits) __attribute__((always_inline)) {
          const std::size_t n = phone.size();
          lengths |= 1U << n;
          if (!digits) mixed |= 1U << n;
          if (digits && ShortDigitPhones::Holds(n)) {
            // Held whether or not another phone or a piece equals it: that is found as the
            // held phones and pieces are put side by side, where a look at each would cost more.
            const ShortDigitPhones::Length ofLength = shortPhones.Of(n);
            const std::uint64_t value = DecimalOf(key.low, n);
            ofLength.Prefetch(value);
            shortAdds.Push({ofLength, value}, addShort);
            shortHeld.push_back({static_cast<std::uint32_t>(ofLength.Start() + value), r});
            longestRun[n] = n;
            return;
          }
          const std::uint64_t hash = SpreadCode(CodeOf(key));
          std::uint64_t* word = &seen[n].WordOf(hash);
          __builtin_prefetch(word);
          ahead.Push({word, BloomFilters::Filter::Bits(hash), hash}, add);
          // Looked at until nothing more can be learnt of the length.
          if (longestRun[n] < n) longestRun[n] = std::max(longestRun[n], LongestDigitRun(key));
        });
    ahead.Drain(add);
    shortAdds.Drain(addShort);
  }
  // The lengths that pieces are looked for at: a piece of digits only, where every phone of
  // its length is, needs a phone longer than it with that many digits in a row.
  std::uint32_t pieceLengths = 0;
  for (std::size_t n = 1; n <= PhoneKey::Exact; ++n)
    for (std::size_t l = 1; l < n; ++l)
      if ((lengths >> n & 1) != 0 && (lengths >> l & 1) != 0 && ((mixed >> l & 1) != 0 || longestRun[n] >= l))
        pieceLengths |= 1U << l;
  const std::uint32_t shortest = pieceLengths == 0 ? 32 : static_cast<std::uint32_t>(std::countr_zero(pieceLengths));

  // The phones that may equal an earlier one, and the pieces that may equal a phone: of a
  // length pieces are looked for at, and not holding other bytes than digits when every
  // phone of its length is digits only.
  const BloomFilters maybeRepeated(std::array<std::size_t, 1>{repeated.size()});
  for (const std::uint64_t hash : repeated) maybeRepeated[0].Add(SwappedHalves(hash));
  std::vector<std::uint64_t>().swap(repeated);
  const std::size_t mostPieces = MostQuickPieces(mostPairs, phones);
  std::vector<std::uint32_t> ofPieceLengths;  // the phones that may equal a piece, looked at again below
  bool tooMany = false;  // pieces: then no more are made, and the caller finds the pairs another way
  // Each piece, and each phone, tested a few tests after its filter's word was asked for,
  // so that the misses of the filters, far larger than the caches on a big board, overlap.
  // A test that finds nothing, as most do, is a few steps where it is made.
  struct Test {
    const std::uint64_t* word;
    std::uint64_t bits;
    Keyed keyed;
  };
  LookAhead<Test, 32> phoneTests, pieceTests;
  const auto keptIn = [pulse](std::vector<Keyed>& kept) {
    return [&kept, pulse ](const Test& t) __attribute__((always_inline)) {
      if ((*t.word & t.bits) == t.bits) Keep(kept, t.keyed, pulse);
    };
  };
  const auto testPhone = keptIn(held), testPiece = keptIn(pieces);
  // A piece of digits found among the phones of few digits.
  const auto keepShortPiece = [&](std::uint32_t r, std::uint64_t bit) {
    Keep(shortPieces, {static_cast<std::uint32_t>(bit), r}, pulse);
  };
  // A phone's hash in the filters of phones is the other way round, a piece's as it is.
  const auto phoneLater = [&](const BloomFilters::Filter& filter, const Keyed& keyed) __attribute__((always_inline)) {
    const std::uint64_t hash = SwappedHalves(keyed.hash);
    const std::uint64_t* word = &filter.WordOf(hash);
    __builtin_prefetch(word);
    phoneTests.Push({word, BloomFilters::Filter::Bits(hash), keyed}, testPhone);
  };
  const auto pieceLater = [&](const BloomFilters::Filter& filter, const Keyed& keyed) __attribute__((always_inline)) {
    const std::uint64_t* word = &filter.WordOf(keyed.hash);
    __builtin_prefetch(word);
    pieceTests.Push({word, BloomFilters::Filter::Bits(keyed.hash), keyed}, testPiece);
  };
  EachPhoneByKind(
      data, home,
      pulse, [&](std::uint32_t r, std::string_view phone, PhoneKey key, bool digits) __attribute__((always_inline)) {
        if (tooMany) return;
        const std::uint64_t code = digits ? DigitsCode(key) : CodeOf(key);
        if (!digits || !ShortDigitPhones::Holds(phone.size())) {
          phoneLater(maybeRepeated[0], {SpreadCode(code), r, PlaceOf(0, phone.size(), code)});
          if ((pieceLengths >> phone.size() & 1) != 0) ofPieceLengths.push_back(r);
        }
        if (phone.size() <= shortest) return;
        const std::uint32_t notDigits = digits ? 0 : NotDigitsOf(key);
        for (std::uint32_t shorter = pieceLengths & ((1U << phone.size()) - 1U); shorter != 0; shorter &= shorter - 1) {
          const auto length = static_cast<std::size_t>(std::countr_zero(shorter));
          if (digits && ShortDigitPhones::Holds(length)) {
            // The common case, a few steps a piece: looked up at once, and on a big board found
            // for certain.
            if (!shortPhones.HasLength(length)) continue;
            // Each piece's value from the one before: a digit out at the top, one in at the end.
            __extension__ using Wide = unsigned __int128;
            constexpr std::uint64_t Zeros = 0x3030303030303030ULL;
            Wide out = static_cast<Wide>(key.high - Zeros) << 64 | (key.low - Zeros);  // digit k in byte k
            Wide in = out >> (8 * length);
            const std::uint64_t top = ShortDigitPhones::Power(length);
            const ShortDigitPhones::Length ofLength = shortPhones.Of(length);
            std::uint64_t value = DecimalOf(key.low, length);
            for (std::size_t from = 0;; ++from) {
              if (ofLength.MayHave(value)) keepShortPiece(r, ofLength.Start() + value);
              if (from + length == phone.size()) break;
              value = value * 10 + static_cast<std::uint8_t>(in) - top * static_cast<std::uint8_t>(out);
              in >>= 8;
              out >>= 8;
            }
            continue;
          }
          const BloomFilters::Filter part = seen[length];
          const auto probe = [&](std::size_t from) __attribute__((always_inline)) {
            // A piece of digits only has its code from the phone's.
            if (digits) {
              const std::uint64_t pieceCode = PieceCode(code, from, length);
              pieceLater(part, {SpreadCode(pieceCode), r, PlaceOf(from, length, pieceCode)});
              return;
            }
            const PhoneKey pieceKey = KeyOfReadable(phone.data() + from, length);
            const bool pieceDigits = AllDigits(pieceKey);
            if (pieceDigits && ShortDigitPhones::Holds(length)) {
              if (const ShortDigitPhones::Length ofLength = shortPhones.Of(length);
                  ofLength.MayHave(DecimalOf(pieceKey.low, length)))
                keepShortPiece(r, ofLength.Start() + DecimalOf(pieceKey.low, length));
              return;
            }
            const std::uint64_t pieceCode =
                pieceDigits ? DigitsCode(pieceKey) : FoldedProduct(pieceKey.low, pieceKey.high) | HashedCode;
            pieceLater(part, {SpreadCode(pieceCode), r, PlaceOf(from, length, pieceCode)});
          };
          if (notDigits == 0 || (mixed >> length & 1) != 0) {
            for (std::size_t from = 0; from + length <= phone.size(); ++from) probe(from);
            continue;
          }
          // Only the pieces of digits can equal a phone of this length.
          for (std::uint32_t starts = ((1U << (phone.size() - length + 1)) - 1U) & ~WindowsHolding(notDigits, length);
               starts != 0; starts &= starts - 1)
            probe(static_cast<std::size_t>(std::countr_zero(starts)));
        }
        tooMany = pieces.size() + shortPieces.size() > mostPieces;
      });
  phoneTests.Drain(testPhone);
  pieceTests.Drain(testPiece);
  if (tooMany || pieces.size() + shortPieces.size() > mostPieces) return false;
  // The phones that may equal a piece: the filter's words asked for a few pieces, and
  // phones, ahead, as above.
  const BloomFilters maybePiece(std::array<std::size_t, 1>{pieces.size()});
  const BloomFilters::Filter& ofPieces = maybePiece[0];
  {
    LookAhead<std::uint64_t, 32> adds;
    const auto add = [&](std::uint64_t hash) { ofPieces.WordOf(hash) |= BloomFilters::Filter::Bits(hash); };
    for (const Keyed& piece : pieces) {
      const std::uint64_t hash = SwappedHalves(piece.hash);
      __builtin_prefetch(&ofPieces.WordOf(hash));
      adds.Push(hash, add);
    }
    adds.Drain(add);
  }
  for (std::size_t k = 0; k < ofPieceLengths.size(); ++k) {
    if (pulse && ((k + 1) & (ItemsBetweenPulses - 1)) == 0) pulse();
    const std::uint32_t r = ofPieceLengths[k];
    const std::string_view phone = phoneOf(r);
    const std::uint64_t code = CodeOf(keyOf(phone));
    const std::uint64_t hash = SpreadCode(code);
    phoneLater(ofPieces, {hash, r, PlaceOf(0, phone.size(), code)});
  }
  phoneTests.Drain(testPhone);
  // By the high bits of the hashes, which tell most apart, through room as large as the
  // larger of them.
  std::vector<Keyed> room;
  const auto highBits = [](const Keyed& keyed) { return keyed.hash >> 31; };
  RadixSort<false>(held, room, 33, highBits, pulse);
  held.erase(
      std::unique(held.begin(), held.end(),
                  [](const Keyed& a, const Keyed& b) { return a.phoneIndex == b.phoneIndex && a.hash == b.hash; }),
      held.end());
  RadixSort<false>(pieces, room, 33, highBits, pulse);
  std::vector<Keyed>().swap(room);
  // Equal codes lie side by side in `held`, in increasing order of their phones; so do
  // the equal pieces. Where the code is a hash, such a run is put in order of the keys
  // themselves and taken key by key. Counted first, then made.
  const auto keyOfEntry = [&](const Keyed& e) {
    return KeyOfReadable(phoneOf(e.phoneIndex).data() + e.From(), e.Length());
  };
  const auto keyLess = [&](const Keyed& a, const Keyed& b) {
    const PhoneKey x = keyOfEntry(a), y = keyOfEntry(b);
    return x.low != y.low ? x.low < y.low : x.high < y.high;
  };
  const auto sameKey = [&](const Keyed& a, const Keyed& b) { return keyOfEntry(a) == keyOfEntry(b); };
  const auto byKey = [&](const Keyed& a, const Keyed& b) {
    return keyLess(a, b) || (!keyLess(b, a) && a.phoneIndex < b.phoneIndex);
  };
  const auto each = [&](auto equalUsers, auto pieceOfPhone) {
    std::size_t p = 0, pulsedAt = 0;
    const auto at = [](auto& items, std::size_t k) { return items.begin() + static_cast<std::ptrdiff_t>(k); };
    for (std::size_t first = 0, end = 0; first < held.size(); first = end) {
      if (pulse && first - pulsedAt >= ItemsBetweenPulses) {
        pulse();
        pulsedAt = first;
      }
      const std::uint64_t hash = held[first].hash;
      for (end = first + 1; end < held.size() && held[end].hash == hash; ++end) {
      }
      while (p < pieces.size() && pieces[p].hash < hash) ++p;
      std::size_t pEnd = p;
      while (pEnd < pieces.size() && pieces[pEnd].hash == hash) ++pEnd;
      if ((held[first].place & Keyed::Hashed) == 0) {
        equalUsers(first, end);
        for (; p < pEnd; ++p) pieceOfPhone(pieces[p].phoneIndex, first, end);
        continue;
      }
      std::sort(at(held, first), at(held, end), byKey);
      std::sort(at(pieces, p), at(pieces, pEnd), byKey);
      for (std::size_t from = first, to = first; from < end; from = to) {
        for (to = from + 1; to < end && sameKey(held[to], held[from]); ++to) {
        }
        equalUsers(from, to);
        while (p < pEnd && keyLess(pieces[p], held[from])) ++p;
        for (; p < pEnd && sameKey(pieces[p], held[from]); ++p) pieceOfPhone(pieces[p].phoneIndex, from, to);
      }
      p = pEnd;
    }
  };
  // The same for phones of few digits, by their bits alone: every phone of a bit, and the
  // pieces of it, side by side, each in the order of its phones, as they were found.
  std::vector<ShortItem> shortRoom;
  const auto bitOf = [](const ShortItem& item) { return item.bit; };
  const int bitBits = std::bit_width(shortPhones.Numbers());
  RadixSort<true>(shortHeld, shortRoom, bitBits, bitOf, pulse);
  RadixSort<true>(shortPieces, shortRoom, bitBits, bitOf, pulse);
  std::vector<ShortItem>().swap(shortRoom);
  const auto eachShort = [&](auto use) {
    Pacer pacer(pulse);
    for (std::size_t first = 0, end = 0, p = 0; first < shortHeld.size(); first = end) {
      const std::uint32_t bit = shortHeld[first].bit;
      for (end = first + 1; end < shortHeld.size() && shortHeld[end].bit == bit; ++end) {
      }
      // A piece whose number no phone has only shared a bit with one.
      while (p < shortPieces.size() && shortPieces[p].bit < bit) ++p;
      std::size_t pEnd = p;
      while (pEnd < shortPieces.size() && shortPieces[pEnd].bit == bit) ++pEnd;
      use(first, end, p, pEnd);
      pacer.Did(end - first + pEnd - p);
      p = pEnd;
    }
  };
  std::uint64_t count = 0;
  eachShort([&](std::size_t first, std::size_t end, std::size_t p, std::size_t pEnd) {
    count += (end - first) * (end - first - 1) / 2 + (pEnd - p) * (end - first);
  });
  std::vector<std::int32_t> users;
  const auto usersOf = [&](std::size_t first, std::size_t end) {
    users.clear();
    for (std::size_t k = first; k < end; ++k)
      if (users.empty() || users.back() != UserOf(held[k].phoneIndex)) users.push_back(UserOf(held[k].phoneIndex));
  };
  each([&](std::size_t first, std::size_t end) { count += (end - first) * (end - first - 1) / 2; },
       [&](std::uint32_t, std::size_t first, std::size_t end) { count += end - first; });
  if (count > mostPairs) return false;
  pairs.reserve(count);
  eachShort([&](std::size_t first, std::size_t end, std::size_t p, std::size_t pEnd) {
    users.clear();
    for (std::size_t k = first; k < end; ++k)
      if (users.empty() || users.back() != UserOf(shortHeld[k].phoneIndex))
        users.push_back(UserOf(shortHeld[k].phoneIndex));
    for (std::size_t i = 0; i < users.size(); ++i)
      for (std::size_t j = i + 1; j < users.size(); ++j) pairs.push_back(PairOf(users[i], users[j]));
    for (; p < pEnd; ++p)
      for (const std::int32_t user : users)
        if (user != UserOf(shortPieces[p].phoneIndex)) pairs.push_back(PairOf(UserOf(shortPieces[p].phoneIndex), user));
  });
  std::vector<ShortItem>().swap(shortHeld);
  std::vector<ShortItem>().swap(shortPieces);
  each(
      [&](std::size_t first, std::size_t end) {
        usersOf(first, end);
        for (std::size_t i = 0; i < users.size(); ++i)
          for (std::size_t j = i + 1; j < users.size(); ++j) pairs.push_back(PairOf(users[i], users[j]));
      },
      [&](std::uint32_t whole, std::size_t first, std::size_t end) {
        for (std::size_t k = first; k < end; ++k)
          if (UserOf(held[k].phoneIndex) != UserOf(whole))
            pairs.push_back(PairOf(UserOf(whole), UserOf(held[k].phoneIndex)));
      });
  // Two users may overlap by more than one pair of phones.
  std::uint64_t any = 0;
  for (const std::uint64_t pair : pairs) any |= pair;
  std::vector<std::uint64_t> pairRoom;
  RadixSort<true>(
      pairs, pairRoom, std::bit_width(any), [](std::uint64_t pair) { return pair; }, pulse);
  pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
  return true;
}

}  // namespace kelmo
