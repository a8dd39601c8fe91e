/*
 * Makes small boards of users from a source of numbers and holds the callers search to a slow,
 * plain restatement of its rule. The users are loaded into a Board and weights are learnt from it
 * once; then the holder counts and score bounds are checked over the whole board. For each minimum
 * score the expected pairs and groups are worked out by brute force and set beside what FindLearnt
 * reports, and the first mismatch ends the check with a message. The plain side calls the
 * library's own comparing, weighing and scoring functions, so it tests which pairs are found,
 * joined and ordered, not whether a score is well chosen.
 */
#include "support/callers_rule.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <set>
#include <tuple>

#include "search/callers/blocking.h"
#include "search/callers/bound.h"
#include "search/callers/comparison.h"
#include "search/callers/implied.h"
#include "search/callers/pipeline.h"
#include "search/callers/score.h"
#include "search/callers/weights.h"
#include "userdb/board_format.h"

namespace kelmo::test {

using callers::Board;
using callers::CallerFields;
using callers::Held;

namespace {

// The length of each table is the limit handed to next, so adding or removing an entry changes the
// boards that a given run of numbers produces.
const char* const Names[] = {"John Smith", "Smith, John", "Jon Smith", "John Smyth", "J. Smith", "Mary Jones",
                             "Jones Mary", "Mary A. Jones", "Marie Jones", "Bob", "", "Ann-Marie Li",
                             // initials standing for words both ways
                             "John A. Smith", "J. Ann Smith",
                             // one typing error across two words: a blank moved, left out, typed in
                             "Anna Marie Smith", "Annam Arie Smith", "Mary Ann Jones", "Maryann Jones",
                             "Richard Holowickle", "RichardHolowickle"};
// Entries are drawn evenly, so the doubled empty string makes a missing handle twice as likely as
// any one spelling. The phones do the same.
const char* const Handles[] = {"",           "",           "X",       "Ace",     "ACE", "Acer",
                               "John Smith", "Mary Jones", "Ice Man", "Man Ice", "Li"};
// Several entries are there for the phone room of 12 set in CheckAgainstRule: "(503) 555-12" fills
// it with eight digits that begin those of "(503) 555-1234", while "(503) 555-19" parts from them
// at the eighth.
const char* const Phones[] = {"",           "",          "503-555-1234",  "5551234",          "(503) 555-1234",
                              "555-1235",   "1234",      "555-12345",     "+1 503 555 1234x", "617-555-9876",
                              "5559876",    "5551234-1", "503 555 1234 ", "(503) 555-12",     "(503) 555-19",
                              "1-617-555-9"};
// "03-03-78" reads the same with day and month swapped, unlike "03-25-78" and "25-03-78".
const char* const Births[] = {"", "03-25-78", "25-03-78", "03-26-78", "03/25/78", "03-25-7x", "01-01-60", "03-03-78"};
const char* const Passwords[] = {"", "zebra", "ZEBRA", "lion", "zebra77"};
const char* const Locations[] = {"", "Salem", "SALEM", "Dover", "Salem, OR"};

template <std::size_t N>
const char* Pick(const char* const (&values)[N], const std::function<std::uint32_t(std::uint32_t)>& next) {
  // next must return a number below its argument, or this reads past the table.
  return values[next(N)];
}

// A board that keeps checksums compares them, whether a user's text is stored too or not.
std::uint64_t PasswordKey(const char* text, bool checksums) {
  if (!checksums) return callers::PasswordKeyOfText(text);
  // An empty password is given as checksum 0, without asking PasswordChecksum for one.
  return callers::PasswordKeyOfChecksum(*text ? PasswordChecksum(text) : 0);
}

// A user's key of a field, for counting plainly.
std::uint64_t KeyOf(const Board::User& u, Held field) {
  switch (field) {
    case Held::Name: return u.sorted;
    case Held::Handle: return u.handle;
    case Held::Birth: return u.birth;
    case Held::Password: return u.password;
    case Held::Location: return u.location;
    case Held::DataPhone: return u.phone[0];
    case Held::HomePhone: return u.phone[1];
    case Held::Surname: return u.surname;
    case Held::BirthName: return u.BirthWith();
  }
  // Reached only for a field without a case above; 0 is the key that the counting below takes as
  // no value held.
  return 0;
}

// The terms of a score, as numbers: which and what it weighs.
std::string Said(const callers::Terms& terms) {
  std::string said;
  for (const callers::Terms::Weighed& t : terms)
    said += " " + std::to_string(static_cast<int>(t.term)) + ":" + std::to_string(t.weight);
  return said;
}

}  // namespace

std::vector<CallerFields> RuleBoard(const std::function<std::uint32_t(std::uint32_t)>& next, bool planted,
                                    bool checksums) {
  // One board in four may be larger: 2 to 81 users, against 2 to 31 for the others. There are at
  // least two, so a pair exists.
  const std::uint32_t count = 2 + next(next(4) == 0 ? 80 : 30);
  std::vector<CallerFields> users;
  // The text behind each user's password, at the same index as in users. A user keeps only the
  // key, and a copied account needs the text because its key is made anew below.
  std::vector<const char*> passwords;
  for (std::uint32_t k = 0; k < count; ++k) {
    CallerFields u;
    const char* password = Pick(Passwords, next);
    // The first user has nobody to copy, and next(3) is not drawn then, nor when planted is false,
    // so planted also shifts every later draw.
    if (planted && !users.empty() && next(3) == 0) {
      // A second account: an earlier user with one or two fields changed.
      const std::size_t first = next(static_cast<std::uint32_t>(users.size()));
      u = users[first];
      password = passwords[first];
      // Both changes may fall on one field, and a pick may give the value already there, so a copy
      // can also end up identical to its original.
      for (std::uint32_t changes = 1 + next(2); changes > 0; --changes) switch (next(6)) {
          case 0: u.name = Pick(Names, next); break;
          case 1: u.handle = Pick(Handles, next); break;
          case 2: (next(2) ? u.dataPhone : u.homePhone) = Pick(Phones, next); break;
          case 3: u.birthDate = Pick(Births, next); break;
          case 4: password = Pick(Passwords, next); break;
          default: u.location = Pick(Locations, next); break;
        }
    } else {
      u.name = Pick(Names, next);
      u.handle = Pick(Handles, next);
      u.dataPhone = Pick(Phones, next);
      u.homePhone = Pick(Phones, next);
      u.birthDate = Pick(Births, next);
      u.location = Pick(Locations, next);
    }
    u.password = PasswordKey(password, checksums);
    // Drawn afresh for copies too, so a deleted user and a live one can be the same caller.
    u.deleted = next(5) == 0;
    users.push_back(u);
    passwords.push_back(password);
  }
  return users;
}

std::string CheckAgainstRule(const std::vector<CallerFields>& users, const std::vector<double>& minScores) {
  const auto build = [&users](Board& board) {
    board.Create(static_cast<std::int32_t>(users.size()), 36, 16);
    board.phoneRoom = 12;  // as on 1.x: a phone of 12 characters may have been cut
    for (const CallerFields& u : users) board.Add(u);
  };
  Board board;
  build(board);
  // Hands the search the stored texts of the users it asks for, straight from the input.
  const callers::ShownReader shown = [&users](const std::vector<std::int32_t>& asked, void (*)()) {
    callers::ShownTexts texts;
    for (const std::int32_t k : asked) {
      const CallerFields& u = users[static_cast<std::size_t>(k)];
      texts.Add(k, {{u.dataPhone, u.homePhone}, u.birthDate, u.location});
    }
    return texts;
  };
  // The rule holds whatever the weights: a board of a few users is learnt from fewer pairs.
  const callers::Learnt learnt = callers::Learn(board, nullptr, 3000);
  const auto n = static_cast<std::int32_t>(users.size());

  // Every count is how many users hold the value; a phone is held by the users who hold it
  // as either of their phones.
  for (std::int32_t k = 0; k < n; ++k)
    for (std::size_t f = 0; f < callers::HeldFields; ++f) {
      const auto field = static_cast<Held>(f);
      const bool phone = field == Held::DataPhone || field == Held::HomePhone;
      const std::uint64_t key = KeyOf(board[k], field);
      // Starts at 0 and stays there for an empty field (key 0), so the board must count no holders
      // for it. Otherwise the user is among its own holders: a value nobody shares counts 1.
      std::uint32_t holders = 0;
      // A phone cut at the field's end is held by the users with a phone of its first digits.
      const bool cut = phone && (board[k].cut >> (field == Held::HomePhone ? 1 : 0) & 1U) != 0;
      for (std::int32_t other = 0; other < n && key != 0; ++other) {
        const Board::User& o = board[other];
        // The two phones are joined with "or", not added, so a user with one number in both fields
        // counts once.
        holders += cut     ? (callers::StartKey(board, other, 0) == key || callers::StartKey(board, other, 1) == key)
                   : phone ? (o.phone[0] == key || o.phone[1] == key)
                           : KeyOf(o, field) == key;
      }
      if (board[k].Holding(field) != holders)
        return "user " + std::to_string(k) + " field " + std::to_string(f) + ": counted " +
               std::to_string(board[k].Holding(field)) + ", held by " + std::to_string(holders);
    }

  // The plain statement, over every pair.
  const callers::Weights& weights = learnt.weights;
  const double singledOut = callers::SinglingOut(board.users);
  struct Pair {
    std::int32_t i, j;
    bool candidate;
    double score;
  };
  // Each pair once, lower user first, whatever its score, so one list serves all the minimum
  // scores. The largest board, 81 users, gives 3240 pairs.
  std::vector<Pair> every;
  for (std::int32_t i = 0; i < n; ++i)
    for (std::int32_t j = i + 1; j < n; ++j) {
      const callers::Levels levels = callers::Compare(board, i, j);
      const callers::Terms terms = callers::Weigh(weights, board, levels, i, j);
      // The bounds are held against this plain sum of the terms, not against the final score, and
      // with no tolerance. A bound below it could rule out a pair that belongs in the findings.
      const double sum = callers::Sum(terms);
      for (const bool readingPhones : {false, true}) {
        const double bound = readingPhones ? callers::UpperBoundReadingPhones(weights, board, i, j)
                                           : callers::UpperBound(weights, board, i, j);
        if (bound < sum)
          return "pair " + std::to_string(i) + "-" + std::to_string(j) + ": bound" +
                 (readingPhones ? " reading phones " : " ") + std::to_string(bound) + " below its score " +
                 std::to_string(sum) + ", of terms" + Said(terms);
      }
      every.push_back({i, j, callers::IsCandidate(board, i, j), callers::Score(terms, singledOut)});
    }
  for (const double minScore : minScores) {
    const std::string at = " at min score " + std::to_string(minScore);
    // Pairs compared, then those two links through one user imply: of each user's
    // strongest links (above nothing), every two, at the score of both together, where it
    // reaches the threshold and beats what the two scored on their own, unless their own
    // comparison finds them two of a household; through the user giving the most.
    std::map<std::pair<std::int32_t, std::int32_t>, std::pair<double, std::int32_t>> pairs;
    std::map<std::int32_t, std::vector<std::pair<double, std::int32_t>>> links;
    for (const Pair& p : every)
      if (p.candidate && p.score >= minScore) {
        // -1 marks a pair found by its own comparison; an implied pair carries the user it goes
        // through instead.
        pairs[{p.i, p.j}] = {p.score, -1};
        // The link is noted at both ends, since either user may be the middle of an implied pair.
        // Only compared pairs come here, so an implied pair never implies another.
        if (p.score > 0) links[p.i].push_back({p.score, p.j}), links[p.j].push_back({p.score, p.i});
      }
    std::map<std::pair<std::int32_t, std::int32_t>, std::pair<double, std::int32_t>> implied;
    for (auto& [middle, of] : links) {
      // Equal scores go by the lower user number, so that which links survive the cut to
      // LinksThroughAtMost is settled and not left to the sort.
      std::sort(of.begin(), of.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
      });
      of.resize(std::min(of.size(), callers::LinksThroughAtMost));
      for (std::size_t a = 0; a < of.size(); ++a)
        for (std::size_t b = a + 1; b < of.size(); ++b) {
          const double score = callers::ImpliedScore(of[a].first, of[b].first);
          // Lower user first, as in pairs, so that the lookup below finds the same key. With
          // middle 2 linked to 5 and to 1, the pair is 1-5.
          const std::pair<std::int32_t, std::int32_t> pair{std::min(of[a].second, of[b].second),
                                                           std::max(of[a].second, of[b].second)};
          if (score < minScore || score <= 0) continue;
          const auto at = implied.find(pair);
          // Middles come in ascending order and only a higher score replaces, so on a tie the
          // lowest middle stays.
          if (at == implied.end() || score > at->second.first) implied[pair] = {score, middle};
        }
    }
    for (const auto& [pair, how] : implied) {
      const auto direct = pairs.find(pair);
      // On a tie the pair's own comparison wins and it keeps -1. A pair compared below the minimum
      // score is not in pairs, so it can still come in through its links.
      if (direct != pairs.end() && direct->second.first >= how.first) continue;
      if (callers::HeldApart(weights, board, pair.first, pair.second)) continue;
      pairs[pair] = how;
    }
    // Scores and middle users are part of the entry and compared exactly, so the search must agree
    // on both, not just on the two users.
    std::set<std::tuple<std::int32_t, std::int32_t, double, std::int32_t>> expected;
    for (const auto& [pair, how] : pairs) expected.insert({pair.first, pair.second, how.first, how.second});
    const SuspectFindings found = callers::FindLearnt(board, learnt, minScore, shown, nullptr);
    std::set<std::tuple<std::int32_t, std::int32_t, double, std::int32_t>> reported;
    std::set<std::vector<std::int32_t>> groups;
    // Above any score expected here, so the first group passes. The first pair can stand for its
    // group because the loop below refuses a stronger one after it.
    double before = 1e300;
    for (const SuspectGroup& group : found.groups) {
      if (group.pairs.empty() || group.pairs[0].score > before) return "the groups are not strongest first" + at;
      before = group.pairs[0].score;
      std::set<std::int32_t> ofPairs;
      for (std::size_t p = 0; p < group.pairs.size(); ++p) {
        const SuspectPair& pair = group.pairs[p];
        if (p > 0 && pair.score > group.pairs[p - 1].score) return "a group's pairs are not strongest first" + at;
        reported.insert({pair.first, pair.second, pair.score, pair.through});
        if (pair.through >= 0 && (pair.evidence.size() != 2 || pair.evidence[0].field != "link"))
          return "an implied pair's evidence is not its two links" + at;
        // A set, so its users come out ascending and once each; a group that lists a user twice or
        // out of order fails the comparison below.
        ofPairs.insert({pair.first, pair.second});
      }
      const std::vector<std::int32_t> members(group.users.begin(), group.users.end());
      if (std::vector<std::int32_t>(ofPairs.begin(), ofPairs.end()) != members)
        return "a group's users are not those of its pairs, ascending" + at;
      for (std::size_t k = 0; k < members.size(); ++k)
        if (group.names[k] != board.name[members[k]]) return "a group names a user otherwise than the board" + at;
      groups.insert(members);
    }
    // The two counts can be equal in this message, when only a score or a middle user differs.
    if (reported != expected)
      return "the search reports " + std::to_string(reported.size()) + " pairs, the rule " +
             std::to_string(expected.size()) + at;

    // Grouped: users joined by a pair are in one group, and only those.
    std::vector<std::int32_t> parent(static_cast<std::size_t>(n));
    // Each user starts as the root of its own group. Pairs 1-4 and 4-7 then set parent[1] to 4 and
    // parent[4] to 7, so all three have root 7.
    std::iota(parent.begin(), parent.end(), 0);
    const std::function<std::int32_t(std::int32_t)> root = [&](std::int32_t u) {
      return parent[static_cast<std::size_t>(u)] == u ? u : root(parent[static_cast<std::size_t>(u)]);
    };
    for (const auto& [i, j, score, through] : expected) parent[static_cast<std::size_t>(root(i))] = root(j);
    std::map<std::int32_t, std::set<std::int32_t>> byRoot;
    // Roots are final only once all pairs are joined, hence a second pass. Users in no pair are
    // not entered and form no group.
    for (const auto& [i, j, score, through] : expected) byRoot[root(i)].insert({i, j});
    std::set<std::vector<std::int32_t>> plainGroups;
    for (const auto& [r, members] : byRoot)
      plainGroups.insert(std::vector<std::int32_t>(members.begin(), members.end()));
    // groups is a set and would hide a group reported twice; comparing its size with the number
    // reported catches that.
    if (groups != plainGroups || groups.size() != found.groups.size()) return "the groups are not the rule's" + at;
    for (std::int32_t k = 0; k < n; ++k)
      if (found.deleted[static_cast<std::size_t>(k)] != users[static_cast<std::size_t>(k)].deleted)
        return "user " + std::to_string(k) + " deleted otherwise than the board" + at;
  }
  return {};
}

}  // namespace kelmo::test
