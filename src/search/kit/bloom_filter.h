#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "search/kit/big_pages.h"

namespace kelmo {

// Bloom filters of one word per hash, two bits in it, about 16 bits per entry, in one
// array: a filter per part (a phone length, say) keeps the look-ups of one part in a small
// part of memory. A filter of no entries is one word and is never asked.
class BloomFilters {
 public:
  struct Filter {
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
  explicit BloomFilters(const std::array<std::size_t, N>& entries) {
    std::array<std::uint64_t, N> sizes{};
    std::uint64_t total = 0;
    for (std::size_t k = 0; k < N; ++k) total += sizes[k] = entries[k] / 4 + 1;
    FillOnBigPages(words, static_cast<std::size_t>(total), std::uint64_t{0});
    std::uint64_t* at = words.data();
    for (const std::uint64_t size : sizes) {
      filters.push_back({at, size});
      at += size;
    }
  }
  const Filter& operator[](std::size_t k) const { return filters[k]; }

 private:
  std::vector<std::uint64_t> words;
  std::vector<Filter> filters;
};

}  // namespace kelmo
