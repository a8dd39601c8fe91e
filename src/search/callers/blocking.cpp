#include "search/callers/blocking.h"

#include <algorithm>

#include "search/kit/big_pages.h"
#include "search/kit/pacer.h"
#include "search/kit/sort_with_pulses.h"

namespace kelmo::callers {

namespace {

bool Pairable(std::size_t holders) { return holders >= 2 && holders <= BlockCap; }

}  // namespace

std::uint64_t StartKey(const Board& board, std::int32_t k, int p) {
  const Board::User& u = board[k];
  if ((u.cut >> p & 1U) != 0) return u.phone[p];
  std::string_view digits = (p == 0 ? board.dataPhone : board.homePhone)[k];
  // A whole number of eleven digits or more that begins with 1 has a country code first.
  if (digits.size() > StartDigitsAtLeast && digits[0] == '1') digits.remove_prefix(1);
  return digits.size() >= StartDigitsAtLeast ? PhoneStartHash(digits) : 0;
}

bool IsCandidate(const Board& board, std::int32_t i, std::int32_t j) {
  if (i == j) return false;
  const Board::User& a = board[i];
  const Board::User& c = board[j];
  const auto shared = [](std::uint64_t x, std::uint64_t y) { return x != 0 && x == y; };
  if (shared(a.sorted, c.sorted) && Pairable(a.Holding(Held::Name))) return true;
  if (shared(a.handle, c.handle) && Pairable(a.Holding(Held::Handle))) return true;
  // Names and handles of one key: the holders of each side counted apart.
  const auto across = [](const Board::User& handleOf, const Board::User& nameOf) {
    return handleOf.handle != 0 && handleOf.handle == nameOf.sorted &&
           std::size_t{handleOf.Holding(Held::Handle)} * nameOf.Holding(Held::Name) <= CrossCap;
  };
  if (across(a, c) || across(c, a)) return true;
  const Held phoneHeld[2] = {Held::DataPhone, Held::HomePhone};
  for (int p = 0; p < 2; ++p)
    for (int q = 0; q < 2; ++q) {
      // A phone cut at the field's end, by its first digits: against another cut so or a
      // whole number beginning with them, the holders of both counted together.
      const bool cutI = (a.cut >> p & 1U) != 0, cutJ = (c.cut >> q & 1U) != 0;
      if (cutI && shared(a.phone[p], StartKey(board, j, q)) && Pairable(a.Holding(phoneHeld[p]))) return true;
      if (cutJ && shared(c.phone[q], StartKey(board, i, p)) && Pairable(c.Holding(phoneHeld[q]))) return true;
      if (!cutI && !cutJ && shared(a.phone[p], c.phone[q]) && Pairable(a.Holding(phoneHeld[p]))) return true;
    }
  if (shared(a.password, c.password) && Pairable(a.Holding(Held::Password))) return true;
  if (shared(a.surname, c.surname) && Pairable(a.Holding(Held::Surname))) return true;
  if (shared(a.birth, c.birth) && Pairable(a.Holding(Held::Birth))) return true;
  return shared(a.BirthWith(), c.BirthWith()) && Pairable(a.Holding(Held::BirthName));
}

namespace {

// The hash of each user's key (0: none), sorted with its user: runs of equal keys.
struct KeyedUser {
  std::uint64_t key;
  std::int32_t user;
  // What the key is of the user's: of names and handles 0 the name, 1 the handle; of
  // phones 0 the data phone, 1 the home phone, 2 both.
  std::uint32_t which = 0;
  bool operator<(const KeyedUser& other) const {
    return key != other.key ? key < other.key : user != other.user ? user < other.user : which < other.which;
  }
};

// Spans of users appended to the blocks.
struct Gathering {
  Blocks& blocks;
  // The users of a run of keys, every pair within it.
  void Add(const KeyedUser* first, const KeyedUser* end) const {
    const auto begin = static_cast<std::uint32_t>(blocks.users.size());
    for (const KeyedUser* k = first; k != end; ++k) blocks.users.push_back(k->user);
    const auto last = static_cast<std::uint32_t>(blocks.users.size());
    blocks.spans.push_back({begin, last, last});
  }
  // A span of `first`, every pair within it; or with `second`, every pair across the two.
  void Add(const std::vector<std::int32_t>& first, const std::vector<std::int32_t>* second = nullptr) const {
    const auto begin = static_cast<std::uint32_t>(blocks.users.size());
    blocks.users.insert(blocks.users.end(), first.begin(), first.end());
    const auto split = static_cast<std::uint32_t>(blocks.users.size());
    if (second) blocks.users.insert(blocks.users.end(), second->begin(), second->end());
    const auto end = static_cast<std::uint32_t>(blocks.users.size());
    blocks.spans.push_back({begin, second ? split : end, end});
  }
};

// A table of the keys of a list that holds few (birthdates, towns): at most FewKeys, each
// with how many hold it and, once counted, where its run is.
constexpr int FewKeysBits = 16;
constexpr std::size_t FewKeys = std::size_t{1} << FewKeysBits;
struct FewTable {
  struct Slot {
    std::uint64_t key = 0;
    std::uint32_t holders = 0, next = 0, end = 0;
  };
  std::vector<Slot> slots = std::vector<Slot>(2 * FewKeys);  // half full at most: short probes
  std::size_t keys = 0;
  Slot& Of(std::uint64_t key) {
    const std::size_t mask = slots.size() - 1;
    // Mixed first: a birthdate's key is its bytes, its high ones the year.
    std::size_t at = static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ULL) >> (64 - FewKeysBits - 1));
    while (slots[at].key != 0 && slots[at].key != key) at = (at + 1) & mask;
    return slots[at];
  }
  // One more holder of `key` (not 0): false where it would be a key too many.
  bool Count(std::uint64_t key) {
    Slot& slot = Of(key);
    if (slot.key == 0) {
      if (++keys > FewKeys) return false;
      slot.key = key;
    }
    ++slot.holders;
    return true;
  }
};

