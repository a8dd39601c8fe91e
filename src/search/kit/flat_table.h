#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "search/kit/big_pages.h"
#include "search/kit/hashes.h"

namespace kelmo {

// An open-addressing table of entry numbers, sized once for at most `expected` entries
// (its pages are fresh memory: two thirds full at most). Each slot keeps part of its
// entry's hash, so that most mismatches cost no look at the entry; what an entry is, and
// when it is the one looked for (`holds(id)`), is the caller's.
class FlatTable {
 public:
  explicit FlatTable(std::size_t expected) : capacity(expected + expected / 2 + 16) {
    FillOnBigPages(slots, capacity, Slot{-1, 0});
  }
  // The entry of this hash that `holds`, or -1.
  template <typename Holds>
  std::int32_t Find(std::uint64_t hash, Holds holds) const {
    return slots[Locate(hash, holds)].id;
  }
  // The same; where there is none, `id` goes in for it and `added` is set.
  template <typename Holds>
  std::int32_t FindOrAdd(std::uint64_t hash, Holds holds, std::int32_t id, bool& added) {
    const std::size_t slot = Locate(hash, holds);
    added = slots[slot].id < 0;
    if (added) slots[slot] = {id, static_cast<std::uint32_t>(hash)};
    return slots[slot].id;
  }
  // each(id) for the entries whose slots carry the hash's part: among them, the entry of
  // the hash when it went in. They are left to the caller to compare, so that the look-ups
  // of many hashes can be under way at once.
  template <typename Each>
  void EachTagMatch(std::uint64_t hash, Each each) const {
    const auto tag = static_cast<std::uint32_t>(hash);
    for (std::size_t slot = PlaceOf(hash, capacity); slots[slot].id >= 0; slot = After(slot))
      if (slots[slot].tag == tag) each(slots[slot].id);
  }
  // Asks the processor for the slot of a hash ahead of its use.
  void Prefetch(std::uint64_t hash) const { __builtin_prefetch(&slots[PlaceOf(hash, capacity)]); }

 private:
  struct Slot {
    std::int32_t id;  // an entry, -1 empty
    std::uint32_t tag;
  };
  std::size_t After(std::size_t slot) const { return slot + 1 == capacity ? 0 : slot + 1; }
  // The slot of the entry that holds, or the empty slot where it would go.
  template <typename Holds>
  std::size_t Locate(std::uint64_t hash, Holds holds) const {
    const auto tag = static_cast<std::uint32_t>(hash);
    std::size_t slot = PlaceOf(hash, capacity);
    for (; slots[slot].id >= 0; slot = After(slot))
      if (slots[slot].tag == tag && holds(slots[slot].id)) break;
    return slot;
  }
  std::size_t capacity;
  std::vector<Slot> slots;
};

}  // namespace kelmo
