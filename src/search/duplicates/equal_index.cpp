#include "search/duplicates/equal_index.h"

#include <string_view>

#include "search/duplicates/phone_ways.h"
#include "search/duplicates/user_marks.h"
#include "search/kit/flat_table.h"
#include "search/kit/hashes.h"
#include "search/kit/look_ahead.h"

namespace kelmo {
namespace {

// Numbers the distinct values 0, 1, 2... in the order first seen. Each number keeps one
// representative, from which `valueOf` gives the value back.
template <typename ValueOf>
class Interner {
 public:
  Interner(std::size_t expected, ValueOf valueOf) : table(expected), valueOf(valueOf) {
    representatives.reserve(expected);
  }
  // The number of the value, which `representative` holds; a new value gets the next one.
  std::int32_t Intern(std::int32_t representative, std::string_view value, std::uint64_t hash) {
    bool added = false;
    const std::int32_t id = table.FindOrAdd(
        hash, [&](std::int32_t other) { return Value(other) == value; },
        static_cast<std::int32_t>(representatives.size()), added);
    if (added) representatives.push_back(representative);
    return id;
  }
  void Prefetch(std::uint64_t hash) const { table.Prefetch(hash); }
  std::size_t Count() const { return representatives.size(); }
  std::string_view Value(std::int32_t id) const { return valueOf(representatives[static_cast<std::size_t>(id)]); }

 private:
  FlatTable table;
  ValueOf valueOf;
  std::vector<std::int32_t> representatives;
};

// How many of the values are not empty.
std::size_t NonEmptyCount(const ValueArray& values) {
  std::size_t count = 0;
  for (std::int32_t k = 0; k < values.Size(); ++k) count += values[k].empty() ? 0 : 1;
  return count;
}

// Calls use(r, value, hash) for the representatives 0 to count - 1 in order, with each
// value's hash computed, and its slot asked for, a few representatives ahead, so that the
// cache misses of the table overlap.
template <typename ValueOf, typename Use>
void InOrderWithHashesAhead(const Interner<ValueOf>& interner, ValueOf valueOf,
                            std::uint64_t (*hashOf)(std::string_view), std::int32_t count, Use use) {
  struct Hashed {
    std::int32_t r;
    std::uint64_t hash;
  };
  LookAhead<Hashed> ahead;
  const auto useHashed = [&](const Hashed& h) { use(h.r, valueOf(h.r), h.hash); };
  for (std::int32_t r = 0; r < count; ++r) {
    const std::uint64_t hash = hashOf(valueOf(r));
    interner.Prefetch(hash);
    ahead.Push({r, hash}, useHashed);
  }
  ahead.Drain(useHashed);
}

}  // namespace

void EqualValueIndex::Build(const ValueArray& values, void (*pulse)()) {
  const std::int32_t users = values.Size();
  // Each distinct value gets a number by hashing, in the order first seen. Only the values
  // of more than one user become groups, numbered anew in that order; a counting sort by
  // group lays their users side by side, still in increasing index order.
  groupOf.assign(static_cast<std::size_t>(users), -1);
  std::size_t distinctCount = 0;
  {
    const auto valueOf = [&values](std::int32_t k) { return values[k]; };
    Interner distinct(NonEmptyCount(values), valueOf);
    InOrderWithHashesAhead(distinct, valueOf, WordHashOf, users,
                           [&](std::int32_t k, std::string_view value, std::uint64_t hash) {
                             if (pulse && ((k + 1) & (ItemsBetweenPulses - 1)) == 0) pulse();
                             if (!value.empty()) groupOf[static_cast<std::size_t>(k)] = distinct.Intern(k, value, hash);
                           });
    distinctCount = distinct.Count();
  }
  // Per distinct value its count of users, then its group number, or None.
  constexpr std::uint32_t None = 0xFFFFFFFFU;
  std::vector<std::uint32_t> groupOfValue(distinctCount, 0);
  for (const std::int32_t v : groupOf)
    if (v >= 0) ++groupOfValue[static_cast<std::size_t>(v)];
  groupFirst.assign(1, 0);
  for (std::uint32_t& g : groupOfValue) {
    if (g < 2) {
      g = None;
      continue;
    }
    groupFirst.push_back(groupFirst.back() + g);
    g = static_cast<std::uint32_t>(groupFirst.size() - 2);
  }
  order.resize(groupFirst.back());
  position.assign(static_cast<std::size_t>(users), -1);
  std::vector<std::uint32_t> next(groupFirst.begin(), groupFirst.end() - 1);
  for (std::size_t k = 0; k < groupOf.size(); ++k) {
    if (groupOf[k] < 0) continue;
    const std::uint32_t g = groupOfValue[static_cast<std::size_t>(groupOf[k])];
    groupOf[k] = g == None ? -1 : static_cast<std::int32_t>(g);
    if (g == None) continue;
    position[k] = static_cast<std::int32_t>(next[g]);
    order[next[g]++] = static_cast<std::int32_t>(k);
  }
}

EqualValueIndex::Group EqualValueIndex::GroupOf(std::int32_t i) const {
  const auto g = static_cast<std::size_t>(groupOf[static_cast<std::size_t>(i)]);
  return {groupFirst[g], groupFirst[g + 1], static_cast<std::uint32_t>(position[static_cast<std::size_t>(i)])};
}

void EqualValueIndex::LaterDuplicates(std::int32_t i, std::vector<std::int32_t>& out) const {
  out.clear();
  if (!HasGroup(i)) return;
  const Group group = GroupOf(i);
  out.insert(out.end(), order.begin() + group.place + 1, order.begin() + group.end);
}

void EqualValueIndex::Release() {
  std::vector<std::int32_t>().swap(order);
  std::vector<std::int32_t>().swap(position);
  std::vector<std::int32_t>().swap(groupOf);
  std::vector<std::uint32_t>().swap(groupFirst);
}

std::vector<std::int32_t> EqualValueIndex::UsersWithDuplicates() const {
  // Group by group, marking the users; then the marks in user order.
  UserMarks shares(static_cast<std::int32_t>(position.size()));
  for (const std::int32_t u : order) shares.Mark(u);
  return shares.Users();
}

}  // namespace kelmo
