#pragma once

namespace kelmo {

// The two falling tones of a refused key.
void ErrorBeep();

}  // namespace kelmo
