#pragma once

#include <cstdint>
#include <vector>

#include "search/duplicates/phone_ways.h"
#include "search/duplicates/user_marks.h"
#include "state/value_array.h"

namespace kelmo {

// Finds, for a user index i, the later users whose phones overlap i's, through the
// phones' pieces rather than by comparing every pair. Built from the phones handed to it;
// it reads no program state.
class PhoneIndex {
 public:
  // User k's phones are data[k] and home[k]; both must outlive the index. The pairs are
  // found by the way named (phone_ways.h). `pulse`, when set, is called every few
  // milliseconds of the work and may throw to abandon it. Throws std::bad_alloc.
  void Build(const ValueArray& data, const ValueArray& home, PhoneWay way = PhoneWay::Auto, void (*pulse)() = nullptr);
  // Every j > i whose phones overlap i's, in increasing order. Fastest asked in increasing
  // i (it keeps where the last look ended).
  void LaterDuplicates(std::int32_t i, std::vector<std::int32_t>& out);
  // The first user from i on that LaterDuplicates may give any for (every user passed
  // over has none), or the largest number when there is none. Fastest asked in
  // increasing i.
  std::int32_t NextWithLater(std::int32_t i);
  // Every user whose phones another user's may overlap (found user by user, a few more
  // than do), ascending.
  std::vector<std::int32_t> UsersWithDuplicates() const;

 private:
  // A list of numbers per key, stored end to end.
  struct KeyedLists {
    std::vector<std::uint32_t> start;  // size keys + 1
    std::vector<std::int32_t> items;
    template <typename EachPair>
    void Fill(std::size_t keys, EachPair each);
    const std::int32_t* begin(std::size_t key) const { return items.data() + start[key]; }
    const std::int32_t* end(std::size_t key) const { return items.data() + start[key + 1]; }
  };
  // Where the kept pairs of users from i on begin.
  std::size_t FirstPairFrom(std::int32_t i) const;
  void BuildTable(std::uint64_t mostPairsKept, void (*pulse)());

  const ValueArray* data = nullptr;
  const ValueArray* home = nullptr;
  // Kept pairs: (lower user << 32) | higher user, ascending, each once.
  bool pairsKept = false;
  std::vector<std::uint64_t> userPairs;
  std::size_t nextPair = 0;  // where the last look ended
  // Else: the users of each distinct phone, which phones each holds and is held in, and
  // the phones of each user.
  KeyedLists usersOf, contains, containedIn;
  std::vector<std::int32_t> dataId, homeId;  // per user: the number of each phone, -1 for none
  UserMarks mayShare;                        // the users some other user's phones may overlap (a few more than do)
};

}  // namespace kelmo
