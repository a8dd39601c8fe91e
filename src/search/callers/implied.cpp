#include "search/callers/implied.h"

#include <algorithm>
#include <cmath>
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
  std::vector<Link> links;
  for (std::size_t k = 0; k < kept.size(); ++k) {
    pacer.Did();
    const std::int32_t value = kept.Value(k);
    if ((value >> 1) < lowest) continue;
    const auto [i, j] = PairOf(kept.pairs[k]);
    if (leftOut && leftOut(i, j)) continue;
    links.push_back({i, j, value});
    links.push_back({j, i, value});
  }
  if (links.size() < 4) return;
  SortInSteps(links.begin(), links.end(), pacer, [](const Link& a, const Link& b) {
    return a.user != b.user ? a.user < b.user : a.value != b.value ? a.value > b.value : a.other < b.other;
  });
  std::vector<Implied> implied;
  for (std::size_t from = 0; from < links.size();) {
    std::size_t to = from + 1;
    while (to < links.size() && links[to].user == links[from].user) ++to;
    const std::size_t strongest = std::min(to, from + LinksThroughAtMost);
    for (std::size_t a = from; a < strongest; ++a)
      for (std::size_t b = a + 1; b < strongest; ++b) {
        pacer.Did();
        const double score = ImpliedScore((links[a].value >> 1) / 10.0, (links[b].value >> 1) / 10.0);
        // The weaker link only weakens further down the list.
        if (score < minScore || score <= 0) break;
        implied.push_back({PairKey(links[a].other, links[b].other), KeptPairs::Kept(score), links[from].user});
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
  // Those the two users' own comparison or score does not outweigh: a pair kept at its own
  // score or more stays as compared; one kept lower is shown as implied.
  std::vector<std::pair<std::size_t, Implied>> replacing;  // places in `kept`
  std::size_t added = 0;
  for (Implied& pair : implied) {
    pacer.Did(8);
    const auto at = std::lower_bound(kept.pairs.begin(), kept.pairs.end(), pair.pair);
    const bool compared = at != kept.pairs.end() && *at == pair.pair;
    const auto place = static_cast<std::size_t>(at - kept.pairs.begin());
    const auto [i, j] = PairOf(pair.pair);
    if ((compared && (kept.Value(place) >> 1) >= (pair.value >> 1)) || HeldApart(weights, board, i, j)) {
      pair.middle = -1;
      continue;
    }
    if (compared)
      replacing.emplace_back(place, pair), pair.middle = -1;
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
