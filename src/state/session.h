#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kelmo {

// clang-format off
enum ColourName {
  Black, DarkGray, Blue, LightBlue, Green, LightGreen, Cyan, LightCyan,
  Red, LightRed, Magenta, LightMagenta, Brown, Yellow, White, BrightWhite
};
// clang-format on

// What SetCursor last set; a -1 argument keeps the value held here.
struct CursorSettingsType {
  std::int16_t row = 0, column = 0, visible = 0, startLine = 0, stopLine = 0;
};

// Set at start-up and read everywhere; the editor's overwrite mode and the cursor
// settings carry over from one prompt to the next.
struct SessionState {
  std::string ProgramVersion;
  std::int16_t VideoMode = 0;
  std::array<std::int16_t, 16> ColourTable{};
  std::string UpperLetters, LowerLetters, DigitChars, PunctuationChars, PrintableChars;
  // What the pattern prompt takes: PrintableChars and the accented letters that FoldToUpper maps.
  std::string PatternChars;
  std::string ExitOnEnter, ExitOnEscOrEnter;
  bool OverwriteMode = false;
  CursorSettingsType CursorSettings;
};

extern SessionState Session;

}  // namespace kelmo
