#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/system.h"
#include "text/word_bytes.h"

// Hashes, keys and filters of values and phones, shared by the ways duplicates are found.
namespace kelmo {

// Eight bytes at a time, for whole values; the length is mixed in, so that trailing zero
// bytes count.
inline std::uint64_t WordHashOf(std::string_view text) {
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

// Room for `count` items, on big pages where the system gives them: fresh memory comes
// several times faster so, and tables of random look-ups have fewer pages to walk.
template <typename T>
inline void ReserveOnBigPages(std::vector<T>& items, std::size_t count) {
  items.reserve(count);
  platform::PreferBigPages(items.data(), count * sizeof(T));
}

// `count` copies of `value`, on big pages where the system gives them.
template <typename T>
inline void FillOnBigPages(std::vector<T>& table, std::size_t count, T value) {
  ReserveOnBigPages(table, count);
  table.assign(count, value);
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

// A phone as one 16-byte key: up to 15 bytes, zero beyond them, and the length in the
// last byte, so that two such phones are equal exactly when their keys are. Phones are
// that short (their fields hold 12 bytes); a longer one's key is a hash of its bytes with
// 16 for its length, and equal keys of those still need their values compared.
struct PhoneKey {
  static constexpr std::size_t Exact = 15, Long = 16;
  std::uint64_t low, high;
  bool operator==(const PhoneKey&) const = default;
  std::size_t Length() const { return static_cast<std::size_t>(high >> 56); }  // Long for longer phones
};

inline PhoneKey KeyOf(std::string_view phone) {
  if (phone.size() <= PhoneKey::Exact) {
    std::uint64_t low, high;
    LoadShort(phone.data(), phone.size(), low, high);
    return {low, high | static_cast<std::uint64_t>(phone.size()) << 56};
  }
  const std::uint64_t hash = WordHashOf(phone);
  return {hash, ((hash ^ phone.size()) * 0x9E3779B97F4A7C15ULL) >> 8 | std::uint64_t{PhoneKey::Long} << 56};
}

// For n <= 15: [2n] has the low n bytes of the first word set, [2n + 1] those of the
// second word that n reaches.
inline constexpr auto KeyMasks = [] {
  std::array<std::uint64_t, 2 * (PhoneKey::Exact + 1)> m{};
  for (std::size_t k = 0; k <= PhoneKey::Exact; ++k) {
    m[2 * k] = k >= 8 ? ~0ULL : (1ULL << (8 * k)) - 1;
    m[2 * k + 1] = k <= 8 ? 0 : (1ULL << (8 * (k - 8))) - 1;
  }
  return m;
}();

// The key of the n <= 15 bytes at p, which may be read 16 bytes at a time (as a loaded
// value may): two loads and two masks.
inline PhoneKey KeyOfReadable(const char* p, std::size_t n) {
  std::uint64_t low, high;
  std::memcpy(&low, p, 8);
  std::memcpy(&high, p + 8, 8);
  return {low & KeyMasks[2 * n], (high & KeyMasks[2 * n + 1]) | static_cast<std::uint64_t>(n) << 56};
}

// The key of the `length` bytes from byte `from` of an exact key: shifts of its bytes.
inline PhoneKey PieceOf(PhoneKey key, std::size_t from, std::size_t length) {
  __extension__ using Wide = unsigned __int128;
  Wide bytes = (static_cast<Wide>(key.high & 0x00FFFFFFFFFFFFFFULL) << 64 | key.low) >> (8 * from);
  bytes &= (static_cast<Wide>(1) << (8 * length)) - 1;  // length < 15
  return {static_cast<std::uint64_t>(bytes),
          static_cast<std::uint64_t>(bytes >> 64) | static_cast<std::uint64_t>(length) << 56};
}

// The two words multiplied to 128 bits, whose halves folded together make every bit of
// the hash depend on every bit of the key: one multiplication.
inline std::uint64_t HashOf(PhoneKey key) {
  __extension__ using Wide = unsigned __int128;
  const Wide product = static_cast<Wide>(key.low ^ 0x9E3779B97F4A7C15ULL) * (key.high ^ 0xBF58476D1CE4E5B9ULL);
  return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
}

// Bit k set when byte k of an exact key's phone is not a digit.
[[gnu::always_inline]] inline std::uint32_t NotDigitsOf(PhoneKey key) {
  return (word_bytes::HighBits(word_bytes::NotDigits(key.low)) | word_bytes::HighBits(word_bytes::NotDigits(key.high))
                                                                     << 8) &
         ((1U << key.Length()) - 1U);
}

// Whether the phone of an exact key is digits only: fewer steps than NotDigitsOf.
inline bool AllDigits(PhoneKey key) {
  constexpr std::uint64_t Zeros = 0x3030303030303030ULL, HighNibbles = 0xF0F0F0F0F0F0F0F0ULL,
                          Six = 0x0606060606060606ULL;
  // Each byte of the phone less '0', the bytes beyond it zero: digits are 0 to 9, whose
  // high nibble stays clear when 6 is added.
  const std::size_t n = key.Length();
  const std::uint64_t low = (key.low ^ Zeros) & KeyMasks[2 * n];
  const std::uint64_t high = (key.high ^ Zeros) & KeyMasks[2 * n + 1];
  return ((low | (low + Six) | high | (high + Six)) & HighNibbles) == 0;
}

// Bit k set when the `length` bytes from byte k hold a set bit of `bits`.
inline std::uint32_t WindowsHolding(std::uint32_t bits, std::size_t length) {
  std::uint32_t any = bits;  // for windows of `span` bytes
  std::size_t span = 1;
  for (; span * 2 <= length; span *= 2) any |= any >> span;
  return any | any >> (length - span);
}

// Bloom filters of one word per hash, two bits in it, about 16 bits per entry, in one
// array: a filter per phone length keeps the look-ups of one length in a small part of
// memory. A filter of no entries is one word and is never asked.
class Filters {
 public:
  struct Part {
    std::uint64_t* words;
    std::uint64_t size;
    std::uint64_t& WordOf(std::uint64_t hash) const { return words[((hash >> 32) * size) >> 32]; }
    static std::uint64_t Bits(std::uint64_t hash) { return (1ULL << (hash & 63)) | (1ULL << ((hash >> 6) & 63)); }
    // Adds the hash; true when it may have been added before.
    bool Add(std::uint64_t hash) const {
      std::uint64_t& word = WordOf(hash);
      const bool had = (word & Bits(hash)) == Bits(hash);
      word |= Bits(hash);
      return had;
    }
    bool MayHave(std::uint64_t hash) const { return (WordOf(hash) & Bits(hash)) == Bits(hash); }
  };
  // A filter for each count of entries.
  template <std::size_t N>
  explicit Filters(const std::array<std::size_t, N>& entries) {
    std::array<std::uint64_t, N> sizes{};
    std::uint64_t total = 0;
    for (std::size_t k = 0; k < N; ++k) total += sizes[k] = entries[k] / 4 + 1;
    FillOnBigPages(words, static_cast<std::size_t>(total), std::uint64_t{0});
    std::uint64_t* at = words.data();
    for (const std::uint64_t size : sizes) {
      parts.push_back({at, size});
      at += size;
    }
  }
  const Part& operator[](std::size_t k) const { return parts[k]; }

 private:
  std::vector<std::uint64_t> words;
  std::vector<Part> parts;
};

// A phone's number is 2k for user k's data phone, 2k + 1 for the home phone.
inline std::int32_t UserOf(std::uint32_t phone) { return static_cast<std::int32_t>(phone >> 1); }

// Two users as one number, the lower in the high half: pairs sort by their lower user.
inline std::uint64_t PairOf(std::int32_t a, std::int32_t b) {
  return a < b ? static_cast<std::uint64_t>(a) << 32 | static_cast<std::uint32_t>(b)
               : static_cast<std::uint64_t>(b) << 32 | static_cast<std::uint32_t>(a);
}

}  // namespace kelmo
