#pragma once

#include <cstdint>

namespace kelmo {

// LastRecordIndex from the length of USERS.BBS: rounded to nearest, ties to even.
std::int64_t LastIndexForLength(std::int64_t fileLength);

// Opens USERS.BBS as file 1 and counts the users; false (after its message) when there are none.
bool CountUserRecords();
// Creates FieldValues (and HomePhoneValues for phones) and opens USERSXI.BBS as file 2.
void PrepareRun();
void LoadFieldValues();

}  // namespace kelmo
