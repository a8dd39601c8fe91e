#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "search/duplicates/equal_index.h"
#include "search/duplicates/phone_index.h"

namespace kelmo {

// How a user's report line is made: `put` writes it into room of roomSize bytes and gives
// its length (0 when it needs more room); `longest(u)` bounds the line of every user who
// shares u's value.
struct LineMaker {
  std::function<std::size_t(char* room, std::size_t roomSize, std::int32_t userIndex)> put;
  std::function<std::size_t(std::int32_t userIndex)> longest;
  // When set: asks for the bytes of a user's line a few lines ahead of its `put`.
  std::function<void(std::int32_t userIndex)> ahead = nullptr;
  // When set, for lines kept for many users at once: `pack` writes the few bytes a user's
  // line is made from (at most packedMost; their count, 0 when they need more room), and
  // `putPacked` makes the line from them as `put` does.
  std::function<std::size_t(char* room, std::size_t roomSize, std::int32_t userIndex)> pack = nullptr;
  std::function<std::size_t(char* room, std::size_t roomSize, std::int32_t userIndex, std::string_view packed)>
      putPacked = nullptr;
  std::size_t packedMost = 0;
};

// One user's group as the report writes it.
struct DuplicateGroup {
  std::string_view lines;       // the user's line and those of the later users it duplicates
  std::int64_t laterCount = 0;  // how many later users; none: no group
  bool lasting = false;         // the lines stay where they are for as long as their groups
};

// The report lines of equal-value groups, each made once. A user's line reads the same in
// every group it stands in, and a group is its first user and the later users of its
// value: with the lines laid out value by value, each group is one piece of text.
class DuplicateLines {
 public:
  // Makes the line of every user who shares a value, asking for the users in increasing
  // order (so that their records are read in one forward sweep). Takes the index's groups,
  // which it leaves released. `pulse`, when set, is called every few milliseconds of the
  // work and may throw. Throws std::bad_alloc.
  void Make(EqualValueIndex& index, const LineMaker& lines, void (*pulse)() = nullptr);
  // Asked for users in increasing order, as the pass goes (any order works, more slowly).
  DuplicateGroup GroupFrom(std::int32_t i);
  // The first user from i on, in the pass's order, who may have a group (the number of
  // users when none): i itself unless the pass is beyond the users before it.
  std::int32_t NextWithGroup(std::int32_t i) const {
    if (next > 0 && users[next - 1] >= i) return i;
    return next < users.size() ? users[next] : std::numeric_limits<std::int32_t>::max();
  }

 private:
  void Bound(std::size_t k);  // the bounds of the groups of users[k] and the window after it
  // Where slot s of group g begins in `text`.
  std::uint64_t LineStart(std::uint32_t g, std::uint32_t s) const {
    const GroupText& group = groupText[g];
    const std::uint32_t nth = s - groupFirst[g];
    return group.lineLength != 0 ? group.at + std::uint64_t{nth} * group.lineLength : lineStart[group.starts + nth];
  }
  std::unique_ptr<char[]> text;           // the lines, value by value, users in order
  std::vector<std::int32_t> users;        // the users who share their value, ascending
  std::vector<std::uint32_t> slot;        // per such user: the slot of its line
  std::vector<std::uint32_t> groupOf;     // per such user: its group
  std::vector<std::uint32_t> groupFirst;  // per group: its first slot, and one more entry
  // Per group, and one more entry for the end of the text: where its lines begin, and their
  // length where they are all as long (most groups: their users differ only in number and
  // name, and the name is padded), else where in lineStart its slots' starts are. A table
  // of where each line begins would be fresh memory as large as the users.
  struct GroupText {
    std::uint64_t at = 0;
    std::uint32_t lineLength = 0, starts = 0;
  };
  std::vector<GroupText> groupText;
  std::vector<std::uint64_t> lineStart;  // the slots of groups whose lines differ in length
  std::size_t next = 0;                  // the place in `users` where the pass is
  // Where the groups of a window of users, from users[boundsFirst] on, begin and end in `text`.
  static constexpr std::size_t BoundsWindow = 256;
  struct Bounds {
    std::uint64_t from, end;
    std::int64_t laterCount;
  };
  std::array<Bounds, BoundsWindow> bounds{};
  std::size_t boundsFirst = 0;
};

// The report lines of some users, each made once, in one forward sweep, and kept for every
// pair it stands in: a user's phone line reads the same in each of them.
class UserLines {
 public:
  // `users` ascending, all below userCount; `pulse` as for DuplicateLines. Throws
  // std::bad_alloc.
  void Make(const std::vector<std::int32_t>& users, std::int32_t userCount, const LineMaker& lines,
            void (*pulse)() = nullptr);
  // A made user's line lies in a slot of its own, found from its place among them alone: the
  // line, or what it is made from, with its length in the first byte. One look-up less than
  // a table of where each line is, which on a big board is a cache miss of its own for every
  // line of the report. Null for a user not made.
  const char* SlotOf(std::int32_t user) const {
    const std::size_t made = MadeBefore(user);
    if (made == NotMade) return nullptr;
    return chunks[made >> chunkShift].get() + (made & ((std::size_t{1} << chunkShift) - 1)) * slotBytes;
  }
  // Appends the line of the user whose slot this is (nothing for none) to `text`.
  void AppendLine(std::string& text, std::int32_t user, const char* slot) const;
  // Asks the processor for the line of a slot, ahead of reading it.
  void Prefetch(const char* slot) const {
    if (slot == nullptr) return;
    __builtin_prefetch(slot);
    __builtin_prefetch(slot + slotBytes - 1);
  }

