#include "search/callers/likely_same.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "search/callers/blocking.h"
#include "search/callers/board.h"
#include "search/callers/board_files.h"
#include "search/callers/bound.h"
#include "search/callers/comparison.h"
#include "search/callers/evidence.h"
#include "search/callers/groups.h"
#include "search/callers/implied.h"
#include "search/callers/pipeline.h"
#include "search/callers/score.h"
#include "search/callers/weights.h"
#include "search/kit/big_pages.h"
#include "search/kit/pacer.h"
#include "search/kit/sort_with_pulses.h"
#include "state/run.h"

namespace kelmo {

namespace callers {

namespace {

// The users' data a comparison reads is asked for this many comparisons ahead of it.
constexpr std::size_t Ahead = 16;
// Pairs compared, or put in words, between two pulses.
constexpr std::size_t ComparisonsBetweenPulses = 1024;
// Runs of at least this many users are looked at for being within another run (the
// shorter, most of a real board's, are not worth their index).
constexpr std::size_t ContainedRunFrom = 4;
// The shown texts are read again for the users of this many groups' worth at a time, in
// record order: enough to read them in long runs, few enough to hold.
constexpr std::size_t ShownUsersAtOnce = 65536;

// The pairs worth comparing that score `minScore` or more, compared: kept in the place of
// those passed over, so that no second list of them is made.
KeptPairs Compared(const Board& board, const Weights& weights, std::vector<std::uint64_t> worth, double singledOut,
                   double minScore, void (*pulse)()) {
  KeptPairs kept;
  ReserveOnBigPages(kept.scores, worth.size());  // touched only as far as pairs are kept
  std::size_t count = 0;
  Pacer pacer(pulse, ComparisonsBetweenPulses);
  // The pair before: a pair of users alike to its users (a board of repeated users has
  // many in a row) scores as it did.
  std::int32_t lastI = -1, lastJ = -1;
  double score = 0;
  for (std::size_t c = 0; c < worth.size(); ++c) {
    pacer.Did();
    for (const auto& [ahead, texts] : {std::pair{Ahead, false}, std::pair{Ahead / 2, true}})
      if (c + ahead < worth.size()) {
        board.Prefetch(PairOf(worth[c + ahead]).first, texts);
        board.Prefetch(PairOf(worth[c + ahead]).second, texts);
      }
    const auto [i, j] = PairOf(worth[c]);
    // A pair whose bound, its phones read, falls short is not compared: its names, the
    // dearest part, are left alone.
    if (lastI < 0 || !AlikeToCompare(board, i, lastI) || !AlikeToCompare(board, j, lastJ))
      score = UpperBoundReadingPhones(weights, board, i, j) - singledOut < minScore - RoundingSlack
                  ? -std::numeric_limits<double>::infinity()
                  : Score(Weigh(weights, board, Compare(board, i, j), i, j), singledOut);
    lastI = i, lastJ = j;
    if (score >= minScore) {  // the score as shown
      worth[count++] = worth[c];
      kept.AddScore(score);
    }
  }
  worth.resize(count);
  kept.pairs = std::move(worth);
  return kept;
}

std::vector<bool> DeletedOf(const Board& board, void (*pulse)()) {
  std::vector<bool> deleted(board.user.size());
  Pacer pacer(pulse);
  for (std::size_t k = 0; k < board.user.size(); ++k) {
    pacer.Did();
    deleted[k] = board.user[k].deleted;
  }
  return deleted;
}

// Runs of one key whose users are all in a run of another left out: they pair no one anew
// (a board where users share every field has one run a field for each of them; where some
// of them changed a phone, the phone's run is within the name's). Of runs of the very same
// users the first is kept. The users of the runs kept are then moved together, and the
// rest given back before any pair is made.
void DropContainedRuns(Blocks& blocks, std::size_t users, void (*pulse)()) {
  Pacer pacer(pulse);
  const auto size = [](const Blocks::Span& span) { return static_cast<std::size_t>(span.end - span.begin); };
  const auto whole = [&size](const Blocks::Span& span) {
    return span.split == span.end && size(span) >= ContainedRunFrom;
  };
  std::int32_t* user = blocks.users.data();
  // Each whole run's users sorted (their order in a run pairs them no differently), and
  // the whole runs each user is in, in the runs' order (a run within another is no
  // shorter than it).
  std::vector<std::uint32_t> from(users + 1, 0);
  for (const Blocks::Span& span : blocks.spans) {
    if (!whole(span)) continue;
    pacer.Did(size(span));
    std::sort(user + span.begin, user + span.end);
    for (std::uint32_t k = span.begin; k < span.end; ++k) ++from[static_cast<std::size_t>(user[k]) + 1];
  }
  for (std::size_t u = 0; u < users; ++u) from[u + 1] += from[u];
  std::vector<std::uint32_t> runsOf(from[users]);
  for (std::uint32_t s = 0; s < blocks.spans.size(); ++s) {
    const Blocks::Span& span = blocks.spans[s];
    if (!whole(span)) continue;
    pacer.Did(size(span));
    for (std::uint32_t k = span.begin; k < span.end; ++k) runsOf[from[static_cast<std::size_t>(user[k])]++] = s;
  }
  for (std::size_t u = users; u > 0; --u) from[u] = from[u - 1];  // each user's first again
  from[0] = 0;
  // A run is left out where another holds its users and is longer, or as long and first:
  // a run left out has one kept above it, the longest (and first) of those that hold it.
  std::vector<bool> dropped(blocks.spans.size(), false);
  std::size_t droppedUsers = 0;
  for (std::uint32_t s = 0; s < blocks.spans.size(); ++s) {
    const Blocks::Span& a = blocks.spans[s];
    if (!whole(a)) continue;
    const auto lowest = static_cast<std::size_t>(user[a.begin]);
    for (std::uint32_t r = from[lowest]; r < from[lowest + 1]; ++r) {
      const std::uint32_t t = runsOf[r];
      const Blocks::Span& b = blocks.spans[t];
      if (t == s || size(b) < size(a) || (size(b) == size(a) && t > s)) continue;
      pacer.Did(size(a) + size(b));
      if (std::includes(user + b.begin, user + b.end, user + a.begin, user + a.end)) {
        dropped[s] = true;
        droppedUsers += size(a);
        break;
      }
    }
  }
  from = {};
  runsOf = {};
  if (droppedUsers == 0) return;
  Blocks kept;
  ReserveOnBigPages(kept.users, blocks.users.size() - droppedUsers);
  ReserveOnBigPages(kept.spans, blocks.spans.size());
  for (std::size_t s = 0; s < blocks.spans.size(); ++s) {
    if (dropped[s]) continue;
    const Blocks::Span& span = blocks.spans[s];
    pacer.Did(size(span));
    const auto begin = static_cast<std::uint32_t>(kept.users.size());
    kept.users.insert(kept.users.end(), user + span.begin, user + span.end);
    kept.spans.push_back({begin, begin + (span.split - span.begin), begin + (span.end - span.begin)});
  }
  blocks = std::move(kept);
}

// A link of an implied pair in words.
std::string LinkText(std::int32_t a, std::int32_t b) {
  return "#" + std::to_string(a) + " ~ #" + std::to_string(b) + " as compared";
}

// Tells each group of the kept pairs, in order, with its evidence in words: into `out`
// after the groups told before when `tell` is empty (room for every group made first, so
// that no view moves), else into `out` alone and then to `tell`.
void TellGroups(const Board& board, const Weights& weights, const KeptPairs& kept, const PairGroups& groups,
                const ShownReader& readShown, void (*pulse)(), SuspectFindings& out, const SuspectTeller& tell) {
  Pacer pacer(pulse, ComparisonsBetweenPulses);
  if (!tell) {
    // On big pages, as every big array of the search.
    ReserveOnBigPages(out.pairs, kept.size());
    // Each pair says at most one thing of each field: room that stays untouched costs nothing.
    ReserveOnBigPages(out.evidence, kept.size() * TermsAtMost);
    ReserveOnBigPages(out.users, groups.users.size());
    ReserveOnBigPages(out.names, groups.users.size());
    ReserveOnBigPages(out.about, groups.users.size());
    ReserveOnBigPages(out.groups, groups.size());
  }
  std::vector<std::size_t> places;
  std::vector<std::int32_t> chunk;
  std::vector<Said> said;
  std::vector<Shown> shownOf;  // of the group's users, in their order
  const double singledOut = SinglingOut(board.users);
  for (std::size_t from = 0; from < groups.size();) {
    // The groups whose users' texts are read at once.
    std::size_t to = from + 1;
    while (to < groups.size() && groups.start[to + 1] - groups.start[from] <= ShownUsersAtOnce) ++to;
    chunk.assign(groups.users.begin() + static_cast<std::ptrdiff_t>(groups.start[from]),
                 groups.users.begin() + static_cast<std::ptrdiff_t>(groups.start[to]));
    SortInSteps(chunk.begin(), chunk.end(), pacer);
    const ShownTexts shown = readShown(chunk, pulse);
    for (std::size_t g = from; g < to; ++g) {
      const std::span<const std::int32_t> users = groups.Users(g);
      PairsOf(kept, users, places, pacer);
      if (tell) {
        out.texts.Clear();
        out.users.clear(), out.pairs.clear(), out.evidence.clear(), out.names.clear(), out.about.clear(),
            out.groups.clear();
        out.pairs.reserve(places.size());
        out.evidence.reserve(places.size() * TermsAtMost);
        out.users.reserve(users.size());
        out.names.reserve(users.size());
        out.about.reserve(users.size());
      }
      const std::size_t firstPair = out.pairs.size(), firstUser = out.users.size();
      shownOf.clear();
      for (const std::int32_t u : users) {
        pacer.Did();
        shownOf.push_back(shown.Of(u));
        out.users.push_back(u);
        out.names.push_back(out.texts.Keep(board.name[u]));
        out.about.emplace_back(u, out.texts.Keep(AboutUser(shownOf.back())));
      }
      // A user's texts by its place in the group, a few steps within it.
      const auto textsOf = [&users, &shownOf](std::int32_t u) -> const Shown& {
        return shownOf[static_cast<std::size_t>(std::lower_bound(users.begin(), users.end(), u) - users.begin())];
      };
      // A pair of users alike to the last pair's, in their texts too, says what it said
      // (but where it names a user by number).
      const auto alike = [&](std::int32_t a, std::int32_t b) {
        if (a == b) return true;
        if (!AlikeToCompare(board, a, b)) return false;
        const Shown &x = textsOf(a), &y = textsOf(b);
        return x.phone[0] == y.phone[0] && x.phone[1] == y.phone[1] && x.birth == y.birth && x.location == y.location;
      };
      std::int32_t lastI = -1, lastJ = -1;
      bool sayAgain = true;
      std::span<const Evidence> evidence;
      for (const std::size_t p : places) {
        pacer.Did();
        const auto [i, j] = PairOf(kept.pairs[p]);
        if (const std::int32_t through = kept.Through(p); through >= 0) {
          // Its evidence is its two links, each at its score as compared (a link may be
          // shown higher, implied itself through another user).
          const std::size_t firstEvidence = out.evidence.size();
          for (const std::int32_t end : {i, j}) {
            const auto [a, b] = PairOf(PairKey(end, through));
            const double link = Score(Weigh(weights, board, Compare(board, a, b), a, b), singledOut);
            out.evidence.push_back({out.texts.Keep(LinkText(a, b)), link, "link", "through"});
          }
          if (out.evidence.back().weight > out.evidence[firstEvidence].weight)
            std::swap(out.evidence.back(), out.evidence[firstEvidence]);
          out.pairs.push_back({i,
                               j,
                               kept.Score(p),
                               {out.evidence.data() + firstEvidence, out.evidence.size() - firstEvidence},
                               through});
          sayAgain = true;
          continue;
        }
        if (sayAgain || !alike(i, lastI) || !alike(j, lastJ)) {
          const Levels levels = Compare(board, i, j);
          SayEvidence(board, levels, Weigh(weights, board, levels, i, j), i, j, textsOf(i), textsOf(j), said);
          const std::size_t firstEvidence = out.evidence.size();
          sayAgain = false;
          for (const Said& words : said) {
            out.evidence.push_back({out.texts.Keep(words.text), words.weight, words.field, words.kind});
            sayAgain = sayAgain || words.field == "handle-name";
          }
          evidence = {out.evidence.data() + firstEvidence, out.evidence.size() - firstEvidence};
        }
        lastI = i, lastJ = j;
        out.pairs.push_back({i, j, kept.Score(p), evidence});
      }
      out.groups.push_back({std::span<const std::int32_t>(out.users.data() + firstUser, users.size()),
                            std::span<const std::string_view>(out.names.data() + firstUser, users.size()),
                            std::span<const SuspectPair>(out.pairs.data() + firstPair, places.size())});
      if (tell) tell(out, out.groups.back());
    }
    from = to;
  }
  if (tell) {
    out.groups.clear();
    return;
  }
  SortInSteps(out.about.begin(), out.about.end(), pacer,
              [](const auto& a, const auto& b) { return a.first < b.first; });
}

// The users of the kept pairs that `choice` numbers as a side of a pair it leaves out, with
// their sides, ascending.
class Sides {
 public:
  Sides(const Board& board, const KeptPairs& kept, const ShownReader& readShown, void (*pulse)(),
        const SuspectsChoice& choice) {
    if (!choice.leftOut || kept.size() == 0) return;
    Pacer pacer(pulse, ComparisonsBetweenPulses);
    // The users of the pairs whose names may be a side, once each, ascending: only their
    // birthdates are read.
    std::vector<std::int32_t> named;
    {
      std::vector<bool> seen(static_cast<std::size_t>(board.users), false);
      for (const std::uint64_t pair : kept.pairs)
        for (const std::int32_t u : {PairOf(pair).first, PairOf(pair).second}) {
          pacer.Did();
          if (seen[static_cast<std::size_t>(u)]) continue;
          seen[static_cast<std::size_t>(u)] = true;
          if (choice.named(board.name[u])) named.push_back(u);
        }
    }
    if (named.empty()) return;
    SortInSteps(named.begin(), named.end(), pacer);
    const ShownTexts shown = readShown(named, pulse);
    for (std::size_t k = 0; k < shown.size(); ++k) {
      pacer.Did();
      const std::int32_t u = shown.UserAt(k);
      if (const std::uint32_t side = choice.side(board.name[u], shown.At(k).birth)) sides.emplace_back(u, side);
    }
  }
  bool empty() const { return sides.empty(); }
  std::uint32_t Of(std::int32_t u) const {
    const auto at =
        std::lower_bound(sides.begin(), sides.end(), u,
                         [](const std::pair<std::int32_t, std::uint32_t>& s, std::int32_t v) { return s.first < v; });
    return at != sides.end() && at->first == u ? at->second : 0;
  }
  // Whether `choice` leaves the pair of users i and j out.
  bool LeftOut(const SuspectsChoice& choice, std::int32_t i, std::int32_t j) const {
    const std::uint32_t a = Of(i), b = a == 0 ? 0 : Of(j);
    return b != 0 && choice.leftOut(a, b);
  }

