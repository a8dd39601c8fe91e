/*
 * Keeps the text screen in memory as a grid of characters and colour attributes, with a stack of
 * boxes drawn over it. Boxes, titles and screen blocks go through PutCell, which drops what lies
 * off the grid, while Print writes cells directly and relies on its position being kept in range.
 * Each box saves the cells beneath it, so boxes come off in reverse order of opening. Rows and
 * columns count from 1 and are shifted when the grid is indexed.
 */
#include "platform/screen.h"

#include <algorithm>
#include <vector>

#include "platform/backend.h"

namespace kelmo::platform {
namespace {

ScreenState screen;

struct SavedWindow {
  int top, left, height, width;
  std::uint8_t frameAttribute;
  std::vector<Cell> saved;
};
std::vector<SavedWindow> windows;

bool OnScreen(int row, int column) { return row >= 1 && row <= ScreenRows && column >= 1 && column <= ScreenColumns; }

void PutCell(int row, int column, std::uint8_t character, std::uint8_t attribute) {
  if (OnScreen(row, column))
    screen.cells[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)] = {character, attribute};
}

void ScrollUp() {
  for (int r = 0; r + 1 < ScreenRows; ++r)
    screen.cells[static_cast<std::size_t>(r)] = screen.cells[static_cast<std::size_t>(r + 1)];
  Cell blank{' ', MakeAttribute(screen.foreground, screen.background)};
  screen.cells[ScreenRows - 1].fill(blank);
}

void NewLine() {
  screen.printColumn = 1;
  // The print row stays on the last row: the content moves up instead, and the freed row takes the
  // current colours.
  if (++screen.printRow > ScreenRows) {
    ScrollUp();
    screen.printRow = ScreenRows;
  }
}

}  // namespace

ScreenState& Screen() { return screen; }

void ResetScreen() {
  screen = ScreenState{};
  screen.cursorRow = 44;
  windows.clear();
}

std::uint8_t MakeAttribute(int foreground, int background) {
  // Adding before the second modulo brings negative values into range: background -1 gives 7.
  // Foreground 20 on background 1 gives 16 + 4, and being above 15 it also sets the blink bit,
  // 128, for 148 in all.
  int attribute = ((background % 8 + 8) % 8) * 16 + ((foreground % 16 + 16) % 16);
  if (foreground > 15) attribute += 128;
  return static_cast<std::uint8_t>(attribute);
}

std::string RowText(int row) {
  std::string text;
  for (const Cell& cell : screen.cells[static_cast<std::size_t>(row - 1)]) text += static_cast<char>(cell.character);
  return text;
}

int DetectVideo() { return ActiveBackend().VideoMode(); }

void MakeBox(int top, int left, int height, int width, int foreground, int background, int /*frameStyle*/,
             int /*shadow*/, int /*sound*/, int frameForeground, int frameBackground) {
  // A refused box draws nothing and opens no window, which OpenWindowCount shows. Below 2 by 2
  // there is no room for four corners.
  if (static_cast<int>(windows.size()) >= MaxWindows || height < 2 || width < 2) return;
  SavedWindow window{top, left, height, width, 0, {}};
  // Cells off the screen get a placeholder, so that saved holds height * width entries and
  // RemoveBox can walk it in the same order.
  for (int r = top; r < top + height; ++r)
    for (int c = left; c < left + width; ++c)
      window.saved.push_back(
          OnScreen(r, c) ? screen.cells[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(c - 1)] : Cell{});
  const std::uint8_t text = MakeAttribute(foreground, background);
  const std::uint8_t frame = MakeAttribute(frameForeground == -1 ? foreground : frameForeground,
                                           frameBackground == -1 ? background : frameBackground);
  window.frameAttribute = frame;
  const int bottom = top + height - 1;
  const int right = left + width - 1;
  for (int r = top; r <= bottom; ++r) {
    for (int c = left; c <= right; ++c) {
      const bool edgeRow = r == top || r == bottom;
      const bool edgeColumn = c == left || c == right;
      std::uint8_t character = ' ';
      if (edgeRow && edgeColumn)
        character = r == top ? (c == left ? 0xC9 : 0xBB) : (c == left ? 0xC8 : 0xBC);
      else if (edgeRow)
        character = 0xCD;
      else if (edgeColumn)
        character = 0xBA;
      PutCell(r, c, character, edgeRow || edgeColumn ? frame : text);
    }
  }
  windows.push_back(std::move(window));
}

