#pragma once

#include <string>
#include <vector>

namespace kelmo {

// What the program sees in the board in the current directory, in plain lines: the version
// read and why, the users, the deleted ones, how the two files are paired, damaged
// records of both files, a trailing partial record, how the two files are paired and the
// users with a bad link, how passwords are kept. Throws platform::FileFault
// when USERS.BBS cannot be read.
std::vector<std::string> CheckBoard();

// For each file of the board found under more than one name (users.bbs beside Users.Bbs),
// a line naming them all and the one read: the first in sort order, everywhere.
std::vector<std::string> CaseTwinNotes();

}  // namespace kelmo
