/*
 * Turns a rectangle of the screen into text that a test can compare as one string. Both public
 * functions share Dump, which walks the cells row by row and leaves it to a callable to say what
 * each cell becomes.
 */
#include "support/screen_dump.h"

#include "platform/cp437.h"
#include "platform/screen.h"

namespace kelmo::test {
namespace {

template <typename CellText>
std::string Dump(int top, int left, int height, int width, CellText cellText) {
  std::string out;
  for (int r = top; r < top + height; ++r) {
    // The cell array counts from 0 and the arguments from 1. Nothing clips the region, so it must
    // lie within the screen.
    for (int c = left; c < left + width; ++c)
      out += cellText(platform::Screen().cells[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(c - 1)]);
    out += "\n";
  }
  return out;
}

}  // namespace

std::string ScreenText(int top, int left, int height, int width) {
  return Dump(top, left, height, width,
              [](const platform::Cell& cell) { return std::string(platform::Cp437ToUtf8(cell.character)); });
}

std::string ScreenAttributes(int top, int left, int height, int width, const std::map<std::uint8_t, char>& legend) {
  return Dump(top, left, height, width, [&legend](const platform::Cell& cell) {
    const auto letter = legend.find(cell.attribute);
    return std::string(1, letter == legend.end() ? '?' : letter->second);
  });
}

}  // namespace kelmo::test
