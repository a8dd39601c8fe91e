#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kelmo {

// Set once at start-up and read everywhere.
// clang-format off
enum ColourName {
  Black, DarkGray, Blue, LightBlue, Green, LightGreen, Cyan, LightCyan,
  Red, LightRed, Magenta, LightMagenta, Brown, Yellow, White, BrightWhite
};
// clang-format on

extern std::string ProgramVersion;
extern std::int16_t VideoMode;
extern std::array<std::int16_t, 16> ColourTable;
extern std::string UpperLetters, LowerLetters, DigitChars, PunctuationChars, PrintableChars;
// What the pattern prompt takes: PrintableChars and the accented letters that FoldToUpper maps.
extern std::string PatternChars;
extern std::string ExitOnEnter, ExitOnEscOrEnter;

}  // namespace kelmo
