#include "search/callers/groups.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <numeric>

#include "platform/system.h"
#include "search/callers/blocking.h"
#include "search/callers/likely_same.h"
#include "search/kit/sort_with_pulses.h"

namespace kelmo {

void TextStore::Free::operator()(char* block) const { std::free(block); }

std::string_view TextStore::Keep(std::string_view text) {
  if (blocks.empty() || used + text.size() > BlockBytes) {
    const std::size_t bytes = (std::max(BlockBytes, text.size()) + BlockBytes - 1) / BlockBytes * BlockBytes;
    char* block = static_cast<char*>(std::aligned_alloc(BlockBytes, bytes));
    if (block == nullptr) throw std::bad_alloc();
    blocks.emplace_back(block);
    platform::PreferBigPages(block, bytes);
    used = 0;
  }
  char* at = blocks.back().get() + used;
  if (!text.empty()) std::memcpy(at, text.data(), text.size());
  used += text.size();
  return {at, text.size()};
}

void TextStore::Clear() {
  if (blocks.size() > 1) blocks.resize(1);
  used = blocks.empty() ? BlockBytes : 0;
}

}  // namespace kelmo

namespace kelmo::callers {

namespace {

// Pairs or users handled between two pulses: a few lookups each.
constexpr std::size_t ItemsBetweenPulses = 1024;

}  // namespace

std::int32_t KeptPairs::Kept(double score) {
  const auto tenths = static_cast<std::int32_t>(std::lround(score * 10));
  return tenths * 2 + (tenths == 0 && std::signbit(score) ? 1 : 0);
}

void KeptPairs::AddScore(double score) {
  const std::int32_t value = Kept(score);
  if (value > Wide && value <= INT16_MAX) {
    scores.push_back(static_cast<std::int16_t>(value));
    return;
  }
  wide.emplace_back(scores.size(), value);
  scores.push_back(Wide);
}

void KeptPairs::SetValue(std::size_t k, std::int32_t value) {
  const std::pair<std::size_t, std::int32_t> place{k, INT32_MIN};
  if (scores[k] == Wide) wide.erase(std::lower_bound(wide.begin(), wide.end(), place));
  if (value > Wide && value <= INT16_MAX) {
    scores[k] = static_cast<std::int16_t>(value);
    return;
  }
  wide.insert(std::lower_bound(wide.begin(), wide.end(), place), {k, value});
  scores[k] = Wide;
}

PairGroups GroupsOf(const KeptPairs& kept, std::int32_t boardUsers, void (*pulse)(),
                    const std::vector<bool>* shownWith) {
  Pacer pacer(pulse, ItemsBetweenPulses);
  // The union-find over the users of the pairs: a user's parent plus one (0: a root).
  PerUser parent(boardUsers);
  const auto root = [&parent](std::int32_t u) {
    while (parent[u] != 0) {
      const auto up = static_cast<std::int32_t>(parent[u] - 1);
      if (parent[up] != 0) parent[u] = parent[up];
      u = up;
    }
    return u;
  };
  for (const std::uint64_t pair : kept.pairs) {
    pacer.Did();
    const std::int32_t a = root(PairOf(pair).first), b = root(PairOf(pair).second);
    if (a != b) parent[a] = static_cast<std::uint32_t>(b) + 1;
  }
  // Each group (by its root) numbered as first met, with its strongest score and its
  // users counted; then its users, found as ascending firsts and seconds of its pairs.
  struct Group {
    std::int32_t best, first;  // strongest score in tenths; lowest user
    std::size_t users = 0;
  };
  std::vector<Group> groups;
  PerUser numberOf(boardUsers);  // a root's group plus one; then a user's, once counted
  for (std::size_t k = 0; k < kept.size(); ++k) {
    pacer.Did();
    const std::int32_t r = root(PairOf(kept.pairs[k]).first);
    if (numberOf[r] == 0) {
      groups.push_back({kept.Tenths(k), PairOf(kept.pairs[k]).first});
      numberOf[r] = static_cast<std::uint32_t>(groups.size());
    }
    Group& group = groups[numberOf[r] - 1];
    group.best = std::max(group.best, kept.Tenths(k));
    group.first = std::min(group.first, PairOf(kept.pairs[k]).first);
  }
  // Every user of a pair once, ascending, each to its group's list.
  std::vector<std::int32_t> users;
  {
    PerUser seen(boardUsers);
    for (const std::uint64_t pair : kept.pairs) {
      pacer.Did();
      for (const std::int32_t u : {PairOf(pair).first, PairOf(pair).second})
        if (seen[u] == 0) {
          seen[u] = 1;
          users.push_back(u);
        }
    }
    SortWithPulses(users, pulse, [](std::int32_t user) { return static_cast<std::uint32_t>(user); });
  }
  std::vector<bool> shown(groups.size(), shownWith == nullptr);
  for (const std::int32_t u : users) {
    pacer.Did();
    const std::size_t group = numberOf[root(u)] - 1;
    ++groups[group].users;
    if (shownWith != nullptr && static_cast<std::size_t>(u) < shownWith->size() && (*shownWith)[u]) shown[group] = true;
  }
  std::vector<std::size_t> order;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    pacer.Did();
    if (shown[g]) order.push_back(g);
  }
  SortInSteps(order.begin(), order.end(), pacer, [&groups](std::size_t a, std::size_t b) {
    return groups[a].best != groups[b].best ? groups[a].best > groups[b].best : groups[a].first < groups[b].first;
  });
  PairGroups told;
  told.start.assign(order.size() + 1, 0);
  std::vector<std::size_t> placeOf(groups.size());  // a group's place in the order told
  for (std::size_t n = 0; n < order.size(); ++n) {
    placeOf[order[n]] = n;
    told.start[n + 1] = told.start[n] + groups[order[n]].users;
  }
  told.users.resize(told.start.back());
  std::vector<std::size_t> next(told.start.begin(), told.start.end() - 1);
  for (const std::int32_t u : users) {
    pacer.Did();
    const std::size_t group = numberOf[root(u)] - 1;
    if (shown[group]) told.users[next[placeOf[group]]++] = u;
  }
  return told;
}

void PairsOf(const KeptPairs& kept, std::span<const std::int32_t> users, std::vector<std::size_t>& places,
             Pacer& pacer) {
  places.clear();
  // Every pair of the group has its first user in the group: a run of the kept pairs each.
  for (const std::int32_t u : users) {
    const auto from = std::lower_bound(kept.pairs.begin(), kept.pairs.end(), static_cast<std::uint64_t>(u) << 32);
    pacer.Did(8);
    for (auto at = from; at != kept.pairs.end() && PairOf(*at).first == u; ++at)
      places.push_back(static_cast<std::size_t>(at - kept.pairs.begin()));
  }
  SortInSteps(places.begin(), places.end(), pacer, [&kept](std::size_t a, std::size_t b) {
    return kept.Tenths(a) != kept.Tenths(b) ? kept.Tenths(a) > kept.Tenths(b) : kept.pairs[a] < kept.pairs[b];
  });
}

}  // namespace kelmo::callers
