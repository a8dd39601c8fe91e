/*
 * Sounds the refusal beep, keeps the text cursor's settings, and folds and trims text; tones,
 * files and the cursor are reached through the platform layer. SetCursor merges its arguments into
 * the shared CursorSettings before sending shape and position on, so a later call can change one
 * setting and keep the others. FoldToUpper copies its text and leaves the letters to FoldInPlace.
 */
#include "console/services.h"

#include <array>
#include <cstring>

#include "platform/files.h"
#include "platform/screen.h"
#include "platform/system.h"

namespace kelmo {

CursorSettingsType CursorSettings;

namespace {

constexpr int ClockTickMs1000 = 54945;  // one tick of 1/18.2 s, in microseconds

}  // namespace

void ErrorBeep() {
  // The 500 rounds to the nearest millisecond: 27472 + 500 is 27972, which gives 27.
  const int halfTickMs = (ClockTickMs1000 / 2 + 500) / 1000;
  platform::Tone(540, halfTickMs);
  platform::Tone(380, halfTickMs);
}

void SetCursorShape(int startLine, int stopLine) { platform::SetHardwareCursorShape(startLine, stopLine); }
void SetCursorPosition(int row0, int column0) { platform::SetHardwareCursor(row0, column0); }

void SetCursor(int row, int column, int visible, int startLine, int stopLine) {
  CursorSettingsType& s = CursorSettings;
  // -1 keeps what an earlier call stored.
  if (row != -1) s.row = static_cast<std::int16_t>(row);
  if (column != -1) s.column = static_cast<std::int16_t>(column);
  if (visible != -1) s.visible = static_cast<std::int16_t>(visible);
  if (startLine != -1) s.startLine = static_cast<std::int16_t>(startLine);
  if (stopLine != -1) s.stopLine = static_cast<std::int16_t>(stopLine);
  if (s.row == 0) s.row = 1;
  if (s.column == 0) s.column = 1;
  SetCursorShape(s.startLine, s.stopLine);
  // A hidden cursor is parked at zero-based row 43.
  if (s.visible != 0)
    SetCursorPosition(s.row - 1, s.column - 1);
  else
    SetCursorPosition(43, s.column);
}

std::int16_t FileExists(const std::string& name) { return platform::FindFirst(name) ? -1 : 0; }

void FoldInPlace(char* text, std::size_t length) {
  constexpr std::uint64_t Ones = 0x0101010101010101ULL;
  constexpr std::uint64_t High = 0x8080808080808080ULL;
  std::size_t k = 0;
  for (; k + 8 <= length; k += 8) {
    std::uint64_t word;
    std::memcpy(&word, text + k, 8);
    if (word & High) {  // an accented letter or graphics among them: byte by byte
      for (std::size_t j = k; j < k + 8; ++j)
        text[j] = static_cast<char>(FoldByte(static_cast<unsigned char>(text[j])));
      continue;
    }
    // High bit of each byte set where the byte lies in 'a'..'z'; those lose their 0x20 bit.
    const std::uint64_t fromA = word + (0x80 - 'a') * Ones;
    const std::uint64_t pastZ = word + (0x80 - 'z' - 1) * Ones;
    // 'k' is 0x6B: fromA gets 0x8A and pastZ 0x70, so just one high bit is set; shifted by 2 it is
    // 0x20, and 0x6B becomes 0x4B, 'K'. As the bytes are below 0x80, no sum carries into its
    // neighbour.
    word ^= ((fromA ^ pastZ) & High) >> 2;
    std::memcpy(text + k, &word, 8);
  }
  for (; k < length; ++k) text[k] = static_cast<char>(FoldByte(static_cast<unsigned char>(text[k])));
}

std::string_view TrimSpaces(std::string_view text) {
  // The result is a view into the caller's characters and must not outlive them.
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string FoldToUpper(std::string_view text) {
  std::string out(text);
  FoldInPlace(out.data(), out.size());
  return out;
}

void ResetConsoleServices() { CursorSettings = {}; }

}  // namespace kelmo
