#include "search/callers/groups.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <numeric>
#include <span>

#include "search/kit/pacer.h"
#include "search/kit/sort_with_pulses.h"

namespace kelmo {

std::string_view TextStore::Keep(std::string_view text) {
  if (used + text.size() > BlockBytes) {
    blocks.push_back(std::make_unique<char[]>(std::max(BlockBytes, text.size())));
    used = 0;
  }
  char* at = blocks.back().get() + used;
  if (!text.empty()) std::memcpy(at, text.data(), text.size());
  used += text.size();
  return {at, text.size()};
}

}  // namespace kelmo

namespace kelmo::callers {

namespace {

// Pairs or users handled between two pulses: a few lookups each.
constexpr std::size_t ItemsBetweenPulses = 1024;

}  // namespace

SuspectFindings Grouped(FoundPairs found, const Board& board, void (*pulse)()) {
  Pacer pacer(pulse, ItemsBetweenPulses);
  const std::vector<SuspectPair>& pairs = found.pairs;
  // The users of the pairs, ascending: a user's place among them is its place in the union-find.
  std::vector<std::int32_t> users;
  users.reserve(2 * pairs.size());
  for (const SuspectPair& pair : pairs) {
    pacer.Did();
    users.insert(users.end(), {pair.first, pair.second});
  }
  SortWithPulses(users, pulse, [](std::int32_t user) { return static_cast<std::uint32_t>(user); });
  EraseRepeats(users, pacer);
  const auto place = [&users](std::int32_t user) {
    return static_cast<std::size_t>(std::lower_bound(users.begin(), users.end(), user) - users.begin());
  };
  std::vector<std::size_t> parent(users.size());
  std::iota(parent.begin(), parent.end(), std::size_t{0});
  const auto root = [&parent](std::size_t u) {
    while (parent[u] != u) u = parent[u] = parent[parent[u]];
    return u;
  };
  for (const SuspectPair& pair : pairs) {
    pacer.Did();
    parent[root(place(pair.first))] = root(place(pair.second));
  }
  // Each pair's group, numbered as the groups are first met.
  std::vector<std::size_t> groupOfRoot(users.size(), SIZE_MAX), groupOf(pairs.size());
  std::size_t groupCount = 0;
  for (std::size_t k = 0; k < pairs.size(); ++k) {
    pacer.Did();
    std::size_t& group = groupOfRoot[root(place(pairs[k].first))];
    if (group == SIZE_MAX) group = groupCount++;
    groupOf[k] = group;
  }
  // The pairs by group (counted, then each put in its group's place), and in each the
  // strongest first.
  std::vector<std::size_t> groupStart(groupCount + 1, 0);  // in `order`
  for (std::size_t k = 0; k < pairs.size(); ++k) {
    pacer.Did();
    ++groupStart[groupOf[k] + 1];
  }
  for (std::size_t g = 0; g < groupCount; ++g) groupStart[g + 1] += groupStart[g];
  std::vector<std::size_t> order(pairs.size());
  {
    std::vector<std::size_t> next(groupStart.begin(), groupStart.end() - 1);
    for (std::size_t k = 0; k < pairs.size(); ++k) {
      pacer.Did();
      order[next[groupOf[k]]++] = k;
    }
  }
  const auto stronger = [&pairs](std::size_t a, std::size_t b) {
    const SuspectPair &p = pairs[a], &q = pairs[b];
    return p.score != q.score ? p.score > q.score : p.first != q.first ? p.first < q.first : p.second < q.second;
  };
  for (std::size_t g = 0; g < groupCount; ++g) {
    SortInSteps(order.begin() + static_cast<std::ptrdiff_t>(groupStart[g]),
                order.begin() + static_cast<std::ptrdiff_t>(groupStart[g + 1]), pacer, stronger);
  }
  // Each group's users, ascending.
  std::vector<std::int32_t> groupUsers;
  std::vector<std::size_t> usersStart{0};
  for (std::size_t g = 0; g < groupCount; ++g) {
    pacer.Did(groupStart[g + 1] - groupStart[g]);
    const std::size_t from = groupUsers.size();
    for (std::size_t k = groupStart[g]; k < groupStart[g + 1]; ++k)
      groupUsers.insert(groupUsers.end(), {pairs[order[k]].first, pairs[order[k]].second});
    SortInSteps(groupUsers.begin() + static_cast<std::ptrdiff_t>(from), groupUsers.end(), pacer);
    groupUsers.erase(std::unique(groupUsers.begin() + static_cast<std::ptrdiff_t>(from), groupUsers.end()),
                     groupUsers.end());
    usersStart.push_back(groupUsers.size());
  }
  // Strongest group first; two groups never share a user, so their first users tell them apart.
  std::vector<std::size_t> groupOrder(groupCount);
  std::iota(groupOrder.begin(), groupOrder.end(), std::size_t{0});
  SortInSteps(groupOrder.begin(), groupOrder.end(), pacer, [&](std::size_t a, std::size_t b) {
    const double sa = pairs[order[groupStart[a]]].score, sb = pairs[order[groupStart[b]]].score;
    return sa != sb ? sa > sb : groupUsers[usersStart[a]] < groupUsers[usersStart[b]];
  });

  // The findings' own arrays, each made whole before any view into it is taken.
  SuspectFindings findings;
  findings.texts = std::move(found.texts);
  findings.evidence = std::move(found.evidence);
  findings.about = std::move(found.about);
  findings.pairs.reserve(pairs.size());
  findings.users.reserve(groupUsers.size());
  findings.names.reserve(groupUsers.size());
  findings.groups.reserve(groupCount);
  for (std::size_t n = 0; n < groupCount; ++n) {
    const std::size_t g = groupOrder[n];
    pacer.Did(groupStart[g + 1] - groupStart[g] + usersStart[g + 1] - usersStart[g]);
    const std::size_t firstPair = findings.pairs.size(), firstUser = findings.users.size();
    for (std::size_t k = groupStart[g]; k < groupStart[g + 1]; ++k) {
      const std::size_t p = order[k];
      SuspectPair pair = pairs[p];
      pair.evidence = std::span<const Evidence>(findings.evidence.data() + found.evidenceStart[p],
                                                found.evidenceStart[p + 1] - found.evidenceStart[p]);
      findings.pairs.push_back(pair);
    }
    for (std::size_t k = usersStart[g]; k < usersStart[g + 1]; ++k) {
      findings.users.push_back(groupUsers[k]);
      findings.names.push_back(findings.texts.Keep(board.name[groupUsers[k]]));
    }
    findings.groups.push_back(
        {std::span<const std::int32_t>(findings.users.data() + firstUser, usersStart[g + 1] - usersStart[g]),
         std::span<const std::string_view>(findings.names.data() + firstUser, usersStart[g + 1] - usersStart[g]),
         std::span<const SuspectPair>(findings.pairs.data() + firstPair, groupStart[g + 1] - groupStart[g])});
  }
  return findings;
}

}  // namespace kelmo::callers
