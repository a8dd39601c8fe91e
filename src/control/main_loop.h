#pragma once

#include "console/key_codes.h"

namespace kelmo {

extern KeyCode ExitKey;

[[noreturn]] void MainLoop();

}  // namespace kelmo
