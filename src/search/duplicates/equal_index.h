#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "state/value_array.h"

namespace kelmo {

// Finds, for a user index i, the later users holding the same value as i, by grouping the
// values rather than comparing every pair. Built from the values handed to it; it reads no
// program state.
class EqualValueIndex {
 public:
  // `values` must outlive the building only. `pulse`, when set, is called every few
  // milliseconds of the work and may throw to abandon it. Throws std::bad_alloc.
  //
  // Users are grouped by their values' hashes, the values compared once the groups are
  // made, user by user in increasing order, each with a copy of its group's first value
  // (compared as they are found, AsFound, the two values of each pair lie anywhere in the
  // board, each a miss of the caches). A group whose values differ (hashes alike in 40
  // bits and more) has its users grouped again by their values.
  enum class Compared { Grouped, AsFound };
  void Build(const ValueArray& values, void (*pulse)() = nullptr, Compared compared = Compared::Grouped);

  // Build's first step, which may be taken while the values are loaded, a few users at a
  // time whose bytes are still in the processor's caches: each value hashed once, its user
  // put in the part of the users the hash's high bits choose.
  class Gathering {
   public:
    explicit Gathering(std::int32_t users);  // throws std::bad_alloc
    // Users [taken, end), in increasing order: the values must be loaded up to end.
    void Take(const ValueArray& values, std::int32_t end);

    // What the next step reads.
    std::int32_t users, taken = 0;
    unsigned bits = 0;  // the part of a hash: its highest `bits` bits
    // Each part's entries in pieces, taken in turn from one block: the 32 hash bits below
    // the part's, then the user. The block's pages that no piece takes are never touched.
    std::unique_ptr<std::uint64_t[]> block;
    std::vector<std::uint32_t> pieceAfter, firstPiece, lastPiece, partSize;
    std::vector<std::uint16_t> filled;
    std::uint32_t piecesTaken = 0;
  };
  // The same from a gathering that took every user of `values`, which it uses up.
  void Build(const ValueArray& values, Gathering& gathered, void (*pulse)() = nullptr,
             Compared compared = Compared::Grouped);
  // Every j > i holding i's value, in increasing order.
  void LaterDuplicates(std::int32_t i, std::vector<std::int32_t>& out) const;

  // The users of each value that more than one user holds lie side by side in increasing
  // index order, at places [first, end); any other user has no place. The groups follow
  // one another in increasing order of their first users.
  struct Group {
    std::uint32_t first, end, place;
  };
  bool HasGroup(std::int32_t i) const { return std::binary_search(sharing.begin(), sharing.end(), i); }
  Group GroupOf(std::int32_t i) const;
  // Lets go of the groups, once nothing will ask for them.
  void Release();
  // Users sharing their value with another, ascending.
  const std::vector<std::int32_t>& UsersWithDuplicates() const { return sharing; }
  // The groups without the users of each side by side: what the report lines are laid out
  // by. Taken, they leave the index as released.
  struct Places {
    std::vector<std::int32_t> users;        // UsersWithDuplicates
    std::vector<std::uint32_t> place;       // per such user: its place
    std::vector<std::uint32_t> group;       // and its group, numbered as their first users come
    std::vector<std::uint32_t> groupFirst;  // per group: its first place, ascending, and one more entry
  };
  Places TakePlaces();

 private:
  // Only the users who share their value have a place: a place per user of the board would
  // be fresh memory as large as the board.
  std::vector<std::int32_t> order;           // users who share their value, grouped by value
  std::vector<std::int32_t> sharing;         // the same users, ascending
  std::vector<std::uint32_t> placeOf;        // per user of `sharing`: its place in order
  std::vector<std::uint32_t> groupOfShared;  // and its group
  std::vector<std::uint32_t> groupFirst;     // per group: its first place, ascending, and one more entry
};

}  // namespace kelmo
