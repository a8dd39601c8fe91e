#include "report/report_lines.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "text/fold.h"
#include "text/numbers.h"
#include "text/word_bytes.h"

namespace kelmo {

void PadToColumn(std::string& line, int column) {
  const auto want = static_cast<std::size_t>(column - 1);
  if (line.size() < want) line.append(want - line.size(), ' ');
}

namespace {

// Whether any of eight bytes is a control byte: below 20h (with its high bit clear) or 7Fh.
bool HasControlByte(std::uint64_t word) {
  using word_bytes::High;
  using word_bytes::Ones;
  const std::uint64_t below = (word - 0x20 * Ones) & ~word & High;
  const std::uint64_t del = word ^ (0x7F * Ones);
  return (below | ((del - Ones) & ~del & High)) != 0;
}

}  // namespace

void CopyValue(char* to, std::string_view value) {
  // Values are short: copied in words, the last one overlapping, without a call.
  const char* from = value.data();
  const std::size_t n = value.size();
  bool clean = true;
  if (n >= 8) {
    std::uint64_t word;
    for (std::size_t k = 0; k + 8 < n; k += 8) {
      std::memcpy(&word, from + k, 8);
      clean = clean && !HasControlByte(word);
      std::memcpy(to + k, &word, 8);
    }
    std::memcpy(&word, from + n - 8, 8);
    clean = clean && !HasControlByte(word);
    std::memcpy(to + n - 8, &word, 8);
  } else if (n >= 4) {
    // Bytes 0 to 3 and n - 4 to n - 1, which may overlap, as one word.
    std::uint32_t first, last;
    std::memcpy(&first, from, 4);
    std::memcpy(&last, from + n - 4, 4);
    clean = !HasControlByte(first | static_cast<std::uint64_t>(last) << 32);
    std::memcpy(to, &first, 4);
    std::memcpy(to + n - 4, &last, 4);
  } else {
    for (std::size_t k = 0; k < n; ++k) to[k] = from[k];
    clean = false;  // checked below, byte by byte
  }
  if (clean) return;
  for (std::size_t k = 0; k < n; ++k)
    if (IsControlByte(static_cast<unsigned char>(to[k]))) to[k] = '?';
}

std::string Masked(std::string_view secret) { return std::string(secret.size(), '*'); }

std::string DateTimeLine(const platform::DateTime& t) {
  char text[40];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d  %02d:%02d:%02d", t.month, t.day, t.year, t.hour, t.minute,
                t.second);
  return text;
}

namespace {

// Where each item of a duplicate line starts, and the length of the line with CR LF.
struct DuplicateLineLayout {
  char number[24];
  const char* numberStart;
  std::size_t numberLength, nameAt, valueAt, phoneAt = 0, length;
  explicit DuplicateLineLayout(const DuplicateLineItems& items) {
    char* numberEnd = number + sizeof number;
    numberStart = SignedBefore(numberEnd, items.userIndex);
    numberLength = static_cast<std::size_t>(numberEnd - numberStart);
    nameAt = std::max<std::size_t>(1 + numberLength, 9);
    valueAt = std::max<std::size_t>(nameAt + items.name.size(), 46);
    length = valueAt + items.value.size();
    if (items.dataPhone) {
      phoneAt = std::max<std::size_t>(length + (items.blankBeforeDataPhone ? 1 : 0), 60);
      length = phoneAt + items.dataPhone->size();
    }
    length += 2;
  }
};

}  // namespace

std::size_t PutDuplicateLine(char* room, std::size_t roomSize, const DuplicateLineItems& items) {
  // The places of the items are known before any byte is written: the line is laid out
  // in blanks once and the items are copied into it.
  const DuplicateLineLayout layout(items);
  if (layout.length > roomSize) return 0;
  std::memset(room, ' ', layout.length - 2);
  std::memcpy(room + 1, layout.numberStart, layout.numberLength);
  CopyValue(room + layout.nameAt, items.name);
  if (items.maskValue)
    std::memset(room + layout.valueAt, '*', items.value.size());
  else
    CopyValue(room + layout.valueAt, items.value);
  if (items.dataPhone) CopyValue(room + layout.phoneAt, *items.dataPhone);
  room[layout.length - 2] = '\r';
  room[layout.length - 1] = '\n';
  return layout.length;
}

std::size_t DuplicateLineLength(const DuplicateLineItems& items) { return DuplicateLineLayout(items).length; }

}  // namespace kelmo
