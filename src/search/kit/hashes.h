#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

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

// Two words multiplied to 128 bits, the halves folded together: every bit of the result
// depends on every bit of both, for one multiplication.
inline std::uint64_t FoldedProduct(std::uint64_t a, std::uint64_t b) {
  __extension__ using Wide = unsigned __int128;
  const Wide product = static_cast<Wide>(a ^ 0x9E3779B97F4A7C15ULL) * (b ^ 0xBF58476D1CE4E5B9ULL);
  return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
}

// A place among `size` for a hash, from its high bits: any size will do.
inline std::size_t PlaceOf(std::uint64_t hash, std::size_t size) {
  __extension__ using Wide = unsigned __int128;
  return static_cast<std::size_t>((static_cast<Wide>(hash) * size) >> 64);
}

}  // namespace kelmo
