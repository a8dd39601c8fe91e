#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "search/callers/board.h"

namespace kelmo::test {

// A small board of users whose fields come from short lists of values alike in every way
// the search tells (names in another order, typing errors, handles that are names, phones
// with and without their area code, birthdates swapped or a digit off, passwords and towns
// in other case), with second accounts planted when `planted`: a user copied with a field
// or two changed. `next(n)` gives a number below n. `checksums`: passwords as a board that
// keeps them as checksums, some users with the text and some with the checksum only.
std::vector<callers::CallerFields> RuleBoard(const std::function<std::uint32_t(std::uint32_t)>& next, bool planted,
                                             bool checksums);

// The search on those users against its plain statement: the findings must be every pair
// for which IsCandidate holds and whose score is `minScore` or more, grouped by shared
// users, strongest first; every count the blocking wrote must be the number of users that
// hold the value; for every pair of the board the bound must be at or above the score.
// An empty string when all holds, else what does not.
std::string CheckAgainstRule(const std::vector<callers::CallerFields>& users, const std::vector<double>& minScores);

}  // namespace kelmo::test
