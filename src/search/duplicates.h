#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace kelmo {

bool PhonesOverlap(std::string_view a, std::string_view b);
bool IsDuplicate(std::int32_t i, std::int32_t j);

// Finds, for a user index i, the later users that duplicate it without comparing
// every pair: equal values by grouping, overlapping phones through their substrings.
class DuplicateIndex {
 public:
  DuplicateIndex();
  ~DuplicateIndex();
  void Build();  // over the loaded values of the run; throws std::bad_alloc
  // Every j > i with IsDuplicate(i, j), in increasing order.
  void LaterDuplicates(std::int32_t i, std::vector<std::int32_t>& out) const;
  // Users sharing their value with another, ascending (equal-value fields only).
  std::vector<std::int32_t> UsersWithDuplicates() const;

 private:
  struct Phones;
  void BuildEqualValues();
  std::vector<std::int32_t> order;     // users with a value, by (value, index)
  std::vector<std::int32_t> position;  // a user's place in order, -1 for an empty value
  std::vector<std::uint32_t> groupEnd; // one past the last place with the same value
  std::unique_ptr<Phones> phones;
};

// Set by the pass for the run's duration.
extern const DuplicateIndex* ActiveDuplicateIndex;

void FindDuplicates(std::int32_t i);

}  // namespace kelmo
