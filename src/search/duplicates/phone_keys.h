#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "search/kit/hashes.h"
#include "state/value_array.h"
#include "text/word_bytes.h"

// Keys of phones and what is worked out from them, shared by the ways phone duplicates
// are found.
namespace kelmo {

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
// value may): two loads and two masks. The values of a run are read so.
static_assert(ValueArray::ReadAhead >= sizeof(PhoneKey), "a key is loaded whole from a value's first byte");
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

// Every bit of the hash depends on every bit of the key: one multiplication.
inline std::uint64_t HashOf(PhoneKey key) { return FoldedProduct(key.low, key.high); }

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

// The low nibbles of the eight bytes of a word, byte 0's lowest: three shifts.
inline std::uint32_t LowNibbles(std::uint64_t word) {
  word &= 0x0F0F0F0F0F0F0F0FULL;
  word = (word | word >> 4) & 0x00FF00FF00FF00FFULL;
  word = (word | word >> 8) & 0x0000FFFF0000FFFFULL;
  return static_cast<std::uint32_t>(word | word >> 16);
}

// A phone of an exact key as one number. Digits only: a nibble per digit, byte k's at
// nibble k, and the length in the top nibble, so that two such phones are equal exactly
// when their codes are. Any other phone: a hash of its key, its lowest nibble 15, which no
// phone of digits has there; equal codes of those still need their keys compared.
constexpr std::uint64_t HashedCode = 0xF;
inline bool IsHashedCode(std::uint64_t code) { return (code & 0xF) == HashedCode; }
inline std::uint64_t DigitsCode(PhoneKey key) {
  return LowNibbles(key.low) | static_cast<std::uint64_t>(LowNibbles(key.high))
                                   << 32;  // the length byte's nibble on top
}
inline std::uint64_t CodeOf(PhoneKey key) {
  return AllDigits(key) ? DigitsCode(key) : FoldedProduct(key.low, key.high) | HashedCode;
}
// The code of the `length` < 15 digits from byte `from` of a phone of digits whose code
// this is: a shift and a mask.
inline std::uint64_t PieceCode(std::uint64_t digitsCode, std::size_t from, std::size_t length) {
  return (digitsCode >> (4 * from) & ((std::uint64_t{1} << (4 * length)) - 1)) | static_cast<std::uint64_t>(length)
                                                                                     << 60;
}
// A code's bits spread for filters and buckets, one for one: equal exactly when the codes are.
inline std::uint64_t SpreadCode(std::uint64_t code) {
  code *= 0x9E3779B97F4A7C15ULL;
  code ^= code >> 32;
  code *= 0xBF58476D1CE4E5B9ULL;
  return code ^ code >> 29;
}

// Bit k set when the `length` bytes from byte k hold a set bit of `bits`.
inline std::uint32_t WindowsHolding(std::uint32_t bits, std::size_t length) {
  std::uint32_t any = bits;  // for windows of `span` bytes
  std::size_t span = 1;
  for (; span * 2 <= length; span *= 2) any |= any >> span;
  return any | any >> (length - span);
}

// A phone's index is 2k for user k's data phone, 2k + 1 for the home phone; its text is
// the phone itself, and its number in a table of distinct phones is its id.
inline std::int32_t UserOf(std::uint32_t phoneIndex) { return static_cast<std::int32_t>(phoneIndex >> 1); }

// Two users as one number, the lower in the high half: pairs sort by their lower user.
inline std::uint64_t PairOf(std::int32_t a, std::int32_t b) {
  return a < b ? static_cast<std::uint64_t>(a) << 32 | static_cast<std::uint32_t>(b)
               : static_cast<std::uint64_t>(b) << 32 | static_cast<std::uint32_t>(a);
}

}  // namespace kelmo
