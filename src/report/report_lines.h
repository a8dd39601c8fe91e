#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "platform/backend.h"
#include "text/fold.h"
#include "text/word_bytes.h"

namespace kelmo {

// How the report's lines are made, from their inputs alone.

// Spaces up to column - 1, so that what follows starts in `column` (1-based).
void PadToColumn(std::string& line, int column);

namespace report_detail {
// Whether any of eight bytes is a control byte: below 20h (with its high bit clear) or 7Fh.
inline bool HasControlByte(std::uint64_t word) {
  using word_bytes::High;
  using word_bytes::Ones;
  const std::uint64_t below = (word - 0x20 * Ones) & ~word & High;
  const std::uint64_t del = word ^ (0x7F * Ones);
  return (below | ((del - Ones) & ~del & High)) != 0;
}
// Each control byte of the n at `at` turned into '?'.
inline void MarkControlBytes(char* at, std::size_t n) {
  for (std::size_t k = 0; k < n; ++k)
    if (IsControlByte(static_cast<unsigned char>(at[k]))) at[k] = '?';
}
using Bytes16 = unsigned char __attribute__((vector_size(16)));
}  // namespace report_detail

// Copies a value from the database into room for value.size() bytes at `to`, with each
// control byte (00h-1Fh, 7Fh) as '?', one for one: no stored byte can end, break or hide a
// report line, or reach a terminal as a sequence. Done for every value of every entry: inline.
inline void CopyValue(char* to, std::string_view value) {
  // Values are short: copied in words, the last one overlapping, without a call.
  const char* from = value.data();
  const std::size_t n = value.size();
  bool clean = true;
  if (n >= 8) {
    std::uint64_t word;
    for (std::size_t k = 0; k + 8 < n; k += 8) {
      std::memcpy(&word, from + k, 8);
      clean = clean && !report_detail::HasControlByte(word);
      std::memcpy(to + k, &word, 8);
    }
    std::memcpy(&word, from + n - 8, 8);
    clean = clean && !report_detail::HasControlByte(word);
    std::memcpy(to + n - 8, &word, 8);
  } else if (n >= 4) {
    // Bytes 0 to 3 and n - 4 to n - 1, which may overlap, as one word.
    std::uint32_t first, last;
    std::memcpy(&first, from, 4);
    std::memcpy(&last, from + n - 4, 4);
    clean = !report_detail::HasControlByte(first | static_cast<std::uint64_t>(last) << 32);
    std::memcpy(to, &first, 4);
    std::memcpy(to + n - 4, &last, 4);
  } else {
    for (std::size_t k = 0; k < n; ++k) to[k] = from[k];
    clean = false;  // checked below, byte by byte
  }
  if (clean) return;
  report_detail::MarkControlBytes(to, n);
}

// CopyValue for a value of at most ValueAheadMost bytes that may be read, and whose room
// may be written, that many bytes from its start: the same bytes at `to`, then others up
// to ValueAheadMost. The same few loads and stores for every length, with no branch on it.
constexpr std::size_t ValueAheadMost = 48;
[[gnu::always_inline]] inline void CopyValueAhead(char* to, std::string_view value) {
  using report_detail::Bytes16;
  const std::size_t n = value.size();
  // 0xFF for the value's bytes, 0 past them: a window into ValueAheadMost of each.
  static constexpr auto within = [] {
    std::array<unsigned char, 2 * ValueAheadMost> bytes{};
    for (std::size_t k = 0; k < ValueAheadMost; ++k) bytes[k] = 0xFF;
    return bytes;
  }();
  Bytes16 control{};
  for (std::size_t k = 0; k < ValueAheadMost; k += 16) {
    Bytes16 bytes, mine;
    std::memcpy(&bytes, value.data() + k, 16);
    std::memcpy(to + k, &bytes, 16);
    std::memcpy(&mine, within.data() + ValueAheadMost - n + k, 16);
    control |= reinterpret_cast<Bytes16>((bytes < 0x20) | (bytes == 0x7F)) & mine;
  }
  std::uint64_t halves[2];
  std::memcpy(halves, &control, 16);
  if ((halves[0] | halves[1]) != 0) report_detail::MarkControlBytes(to, n);
}

// The text with every character replaced by an asterisk: passwords never reach the file.
std::string Masked(std::string_view secret);
// "MM-DD-YYYY  hh:mm:ss".
std::string DateTimeLine(const platform::DateTime& t);

// The items of one duplicate line: the user index at 2, the name at 10, the value at 47
// and, for phones, the data phone at 61.
struct DuplicateLineItems {
  std::int32_t userIndex;
  std::string_view name;
  std::string_view value;
  bool maskValue;  // a secret: one asterisk per character
  std::optional<std::string_view> dataPhone;
  // At least one blank before the data phone, however long the home phone runs (a home
  // phone of 15 characters passes column 61); else it follows straight on.
  bool blankBeforeDataPhone = false;
};
// Puts the line, CR LF included, into `room`: the bytes written, or 0 when the line needs
// more than roomSize (and nothing is written).
std::size_t PutDuplicateLine(char* room, std::size_t roomSize, const DuplicateLineItems& items);
std::size_t DuplicateLineLength(const DuplicateLineItems& items);

}  // namespace kelmo
