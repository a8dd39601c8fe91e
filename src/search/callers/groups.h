#pragma once

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <span>
#include <utility>
#include <vector>

#include "search/kit/pacer.h"

namespace kelmo::callers {

// A table of one number a user of the board, zero where never written: taken from the
// system as untouched pages, so that a board whose pairs hold few of its users pays only
// for the pages those users are on.
struct PerUser {
  explicit PerUser(std::int32_t users)
      : at(static_cast<std::uint32_t*>(std::calloc(static_cast<std::size_t>(users) + 1, sizeof(std::uint32_t)))) {
    if (!at) throw std::bad_alloc();
  }
  std::uint32_t& operator[](std::int32_t user) { return at.get()[user]; }
  struct Free {
    void operator()(std::uint32_t* p) const { std::free(p); }
  };
  std::unique_ptr<std::uint32_t, Free> at;
};

// The pairs kept, compactly: a few bytes each, so that a board whose every key holds a
// full block (hundreds of pairs a user) still fits. Their evidence is put in words only
// when their group is told.
struct KeptPairs {
  std::vector<std::uint64_t> pairs;  // PairKey, ascending
  // Each pair's score as shown: twice its tenths, one more for a score of -0.0 (a sum
  // just below SinglingOut), which the report shows with its sign. Two bytes a pair: a
  // score beyond them (over 1,638 bits either way) is held apart, by its place.
  std::vector<std::int16_t> scores;
  std::vector<std::pair<std::size_t, std::int32_t>> wide;  // ascending places
  static constexpr std::int16_t Wide = INT16_MIN;          // in `scores`: held in `wide`
  // The pairs implied through a third user (AddImplied), by place, ascending: that user.
  std::vector<std::pair<std::size_t, std::int32_t>> through;
  std::size_t size() const { return pairs.size(); }
  static std::int32_t Kept(double score);            // twice its tenths, as above
  void AddScore(double score);                       // of the next pair
  void SetValue(std::size_t k, std::int32_t value);  // of pair k: twice its tenths, as Kept
  std::int32_t Value(std::size_t k) const {
    if (scores[k] != Wide) return scores[k];
    return std::lower_bound(wide.begin(), wide.end(), std::pair<std::size_t, std::int32_t>{k, INT32_MIN})->second;
  }
  std::int32_t Tenths(std::size_t k) const { return Value(k) >> 1; }
  double Score(std::size_t k) const { return (Value(k) & 1) != 0 ? -0.0 : Tenths(k) / 10.0; }
  // The user a pair is implied through, or -1 for a pair compared.
  std::int32_t Through(std::size_t k) const {
    const auto at =
        std::lower_bound(through.begin(), through.end(), std::pair<std::size_t, std::int32_t>{k, INT32_MIN});
    return at != through.end() && at->first == k ? at->second : -1;
  }
  // The pairs at the places `drop` takes left out, the others kept in their order.
  template <typename Drop>
  void Without(const Drop& drop) {
    std::size_t count = 0, wideCount = 0, nextWide = 0, throughCount = 0, nextThrough = 0;
    for (std::size_t k = 0; k < pairs.size(); ++k) {
      const bool isWide = scores[k] == Wide;
      const bool implied = nextThrough < through.size() && through[nextThrough].first == k;
      if (drop(k)) {
        nextWide += isWide ? 1 : 0;
        nextThrough += implied ? 1 : 0;
        continue;
      }
      if (isWide) wide[wideCount++] = {count, wide[nextWide++].second};
      if (implied) through[throughCount++] = {count, through[nextThrough++].second};
      pairs[count] = pairs[k];
      scores[count++] = scores[k];
    }
    pairs.resize(count), scores.resize(count), wide.resize(wideCount), through.resize(throughCount);
  }
};

// Pairs that share a user, grouped, in the order they are told: strongest group first, then
// by its first user. Only the groups' users are held, a few bytes each; a group's pairs are
// found again from its users (PairsOf).
struct PairGroups {
  std::vector<std::int32_t> users;  // group after group, each ascending
  std::vector<std::size_t> start;   // group g's users: from start[g] to start[g + 1]
  std::size_t size() const { return start.empty() ? 0 : start.size() - 1; }
  std::span<const std::int32_t> Users(std::size_t g) const {
    return {users.data() + start[g], start[g + 1] - start[g]};
  }
};

// The groups of the kept pairs of a board of `boardUsers`; `pulse` as the search's. With
// `shownWith`, only the groups holding a user it marks.
PairGroups GroupsOf(const KeptPairs& kept, std::int32_t boardUsers, void (*pulse)(),
                    const std::vector<bool>* shownWith = nullptr);

// The pairs of a group of `users` (ascending), as places in `kept`: strongest first, then
// by their users.
void PairsOf(const KeptPairs& kept, std::span<const std::int32_t> users, std::vector<std::size_t>& places,
             Pacer& pacer);

}  // namespace kelmo::callers
