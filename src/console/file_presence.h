#pragma once

#include <cstdint>
#include <string>

namespace kelmo {

// -1 when a regular file of that bare name is in the current directory, else 0.
std::int16_t FileExists(const std::string& name);

}  // namespace kelmo
