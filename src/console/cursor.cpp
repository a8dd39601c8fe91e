/*
 * Merges each cursor request into the settings kept in Session and passes the result to the
 * platform's hardware cursor, so a caller can change one property and leave the others alone.
 */
#include "console/cursor.h"

#include <cstdint>

#include "platform/screen.h"
#include "state/session.h"

namespace kelmo {

void SetCursorShape(int startLine, int stopLine) { platform::SetHardwareCursorShape(startLine, stopLine); }
void SetCursorPosition(int row0, int column0) { platform::SetHardwareCursor(row0, column0); }

void SetCursor(int row, int column, int visible, int startLine, int stopLine) {
  CursorSettingsType& s = Session.CursorSettings;
  if (row != -1) s.row = static_cast<std::int16_t>(row);
  if (column != -1) s.column = static_cast<std::int16_t>(column);
  if (visible != -1) s.visible = static_cast<std::int16_t>(visible);
  if (startLine != -1) s.startLine = static_cast<std::int16_t>(startLine);
  if (stopLine != -1) s.stopLine = static_cast<std::int16_t>(stopLine);
  // Zero is no valid 1-based position; without this the subtraction below would give -1.
  if (s.row == 0) s.row = 1;
  if (s.column == 0) s.column = 1;
  SetCursorShape(s.startLine, s.stopLine);
  // Hardware positions count from 0: row 5, column 10 goes out as 4, 9.
  if (s.visible != 0)
    SetCursorPosition(s.row - 1, s.column - 1);
  else
    SetCursorPosition(43, s.column);
}

}  // namespace kelmo
