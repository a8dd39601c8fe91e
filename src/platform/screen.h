#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kelmo::platform {

constexpr int ScreenRows = 25;
constexpr int ScreenColumns = 80;
constexpr int MaxWindows = 5;

struct Cell {
  std::uint8_t character = ' ';
  std::uint8_t attribute = 7;
  bool operator==(const Cell&) const = default;
};

// Text-mode video memory, plus the hardware cursor and the plain-output state.
struct ScreenState {
  std::array<std::array<Cell, ScreenColumns>, ScreenRows> cells{};
  // Hardware cursor: 1-based; a row beyond 25 means hidden, as the BIOS does it.
  int cursorRow = 1;
  int cursorColumn = 1;
  int cursorStartLine = 6;
  int cursorStopLine = 7;
  // Plain output: print position and current colours.
  int printRow = 1;
  int printColumn = 1;
  int foreground = 7;
  int background = 0;
};

ScreenState& Screen();
void ResetScreen();

// (background mod 8) x 16 + foreground mod 16, plus 128 for a foreground above 15.
std::uint8_t MakeAttribute(int foreground, int background);

// Text at a row as shown, for tests and for leaving a message behind after exit.
std::string RowText(int row);

// Window kit.
int DetectVideo();
void MakeBox(int top, int left, int height, int width, int foreground, int background, int frameStyle, int shadow,
             int sound, int frameForeground, int frameBackground);
void BoxTitle(int position, std::string_view text, int foreground, int background);
void RemoveBox();
int OpenWindowCount();
void PutScreenBlock(int row, int column, int rows, int width, std::string_view text, std::string_view attributes);

// Plain console.
void ClearScreen();
void Locate(int row, int column);
void SetColours(int foreground, int background);
void Print(std::string_view text);
void PrintLine(std::string_view text);
void PrintAt(int row, int column, std::string_view text);
void SetHardwareCursor(int row0, int column0);  // 0-based, as the video BIOS takes it
void SetHardwareCursorShape(int startLine, int stopLine);
bool CursorShown();

}  // namespace kelmo::platform