 private:
  // The lines in pieces of memory at most this large: each small enough for the allocator
  // to take from memory that the steps before let go, and fill without touching fresh pages
  // (pieces on big pages of their own would not be), and large enough that most of each lies
  // on whole big pages all the same.
  static constexpr std::size_t ChunkBytes = std::size_t{16} << 20;
  static constexpr std::size_t NotMade = ~std::size_t{0};
  // How many made users come before a made user (its place among them), NotMade for a user
  // not made: a bit per user and a count per 64 of them, which the caches hold, where a
  // place per user would be fresh memory as large as the board.
  std::size_t MadeBefore(std::int32_t user) const {
    const auto w = static_cast<std::size_t>(user) >> 6;
    const std::uint64_t bit = std::uint64_t{1} << (user & 63);
    if ((madeBits[w] & bit) == 0) return NotMade;
    return madeBefore[w] + static_cast<std::size_t>(std::popcount(madeBits[w] & (bit - 1)));
  }
  // From a cache line's start: a slot of 64 bytes is one cache line.
  static constexpr std::size_t ChunkAlign = 64;
  struct FreeChunk {
    void operator()(char* bytes) const { ::operator delete[](bytes, std::align_val_t{ChunkAlign}); }
  };
  std::vector<std::unique_ptr<char[], FreeChunk>> chunks;
  std::vector<std::uint64_t> madeBits;    // per 64 users: a bit for each user made
  std::vector<std::uint32_t> madeBefore;  // per 64 users: the users made before them
  std::size_t slotBytes = 1;              // the longest line's room, or packedMost, and a length byte
  unsigned chunkShift = 0;                // each chunk holds 2^chunkShift slots
  std::size_t lineRoom = 0;               // the longest line
  LineMaker maker;                        // where the slots hold what lines are made from
};

// The report text of phone groups, each one piece of text as the pass asks for it: made
// ahead a window at a time, in the order of the pass. The lines of a group's later users
// lie scattered among the made lines; fetched many at a time, their cache misses overlap.
class PhoneGroups {
 public:
  // Makes the lines of every user the index pairs with another. The index must outlive
  // this. `pulse` as for DuplicateLines. Throws std::bad_alloc.
  void Make(PhoneIndex& index, std::int32_t userCount, const LineMaker& lines, void (*pulse)() = nullptr);
  // Asked for users in increasing order, as the pass goes (any order works, more slowly).
  DuplicateGroup GroupFrom(std::int32_t i);
  // The first user from i on who may have a group: the next of the window's groups, the
  // window's end when none is left in it, and i itself outside the window.
  std::int32_t NextWithGroup(std::int32_t i) const;

 private:
  void Gather(std::int32_t from);  // the groups of users from `from` on, a window of them
  PhoneIndex* index = nullptr;
  std::int32_t userCount = 0;
  UserLines userLines;
  struct Entry {
    std::int32_t user;
    std::int64_t laterCount;
    std::size_t end;  // where its lines end: in `owners` while gathering, then in `text`
  };
  std::string text;            // the window: the groups of users [windowFirst, gatheredTo)
  std::vector<Entry> entries;  // its groups, in user order
  std::int32_t windowFirst = 0, gatheredTo = 0;
  std::size_t nextEntry = 0;
  // While gathering: the later users of one user, and the owners of the window's lines.
  std::vector<std::int32_t> laterUsers, owners;
  std::vector<const char*> slots;  // of the owners' lines
};

}  // namespace kelmo