 private:
  std::vector<std::pair<std::int32_t, std::uint32_t>> sides;
};

// The pairs `choice` leaves out (of the users `sides` numbers) taken from `kept`, and how
// many of them lie in the groups the run shows but for leaving them out (a grouping
// without their evidence).
void LeaveOut(const Board& board, KeptPairs& kept, const Sides& sides, void (*pulse)(), SuspectsChoice& choice) {
  choice.leftOutShown = 0;
  if (sides.empty()) return;
  Pacer pacer(pulse, ComparisonsBetweenPulses);
  std::vector<std::size_t> out;  // places in `kept`, ascending
  for (std::size_t k = 0; k < kept.size(); ++k) {
    pacer.Did();
    const auto [i, j] = PairOf(kept.pairs[k]);
    if (sides.LeftOut(choice, i, j)) out.push_back(k);
  }
  if (out.empty()) return;
  if (choice.shownWith == nullptr) {
    choice.leftOutShown = static_cast<std::int64_t>(out.size());
  } else {
    // A pair lies in a group shown when its first user does.
    const PairGroups shown = GroupsOf(kept, board.users, pulse, choice.shownWith);
    std::vector<std::int32_t> users(shown.users);
    SortInSteps(users.begin(), users.end(), pacer);
    for (const std::size_t k : out) {
      pacer.Did();
      choice.leftOutShown += std::binary_search(users.begin(), users.end(), PairOf(kept.pairs[k]).first) ? 1 : 0;
    }
  }
  std::size_t next = 0;
  kept.Without([&](std::size_t k) {
    pacer.Did();
    if (next == out.size() || out[next] != k) return false;
    ++next;
    return true;
  });
}

SuspectFindings Told(const Board& board, const Weights& weights, std::vector<std::uint64_t> worth, double minScore,
                     const ShownReader& readShown, void (*pulse)(), const SuspectTeller& tell, SuspectsChoice* choice) {
  KeptPairs kept = Compared(board, weights, std::move(worth), SinglingOut(board.users), minScore, pulse);
  // A link left out implies nothing, and a pair left out is not shown implied either.
  const SuspectsChoice none;
  const Sides sides(board, kept, readShown, pulse, choice != nullptr ? *choice : none);
  std::function<bool(std::int32_t, std::int32_t)> leftOut;
  if (!sides.empty()) leftOut = [&](std::int32_t i, std::int32_t j) { return sides.LeftOut(*choice, i, j); };
  AddImplied(board, weights, kept, minScore, leftOut, pulse);
  if (choice != nullptr) LeaveOut(board, kept, sides, pulse, *choice);
  const PairGroups groups = GroupsOf(kept, board.users, pulse, choice != nullptr ? choice->shownWith : nullptr);
  SuspectFindings findings;
  findings.deleted = DeletedOf(board, pulse);
  TellGroups(board, weights, kept, groups, readShown, pulse, findings, tell);
  return findings;
}

}  // namespace

Learnt Learn(Board& board, void (*pulse)(), std::uint32_t randomPairs) {
  Blocks blocks = CountAndGather(board, pulse);
  DropContainedRuns(blocks, static_cast<std::size_t>(board.users), pulse);
  return {std::move(blocks), Weights(board.users, LearnChance(board, pulse, randomPairs))};
}

SuspectFindings FindLearnt(const Board& board, const Learnt& learnt, double minScore, const ShownReader& readShown,
                           void (*pulse)()) {
  const double singledOut = SinglingOut(board.users);
  return FindAmong(board, learnt,
                   PairsWorthComparing(learnt.weights, board, learnt.blocks, singledOut, minScore, pulse), minScore,
                   readShown, pulse);
}

SuspectFindings FindAmong(const Board& board, const Learnt& learnt, const std::vector<std::uint64_t>& pairs,
                          double minScore, const ShownReader& readShown, void (*pulse)()) {
  return Told(board, learnt.weights, pairs, minScore, readShown, pulse, nullptr, nullptr);
}

void TellAmong(const Board& board, const Learnt& learnt, std::vector<std::uint64_t> pairs, double minScore,
               const ShownReader& readShown, void (*pulse)(), SuspectsChoice& choice, const SuspectTeller& tell) {
  Told(board, learnt.weights, std::move(pairs), minScore, readShown, pulse, tell, &choice);
}

}  // namespace callers

namespace {

SuspectFindings Search(double minScore, void (*pulse)(), SuspectsChoice* choice, const SuspectTeller& tell,
                       const std::function<void()>& told) {
  using namespace callers;
  struct Closing {
    ~Closing() { CleanUpSearch(); }
  } closing;
  if (!OpenSuspectBoard(pulse)) {
    if (told) told();
    return {};
  }
  Board board;
  ReadBoard(board, pulse);
  Learnt learnt = Learn(board, pulse);
  std::vector<std::uint64_t> worth =
      PairsWorthComparing(learnt.weights, board, learnt.blocks, SinglingOut(board.users), minScore, pulse);
  learnt.blocks = Blocks();  // paired: given back
  SuspectFindings findings = Told(board, learnt.weights, std::move(worth), minScore, ReadShown, pulse, tell, choice);
  if (told) told();
  return findings;
}

}  // namespace

SuspectFindings FindSuspects(double minScore, void (*pulse)()) {
  return Search(minScore, pulse, nullptr, nullptr, nullptr);
}

void FindSuspects(double minScore, const SuspectTeller& tell, const std::function<void()>& told, void (*pulse)()) {
  Search(minScore, pulse, nullptr, tell, told);
}

void FindSuspects(double minScore, SuspectsChoice& choice, const SuspectTeller& tell, const std::function<void()>& told,
                  void (*pulse)()) {
  Search(minScore, pulse, &choice, tell, told);
}

}  // namespace kelmo