void BoxTitle(int position, std::string_view text, int foreground, int background) {
  if (windows.empty()) return;
  const SavedWindow& window = windows.back();
  std::string padded;
  int column = 0;
  // 1 to 3 are left, centre and right in the top edge, 4 to 6 the same in the bottom edge.
  switch (position) {
    case 1:
    case 4:
      padded = std::string(text) + " ";
      column = window.left + 1;
      break;
    case 2:
    case 5:
      padded = " " + std::string(text) + " ";
      // With left 10, width 20 and "Menu" padded to 6 characters this is 10 + 10 - 3 = 17, so the
      // title covers columns 17 to 22.
      column = window.left + window.width / 2 - static_cast<int>(padded.size()) / 2;
      break;
    case 3:
    case 6:
      padded = " " + std::string(text);
      // The 1 spares the corner: left 10, width 20 and 5 padded characters give 24, so the title
      // ends at 28, beside the corner at 29.
      column = window.left + window.width - static_cast<int>(padded.size()) - 1;
      break;
    default: return;
  }
  const int row = position <= 3 ? window.top : window.top + window.height - 1;
  const int frameForeground = window.frameAttribute & 0x0F;
  // The mask leaves out the blink bit, so a title that takes over the frame's colours does not
  // blink with it.
  const int frameBackground = (window.frameAttribute >> 4) & 0x07;
  const std::uint8_t attribute =
      MakeAttribute(foreground == -1 ? frameForeground : foreground, background == -1 ? frameBackground : background);
  for (std::size_t i = 0; i < padded.size(); ++i)
    PutCell(row, column + static_cast<int>(i), static_cast<std::uint8_t>(padded[i]), attribute);
}

void RemoveBox() {
  if (windows.empty()) return;
  const SavedWindow& window = windows.back();
  std::size_t k = 0;
  for (int r = window.top; r < window.top + window.height; ++r)
    for (int c = window.left; c < window.left + window.width; ++c, ++k)
      if (OnScreen(r, c))
        screen.cells[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(c - 1)] = window.saved[k];
  windows.pop_back();
}

int OpenWindowCount() { return static_cast<int>(windows.size()); }

void PutScreenBlock(int row, int column, int rows, int width, std::string_view text, std::string_view attributes) {
  std::size_t k = 0;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < width; ++c, ++k) {
      // The shorter of the two strings ends the block, and the cells after that stay as they were.
      if (k >= text.size() || k >= attributes.size()) return;
      PutCell(row + r, column + c, static_cast<std::uint8_t>(text[k]), static_cast<std::uint8_t>(attributes[k]));
    }
  }
}

void ClearScreen() {
  Cell blank{' ', MakeAttribute(screen.foreground, screen.background)};
  for (auto& row : screen.cells) row.fill(blank);
  screen.printRow = 1;
  screen.printColumn = 1;
}

void Locate(int row, int column) {
  // Clamped because Print indexes the grid with this position unchecked.
  screen.printRow = std::clamp(row, 1, ScreenRows);
  screen.printColumn = std::clamp(column, 1, ScreenColumns);
}

void SetColours(int foreground, int background) {
  screen.foreground = foreground;
  screen.background = background;
}

void Print(std::string_view text) {
  const std::uint8_t attribute = MakeAttribute(screen.foreground, screen.background);
  while (!text.empty()) {
    // The wrap waits for the next character: text that exactly fills a row leaves the column one
    // past the end, so the last row can be filled without scrolling.
    if (screen.printColumn > ScreenColumns) NewLine();
    // The part that fits on this row, written in one sweep.
    const std::size_t room = static_cast<std::size_t>(ScreenColumns - screen.printColumn + 1);
    const std::size_t n = std::min(room, text.size());
    Cell* cell =
        &screen.cells[static_cast<std::size_t>(screen.printRow - 1)][static_cast<std::size_t>(screen.printColumn - 1)];
    // Control characters get no special treatment here; a line feed is stored in a cell like any
    // other byte.
    for (std::size_t k = 0; k < n; ++k) cell[k] = {static_cast<std::uint8_t>(text[k]), attribute};
    screen.printColumn += static_cast<int>(n);
    text.remove_prefix(n);
  }
}

void PrintAt(int row, int column, std::string_view text) {
  Locate(row, column);
  Print(text);
}

void PrintLine(std::string_view text) {
  Print(text);
  // After text that fills its row to the end this is the only line break, so no blank row follows.
  NewLine();
}

void SetHardwareCursor(int row0, int column0) {
  // The caller counts from 0, the state from 1.
  screen.cursorRow = row0 + 1;
  screen.cursorColumn = column0 + 1;
}

void SetHardwareCursorShape(int startLine, int stopLine) {
  screen.cursorStartLine = startLine;
  screen.cursorStopLine = stopLine;
}

bool CursorShown() {
  return OnScreen(screen.cursorRow, screen.cursorColumn) && screen.cursorStartLine <= screen.cursorStopLine;
}

}  // namespace kelmo::platform
