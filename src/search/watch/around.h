#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "search/callers/likely_same.h"

namespace kelmo {

// The likely same callers of a plain --suspects run (the board's weights, its blocking,
// its scores, its evidence), but only the groups with a user `fresh` marks, each whole: the
// pairs are followed out from those users, so the rest of the board is never compared.
// Opens and closes the run's files, as FindSuspects does.
SuspectFindings FindSuspectsAround(const std::vector<bool>& fresh, double minScore, void (*pulse)() = nullptr);
// The same with what `choice` leaves out and shows, told a group at a time as FindSuspects
// tells them.
void FindSuspectsAround(const std::vector<bool>& fresh, double minScore, SuspectsChoice& choice,
                        const SuspectTeller& tell, const std::function<void()>& told, void (*pulse)() = nullptr);

// Each of `users` against every user of the board, not only those blocking brings
// together: every pair scoring `minScore` or more, grouped, strongest first.
SuspectFindings FindSuspectsOf(const std::vector<std::int32_t>& users, double minScore, void (*pulse)() = nullptr);
// The same with what `choice` leaves out and shows, told a group at a time.
void FindSuspectsOf(const std::vector<std::int32_t>& users, double minScore, SuspectsChoice& choice,
                    const SuspectTeller& tell, const std::function<void()>& told, void (*pulse)() = nullptr);

// The records whose name, folded and trimmed, is `name` folded and trimmed (code page
// 437), ascending. The board's files open, as OpenSuspectBoard leaves them.
std::vector<std::int32_t> UsersNamed(std::string_view name, void (*pulse)() = nullptr);

}  // namespace kelmo