// The keys (none 0) put in runs of equal keys, in place, where they are few: false, the
// keys as they were, where they are more. The runs' order and that within a run are not
// a sort's: nothing made from them depends on either.
bool GroupFew(std::vector<KeyedUser>& keys, Pacer& pacer) {
  FewTable table;
  for (const KeyedUser& k : keys) {
    pacer.Did();
    if (!table.Count(k.key)) return false;
  }
  // Each key numbered from 1 on, its users sorted by that small number (a bucket sort whose
  // buckets stay in the cache, where moving each user straight to its run's place would
  // miss it once a user), then the keys put back.
  std::vector<std::uint64_t> keyOf(table.keys + 1);
  std::uint32_t numbered = 0;
  for (FewTable::Slot& slot : table.slots)
    if (slot.key != 0) {
      slot.next = ++numbered;
      keyOf[numbered] = slot.key;
    }
  for (KeyedUser& k : keys) {
    pacer.Did();
    k.key = table.Of(k.key).next;
  }
  int top = 0;
  while ((std::uint64_t{numbered} >> top) != 0) ++top;
  const int shift = std::max(0, top - sort_steps::RadixBits);
  sort_steps::BucketSort(keys.begin(), keys.end(), shift, top - shift, pacer, [](const KeyedUser& k) { return k.key; });
  for (KeyedUser& k : keys) {
    pacer.Did();
    k.key = keyOf[k.key];
  }
  return true;
}

// The holders of each user's key counted into the board, 0 where it is 0, where the users
// hold few keys: false, nothing written, where they hold more.
template <typename KeyOf>
bool CountFew(Board& board, Held field, Pacer& pacer, const KeyOf& keyOf) {
  FewTable table;
  for (const Board::User& u : board.user) {
    pacer.Did();
    const std::uint64_t key = keyOf(u);
    if (key != 0 && !table.Count(key)) return false;
  }
  for (Board::User& u : board.user) {
    pacer.Did();
    const std::uint64_t key = keyOf(u);
    u.Holding(field) = key == 0 ? 0 : table.Of(key).holders;
  }
  return true;
}

// Sorts the keys, the empty ones dropped, and calls `run` with each run of equal keys.
template <typename OnRun>
void ForEachRun(std::vector<KeyedUser>& keys, void (*pulse)(), const OnRun& run) {
  Pacer pacer(pulse);
  std::size_t kept = 0;
  for (std::size_t k = 0; k < keys.size(); ++k) {
    pacer.Did();
    if (keys[k].key != 0) keys[kept++] = keys[k];
  }
  keys.resize(kept);
  if (!GroupFew(keys, pacer)) SortWithPulses(keys, pulse, [](const KeyedUser& k) { return k.key; });
  for (std::size_t first = 0, end = 0; first < keys.size(); first = end) {
    for (end = first + 1; end < keys.size() && keys[end].key == keys[first].key; ++end) {
    }
    // A run's work is about its length, and pairing its users a little more.
    pacer.Did(4 * (end - first));
    run(keys.data() + first, keys.data() + end);
  }
}

}  // namespace

