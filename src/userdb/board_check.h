#pragma once

#include <string>
#include <vector>

namespace kelmo {

// What the program sees in the board in the current directory, in plain lines: the version
// read and why, the users, the deleted ones, how the two files are paired, damaged
// records, a trailing partial record, how passwords are kept. Throws platform::FileFault
// when USERS.BBS cannot be read.
std::vector<std::string> CheckBoard();

}  // namespace kelmo
