#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kelmo {

// Set once at start-up and read everywhere.
enum ColourName {
  Black, DarkGray, Blue, LightBlue, Green, LightGreen, Cyan, LightCyan,
  Red, LightRed, Magenta, LightMagenta, Brown, Yellow, White, BrightWhite
};

extern std::string ProgramVersion;
extern std::int16_t VideoMode;
extern std::array<std::int16_t, 16> ColourTable;
extern std::string UpperLetters, LowerLetters, DigitChars, PunctuationChars, PrintableChars;
extern std::string ExitOnEnter, ExitOnEscOrEnter;

}  // namespace kelmo
