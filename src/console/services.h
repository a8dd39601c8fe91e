#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kelmo {

struct CursorSettingsType {
  std::int16_t row = 0, column = 0, visible = 0, startLine = 0, stopLine = 0;
};
extern CursorSettingsType CursorSettings;

void ErrorBeep();
void SetCursor(int row, int column, int visible, int startLine, int stopLine);
void SetCursorShape(int startLine, int stopLine);
void SetCursorPosition(int row0, int column0);
// -1 when a regular file of that bare name is in the current directory, else 0.
std::int16_t FileExists(const std::string& name);
std::string FoldToUpper(std::string_view text);
// The same, for one byte: the one place where the letter map lives.
unsigned char FoldByte(unsigned char byte);

void ResetConsoleServices();

}  // namespace kelmo
