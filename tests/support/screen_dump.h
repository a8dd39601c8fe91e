#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace kelmo::test {

// A region of the headless screen, one line per row ending in "\n": the characters as
// UTF-8 (code page 437 as the PC draws it), or the attributes through a legend of one
// letter each ('?' for an attribute the legend lacks). Rows and columns are 1-based.
std::string ScreenText(int top, int left, int height, int width);
std::string ScreenAttributes(int top, int left, int height, int width, const std::map<std::uint8_t, char>& legend);

}  // namespace kelmo::test
