#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "search/callers/board.h"
#include "search/callers/evidence.h"

namespace kelmo::callers {

// The one part of the search that reads the run's files: USERS.BBS and USERSXI.BBS of the
// current directory, as the run opened them.

// Every user of the board into `board`, in record order. `pulse` as the search's.
void ReadBoard(Board& board, void (*pulse)());
// The shown texts of `users` (each once, ascending), read from their records in that order.
ShownTexts ReadShown(const std::vector<std::int32_t>& users, void (*pulse)());

}  // namespace kelmo::callers
