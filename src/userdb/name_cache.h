#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace kelmo {

// User names for report lines, read from USERS.BBS once per user even when the
// user stands in many duplicate groups. Part of the run's memory: CleanUpSearch releases it.
std::string_view StoredUserName(std::int32_t userIndex);
// Reads the names of these users (ascending) in one forward sweep over the file.
void PreloadUserNames(const std::vector<std::int32_t>& users);
void ReleaseUserNames();

}  // namespace kelmo
