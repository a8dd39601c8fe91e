#pragma once

namespace kelmo {

// The pattern window: asks for SearchPattern; Esc abandons the run.
void AskSearchPattern();

}  // namespace kelmo
