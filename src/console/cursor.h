#pragma once

namespace kelmo {

// Row and column 1-based; -1 keeps what CursorSettings holds. A hidden cursor is
// parked below the screen, as the BIOS does it.
void SetCursor(int row, int column, int visible, int startLine, int stopLine);
void SetCursorShape(int startLine, int stopLine);
void SetCursorPosition(int row0, int column0);

}  // namespace kelmo