Blocks CountAndGather(Board& board, void (*pulse)()) {
  Pacer pacer(pulse);
  const std::size_t users = static_cast<std::size_t>(board.users);
  // The big arrays in big pages, which a run that ends gives back to the system at once.
  std::vector<KeyedUser> keys;
  ReserveOnBigPages(keys, users + std::max(board.handles, board.secondPhones));
  Blocks blocks;
  const Gathering gather{blocks};
  ReserveOnBigPages(blocks.users, 2 * users);
  ReserveOnBigPages(blocks.spans, users);
  // The counts are written where the sorted keys say, all over the board: into a small
  // array first, which the processor keeps at hand, then into the users in their order.
  std::vector<std::uint32_t> held, heldToo;
  ReserveOnBigPages(held, users);
  ReserveOnBigPages(heldToo, users);
  for (std::vector<std::uint32_t>* counts : {&held, &heldToo})
    for (std::size_t k = 0; k < users; k += Pacer::Step) {
      pacer.Pulse();
      counts->resize(std::min(users, k + Pacer::Step), 0);
    }
  // Counts kept wait for the next list's pass over the users, which writes them into each
  // user as it reads it (a pass of their own would read and write the whole board again).
  std::vector<std::pair<std::vector<std::uint32_t>*, Held>> toKeep;
  const auto keep = [&](std::vector<std::uint32_t>& counts, Held field) { toKeep.emplace_back(&counts, field); };
  const auto keepAt = [&](std::size_t k) {
    for (const auto& [counts, field] : toKeep) {
      board.user[k].Holding(field) = (*counts)[k];
      (*counts)[k] = 0;
    }
  };
  const auto keepNow = [&] {
    for (std::size_t k = 0; k < users && !toKeep.empty(); ++k) {
      pacer.Did();
      keepAt(k);
    }
    toKeep.clear();
  };
  // Each user's key, and (by `more`) what else of the user belongs in the list.
  const auto fill = [&](auto keyOf, auto more) {
    keys.clear();
    for (std::size_t k = 0; k < users; ++k) {
      pacer.Did(4);
      keepAt(k);
      keys.push_back({keyOf(board.user[k]), static_cast<std::int32_t>(k)});
      more(board.user[k], static_cast<std::int32_t>(k));
    }
    toKeep.clear();
  };
  const auto nothingMore = [](const Board::User&, std::int32_t) {};
  std::vector<std::int32_t> side[2];  // of a run of names and handles: its names' users, its handles'

  // Names and handles in one list: a handle meets the names it equals, one caller's alias
  // as another's real name.
  fill([](const Board::User& u) { return u.sorted; },
       [&keys](const Board::User& u, std::int32_t k) {
         if (u.handle != 0) keys.push_back({u.handle, k, 1});
       });
  ForEachRun(keys, pulse, [&](const KeyedUser* first, const KeyedUser* end) {
    side[0].clear();
    side[1].clear();
    for (const KeyedUser* k = first; k != end; ++k) side[k->which].push_back(k->user);
    for (int s = 0; s < 2; ++s) {
      for (const std::int32_t user : side[s])
        (s == 0 ? held : heldToo)[static_cast<std::size_t>(user)] = static_cast<std::uint32_t>(side[s].size());
      if (Pairable(side[s].size())) gather.Add(side[s]);
    }
    if (!side[0].empty() && !side[1].empty() && side[0].size() * side[1].size() <= CrossCap)
      gather.Add(side[0], &side[1]);
  });
  keep(held, Held::Name);
  keep(heldToo, Held::Handle);

  // Both phones of every user in one list, so that one user's data phone meets another's
  // home phone; two phones that are one are in it once, for both (2).
  fill([](const Board::User& u) { return u.phone[0]; },
       [&keys](const Board::User& u, std::int32_t k) {
         if (u.phone[1] == u.phone[0])
           keys.back().which = 2;
         else
           keys.push_back({u.phone[1], k, 1});
       });
  ForEachRun(keys, pulse, [&](const KeyedUser* first, const KeyedUser* end) {
    const auto count = static_cast<std::uint32_t>(end - first);
    for (const KeyedUser* k = first; k != end; ++k) {
      if (k->which != 1) held[static_cast<std::size_t>(k->user)] = count;
      if (k->which != 0) heldToo[static_cast<std::size_t>(k->user)] = count;
    }
    // Phones cut at the field's end are paired by their first digits, below (a user is
    // looked at only where it may pair: runs are all over the board).
    if (Pairable(count) && (board.cutPhones == 0 ||
                            (board.user[static_cast<std::size_t>(first->user)].cut >> (first->which & 1U) & 1U) == 0))
      gather.Add(first, end);
  });
  // Phones cut at the field's end against whole numbers that begin with the same digits
  // and against each other: a user once a key. The cut phones' holders counted so.
  if (board.cutPhones > 0) {
    keepNow();
    keys.clear();
    for (std::size_t k = 0; k < users; ++k) {
      pacer.Did(4);
      const auto user = static_cast<std::int32_t>(k);
      const std::uint64_t data = StartKey(board, user, 0), home = StartKey(board, user, 1);
      if (data != 0) keys.push_back({data, user, 0});
      if (home != 0 && home != data)
        keys.push_back({home, user, 1});
      else if (home != 0)
        keys.back().which = 2;
    }
    ForEachRun(keys, pulse, [&](const KeyedUser* first, const KeyedUser* end) {
      const auto count = static_cast<std::uint32_t>(end - first);
      side[0].clear();  // the users of a cut phone of the key
      side[1].clear();  // those of a whole number beginning so
      for (const KeyedUser* k = first; k != end; ++k) {
        const Board::User& u = board.user[static_cast<std::size_t>(k->user)];
        const std::uint8_t bits = k->which == 2 ? 3 : static_cast<std::uint8_t>(1U << k->which);
        side[(u.cut & bits) == 0 ? 1 : 0].push_back(k->user);
        if ((u.cut & bits & 1U) != 0) held[static_cast<std::size_t>(k->user)] = count;
        if ((u.cut & bits & 2U) != 0) heldToo[static_cast<std::size_t>(k->user)] = count;
      }
      // Two whole numbers that begin alike are not one phone for that.
      if (side[0].empty() || !Pairable(count)) return;
      gather.Add(side[0]);
      if (!side[1].empty()) gather.Add(side[0], &side[1]);
    });
  }
  keep(held, Held::DataPhone);
  keep(heldToo, Held::HomePhone);

  // Passwords, surnames with an initial and birthdates pair users; locations are only
  // counted. A birthdate with the surname's sound and the given name's letter keeps a
  // date's users paired on a board so big that every date is held by more than BlockCap.
  const auto count = [&](auto keyOf, Held field, bool pairs) {
    fill(keyOf, nothingMore);
    ForEachRun(keys, pulse, [&](const KeyedUser* first, const KeyedUser* end) {
      const auto size = static_cast<std::uint32_t>(end - first);
      for (const KeyedUser* k = first; k != end; ++k) held[static_cast<std::size_t>(k->user)] = size;
      if (pairs && Pairable(size)) gather.Add(first, end);
    });
    keep(held, field);
  };
  count([](const Board::User& u) { return u.password; }, Held::Password, true);
  count([](const Board::User& u) { return u.surname; }, Held::Surname, true);
  // Birthdates, and within each date's users those of one surname's sound and given
  // name's letter: a date's run is short, sorted again on its own.
  std::vector<KeyedUser> sub;
  fill([](const Board::User& u) { return u.birth; }, nothingMore);
  ForEachRun(keys, pulse, [&](const KeyedUser* first, const KeyedUser* end) {
    const auto size = static_cast<std::uint32_t>(end - first);
    sub.clear();
    for (const KeyedUser* k = first; k != end; ++k) {
      held[static_cast<std::size_t>(k->user)] = size;
      const std::uint64_t named = board.user[static_cast<std::size_t>(k->user)].BirthWith();
      if (named != 0) sub.push_back({named, k->user});
    }
    if (Pairable(size)) gather.Add(first, end);
    std::sort(sub.begin(), sub.end());
    for (std::size_t from = 0, to = 0; from < sub.size(); from = to) {
      for (to = from + 1; to < sub.size() && sub[to].key == sub[from].key; ++to) {
      }
      for (std::size_t k = from; k < to; ++k)
        heldToo[static_cast<std::size_t>(sub[k].user)] = static_cast<std::uint32_t>(to - from);
      if (Pairable(to - from)) gather.Add(sub.data() + from, sub.data() + to);
    }
  });
  keep(held, Held::Birth);
  keep(heldToo, Held::BirthName);
  // Locations are only counted: a board's towns are most often few, counted in a small
  // table; a board of more is sorted as the other lists are.
  if (!CountFew(board, Held::Location, pacer, [](const Board::User& u) { return u.location; }))
    count([](const Board::User& u) { return u.location; }, Held::Location, false);
  keepNow();
  return blocks;
}

}  // namespace kelmo::callers
