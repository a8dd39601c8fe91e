#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace kelmo {

// A mark per user, a bit each, read back in increasing order a word at a time.
class UserMarks {
 public:
  UserMarks() = default;
  explicit UserMarks(std::int32_t users) : words((static_cast<std::size_t>(users) + 63) / 64, 0) {}
  void Mark(std::int32_t user) { words[static_cast<std::size_t>(user) >> 6] |= 1ULL << (user & 63); }
  bool Has(std::int32_t user) const { return (words[static_cast<std::size_t>(user) >> 6] >> (user & 63) & 1) != 0; }
  // The first marked user from `user` on, or the largest number when none is.
  std::int32_t NextFrom(std::int32_t user) const {
    std::size_t w = static_cast<std::size_t>(user) >> 6;
    if (w >= words.size()) return std::numeric_limits<std::int32_t>::max();
    std::uint64_t bits = words[w] & (~0ULL << (user & 63));
    while (bits == 0) {
      if (++w == words.size()) return std::numeric_limits<std::int32_t>::max();
      bits = words[w];
    }
    return static_cast<std::int32_t>(w * 64 + static_cast<std::size_t>(std::countr_zero(bits)));
  }
  std::vector<std::int32_t> Users() const {
    std::vector<std::int32_t> users;
    for (std::size_t w = 0; w < words.size(); ++w)
      for (std::uint64_t bits = words[w]; bits != 0; bits &= bits - 1)
        users.push_back(static_cast<std::int32_t>(w * 64 + static_cast<std::size_t>(std::countr_zero(bits))));
    return users;
  }

 private:
  std::vector<std::uint64_t> words;
};

}  // namespace kelmo
