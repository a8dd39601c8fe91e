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
  // Where the report goes: empty for KELMO.LST in the current directory, "-" for the
  // block alone on standard output, else a path (a batch run's --report).
  std::string ReportTarget;
  // The report's name as found on disk by the last run that opened it (kelmo.lst, say).
  std::string ReportName;
  // Told about every 50 ms while another process holds the report, when set.
  void (*ReportWaitObserver)(std::int64_t waitedMs) = nullptr;
  bool ReportWaitSaid = false;  // a batch run says once that it waits
  // Told of every progress line shown, when set (a batch run's progress on a terminal).
  void (*ProgressObserver)(std::string_view label, std::int64_t number, std::int64_t last) = nullptr;
  // A batch run's progress line on standard error: when it was last written (monotonic
  // milliseconds), and whether it is there to be cleared.
  std::int64_t ProgressWrittenAtMs = 0;
  bool ProgressWritten = false;
};

extern SessionState Session;

}  // namespace kelmo
