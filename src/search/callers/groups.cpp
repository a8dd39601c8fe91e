#include "search/callers/groups.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <span>

#include "search/kit/pacer.h"
#include "search/kit/sort_with_pulses.h"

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
  for (const SuspectPair& pair : pairs) users.insert(users.end(), {pair.first, pair.second});
  SortWithPulses(users, pulse, [](std::int32_t user) { return static_cast<std::uint32_t>(user); });
  users.erase(std::unique(users.begin(), users.end()), users.end());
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
  // The pairs by group, and in each the strongest first.
  std::vector<std::size_t> order(pairs.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const SuspectPair &p = pairs[a], &q = pairs[b];
    if (groupOf[a] != groupOf[b]) return groupOf[a] < groupOf[b];
    return p.score != q.score ? p.score > q.score : p.first != q.first ? p.first < q.first : p.second < q.second;
  });
  std::vector<std::size_t> groupStart(groupCount + 1, pairs.size());  // in `order`
  for (std::size_t k = pairs.size(); k-- > 0;) groupStart[groupOf[order[k]]] = k;
  // Each group's users, ascending.
  std::vector<std::int32_t> groupUsers;
  std::vector<std::size_t> usersStart{0};
  for (std::size_t g = 0; g < groupCount; ++g) {
    pacer.Did();
    const std::size_t from = groupUsers.size();
    for (std::size_t k = groupStart[g]; k < groupStart[g + 1]; ++k)
      groupUsers.insert(groupUsers.end(), {pairs[order[k]].first, pairs[order[k]].second});
    std::sort(groupUsers.begin() + static_cast<std::ptrdiff_t>(from), groupUsers.end());
    groupUsers.erase(std::unique(groupUsers.begin() + static_cast<std::ptrdiff_t>(from), groupUsers.end()),
                     groupUsers.end());
    usersStart.push_back(groupUsers.size());
  }
  // Strongest group first; two groups never share a user, so their first users tell them apart.
  std::vector<std::size_t> groupOrder(groupCount);
  std::iota(groupOrder.begin(), groupOrder.end(), std::size_t{0});
  std::sort(groupOrder.begin(), groupOrder.end(), [&](std::size_t a, std::size_t b) {
    const double sa = pairs[order[groupStart[a]]].score, sb = pairs[order[groupStart[b]]].score;
    return sa != sb ? sa > sb : groupUsers[usersStart[a]] < groupUsers[usersStart[b]];
  });

  // The findings' own arrays, each made whole before any view into it is taken.
  std::vector<std::size_t> nameAt(groupUsers.size());
  for (std::size_t k = 0; k < groupUsers.size(); ++k) {
    pacer.Did();
    nameAt[k] = found.Keep(board.name[groupUsers[k]]);
  }
  SuspectFindings findings;
  findings.texts = std::move(found.texts);
  const auto text = [&findings](std::size_t at, std::size_t length) {
    return std::string_view(findings.texts.data() + at, length);
  };
  findings.evidence.reserve(found.pieces.size());
  for (const FoundPairs::Piece& piece : found.pieces)
    findings.evidence.push_back({text(piece.at, piece.length), piece.weight, piece.field, piece.kind});
  findings.about.reserve(found.about.size());
  for (const FoundPairs::About& about : found.about)
    findings.about.emplace_back(about.user, text(about.at, about.length));
  findings.pairs.reserve(pairs.size());
  findings.users.reserve(groupUsers.size());
  findings.names.reserve(groupUsers.size());
  findings.groups.reserve(groupCount);
  for (std::size_t n = 0; n < groupCount; ++n) {
    pacer.Did();
    const std::size_t g = groupOrder[n];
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
      findings.names.push_back(text(nameAt[k], board.name[groupUsers[k]].size()));
    }
    findings.groups.push_back(
        {std::span<const std::int32_t>(findings.users.data() + firstUser, usersStart[g + 1] - usersStart[g]),
         std::span<const std::string_view>(findings.names.data() + firstUser, usersStart[g + 1] - usersStart[g]),
         std::span<const SuspectPair>(findings.pairs.data() + firstPair, groupStart[g + 1] - groupStart[g])});
  }
  return findings;
}

}  // namespace kelmo::callers
