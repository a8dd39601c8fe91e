#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kelmo {

// A code page 437 value as a JSON string: UTF-8, quoted, with quotes, backslashes and
// control bytes escaped.
std::string JsonString(std::string_view cp437);

// User i of the run's board as a JSON object: its record number, name, handle, location,
// phones, birthdate and whether it is marked deleted; never its password.
std::string UserJson(std::int32_t i);
// The same from its fields as read.
struct StoredUser;
std::string UserJson(std::int32_t i, const StoredUser& stored);

}  // namespace kelmo
