#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelmo {

// One way two users agree or differ and what it weighs, in bits: how much more often a
// caller's second account agrees so than two users taken at random do (negative: less).
struct Evidence {
  std::string_view text;  // in plain words: "phone 503-555-1234 = 5551234"
  double weight = 0;
  // "name", "handle", "handle-name", "phone", "birthdate", "password" or "location"; and
  // how: "equal", "alike", "order", "initial", "typo", "nickname", "sounds-alike",
  // "other-given", "swapped", "one-digit" or "apart". Of an implied pair: "link", "through",
  // its weight the link's score.
  std::string_view field, kind;
};

struct SuspectPair {
  std::int32_t first = 0, second = 0;  // record numbers, first < second
  // The sum of every field's weight, agreeing or not, less log2 of the board's users (what
  // it takes to single out one of them): the same threshold serves boards of any size.
  double score = 0;
  std::span<const Evidence> evidence;  // for the pair and against it, strongest first
  // For a pair implied by two others of its group, #first ~ #through and #through ~
  // #second (its evidence those two links): that user; -1 for a pair compared.
  std::int32_t through = -1;
};

// Pairs that share a user, grouped: strongest group first.
struct SuspectGroup {
  std::span<const std::int32_t> users;      // ascending
  std::span<const std::string_view> names;  // of those users, as stored
  std::span<const SuspectPair> pairs;       // strongest first
};

// Texts kept where they are first put, in blocks that never move: a view of one stays
// good while the store lives, however many are kept after it.
class TextStore {
 public:
  std::string_view Keep(std::string_view text);
  // Every text given back but the first block, kept for what comes next.
  void Clear();

 private:
  // A block is one big page where the system gives them: a run that ends gives millions
  // of texts back at once.
  static constexpr std::size_t BlockBytes = std::size_t{2} << 20;
  struct Free {
    void operator()(char* block) const;
  };
  std::vector<std::unique_ptr<char, Free>> blocks;
  std::size_t used = BlockBytes;  // of the last block
};

// The groups, and the arrays their views show: a few of them, which a run that a signal
// ends gives back at once. Moved, never copied (the views stay with the arrays).
struct SuspectFindings {
  std::vector<SuspectGroup> groups;
  std::vector<bool> deleted;  // per user: marked deleted on the board
  // Per user of a group, ascending: its phones, birthdate and town in words.
  std::vector<std::pair<std::int32_t, std::string_view>> about;
  std::string_view About(std::int32_t user) const {
    const auto at = std::lower_bound(
        about.begin(), about.end(), user,
        [](const std::pair<std::int32_t, std::string_view>& a, std::int32_t u) { return a.first < u; });
    return at != about.end() && at->first == user ? at->second : std::string_view();
  }

  TextStore texts;  // the evidence and the names
  std::vector<Evidence> evidence;
  std::vector<SuspectPair> pairs;
  std::vector<std::int32_t> users;
  std::vector<std::string_view> names;

  SuspectFindings() = default;
  SuspectFindings(SuspectFindings&&) = default;
  SuspectFindings& operator=(SuspectFindings&&) = default;
  SuspectFindings(const SuspectFindings&) = delete;
  SuspectFindings& operator=(const SuspectFindings&) = delete;
  ~SuspectFindings() = default;
};

// A group told as the search makes it whole: the findings hold that group alone and last
// until the call returns.
using SuspectTeller = std::function<void(const SuspectFindings&, const SuspectGroup&)>;

// What a run leaves out of the groups and which of them it shows (a watch chooses so);
// by default nothing, and every group.
struct SuspectsChoice {
  // Pairs left out before grouping, by what their users are: `named` says whether a user
  // of this stored name may be the side of one, `side` numbers such a user from its stored
  // name and birthdate (0: of no such pair), and `leftOut` whether two sides make one.
  // Unset: no pair is left out.
  std::function<bool(std::string_view name)> named;
  std::function<std::uint32_t(std::string_view name, std::string_view birth)> side;
  std::function<bool(std::uint32_t, std::uint32_t)> leftOut;
  // Only the groups holding a user marked here, each whole (null: every group).
  const std::vector<bool>* shownWith = nullptr;
  // Set by the search before it tells a group: the pairs left out that are in the groups
  // it would show but for leaving them out.
  std::int64_t leftOutShown = 0;
};

// The score from which a pair is reported by default (see the README for how it was chosen).
constexpr double DefaultMinScore = 7.5;

// Every pair of users of the board in the current directory judged likely to be the same
// caller, by learnt weights over names, handles, phones, birthdates, passwords and
// locations; pairs are found through blocking keys, never by comparing all of them.
// `pulse`, when set, is called every few milliseconds and may throw. Opens and closes the
// run's files; throws platform::FileFault, RunFailed, std::bad_alloc.
SuspectFindings FindSuspects(double minScore, void (*pulse)() = nullptr);
// The same groups told one at a time as each is made whole, strongest first, to `tell`:
// the findings it is given hold that group alone (its `deleted` every user's) and last
// until it returns; then `told` once, the board's files still open (also when there is
// none). The pairs are held a few bytes each meanwhile and their evidence put in words
// group by group, so that a board whose keys all hold full blocks fits.
void FindSuspects(double minScore, const SuspectTeller& tell, const std::function<void()>& told,
                  void (*pulse)() = nullptr);
// The same with what `choice` leaves out and shows.
void FindSuspects(double minScore, SuspectsChoice& choice, const SuspectTeller& tell, const std::function<void()>& told,
                  void (*pulse)() = nullptr);
// Opens the board's files for the run and reads how its two files are linked, as
// FindSuspects does (`pulse` as there): false when it has no users. The one opening of
// the board's files, in the part that reads them.
bool OpenSuspectBoard(void (*pulse)() = nullptr);

}  // namespace kelmo
