/*
 * Filters a set of findings and builds its groups anew from the pairs that remain. Pairs refused
 * by `keep` go first, which can split a group or drop users from it; the rest are joined into
 * groups by union-find, and a group stays whole if `shows` accepts at least one of its pairs. What
 * is left is sorted and copied into a new result. Its names are still views taken from `all`, so
 * `all` must outlive it.
 */
#include "search/watch/regroup.h"

#include <algorithm>
#include <numeric>

#include "search/kit/big_pages.h"
#include "search/kit/pacer.h"
#include "search/kit/sort_with_pulses.h"

namespace kelmo {

namespace {

// Pairs or users handled between two pulses: a few lookups each.
constexpr std::size_t ItemsBetweenPulses = 1024;

}  // namespace

SuspectFindings Regrouped(const SuspectFindings& all, const std::function<bool(const SuspectPair&)>& keep,
                          const std::function<bool(const SuspectPair&)>& shows, void (*pulse)()) {
  Pacer pacer(pulse, ItemsBetweenPulses);
  // The pairs kept and their users, and for each user a name as the groups show it.
  std::vector<const SuspectPair*> pairs;
  std::vector<std::pair<std::int32_t, std::string_view>> named;
  pairs.reserve(all.pairs.size());
  ReserveOnBigPages(named, all.users.size());
  for (const SuspectGroup& group : all.groups) {
    pacer.Did(group.users.size() + group.pairs.size());
    for (std::size_t k = 0; k < group.users.size(); ++k) named.emplace_back(group.users[k], group.names[k]);
    for (const SuspectPair& pair : group.pairs)
      if (keep(pair)) pairs.push_back(&pair);
  }
  SortInSteps(named.begin(), named.end(), pacer);
  // A user's place in the sorted `named` serves as its index in `parent` and `shown`. The empty
  // name sorts before or equal to any other, so the search lands on the user's first entry; the
  // user must be in one of the groups of `all`.
  const auto place = [&named](std::int32_t user) {
    return static_cast<std::size_t>(
        std::lower_bound(named.begin(), named.end(), std::pair<std::int32_t, std::string_view>{user, {}}) -
        named.begin());
  };
  std::vector<std::size_t> parent(named.size());
  std::iota(parent.begin(), parent.end(), std::size_t{0});
  // Each step also points the user at its grandparent, which shortens later walks. With 3 under 2,
  // 2 under 1 and 1 under 0, root(3) hangs 3 under 1 and returns 0.
  const auto root = [&parent](std::size_t u) {
    while (parent[u] != u) u = parent[u] = parent[parent[u]];
    return u;
  };
  for (const SuspectPair* pair : pairs) {
    pacer.Did();
    parent[root(place(pair->first))] = root(place(pair->second));
  }
  // Marked by root, so this has to wait until every kept pair is joined: a later join could change
  // the root. With pairs 1-2, 2-3 and 7-8, and `shows` true for 2-3 alone, 1-2 stays as well and
  // 7-8 goes.
  std::vector<bool> shown(named.size(), false);
  for (const SuspectPair* pair : pairs) {
    pacer.Did();
    if (shows(*pair)) shown[root(place(pair->first))] = true;
  }
  std::erase_if(pairs, [&](const SuspectPair* pair) {
    pacer.Did();
    return !shown[root(place(pair->first))];
  });

  // By group (its root), strongest pair first; then the groups by their strongest pair.
  // Each pair's root found once: the sort compares in steps of many items, each quick.
  std::vector<std::pair<std::size_t, const SuspectPair*>> byGroup;
  ReserveOnBigPages(byGroup, pairs.size());
  for (const SuspectPair* pair : pairs) {
    pacer.Did();
    byGroup.emplace_back(root(place(pair->first)), pair);
  }
  SortInSteps(byGroup.begin(), byGroup.end(), pacer, [](const auto& x, const auto& y) {
    if (x.first != y.first) return x.first < y.first;
    const SuspectPair &p = *x.second, &q = *y.second;
    return p.score != q.score ? p.score > q.score : p.first != q.first ? p.first < q.first : p.second < q.second;
  });
  // From here `pairs` and `byGroup` run in step, so one index serves both.
  for (std::size_t k = 0; k < pairs.size(); ++k) {
    pacer.Did();
    pairs[k] = byGroup[k].second;
  }
  struct Span {
    std::size_t begin, end;
    std::vector<std::int32_t> users;
  };
  std::vector<Span> groups;
  for (std::size_t k = 0; k < pairs.size();) {
    Span span{k, k, {}};
    const std::size_t group = byGroup[k].first;
    while (span.end < pairs.size() && byGroup[span.end].first == group) {
      pacer.Did();
      span.users.insert(span.users.end(), {pairs[span.end]->first, pairs[span.end]->second});
      ++span.end;
    }
    // A user in several pairs was added once for each: 1-2 and 2-3 give 1, 2, 2, 3, which becomes
    // 1, 2, 3.
    SortInSteps(span.users.begin(), span.users.end(), pacer);
    span.users.erase(std::unique(span.users.begin(), span.users.end()), span.users.end());
    k = span.end;
    groups.push_back(std::move(span));
  }
  // A group's first pair is its strongest, so comparing those is enough. On equal scores the
  // lowest user decides; no user is in two groups, so the order is fixed.
  SortInSteps(groups.begin(), groups.end(), pacer, [&](const Span& a, const Span& b) {
    const double sa = pairs[a.begin]->score, sb = pairs[b.begin]->score;
    return sa != sb ? sa > sb : a.users.front() < b.users.front();
  });

  SuspectFindings findings;
  findings.deleted = all.deleted;
  ReserveOnBigPages(findings.about, all.about.size());
  findings.about = all.about;  // views into `all` too
  std::size_t userCount = 0;
  for (const Span& span : groups) userCount += span.users.size();
  // Room for the full counts is made before the loop because the groups hold spans into these
  // three vectors: if one grew and moved, the spans of earlier groups would dangle.
  ReserveOnBigPages(findings.pairs, pairs.size());
  ReserveOnBigPages(findings.users, userCount);
  ReserveOnBigPages(findings.names, userCount);
  for (const Span& span : groups) {
    pacer.Did(span.end - span.begin + span.users.size());
    const std::size_t firstPair = findings.pairs.size(), firstUser = findings.users.size();
    for (std::size_t k = span.begin; k < span.end; ++k) findings.pairs.push_back(*pairs[k]);
    for (const std::int32_t user : span.users) {
      findings.users.push_back(user);
      findings.names.push_back(named[place(user)].second);
    }
    findings.groups.push_back({std::span<const std::int32_t>(findings.users.data() + firstUser, span.users.size()),
                               std::span<const std::string_view>(findings.names.data() + firstUser, span.users.size()),
                               std::span<const SuspectPair>(findings.pairs.data() + firstPair, span.end - span.begin)});
  }
  return findings;
}

}  // namespace kelmo
