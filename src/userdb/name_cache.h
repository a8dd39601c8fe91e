#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace kelmo {

// A user's name as stored, read from USERS.BBS once per run however often it is asked for.
std::string_view StoredUserName(std::int32_t userIndex);
// Reads the names of these users (ascending) in one forward sweep over the file.
void PreloadUserNames(const std::vector<std::int32_t>& users);

}  // namespace kelmo
