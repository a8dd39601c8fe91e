#include "search/callers/implied.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "search/callers/blocking.h"
#include "search/callers/comparison.h"
#include "search/callers/score.h"
#include "search/kit/pacer.h"
#include "search/kit/sort_with_pulses.h"

namespace kelmo::callers {

namespace {

// Links or implied pairs handled between two pulses: a few lookups each.
constexpr std::size_t ItemsBetweenPulses = 1024;
// The links gathered at once (12 bytes each): a share of them all, or a few where they are few.
constexpr std::size_t LinksShare = 16, LinksAtOnceAtLeast = std::size_t{1} << 16;

// One user's link to another, with the link's score as kept (KeptPairs::Value).
struct Link {
  std::int32_t user, other, value;
};

// A pair two links imply, through `middle`, at a score as kept.
struct Implied {
  std::uint64_t pair;
  std::int32_t value, middle;
};

}  // namespace

double ImpliedScore(double first, double second) {
  // Worked out from the lesser, as a pair's score against strangers and households is.
  return Rounded(std::min(first, second) - std::log2(1 + std::exp2(-std::fabs(first - second))));
}

bool HeldApart(const Weights& weights, const Board& board, std::int32_t i, std::int32_t j) {
  return Judge(Weigh(weights, board, Compare(board, i, j), i, j), SinglingOut(board.users)).household;
}

void AddImplied(const Board& board, const Weights& weights, KeptPairs& kept, double minScore,
                const std::function<bool(std::int32_t, std::int32_t)>& leftOut, void (*pulse)()) {
  Pacer pacer(pulse, ItemsBetweenPulses);
  // Only links that reach the threshold, and are above nothing, can imply a pair that does:
  // an implied score is never above the weaker link. The strongest of a user's links are
  // the same whatever the threshold, so a pair implied at one is implied at every lower one.
  const std::int32_t lowest = std::max<std::int32_t>(1, static_cast<std::int32_t>(std::ceil(minScore * 10 - 1e-6)));
  const auto link = [&](std::size_t k) {
    if ((kept.Value(k) >> 1) < lowest) return false;
    const auto [i, j] = PairOf(kept.pairs[k]);
    return !leftOut || !leftOut(i, j);
  };
  // Each user's links, counted: the users are taken a range at a time holding about a
  // sixteenth of the links, so that a board whose users each have dozens of links (blocks
  // of users alike in every field) needs little room beside its kept pairs.
  PerUser count(board.users);
  std::size_t total = 0;
  for (std::size_t k = 0; k < kept.size(); ++k) {
    pacer.Did();
    if (!link(k)) continue;
    ++count[PairOf(kept.pairs[k]).first], ++count[PairOf(kept.pairs[k]).second];
    total += 2;
  }
  if (total < 4) return;
  const std::size_t atOnce = std::max(LinksAtOnceAtLeast, total / LinksShare);
  // The place of a pair among the kept, or none.
  const auto placeOf = [&kept](std::uint64_t pair) -> std::optional<std::size_t> {
    const auto at = std::lower_bound(kept.pairs.begin(), kept.pairs.end(), pair);
    if (at == kept.pairs.end() || *at != pair) return std::nullopt;
    return static_cast<std::size_t>(at - kept.pairs.begin());
  };
  std::vector<Link> links, strongest;
  std::vector<std::size_t> start, placed;  // of the runs of the users of a range
  std::vector<Implied> implied;
  for (std::int32_t from = 0; from < board.users;) {
    std::int32_t to = from;
    std::size_t held = 0;
    while (to < board.users && (to == from || held + count[to] <= atOnce)) held += count[to++];
    if (held == 0) {
      from = to;
      continue;
    }
    // Each user's links in a run of its own, placed as the kept pairs are met: those to a
    // lower user first (met before its own pairs), each ascending, so that every run is
    // sorted by the other user.
    start.assign(static_cast<std::size_t>(to - from) + 1, 0);
    for (std::int32_t u = from; u < to; ++u)
      start[static_cast<std::size_t>(u - from) + 1] = start[static_cast<std::size_t>(u - from)] + count[u];
    placed.assign(start.begin(), start.end() - 1);
    links.resize(held);
    for (std::size_t k = 0; k < kept.size(); ++k) {
      pacer.Did();
      const auto [i, j] = PairOf(kept.pairs[k]);
      const bool ofI = i >= from && i < to, ofJ = j >= from && j < to;
      if ((!ofI && !ofJ) || !link(k)) continue;
      const std::int32_t value = kept.Value(k);
      if (ofI) links[placed[static_cast<std::size_t>(i - from)]++] = {i, j, value};
      if (ofJ) links[placed[static_cast<std::size_t>(j - from)]++] = {j, i, value};
    }
    // The score as kept of the pair of users x < y, or none (below any score).
    const auto keptValue = [&](std::int32_t x, std::int32_t y) -> std::int32_t {
      if (x >= from && x < to) {
        const auto begin = links.begin() + static_cast<std::ptrdiff_t>(start[static_cast<std::size_t>(x - from)]),
                   end = links.begin() + static_cast<std::ptrdiff_t>(start[static_cast<std::size_t>(x - from) + 1]);
        const auto at = std::lower_bound(begin, end, y, [](const Link& a, std::int32_t o) { return a.other < o; });
        if (at != end && at->other == y) return at->value;
      }
      // Not a link (or not one of these users'): kept below what links need, or not at all.
      const auto place = placeOf(PairKey(x, y));
      return place ? kept.Value(*place) : INT32_MIN;
    };
    for (std::size_t first = 0; first < links.size();) {
      std::size_t last = first + 1;
      while (last < links.size() && links[last].user == links[first].user) ++last;
      // The user's strongest links, strongest first, of equal ones the lower other first.
      strongest.assign(links.begin() + static_cast<std::ptrdiff_t>(first),
                       links.begin() + static_cast<std::ptrdiff_t>(last));
      const auto most = std::min(strongest.size(), LinksThroughAtMost);
      std::partial_sort(
          strongest.begin(), strongest.begin() + static_cast<std::ptrdiff_t>(most), strongest.end(),
          [](const Link& a, const Link& b) { return a.value != b.value ? a.value > b.value : a.other < b.other; });
      pacer.Did(last - first);
      for (std::size_t a = 0; a < most; ++a)
        for (std::size_t b = a + 1; b < most; ++b) {
          pacer.Did(8);
          const std::int32_t x = std::min(strongest[a].other, strongest[b].other),
                             y = std::max(strongest[a].other, strongest[b].other);
          // A pair kept at its own score or more stays as compared: at the weaker link's
          // or more, whatever the two imply.
          const std::int32_t own = keptValue(x, y) >> 1;
          if (own >= (strongest[b].value >> 1)) continue;
          const double score = ImpliedScore((strongest[a].value >> 1) / 10.0, (strongest[b].value >> 1) / 10.0);
          // The weaker link only weakens further down the list.
          if (score < minScore || score <= 0) break;
          const std::int32_t value = KeptPairs::Kept(score);
          if (own >= (value >> 1)) continue;
          implied.push_back({PairKey(x, y), value, links[first].user});
        }
      first = last;
    }
    from = to;
  }
  links = {};
  if (implied.empty()) return;
  SortInSteps(implied.begin(), implied.end(), pacer, [](const Implied& a, const Implied& b) {
    return a.pair != b.pair ? a.pair < b.pair : a.value != b.value ? a.value > b.value : a.middle < b.middle;
  });
  implied.erase(
      std::unique(implied.begin(), implied.end(), [](const Implied& a, const Implied& b) { return a.pair == b.pair; }),
      implied.end());
  // Those the two users' own comparison does not hold apart: a pair kept lower than implied
  // is shown as implied.
  std::vector<std::pair<std::size_t, Implied>> replacing;  // places in `kept`
  std::size_t added = 0;
  for (Implied& pair : implied) {
    pacer.Did(8);
    const auto [i, j] = PairOf(pair.pair);
    if (HeldApart(weights, board, i, j)) {
      pair.middle = -1;
      continue;
    }
    if (const auto place = placeOf(pair.pair))
      replacing.emplace_back(*place, pair), pair.middle = -1;
    else
      ++added;
  }
  std::vector<std::pair<std::size_t, std::int32_t>> through;
  if (added == 0) {
    for (const auto& [place, pair] : replacing) {
      pacer.Did();
      kept.SetValue(place, pair.value);
      through.emplace_back(place, pair.middle);
    }
    kept.through = std::move(through);
    return;
  }
  // New pairs: the kept ones and those merged in their order.
  KeptPairs merged;
  merged.pairs.reserve(kept.size() + added);
  merged.scores.reserve(kept.size() + added);
  std::size_t next = 0, nextReplacing = 0;
  const auto addImplied = [&](const Implied& pair) {
    merged.through.emplace_back(merged.pairs.size(), pair.middle);
    merged.pairs.push_back(pair.pair);
    merged.AddScore((pair.value >> 1) / 10.0);
  };
  for (std::size_t k = 0; k <= kept.size(); ++k) {
    pacer.Did();
    for (; next < implied.size() && (k == kept.size() || implied[next].pair < kept.pairs[k]); ++next)
      if (implied[next].middle >= 0) addImplied(implied[next]);
    if (k == kept.size()) break;
    if (nextReplacing < replacing.size() && replacing[nextReplacing].first == k) {
      addImplied(replacing[nextReplacing++].second);
      continue;
    }
    merged.pairs.push_back(kept.pairs[k]);
    merged.AddScore(kept.Score(k));
  }
  kept = std::move(merged);
}

}  // namespace kelmo::callers
