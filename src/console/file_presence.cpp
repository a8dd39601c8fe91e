/*
 * Turns a platform file search into a flag whose values are each other's bitwise complement.
 */
#include "console/file_presence.h"

#include "platform/files.h"

namespace kelmo {

std::int16_t FileExists(const std::string& name) { return platform::FindFirst(name) ? -1 : 0; }

}  // namespace kelmo
