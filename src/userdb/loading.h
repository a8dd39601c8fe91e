#pragma once

#include <cstdint>
#include <string>

#include "userdb/layout.h"

namespace kelmo {

// LastRecordIndex from the length of USERS.BBS: rounded to nearest, ties to even.
std::int64_t LastIndexForLength(std::int64_t fileLength, int recordSize = UserRecordSize);

// The USERSXI.BBS record of user k (-1: none), as the board software finds it: by the user's
// own link in USERS.BBS. A link is bad when it is missing (the record is cut before it),
// past the records of USERSXI.BBS, or shared (the user of the lowest record number keeps the
// record); a user with a bad link reads the record at its own position when no good link
// names it, else none. A board whose links are all zero pairs by position. The links are
// read at the first call of a run.
std::int32_t ExtensionRecordOf(std::int32_t k);
// How the current run pairs the two files: by the links or by position, and why. `pulse`,
// when set, is called every few milliseconds while the links are read.
std::string ExtensionPairing(void (*pulse)() = nullptr);

// Opens USERS.BBS as file 1 and counts the users; false (after its message) when there are none.
bool CountUserRecords();
// Creates FieldValues (and HomePhoneValues for phones) and opens USERSXI.BBS as file 2.
void PrepareRun();
// Opens USERSXI.BBS as file 2 on a board of the version that has one: when `needed` (a
// missing file is then the run's fault), else when it is there (without it, handles and
// birthdates read empty).
void OpenExtensionFile(bool needed);
// `loaded`, when set, is told of each few users whose values were just loaded, in
// increasing order: the end of them, while their bytes are still in the processor's caches.
void LoadFieldValues(void (*loaded)(std::int32_t end) = nullptr);

}  // namespace kelmo
