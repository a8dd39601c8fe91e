#pragma once

namespace kelmo {

[[noreturn]] void MainLoop();

}  // namespace kelmo
