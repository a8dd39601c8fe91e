#pragma once

#include <cstdint>

// The eight bytes of a 64-bit word looked at all at once, byte 0 lowest: each test gives
// the high bit of every byte it holds for, exactly (no carry or borrow between bytes).
namespace kelmo::word_bytes {

constexpr std::uint64_t Ones = 0x0101010101010101ULL, High = 0x8080808080808080ULL;

inline std::uint64_t Equal(std::uint64_t word, unsigned char byte) {
  const std::uint64_t x = word ^ (byte * Ones);
  return ~(((x & ~High) + ~High) | x | ~High);
}

inline std::uint64_t NotDigits(std::uint64_t word) {
  const std::uint64_t low7 = word & ~High;                     // adding to these carries into no other byte
  const std::uint64_t fromZero = (low7 + 0x50 * Ones) & High;  // byte >= '0'
  const std::uint64_t pastNine = (low7 + 0x46 * Ones) & High;  // byte > '9'
  return ~(fromZero & ~pastNine & ~(word & High)) & High;
}

// The high bits of the eight bytes as eight bits.
inline std::uint32_t HighBits(std::uint64_t bytes) {
  return static_cast<std::uint32_t>(((bytes >> 7) * 0x0102040810204080ULL) >> 56);
}

}  // namespace kelmo::word_bytes
