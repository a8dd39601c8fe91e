#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace kelmo {

// The letter map of FoldToUpper, for one code page 437 byte: a-z and seven accented letters.
inline constexpr std::array<unsigned char, 256> UpperTable = [] {
  std::array<unsigned char, 256> table{};
  for (int i = 0; i < 256; ++i) table[static_cast<std::size_t>(i)] = static_cast<unsigned char>(i);
  for (int c = 'a'; c <= 'z'; ++c) table[static_cast<std::size_t>(c)] = static_cast<unsigned char>(c - 'a' + 'A');
  table[0x84] = 0x8E;
  table[0x94] = 0x99;
  table[0x81] = 0x9A;
  table[0x82] = 0x90;
  table[0xA4] = 0xA5;
  table[0x86] = 0x8F;
  table[0x87] = 0x80;
  return table;
}();

inline unsigned char FoldByte(unsigned char byte) { return UpperTable[byte]; }

// 00h-1Fh and 7Fh: bytes that would break a line or reach a terminal as a sequence.
constexpr bool IsControlByte(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

std::string FoldToUpper(std::string_view text);
// FoldToUpper in place, eight plain-ASCII bytes at a time where it can.
void FoldInPlace(char* text, std::size_t length);

// Each control byte (00h-1Fh, 7Fh) as '?': a message that echoes outside text stays one
// harmless line on a terminal.
std::string ControlsShown(std::string_view text);

// The text without the spaces at both ends (only spaces).
std::string_view TrimSpaces(std::string_view text);

}  // namespace kelmo
