#pragma once

#include <cstdint>
#include <string>

namespace kelmo {

// A number as the screen and report show it in signed form: a blank, then the digits.
std::string SignedNumber(std::int64_t value);
void AppendSigned(std::string& text, std::int64_t value);
// Writes the signed form so that it ends just before `end` (room for 21 bytes needed);
// returns where it begins.
char* SignedBefore(char* end, std::int64_t value);

}  // namespace kelmo
